#include "PNGCodec.h"

#include "BitmapImageRep.h"
#include "DecoderCatalog.h"
#include "PNGChunks.h"
#include "RasterRows.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>
#include <unistd.h>

namespace {

struct Decoding {
    ImageSource *source = nullptr;
    bool pixels = false; // false: the probe, which stops after the header
    bool truncated = false;
    QString reason;      // libpng's, about damaged data
    DecodeError refusal; // ours, from the header
    ImageProbe probe;
    std::unique_ptr<BitmapImageRep> rep;
    std::vector<png_bytep> rows;
    bool alpha = false;
    bool grey = false;
    bool deep = false; // kept at 16 bits a sample
    bool interlaced = false;
    int bitDepth = 8;
    std::vector<uint8_t> rgba;  // rows with alpha before they are split
    size_t allocationLimit = 0; // the most libpng may allocate at once
};

png_voidp boundedMalloc(png_structp png, png_alloc_size_t size)
{
    const auto *d = static_cast<const Decoding *>(png_get_mem_ptr(png));
    return size <= d->allocationLimit ? std::malloc(size) : nullptr;
}

void boundedFree(png_structp, png_voidp pointer) { std::free(pointer); }

void readBytes(png_structp png, png_bytep out, size_t length)
{
    auto *d = static_cast<Decoding *>(png_get_io_ptr(png));
    if (!d->source->readExactly(out, length)) {
        d->truncated = true;
        png_error(png, "the file ends early");
    }
}

// libpng names the chunk a fault is in as "IDAT: CRC error".
void failed(png_structp png, png_const_charp text)
{
    auto *d = static_cast<Decoding *>(png_get_error_ptr(png));
    {
        // Only d outlives the jump: these strings are gone before it.
        const QString message = outsideLine(text);
        const qsizetype colon = message.indexOf(QLatin1String(": "));
        if (colon == 4) {
            const QString chunk = message.left(4);
            const QString what = message.mid(6);
            d->reason =
                what == QLatin1String("CRC error") ? DecodeError::of(DecodeText::PNGCRCError, {chunk}).reason : what;
        } else {
            d->reason = message;
        }
    }
    png_longjmp(png, 1);
}

// Warnings (an ancillary chunk that is damaged and skipped, data after the
// image) leave the picture whole; they are not reported.
void warned(png_structp, png_const_charp) {}

// Splits RGBA rows (8 or 16 bits a sample) into the colour of the compact
// layout and its alpha plane.
void splitAlphaRow(const uint8_t *rgba, int width, int bytesPerSample, uint8_t *colour, uint8_t *alpha)
{
    const size_t b = size_t(bytesPerSample);
    for (int x = 0; x < width; ++x, rgba += 4 * b, colour += 3 * b, alpha += b) {
        std::memcpy(colour, rgba, 3 * b);
        std::memcpy(alpha, rgba + 3 * b, b);
    }
}

// Only `d` and libpng's own structures change between the jump target and
// the calls that may jump.
void run(png_structp png, png_infop info, Decoding &d)
{
    if (setjmp(png_jmpbuf(png)))
        return;
    png_set_read_fn(png, &d, readBytes);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    d.bitDepth = bitDepth;

    const bool hasTRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int entries = 0;
        png_get_PLTE(png, info, &palette, &entries);
        png_bytep trans = nullptr;
        int transparent = 0;
        if (hasTRNS)
            png_get_tRNS(png, info, &trans, &transparent, nullptr);
        // The picture is grey when its palette is, used entries or not.
        d.grey = entries > 0;
        for (int i = 0; i < entries; ++i)
            d.grey = d.grey && palette[i].red == palette[i].green && palette[i].red == palette[i].blue;
        for (int i = 0; i < transparent && i < entries; ++i)
            d.alpha = d.alpha || trans[i] != 255;
        png_set_palette_to_rgb(png);
        if (hasTRNS && !d.alpha)
            png_set_strip_alpha(png);
        // Exact for grey pixels: libpng weighs only those whose red, green
        // and blue differ. With alpha the picture goes to the compact
        // layout, which is RGB.
        if (d.alpha)
            d.grey = false;
        if (d.grey)
            png_set_rgb_to_gray(png, PNG_ERROR_ACTION_NONE, -1, -1);
    } else {
        d.grey = !(colourType & PNG_COLOR_MASK_COLOR);
        d.alpha = (colourType & PNG_COLOR_MASK_ALPHA) || hasTRNS;
        if (d.grey && bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (hasTRNS)
            png_set_tRNS_to_alpha(png);
    }
    // 16-bit samples are kept as they are, in this machine's byte order;
    // they and alpha go into the compact layout, which is RGB.
    d.deep = bitDepth == 16;
    if (d.deep && std::endian::native == std::endian::little)
        png_set_swap(png);
    if (d.grey && (d.deep || d.alpha)) {
        png_set_gray_to_rgb(png);
        d.grey = false;
    }
    d.interlaced = interlace != PNG_INTERLACE_NONE;
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int samples = (d.grey ? 1 : 3) + (d.alpha ? 1 : 0);
    const int bytesPerSample = d.deep ? 2 : 1;
    if (!d.pixels) {
        d.probe.width = width;
        d.probe.height = height;
        d.probe.samplesPerPixel = samples;
        d.probe.bitsPerSample = bitDepth;
        d.probe.deep = d.deep;
        d.probe.alpha = d.alpha;
        // Beside the compact bitmap: the grey picture, copied into it once,
        // or an interlaced picture's RGBA before it is split (the rows of
        // one that is not interlaced take one row's buffer).
        if (d.grey)
            d.probe.bufferBytesPerPixel = 1;
        else if (d.alpha && d.interlaced)
            d.probe.bufferBytesPerPixel = 4 * bytesPerSample;
        png_uint_32 x = 0, y = 0;
        int unit = 0;
        if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x > 0 && y > 0)
            d.probe.resolution = StatedResolution{x * 0.0254, y * 0.0254};
        return;
    }
    const size_t rowBytes = size_t(width) * size_t(samples) * size_t(bytesPerSample);
    if (png_get_channels(png, info) != samples || png_get_rowbytes(png, info) != rowBytes) {
        d.refusal = DecodeError::of(DecodeText::PNGUnsupportedLayout);
        return;
    }
    d.rep = d.grey ? BitmapImageRep::allocate(int(width), int(height), 8, 1, false, false, ColorSpace::CalibratedWhite)
                   : BitmapImageRep::allocateCompact(int(width), int(height), bitDepth == 16 ? 16 : 8, d.alpha);
    if (!d.rep) {
        d.refusal = DecodeError::outOfMemory(width, height);
        return;
    }
    const size_t bytesPerRow = size_t(d.rep->bytesPerRow());
    const size_t alphaBytesPerRow = size_t(d.rep->compactAlphaBytesPerRow());
    uint8_t *alpha = d.rep->compactAlpha();
    if (d.alpha) {
        // The RGBA rows are split into colour and alpha: one row at a time,
        // or all of them for the passes of an interlaced picture.
        d.rgba.resize(rowBytes * (passes > 1 ? height : 1));
    }
    auto rowOf = [&](png_uint_32 y) {
        return d.alpha ? d.rgba.data() + (passes > 1 ? y * rowBytes : 0) : d.rep->bitmapData() + y * bytesPerRow;
    };
    auto split = [&](png_uint_32 y) {
        if (d.alpha)
            splitAlphaRow(rowOf(y), int(width), bytesPerSample, d.rep->bitmapData() + y * bytesPerRow,
                          alpha + y * alphaBytesPerRow);
    };
    if (passes > 1) {
        d.rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            d.rows[y] = rowOf(y);
        png_read_image(png, d.rows.data());
        for (png_uint_32 y = 0; y < height; ++y)
            split(y);
    } else {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, rowOf(y), nullptr);
            split(y);
        }
    }
    // The chunks after the image data (text, time) are not needed: a file
    // that ends after the whole image is read as it is.
}

// Runs libpng over the source from its start: the header only (the
// probe), or the whole picture; the reason when it fails.
DecodeError read(Decoding &d)
{
    d.source->seek(0);
    // No chunk is longer than the file; room is left for text and a profile
    // that inflate past it. libpng's limit on chunk lengths only warns, so
    // its allocations are bounded here: a length field that lies is then
    // skipped like any chunk that cannot be had, and the data runs out.
    d.allocationLimit = std::max<size_t>(size_t(d.source->size()), size_t(16) << 20);
    const DecodeError noMemory = DecodeError::of(DecodeText::PNGNoMemory);
    png_structp png =
        png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &d, failed, warned, &d, boundedMalloc, boundedFree);
    if (!png)
        return noMemory;
    png_infop info = png_create_info_struct(png);
    if (info) {
        // The pixel limit and memory budget refuse large images, not libpng's own.
        png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
        png_set_chunk_malloc_max(png, 0);
        run(png, info, d);
    }
    const bool made = info != nullptr;
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!made)
        return noMemory;
    if (d.truncated)
        return d.source->shortRead("png");
    if (d.refusal)
        return d.refusal;
    if (!d.reason.isEmpty())
        return DecodeError::of(DecodeText::PNGDamaged, {d.reason});
    if (d.pixels && !d.rep)
        return DecodeError::unreadable();
    return {};
}

ImageProbe probe(ImageSource &source, ProbeDepth)
{
    Decoding d;
    d.source = &source;
    if (const DecodeError fault = read(d))
        return ImageProbe::failure(fault);
    return d.probe;
}

Decoded decode(ImageSource &source, const ImageProbe &)
{
    // Read from a file, the metadata and the stated resolution come from
    // the other chunks, gathered before the rows are read.
    ImageBytes header;
    if (source.inMemory()) {
        DecodeError ignored;
        header = source.bytes(&ignored);
    } else {
        header = ImageBytes::fromByteArray(pngChunksBesideImageData(source.descriptor(), size_t(source.size())));
    }
    Decoding d;
    d.source = &source;
    d.pixels = true;
    if (const DecodeError fault = read(d))
        return Decoded::failure(fault);

    Decoded decoded;
    decoded.rep = std::move(d.rep);
    // Only opaque 8-bit colour is looked at for grey pixels.
    decoded.mayBeGrey = !d.grey && !d.deep && !d.alpha;
    decoded.rep->asBitmap()->setCompression(TIFFCompression::None, 0.0f);
    decoded.metadata.bitsPerSample = d.bitDepth == 16 ? 16 : 8;
    decoded.sizeFromResolution = true;
    decoded.resolution = pngStatedResolution(header.data, header.size);
    decoded.metadataFrom = header;
    return decoded;
}

QStringList extensions() { return {QStringLiteral("png")}; }

} // namespace

bool looksLikePNG(const ImageBytes &bytes) { return looksLikePNG(bytes.data, bytes.size); }

bool looksLikePNG(const uint8_t *data, size_t size) { return size >= 8 && png_sig_cmp(data, 0, 8) == 0; }

const ImageReader &pngReader()
{
    static const ImageReader reader{"PNG", extensions, looksLikePNG, probe, decode};
    return reader;
}

DecodeResult decodePNG(const ImageBytes &bytes)
{
    ImageSource source(bytes);
    return decodeImageWith(pngReader(), source);
}

QByteArray pngChunksBesideImageData(int fd, size_t size)
{
    QByteArray out;
    uint8_t head[8];
    if (size < 8 || pread(fd, head, 8, 0) != 8)
        return out;
    out.append(reinterpret_cast<const char *>(head), 8);
    size_t at = 8;
    while (size - at >= PNGChunk::kOverhead) {
        if (pread(fd, head, 8, off_t(at)) != 8)
            break;
        const PNGChunk chunk = pngChunkAt(head, at, size);
        if (!chunk.whole)
            break;
        if (!chunk.is("IDAT")) {
            const size_t bytes = chunk.end() - at;
            const qsizetype start = out.size();
            out.resize(start + qsizetype(bytes));
            if (pread(fd, out.data() + start, bytes, off_t(at)) != ssize_t(bytes)) {
                out.resize(start);
                break;
            }
        }
        at = chunk.end();
        if (chunk.is("IEND"))
            break;
    }
    return out;
}
