// PNG through libpng. libpng reports errors by calling its error function,
// which must not return: ours jumps back (longjmp) to runPNG, which owns the
// setjmp point. The only frames in between are libpng's own and our
// callbacks, which hold no object with a destructor; everything that needs
// cleaning up (the row buffers, the chunks' bytes) is owned by encodePNG,
// outside the jump.

#include "PNGWriter.h"

#include "BitmapImageRep.h"
#include "ByteOrder.h"
#include "ICCProfile.h"
#include "ImageMetadata.h"
#include "OutputStream.h"
#include "RowAccess.h"
#include "WriterLayout.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kZlibLevel = 6;
constexpr const char *kXMPKeyword = "XML:com.adobe.xmp";
// Pixels per call of the row readers.
constexpr int kRun = 256;

// What the rows are made from and what the file holds.
struct Source {
    const BitmapImageRep *rep = nullptr;
    bool compact = false; // the program's own pixel store
    int bits = 8;         // 8 or 16, in the file as in the picture
    bool alpha = false;
    bool grey = false; // every pixel has R == G == B: written as grey
    int width = 0;
    int height = 0;
    int channels() const { return (grey ? 1 : 3) + (alpha ? 1 : 0); }
    size_t rowBytes() const { return size_t(width) * size_t(channels()) * size_t(bits / 8); }
};

// What goes into the file beside the pixels, prepared before libpng starts.
struct Chunks {
    QByteArray icc;
    std::string iccName;
    QByteArray exif;
    QByteArray xmp;
    png_uint_32 xPerMetre = 0; // 0: no pHYs
    png_uint_32 yPerMetre = 0;
};

// Reads row y of a plain (not compact) rep as straight RGBA8, in runs.
void plainRGBA(const BitmapImageRep &rep, int y, uint8_t *rgba)
{
    for (int x = 0; x < rep.pixelsWide(); x += kRun) {
        const int count = std::min(kRun, rep.pixelsWide() - x);
        QLGetRowRGBA(rep.getBitmapDataPlanes(), rgba + 4 * size_t(x), x, y, count, rep.bytesPerRow(),
                     rep.bitsPerSample(), rep.samplesPerPixel(), rep.colorSpaceName(), rep.isPlanar(), rep.hasAlpha());
    }
}

const uint8_t *colourRow(const BitmapImageRep &rep, int y) { return rep.bitmapData() + size_t(y) * rep.bytesPerRow(); }

const uint8_t *alphaRow(const BitmapImageRep &rep, int y)
{
    return rep.compactAlpha() + size_t(y) * size_t(rep.compactAlphaBytesPerRow());
}

// Whether every pixel of the picture has R == G == B. `rgba` holds a row.
bool everyPixelGrey(const Source &s, uint8_t *rgba)
{
    for (int y = 0; y < s.height; ++y) {
        if (s.compact && s.bits == 16) {
            const auto *p = reinterpret_cast<const uint16_t *>(colourRow(*s.rep, y));
            for (int x = 0; x < s.width; ++x, p += 3)
                if (p[0] != p[1] || p[1] != p[2])
                    return false;
            continue;
        }
        const uint8_t *p = s.compact ? colourRow(*s.rep, y) : rgba;
        if (!s.compact)
            plainRGBA(*s.rep, y, rgba);
        const int step = s.compact ? 3 : 4;
        for (int x = 0; x < s.width; ++x, p += step)
            if (p[0] != p[1] || p[1] != p[2])
                return false;
    }
    return true;
}

// Row y as the file holds it: grey or RGB, then alpha; 16-bit samples most
// significant byte first.
void fillRow(const Source &s, int y, uint8_t *row, uint8_t *rgba)
{
    const int colour = s.grey ? 1 : 3;
    if (!s.compact) {
        plainRGBA(*s.rep, y, rgba);
        for (int x = 0; x < s.width; ++x) {
            const uint8_t *in = rgba + 4 * size_t(x);
            std::memcpy(row, in, size_t(colour));
            row += colour;
            if (s.alpha)
                *row++ = in[3];
        }
        return;
    }
    const uint8_t *a = s.alpha ? alphaRow(*s.rep, y) : nullptr;
    if (s.bits == 8) {
        const uint8_t *in = colourRow(*s.rep, y);
        if (!s.alpha && !s.grey) {
            std::memcpy(row, in, s.rowBytes());
            return;
        }
        for (int x = 0; x < s.width; ++x, in += 3) {
            std::memcpy(row, in, size_t(colour));
            row += colour;
            if (a)
                *row++ = a[x];
        }
        return;
    }
    const auto *in = reinterpret_cast<const uint16_t *>(colourRow(*s.rep, y));
    const auto *a16 = reinterpret_cast<const uint16_t *>(a);
    for (int x = 0; x < s.width; ++x, in += 3) {
        for (int k = 0; k < colour; ++k, row += 2)
            storeBigEndian16(row, in[k]);
        if (a16) {
            storeBigEndian16(row, a16[x]);
            row += 2;
        }
    }
}

// The colour space an ICC profile describes ('RGB ', 'GRAY', ...), from its
// header; empty for a profile too short to say.
QByteArray profileSpace(const QByteArray &icc) { return icc.size() >= 20 ? icc.mid(16, 4) : QByteArray(); }

// The profile's own description as a PNG keyword (1 ... 79 printable
// Latin-1 characters, no leading, trailing or double spaces); "ICC profile"
// when it has none that fits.
std::string profileName(const QByteArray &icc)
{
    const QString description = iccProfileDescription(icc).simplified();
    std::string name;
    for (const QChar c : description) {
        const char16_t u = c.unicode();
        if (!((u >= 0x20 && u <= 0x7e) || (u >= 0xa1 && u <= 0xff)))
            return "ICC profile";
        name += char(u);
    }
    while (name.size() > 79)
        name.pop_back();
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name.empty() ? std::string("ICC profile") : name;
}

// Plain data only: a jump out of libpng must skip no destructor.
struct PNGRun {
    png_structp png;
    png_infop info;
    jmp_buf jump;
    OutputStream *out;
    bool streamFailed;
    char message[256];
};

void errorFunction(png_structp png, png_const_charp message)
{
    auto *run = static_cast<PNGRun *>(png_get_error_ptr(png));
    std::snprintf(run->message, sizeof run->message, "%s", message ? message : "libpng error");
    std::longjmp(run->jump, 1);
}

// libpng's warnings (a profile it will not write) are not the file's failure.
void warningFunction(png_structp, png_const_charp) {}

void writeFunction(png_structp png, png_bytep data, size_t length)
{
    auto *run = static_cast<PNGRun *>(png_get_io_ptr(png));
    if (!run->out->write(data, length)) {
        run->streamFailed = true;
        png_error(png, "the PNG data could not be written");
    }
}

void flushFunction(png_structp) {}

// The whole libpng run; false with the library's message in run->message.
// The caller destroys the structs in either case.
bool runPNG(PNGRun *run, const Source *s, const Chunks *chunks, uint8_t *row, uint8_t *rgba)
{
    if (setjmp(run->jump))
        return false;
    run->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, run, errorFunction, warningFunction);
    if (!run->png) {
        std::snprintf(run->message, sizeof run->message, "Not enough memory for the PNG compressor");
        return false;
    }
    run->info = png_create_info_struct(run->png);
    if (!run->info)
        png_error(run->png, "Not enough memory for the PNG compressor");
    png_structp png = run->png;
    png_infop info = run->info;
    png_set_write_fn(png, run, writeFunction, flushFunction);
    // A profile or chunk libpng finds fault with is left out with a warning
    // rather than failing the file.
    png_set_benign_errors(png, 1);
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_set_compression_level(png, kZlibLevel);

    const int colourType = s->grey ? (s->alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                                   : (s->alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    png_set_IHDR(png, info, png_uint_32(s->width), png_uint_32(s->height), s->bits, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!chunks->icc.isEmpty())
        png_set_iCCP(png, info, chunks->iccName.c_str(), PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(chunks->icc.constData()), png_uint_32(chunks->icc.size()));
    if (!chunks->exif.isEmpty())
        png_set_eXIf_1(png, info, png_uint_32(chunks->exif.size()),
                       reinterpret_cast<png_bytep>(const_cast<char *>(chunks->exif.constData())));
    png_text text{};
    if (!chunks->xmp.isEmpty()) {
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = const_cast<char *>(kXMPKeyword);
        text.text = const_cast<char *>(chunks->xmp.constData());
        text.itxt_length = size_t(chunks->xmp.size());
        text.lang = const_cast<char *>("");
        text.lang_key = const_cast<char *>("");
        png_set_text(png, info, &text, 1);
    }
    if (chunks->xPerMetre && chunks->yPerMetre)
        png_set_pHYs(png, info, chunks->xPerMetre, chunks->yPerMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < s->height; ++y) {
        fillRow(*s, y, row, rgba);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// Pixels per metre for the picture's size in points along one side.
png_uint_32 pixelsPerMetre(int pixels, double points)
{
    if (!std::isfinite(points) || points <= 0)
        return 0;
    const double perMetre = pixels * 72.0 / points / 0.0254;
    return perMetre >= 1 && perMetre < 2147483647.0 ? png_uint_32(std::lround(perMetre)) : 0;
}

} // namespace

bool writePNGFile(const BitmapImageRep &rep, const ImageMetadata &metadata, const EncodeSettings &, OutputStream &out,
                  QString *error)
{
    Source s;
    s.rep = &rep;
    s.compact = rep.isCompactLayout();
    s.width = rep.pixelsWide();
    s.height = rep.pixelsHigh();
    if (s.width < 1 || s.height < 1)
        return fail(error, QStringLiteral("The image has no pixels (%1 x %2)").arg(s.width).arg(s.height));
    if (s.compact) {
        s.bits = rep.bitsPerSample();
        s.alpha = rep.compactAlpha() != nullptr;
        if (s.bits != 8 && s.bits != 16)
            return fail(error, QStringLiteral("Unsupported sample layout (%1 bits per sample)").arg(s.bits));
    } else {
        const int space = QLColorSpaceFromNamedSpace(colorSpaceName(rep.colorSpaceName()));
        if (space < 0 || space > 3)
            return fail(error, QStringLiteral("Only grey and RGB images can be written as PNG"));
        const QString problem = layoutProblem(rep, space <= 1 ? 1 : 3);
        if (!problem.isEmpty())
            return fail(error, problem);
        s.alpha = rep.hasAlpha();
    }

    Chunks chunks;
    std::vector<uint8_t> row, rgba;
    // A colour profile must describe the file's colour: grey is written
    // only where the profile (if any) is a grey one, and a profile of
    // another colour space than the file's is left out.
    const QByteArray space = profileSpace(metadata.icc);
    try {
        rgba.resize(s.compact ? 0 : 4 * size_t(s.width));
        s.grey = (metadata.icc.isEmpty() || space == "GRAY") && everyPixelGrey(s, rgba.data());
        row.resize(s.rowBytes());
    } catch (const std::bad_alloc &) {
        return fail(error, QStringLiteral("Not enough memory for the PNG compressor"));
    }
    if (!metadata.icc.isEmpty() && space == (s.grey ? "GRAY" : "RGB ")) {
        chunks.icc = metadata.icc;
        chunks.iccName = profileName(metadata.icc);
    }
    CorrectedBlocks blocks;
    if (!correctedBlocksFor(metadata, s.width, s.height, &blocks, error))
        return false;
    chunks.exif = blocks.exif;
    chunks.xmp = blocks.xmp;
    const Size size = rep.size();
    chunks.xPerMetre = pixelsPerMetre(s.width, size.width);
    chunks.yPerMetre = pixelsPerMetre(s.height, size.height);

    PNGRun run{};
    run.out = &out;
    const bool ok = runPNG(&run, &s, &chunks, row.data(), rgba.data());
    png_destroy_write_struct(&run.png, &run.info);
    // A failed stream is the reason, whatever libpng made of it.
    if (run.streamFailed || out.failed())
        return fail(error, out.error().isEmpty() ? QStringLiteral("the PNG data could not be written") : out.error());
    if (!ok)
        return fail(error, QStringLiteral("could not encode the PNG data (%1)").arg(QString::fromUtf8(run.message)));
    return true;
}

QByteArray PNGFileData(const BitmapImageRep &rep, const ImageMetadata &metadata, const EncodeSettings &settings,
                       QString *error)
{
    MemoryOutputStream memory(
        qsizetype(std::min<int64_t>(int64_t(rep.bytesPerRow()) * rep.pixelsHigh() / 2 + 4096, int64_t(1) << 30)));
    if (!writePNGFile(rep, metadata, settings, memory, error))
        return {};
    return memory.takeBytes();
}
