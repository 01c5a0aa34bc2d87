#include "TIFFWriter.h"

#include "BitmapImageRep.h"
#include "ImageMetadata.h"
#include "JPEGQuality.h"
#include "OutputStream.h"
#include "TIFFClient.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace TIFFClient;

namespace {

// The compression code libtiff writes for one of ours. Ours number JPEG 6,
// as the platform's bitmaps do; in TIFF files new-style JPEG is 7.
int writableCompression(int compression)
{
    switch (compression) {
    case TIFFCompression::JPEG:
    case COMPRESSION_JPEG: return COMPRESSION_JPEG;
    case TIFFCompression::None:
    case TIFFCompression::LZW:
    case TIFFCompression::Deflate:
    case TIFFCompression::DeflateOld:
    case TIFFCompression::PackBits: return compression;
    default: return TIFFCompression::LZW;
    }
}

// Room for a file of half the pixel bytes, so that a memory stream does
// not grow in steps.
qsizetype expectedTIFFBytes(const BitmapImageRep &rep)
{
    return qsizetype(std::min<int64_t>(int64_t(rep.bytesPerRow()) * rep.pixelsHigh() / 2 + 4096, int64_t(1) << 30));
}

// Sets one carried EXIF, GPS or first-directory entry in the directory being
// made, in the form libtiff takes for the tag (its own type, count and
// float or double values); a tag libtiff does not know is made known as
// one of the entry's type. False when the entry does not fit the tag.
bool setTagValue(TIFF *tif, const TIFFTagValue &entry)
{
    const TIFFField *field = TIFFFindField(tif, entry.tag, TIFF_ANY);
    if (!field) {
        static char name[] = "CarriedTag";
        const TIFFFieldInfo info{
            entry.tag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFFDataType(entry.type), FIELD_CUSTOM, 1, 1, name};
        if (TIFFMergeFieldInfo(tif, &info, 1) != 0)
            return false;
        field = TIFFFindField(tif, entry.tag, TIFF_ANY);
        if (!field)
            return false;
    }
    const TIFFDataType type = TIFFFieldDataType(field);
    const uint32_t count = entry.count;
    const char *raw = entry.values.constData();
    // The entry's values as numbers.
    auto number = [&](uint32_t i) -> double {
        switch (entry.type) {
        case TIFF_BYTE:
        case TIFF_UNDEFINED: return double(uint8_t(raw[i]));
        case TIFF_SBYTE: return double(int8_t(raw[i]));
        case TIFF_SHORT: return double(reinterpret_cast<const uint16_t *>(raw)[i]);
        case TIFF_SSHORT: return double(reinterpret_cast<const int16_t *>(raw)[i]);
        case TIFF_LONG:
        case TIFF_IFD: return double(reinterpret_cast<const uint32_t *>(raw)[i]);
        case TIFF_SLONG: return double(reinterpret_cast<const int32_t *>(raw)[i]);
        case TIFF_RATIONAL: {
            const auto *v = reinterpret_cast<const uint32_t *>(raw);
            return v[2 * i + 1] ? double(v[2 * i]) / v[2 * i + 1] : 0.0;
        }
        case TIFF_SRATIONAL: {
            const auto *v = reinterpret_cast<const int32_t *>(raw);
            return v[2 * i + 1] ? double(v[2 * i]) / v[2 * i + 1] : 0.0;
        }
        case TIFF_FLOAT: return double(reinterpret_cast<const float *>(raw)[i]);
        case TIFF_DOUBLE: return reinterpret_cast<const double *>(raw)[i];
        default: return 0.0;
        }
    };
    const bool textual = entry.type == TIFF_ASCII;
    if ((type == TIFF_ASCII) != textual)
        return false;
    if (textual) {
        const QByteArray text = QByteArray(raw, qsizetype(count)).split('\0').value(0);
        if (TIFFFieldPassCount(field))
            return TIFFSetField(tif, entry.tag, uint32_t(text.size() + 1), text.constData()) != 0;
        return TIFFSetField(tif, entry.tag, text.constData()) != 0;
    }
    // The values in the width libtiff keeps for the tag.
    const int width = TIFFFieldSetGetSize(field);
    std::vector<uint8_t> values(size_t(count) * size_t(std::max(width, 1)));
    const bool real = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
    const bool bytes = type == TIFF_BYTE || type == TIFF_SBYTE || type == TIFF_UNDEFINED;
    for (uint32_t i = 0; i < count; ++i) {
        const double v = number(i);
        uint8_t *at = values.data() + size_t(i) * size_t(width);
        if (real && width == 4) {
            const float f = float(v);
            std::memcpy(at, &f, 4);
        } else if (real && width == 8) {
            std::memcpy(at, &v, 8);
        } else if (bytes && width == 1) {
            at[0] = entry.type == TIFF_UNDEFINED || entry.type == TIFF_BYTE || entry.type == TIFF_SBYTE
                ? uint8_t(raw[i])
                : uint8_t(int(v));
        } else if (width == 2) {
            const uint16_t u = uint16_t(int32_t(v));
            std::memcpy(at, &u, 2);
        } else if (width == 4 && !real) {
            const uint32_t u = uint32_t(int64_t(v));
            std::memcpy(at, &u, 4);
        } else {
            return false;
        }
    }
    if (TIFFFieldPassCount(field)) {
        if (TIFFFieldSetGetCountSize(field) == 2)
            return count <= 0xffff && TIFFSetField(tif, entry.tag, int(count), values.data()) != 0;
        return TIFFSetField(tif, entry.tag, count, values.data()) != 0;
    }
    if (count == 1 && TIFFFieldWriteCount(field) == 1) {
        if (real)
            return TIFFSetField(tif, entry.tag, number(0)) != 0;
        if (width == 4)
            return TIFFSetField(tif, entry.tag, uint32_t(int64_t(number(0)))) != 0;
        return TIFFSetField(tif, entry.tag, int(number(0))) != 0;
    }
    if (int(count) != TIFFFieldWriteCount(field))
        return false;
    return TIFFSetField(tif, entry.tag, values.data()) != 0;
}

// Bytes of a directory libtiff wrote, from what was kept of its writes;
// false when they were not all written.
bool capturedBytes(const std::vector<std::pair<uint64_t, QByteArray>> &writes, uint64_t at, size_t count, void *into)
{
    for (auto it = writes.rbegin(); it != writes.rend(); ++it)
        if (at >= it->first && at + count <= it->first + uint64_t(it->second.size())) {
            std::memcpy(into, it->second.constData() + (at - it->first), count);
            return true;
        }
    return false;
}

// libtiff keeps the rationals of EXIF and GPS tags as floats and writes
// them as approximations (1/250 becomes 17179869/4294967295). The values
// of the rational entries of the directory just written at `offset` are
// put back as they were given, numerator and denominator.
bool restoreRationals(WriteStream &stream, const std::vector<std::pair<uint64_t, QByteArray>> &writes, uint64_t offset,
                      const std::vector<TIFFTagValue> &entries)
{
    OutputStream &out = *stream.out;
    const uint64_t end = out.position();
    uint16_t count = 0;
    if (!capturedBytes(writes, offset, 2, &count))
        return false;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t entry[12];
        if (!capturedBytes(writes, offset + 2 + uint64_t(i) * 12, 12, entry))
            return false;
        uint16_t tag, type;
        uint32_t values, at;
        std::memcpy(&tag, entry, 2);
        std::memcpy(&type, entry + 2, 2);
        std::memcpy(&values, entry + 4, 4);
        std::memcpy(&at, entry + 8, 4);
        if (type != TIFF_RATIONAL && type != TIFF_SRATIONAL)
            continue;
        const auto given = std::find_if(entries.begin(), entries.end(), [&](const TIFFTagValue &e) {
            return e.tag == tag && e.type == type && e.count == values;
        });
        if (given == entries.end())
            continue;
        // Eight bytes a value: never inside the entry.
        if (!out.seek(at) || !out.write(given->values.constData(), size_t(given->values.size())))
            return false;
    }
    return out.seek(end);
}

// Sets a carried entry as setTagValue does; an entry libtiff refuses is
// left out, and its complaint is not the file's failure. Tags of the
// image's own directory whose values libtiff takes in forms of their own
// are not carried.
void setCarriedTag(TIFF *tif, const TIFFTagValue &entry, Messages &messages)
{
    static constexpr uint16_t kSpecial[] = {297, 301, 321, 333, 336};
    if (std::find(std::begin(kSpecial), std::end(kSpecial), entry.tag) != std::end(kSpecial))
        return;
    const QString before = messages.firstError;
    setTagValue(tif, entry);
    messages.firstError = before;
}

// Writes an EXIF or GPS directory of its own before the image's; its
// offset for the image's pointer tag, 0 when there is nothing to write.
uint64_t writeCarriedDirectory(TIFF *tif, WriteStream &stream, Messages &messages,
                               const std::vector<TIFFTagValue> &entries, bool gps)
{
    if (entries.empty())
        return 0;
    if ((gps ? TIFFCreateGPSDirectory(tif) : TIFFCreateEXIFDirectory(tif)) != 0)
        return 0;
    for (const TIFFTagValue &entry : entries)
        setCarriedTag(tif, entry, messages);
    uint64_t offset = 0;
    std::vector<std::pair<uint64_t, QByteArray>> writes;
    stream.captured = &writes;
    const bool written = TIFFWriteCustomDirectory(tif, &offset);
    stream.captured = nullptr;
    // Making the next directory does not free this one's tag values.
    TIFFFreeDirectory(tif);
    if (!written || TIFFIsBigTIFF(tif) || !restoreRationals(stream, writes, offset, entries))
        return 0;
    return offset;
}

} // namespace

bool encodeTIFF(const BitmapImageRep &rep, int compression, float factor, OutputStream &out, QString *error,
                const TIFFMetadata *metadata)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = out.failed() ? out.error() : reason;
        return false;
    };
    // The program's own pixel store (compact layout) comes at 8 or 16 bits
    // with its alpha, unassociated, in a plane of its own; every other rep
    // is 8-bit and meshed, its alpha premultiplied.
    const bool compact = rep.isCompactLayout();
    const bool rgb = compact || isRGBSpace(rep.colorSpaceName());
    const bool grey = !compact && isWhiteSpace(rep.colorSpaceName());
    const int colorSamples = rgb ? 3 : 1;
    const bool alpha = compact ? rep.compactAlpha() != nullptr : rep.hasAlpha();
    const int bits = rep.bitsPerSample();
    const int samples = colorSamples + (alpha ? 1 : 0);
    if (compact ? bits != 8 && bits != 16
                : bits != 8 || (rep.isPlanar() && rep.samplesPerPixel() > 1) || !(rgb || grey)
                || rep.samplesPerPixel() != samples)
        return fail(QStringLiteral("only 8-bit RGB and grey images and the program's own pixels can be written "
                                   "as TIFF"));

    int code = writableCompression(compression);
    // JPEG-in-TIFF here is 8-bit and cannot carry alpha; such images are
    // written losslessly instead.
    if (code == COMPRESSION_JPEG && (alpha || bits != 8))
        code = TIFFCompression::LZW;
    if (!TIFFIsCODECConfigured(uint16_t(code)))
        code = TIFFCompression::LZW;

    if (!out.seekable()) {
        // A pipe: the file is made in memory and sent in order.
        MemoryOutputStream memory(expectedTIFFBytes(rep));
        if (!encodeTIFF(rep, compression, factor, memory, error, metadata))
            return false;
        if (!out.write(memory.bytes()))
            return fail(out.error());
        return true;
    }

    WriteStream stream;
    stream.out = &out;
    Messages messages;
    {
        TIFFHandle handle = openStream("w", &stream, false, messages);
        if (!handle)
            return fail(withDetail(QStringLiteral("could not start the TIFF data"), messages));
        TIFF *tif = handle.get();
        // The EXIF and GPS directories go first, each a directory of its own
        // that the image's directory points at; then the image's is begun
        // afresh.
        uint64_t exifAt = 0, gpsAt = 0;
        if (metadata && (!metadata->exif.empty() || !metadata->gps.empty())) {
            exifAt = writeCarriedDirectory(tif, stream, messages, metadata->exif, false);
            gpsAt = writeCarriedDirectory(tif, stream, messages, metadata->gps, true);
            if (stream.failed || (!metadata->exif.empty() && !exifAt) || (!metadata->gps.empty() && !gpsAt))
                return fail(withDetail(QStringLiteral("could not write the EXIF data"), messages));
            TIFFFreeDirectory(tif);
            TIFFCreateDirectory(tif);
        }
        const uint32_t width = uint32_t(rep.pixelsWide());
        const uint32_t height = uint32_t(rep.pixelsHigh());
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, code);
        TIFFSetField(tif, TIFFTAG_SOFTWARE, "Vivenza");
        if (alpha) {
            const uint16_t extra = compact ? EXTRASAMPLE_UNASSALPHA : EXTRASAMPLE_ASSOCALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        uint32_t rowsPerStrip;
        if (code == COMPRESSION_JPEG) {
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, jpegQualityForFactor(factor));
            if (rgb) {
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
                TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            } else {
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            }
            // Strips of whole 16-row MCUs.
            rowsPerStrip = std::max<uint32_t>(16, (65536 / std::max(1, rep.bytesPerRow())) / 16 * 16);
        } else {
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
            if (code == TIFFCompression::LZW || code == TIFFCompression::Deflate || code == TIFFCompression::DeflateOld)
                TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
            rowsPerStrip = TIFFDefaultStripSize(tif, 0);
        }
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::min(rowsPerStrip, height));

        const Size size = rep.size();
        const bool sized = std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
        const float xres = sized ? float(width * 72.0 / size.width) : 72.0f;
        const float yres = sized ? float(height * 72.0 / size.height) : 72.0f;
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, xres);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, yres);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (metadata) {
            for (const TIFFTagValue &entry : metadata->image)
                setCarriedTag(tif, entry, messages);
            if (!metadata->icc.isEmpty())
                TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(metadata->icc.size()), metadata->icc.constData());
            if (!metadata->xmp.isEmpty())
                TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(metadata->xmp.size()), metadata->xmp.constData());
            if (!metadata->iptc.isEmpty()) {
                // Stored as whole longs, as readers expect it.
                QByteArray iptc = metadata->iptc;
                iptc.append(QByteArray((4 - iptc.size() % 4) % 4, '\0'));
                const TIFFField *field = TIFFFindField(tif, TIFFTAG_RICHTIFFIPTC, TIFF_ANY);
                const bool longs = field && TIFFFieldDataType(field) == TIFF_LONG;
                TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, uint32_t(longs ? iptc.size() / 4 : iptc.size()),
                             iptc.constData());
            }
            if (exifAt)
                TIFFSetField(tif, TIFFTAG_EXIFIFD, exifAt);
            if (gpsAt)
                TIFFSetField(tif, TIFFTAG_GPSIFD, gpsAt);
        }

        const size_t rowBytes = size_t(width) * size_t(samples) * size_t(bits / 8);
        const size_t bytesPerRow = size_t(rep.bytesPerRow());
        // A compact rep's alpha is woven into its colour row by row; every
        // other row is written as it lies in the bitmap.
        const bool woven = compact && alpha;
        auto rowInto = [&](uint32_t y, uint8_t *into) {
            const uint8_t *colour = rep.bitmapData() + size_t(y) * bytesPerRow;
            if (!woven) {
                std::memcpy(into, colour, rowBytes);
                return;
            }
            const uint8_t *a = rep.compactAlpha() + size_t(y) * size_t(rep.compactAlphaBytesPerRow());
            if (bits == 8) {
                for (uint32_t x = 0; x < width; ++x, into += 4, colour += 3) {
                    std::memcpy(into, colour, 3);
                    into[3] = a[x];
                }
            } else {
                for (uint32_t x = 0; x < width; ++x, into += 8, colour += 6) {
                    std::memcpy(into, colour, 6);
                    std::memcpy(into + 6, a + 2 * size_t(x), 2);
                }
            }
        };
        if (code == COMPRESSION_NONE) {
            // Uncompressed strips go out as they lie in the bitmap (copied
            // together first only where its rows are padded or its alpha is
            // apart): the same file as row by row, without libtiff's copy
            // of every row, and never a second copy of the whole picture.
            uint32_t stripRows = height;
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &stripRows);
            stripRows = std::clamp<uint32_t>(stripRows, 1, height);
            std::vector<uint8_t> packed;
            for (uint32_t first = 0, strip = 0; first < height; first += stripRows, ++strip) {
                const uint32_t rows = std::min(stripRows, height - first);
                const uint8_t *from = rep.bitmapData() + size_t(first) * bytesPerRow;
                if (woven || bytesPerRow != rowBytes) {
                    packed.resize(size_t(rows) * rowBytes);
                    for (uint32_t r = 0; r < rows; ++r)
                        rowInto(first + r, packed.data() + size_t(r) * rowBytes);
                    from = packed.data();
                }
                if (TIFFWriteRawStrip(tif, strip, const_cast<uint8_t *>(from), tmsize_t(size_t(rows) * rowBytes)) < 0
                    || stream.failed)
                    return fail(withDetail(QStringLiteral("could not encode the TIFF data"), messages));
            }
        } else {
            // libtiff may change the row it is handed (predictors work in place).
            std::vector<uint8_t> row(rowBytes);
            for (uint32_t y = 0; y < height; ++y) {
                rowInto(y, row.data());
                if (TIFFWriteScanline(tif, row.data(), y, 0) < 0 || stream.failed)
                    return fail(withDetail(QStringLiteral("could not encode the TIFF data"), messages));
            }
        }
        if (!TIFFWriteDirectory(tif) || stream.failed)
            return fail(withDetail(QStringLiteral("could not finish the TIFF data"), messages));
    }
    if (stream.failed || !messages.firstError.isEmpty())
        return fail(withDetail(QStringLiteral("could not write the TIFF data"), messages));
    return true;
}

QByteArray encodeTIFF(const BitmapImageRep &rep, int compression, float factor, QString *error)
{
    MemoryOutputStream memory(expectedTIFFBytes(rep));
    if (!encodeTIFF(rep, compression, factor, memory, error))
        return {};
    return memory.takeBytes();
}
