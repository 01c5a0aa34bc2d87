#include "TIFFCodec.h"

#include "ByteOrder.h"
#include "BitmapImageRep.h"
#include "CMYKConversion.h"
#include "ImageMetadata.h"
#include "JPEGQuality.h"
#include "DecoderCatalog.h"
#include "Orientation.h"
#include "TIFFClient.h"
#include "RasterRows.h"
#include "TIFFDirectory.h"
#include "TIFFLayout.h"
#include "TIFFRowsFromFile.h"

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

using Layout = TIFFLayout;

QString photometricName(uint16_t photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_LOGLUV: return QStringLiteral("LogLuv");
    case PHOTOMETRIC_LOGL: return QStringLiteral("LogL");
    case PHOTOMETRIC_CIELAB: return QStringLiteral("CIE L*a*b*");
    case PHOTOMETRIC_ICCLAB: return QStringLiteral("ICC L*a*b*");
    case PHOTOMETRIC_ITULAB: return QStringLiteral("ITU L*a*b*");
    case PHOTOMETRIC_MASK: return QStringLiteral("transparency mask");
    case PHOTOMETRIC_CFA: return QStringLiteral("colour filter array");
    case PHOTOMETRIC_SEPARATED: return QStringLiteral("separated, not CMYK");
    default: return QStringLiteral("code %1").arg(photometric);
    }
}

Size sizeInPoints(TIFF *tif, uint32_t width, uint32_t height)
{
    float xres = 0, yres = 0;
    uint16_t unit = RESUNIT_INCH;
    const bool hasX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) == 1;
    const bool hasY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) == 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    auto usable = [](float r) { return std::isfinite(r) && r > 0.0f; };
    if (!hasX || !usable(xres))
        xres = hasY ? yres : 0.0f;
    if (!hasY || !usable(yres))
        yres = xres;
    double perInch = 0;
    if (unit == RESUNIT_INCH)
        perInch = 1.0;
    else if (unit == RESUNIT_CENTIMETER)
        perInch = 2.54;
    if (perInch == 0 || !usable(xres) || !usable(yres))
        return {float(width), float(height)};
    const double x = width * 72.0 / (xres * perInch), y = height * 72.0 / (yres * perInch);
    // A resolution so small that the size would not fit a float is none.
    if (x > std::numeric_limits<float>::max() || y > std::numeric_limits<float>::max())
        return {float(width), float(height)};
    return {float(x), float(y)};
}

float estimatedJPEGFactor(TIFF *tif)
{
    uint32_t count = 0;
    void *tables = nullptr;
    int quality = 0;
    if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &tables) == 1 && tables && count > 0)
        quality = estimateJPEGQuality(static_cast<const uint8_t *>(tables), count);
    if (quality == 0) {
        // Abbreviated streams carry their tables in the first strip or tile.
        std::vector<uint8_t> head(65536);
        const tmsize_t n = TIFFIsTiled(tif) ? TIFFReadRawTile(tif, 0, head.data(), tmsize_t(head.size()))
                                            : TIFFReadRawStrip(tif, 0, head.data(), tmsize_t(head.size()));
        if (n > 0)
            quality = estimateJPEGQuality(head.data(), size_t(n));
    }
    return quality > 0 ? jpegFactorForQuality(quality) : 0.0f;
}

// Reads the pixel data of a strip or tile image, in the file's own layout,
// into the planes of `rep`.
bool readPixels(TIFF *tif, const Layout &layout, BitmapImageRep &rep)
{
    const uint64_t bytesPerRow = uint64_t(rep.bytesPerRow());
    const uint32_t height = layout.height;
    uint8_t *const *planes = rep.getBitmapDataPlanes();
    if (!layout.tiled) {
        uint32_t rowsPerStrip = height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
        const uint32_t stripsPerPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
        if (uint64_t(stripsPerPlane) * layout.planes() > TIFFNumberOfStrips(tif))
            return false;
        for (int p = 0; p < layout.planes(); ++p) {
            for (uint32_t s = 0; s < stripsPerPlane; ++s) {
                const uint32_t first = s * rowsPerStrip;
                const uint32_t rows = std::min(rowsPerStrip, height - first);
                const tmsize_t want = tmsize_t(rows * bytesPerRow);
                const tmsize_t got =
                    TIFFReadEncodedStrip(tif, uint32_t(p) * stripsPerPlane + s, planes[p] + first * bytesPerRow, want);
                if (got != want)
                    return false;
            }
        }
        return true;
    }

    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    const uint64_t tileRowBytes = TIFFTileRowSize64(tif);
    const uint64_t tileBytes = TIFFTileSize64(tif);
    if (tileWidth == 0 || tileHeight == 0 || tileRowBytes == 0 || tileBytes < tileRowBytes * tileHeight
        || tileBytes > (uint64_t(1) << 31))
        return false;
    std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
    for (int p = 0; p < layout.planes(); ++p) {
        for (uint32_t ty = 0; ty < height; ty += tileHeight) {
            for (uint32_t tx = 0; tx < layout.width; tx += tileWidth) {
                const uint32_t index = TIFFComputeTile(tif, tx, ty, 0, uint16_t(p));
                if (TIFFReadEncodedTile(tif, index, tile.data(), tmsize_t(tileBytes)) < 0)
                    return false;
                const uint64_t xByte = uint64_t(tx) * layout.bitsPerPixel() / 8;
                const uint64_t copy = std::min(tileRowBytes, bytesPerRow - xByte);
                const uint32_t rows = std::min(tileHeight, height - ty);
                for (uint32_t r = 0; r < rows; ++r)
                    std::memcpy(planes[p] + (ty + r) * bytesPerRow + xByte, tile.data() + r * tileRowBytes,
                                size_t(copy));
            }
        }
    }
    return true;
}

// Reads the pixel data of a 16-bit grey or RGB strip or tile image into a
// compact rep at 16 bits, one strip or tile at a time through a buffer of
// that size, or a row at a time for large strips (libtiff hands the samples
// over in this machine's byte order).
bool readDeepPixels(TIFF *tif, const Layout &layout, const DeepStoredSamples &stored, BitmapImageRep &rep,
                    Messages &messages)
{
    const uint64_t bytesPerRow = layout.bytesPerRow(); // of one plane when planar
    const uint32_t height = layout.height;
    const int width = int(layout.width);
    auto place = [&](int plane, uint32_t y, int x, int count, const uint8_t *row) {
        const auto *samples = reinterpret_cast<const uint16_t *>(row);
        if (layout.planar())
            placeDeepPlane(rep, stored, plane, int(y), x, count, samples);
        else
            placeDeepPixels(rep, stored, int(y), x, count, samples);
    };
    if (!layout.tiled) {
        uint32_t rowsPerStrip = height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
        const uint32_t stripsPerPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
        if (uint64_t(stripsPerPlane) * layout.planes() > TIFFNumberOfStrips(tif))
            return false;
        const uint64_t stripBytes = uint64_t(rowsPerStrip) * bytesPerRow;
        bool byRows = tiffDecodesStripByRows(stripBytes);
        // Not zeroed: libtiff fills what is used.
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(byRows ? bytesPerRow : stripBytes)]);
        if (!buffer)
            return false;
        for (int p = 0; p < layout.planes(); ++p) {
            for (uint32_t s = 0; s < stripsPerPlane; ++s) {
                const uint32_t first = s * rowsPerStrip;
                const uint32_t rows = std::min(rowsPerStrip, height - first);
                if (byRows) {
                    uint32_t r = 0;
                    for (; r < rows && messages.firstError.isEmpty(); ++r) {
                        if (TIFFReadScanline(tif, buffer.get(), first + r, uint16_t(p)) < 0)
                            break;
                        place(p, first + r, 0, width, buffer.get());
                    }
                    if (r == rows && messages.firstError.isEmpty())
                        continue;
                    // A strip that does not decode row by row is read whole
                    // like any other, from here on, so that it fails (or
                    // not) for the reason libtiff gives for the strip.
                    messages.firstError.clear();
                    byRows = false;
                    buffer.reset(new (std::nothrow) uint8_t[size_t(stripBytes)]);
                    if (!buffer)
                        return false;
                }
                const tmsize_t want = tmsize_t(rows * bytesPerRow);
                if (TIFFReadEncodedStrip(tif, uint32_t(p) * stripsPerPlane + s, buffer.get(), want) != want)
                    return false;
                for (uint32_t r = 0; r < rows; ++r)
                    place(p, first + r, 0, width, buffer.get() + r * bytesPerRow);
            }
        }
        return true;
    }

    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    const uint64_t tileRowBytes = TIFFTileRowSize64(tif);
    const uint64_t tileBytes = TIFFTileSize64(tif);
    if (tileWidth == 0 || tileHeight == 0 || tileRowBytes < uint64_t(tileWidth) * layout.bitsPerPixel() / 8
        || tileBytes < tileRowBytes * tileHeight || tileBytes > (uint64_t(1) << 31))
        return false;
    std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
    for (int p = 0; p < layout.planes(); ++p) {
        for (uint32_t ty = 0; ty < height; ty += tileHeight) {
            for (uint32_t tx = 0; tx < layout.width; tx += tileWidth) {
                const uint32_t index = TIFFComputeTile(tif, tx, ty, 0, uint16_t(p));
                if (TIFFReadEncodedTile(tif, index, tile.data(), tmsize_t(tileBytes)) < 0)
                    return false;
                const int count = int(std::min(tileWidth, layout.width - tx));
                const uint32_t rows = std::min(tileHeight, height - ty);
                for (uint32_t r = 0; r < rows; ++r)
                    place(p, ty + r, int(tx), count, tile.data() + r * tileRowBytes);
            }
        }
    }
    return true;
}

// An uncompressed strip image whose strips lie back to back in the bytes is
// used where it lies, without a copy.
std::unique_ptr<BitmapImageRep> borrowUncompressed(TIFF *tif, const Layout &layout, ColorSpace space,
                                                   const ImageBytes &bytes)
{
    if (!bytes.privatelyWritable || layout.tiled || layout.compression != COMPRESSION_NONE
        || layout.fillOrder != FILLORDER_MSB2LSB)
        return nullptr;
    if (layout.bitsPerSample > 8 && (layout.bitsPerSample != 16 || !TIFFIsBigEndian(tif)))
        return nullptr;
    uint64_t *offsets = nullptr;
    uint64_t *counts = nullptr;
    if (TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) != 1
        || TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || !offsets || !counts)
        return nullptr;
    uint32_t rowsPerStrip = layout.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, layout.height);
    const uint32_t stripsPerPlane = (layout.height + rowsPerStrip - 1) / rowsPerStrip;
    if (uint64_t(stripsPerPlane) * layout.planes() > TIFFNumberOfStrips(tif))
        return nullptr;
    const uint64_t bytesPerRow = layout.bytesPerRow();
    const uint64_t planeBytes = bytesPerRow * layout.height;
    std::array<uint8_t *, BitmapImageRep::kMaxPlanes> planes{};
    for (int p = 0; p < layout.planes(); ++p) {
        const uint64_t start = offsets[uint64_t(p) * stripsPerPlane];
        uint64_t expected = start;
        for (uint32_t s = 0; s < stripsPerPlane; ++s) {
            const uint64_t index = uint64_t(p) * stripsPerPlane + s;
            const uint32_t rows = std::min(rowsPerStrip, layout.height - s * rowsPerStrip);
            // A strip that claims bytes past the end is left to libtiff,
            // which refuses it as it does when it reads the strip itself.
            if (offsets[index] != expected || counts[index] < rows * bytesPerRow || counts[index] > bytes.size
                || offsets[index] > bytes.size - counts[index])
                return nullptr;
            expected += rows * bytesPerRow;
        }
        if (start > bytes.size || planeBytes > bytes.size - start)
            return nullptr;
        planes[size_t(p)] = const_cast<uint8_t *>(bytes.data) + start;
    }
    return std::make_unique<BitmapImageRep>(planes.data(), int(layout.width), int(layout.height), layout.bitsPerSample,
                                            layout.samplesPerPixel, layout.hasAlpha(), layout.planar(), space,
                                            int(bytesPerRow), int(layout.bitsPerPixel()), bytes.owner);
}

// Palette images become 8-bit RGB.
std::unique_ptr<BitmapImageRep> expandPalette(TIFF *tif, const BitmapImageRep &indices, QString *reason)
{
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || !red || !green || !blue) {
        *reason = DecodeError::of(DecodeText::TIFFNoColourMap).reason;
        return nullptr;
    }
    const int bps = indices.bitsPerSample();
    const uint32_t entries = 1u << bps;
    // Some writers store 8-bit values in the 16-bit map.
    bool eightBit = true;
    for (uint32_t i = 0; i < entries && eightBit; ++i)
        eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
    // 16-bit map entries scale to 8 bits as v / 257, the inverse of the
    // usual 8-to-16-bit widening v * 257.
    auto level = [eightBit](uint16_t v) { return uint8_t(eightBit ? v : uint32_t(v) / 257); };
    auto rgb = BitmapImageRep::allocate(indices.pixelsWide(), indices.pixelsHigh(), 8, 3, false, false,
                                        ColorSpace::CalibratedRGB);
    if (!rgb) {
        *reason = DecodeError::of(DecodeText::NoMemoryForTheImage).reason;
        return nullptr;
    }
    const uint8_t *source = indices.bitmapData();
    for (int y = 0; y < indices.pixelsHigh(); ++y) {
        const uint8_t *row = source + size_t(y) * indices.bytesPerRow();
        uint8_t *out = rgb->bitmapData() + size_t(y) * rgb->bytesPerRow();
        for (int x = 0; x < indices.pixelsWide(); ++x) {
            uint32_t index;
            if (bps == 16) {
                index = loadBigEndian16(row + 2 * x);
            } else if (bps == 8) {
                index = row[x];
            } else {
                const uint64_t bit = uint64_t(x) * bps;
                index = (row[bit / 8] >> (8 - bps - bit % 8)) & (entries - 1);
            }
            out[3 * x] = level(red[index]);
            out[3 * x + 1] = level(green[index]);
            out[3 * x + 2] = level(blue[index]);
        }
    }
    return rgb;
}

// Anything else libtiff can turn into RGBA (YCbCr, JPEG, odd extra samples)
// goes through its RGBA reader: 8-bit RGB, with premultiplied alpha when the
// file has alpha.
std::unique_ptr<BitmapImageRep> readThroughRGBA(TIFF *tif, const Layout &layout, QString *reason)
{
    // Rows as they are stored: the orientation is applied afterwards, the
    // same way for every layout.
    uint16_t stated = kUprightOrientation;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &stated);
    const int orientation = orientationFromValue(stated);
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        *reason = DecodeError::of(DecodeText::TIFFUnsupportedLayout, {QString::fromUtf8(message)}).reason;
        return nullptr;
    }
    auto rep =
        BitmapImageRep::allocate(int(layout.width), int(layout.height), 8, 4, true, false, ColorSpace::CalibratedRGB);
    if (!rep) {
        *reason = DecodeError::of(DecodeText::NoMemoryForTheImage).reason;
        return nullptr;
    }
    auto *raster = reinterpret_cast<uint32_t *>(rep->bitmapData());
    if (!TIFFReadRGBAImageOriented(tif, layout.width, layout.height, raster, orientation, 1)) {
        *reason = QString();
        return nullptr;
    }
    const size_t pixels = size_t(layout.width) * layout.height;
    uint8_t *bytes = rep->bitmapData();
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t i = 0; i < pixels; ++i) {
            const uint32_t v = raster[i];
            bytes[4 * i] = uint8_t(TIFFGetR(v));
            bytes[4 * i + 1] = uint8_t(TIFFGetG(v));
            bytes[4 * i + 2] = uint8_t(TIFFGetB(v));
            bytes[4 * i + 3] = uint8_t(TIFFGetA(v));
        }
    }
    const bool alpha = layout.extraCount > 0
        && (layout.firstExtra == EXTRASAMPLE_ASSOCALPHA || layout.firstExtra == EXTRASAMPLE_UNASSALPHA);
    if (alpha)
        return rep;
    // No alpha: pack the pixels to three bytes in place.
    for (size_t i = 0; i < pixels; ++i) {
        bytes[3 * i] = bytes[4 * i];
        bytes[3 * i + 1] = bytes[4 * i + 1];
        bytes[3 * i + 2] = bytes[4 * i + 2];
    }
    uint8_t *plane = bytes;
    return std::make_unique<BitmapImageRep>(&plane, int(layout.width), int(layout.height), 8, 3, false, false,
                                            ColorSpace::CalibratedRGB, int(layout.width) * 3, 24, rep->owner());
}

// The picture of a stored w x h raster turned upright for TIFF orientation
// 2 ... 8, in the same layout; pixels of any size, sub-byte ones included.
std::unique_ptr<BitmapImageRep> orientedRep(const BitmapImageRep &stored, int orientation)
{
    const int w = stored.pixelsWide();
    const int h = stored.pixelsHigh();
    const bool turned = orientationSwapsSides(orientation);
    const int outW = turned ? h : w;
    const int outH = turned ? w : h;
    auto rep = BitmapImageRep::allocate(outW, outH, stored.bitsPerSample(), stored.samplesPerPixel(), stored.hasAlpha(),
                                        stored.isPlanar(), stored.colorSpaceName());
    if (!rep)
        return nullptr;
    const int bits = stored.isPlanar() ? stored.bitsPerSample() : stored.bitsPerPixel();
    const size_t inRow = size_t(stored.bytesPerRow());
    const size_t outRow = size_t(rep->bytesPerRow());
    for (int p = 0; p < stored.numberOfPlanes(); ++p) {
        const uint8_t *in = stored.getBitmapDataPlanes()[p];
        uint8_t *out = rep->getBitmapDataPlanes()[p];
        for (int y = 0; y < outH; ++y) {
            uint8_t *line = out + size_t(y) * outRow;
            for (int x = 0; x < outW; ++x) {
                int row = 0, column = 0;
                storedPosition(orientation, w, h, x, y, &column, &row);
                const uint8_t *from = in + size_t(row) * inRow;
                if (bits % 8 == 0) {
                    std::memcpy(line + size_t(x) * size_t(bits / 8), from + size_t(column) * size_t(bits / 8),
                                size_t(bits / 8));
                    continue;
                }
                for (int b = 0; b < bits; ++b) {
                    const uint64_t at = uint64_t(column) * bits + b;
                    const uint64_t to = uint64_t(x) * bits + b;
                    if ((from[at / 8] >> (7 - at % 8)) & 1)
                        line[to / 8] |= uint8_t(0x80 >> (to % 8));
                }
            }
        }
    }
    const Size size = stored.size();
    rep->setSize(turned ? Size{size.height, size.width} : size);
    int compression = 0;
    float factor = 0.0f;
    stored.getCompression(&compression, &factor);
    rep->setCompression(compression, factor);
    return rep;
}

// The orientation the directory states (1 ... 8; 1 when it states none or
// one out of range).
int storedOrientation(TIFF *tif)
{
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    return orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT ? orientation : 1;
}

// Where the header says the first directory is; a file cut short usually
// loses its directory, which most writers put at the end.
uint64_t firstDirectoryOffset(const ImageBytes &bytes)
{
    const std::optional<TIFFHeader> header = readTIFFHeader(bytes.data, bytes.size);
    return header ? header->firstDirectory : UINT64_MAX;
}

} // namespace

namespace {

// The bytes a pixel the decoding of a 16-bit grey or RGB picture allocates
// beside its compact bitmap: nothing when its rows come from the file;
// otherwise the file in memory and one strip (or row) or tile (upright), or the file
// and the rows as stored, which are turned before they go into the compact
// layout.
qint64 deepBufferBytesPerPixel(TIFF *tif, const Layout &layout, const ImageProbe &probe, bool rowsFromFile,
                               uint64_t fileBytes)
{
    if (rowsFromFile)
        return 0;
    const double pixels = double(layout.width) * double(layout.height);
    const qint64 stored = qint64(layout.samplesPerPixel) * 2;
    if (probe.orientation != kUprightOrientation)
        return qint64(std::ceil(double(fileBytes) / pixels)) + stored;
    double buffer = 0;
    if (layout.tiled) {
        buffer = double(TIFFTileSize64(tif));
    } else {
        uint32_t rowsPerStrip = layout.height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        const uint64_t stripBytes =
            uint64_t(std::clamp<uint32_t>(rowsPerStrip, 1, layout.height)) * layout.bytesPerRow();
        buffer = double(tiffDecodesStripByRows(stripBytes) ? layout.bytesPerRow() : stripBytes);
    }
    return qint64(std::ceil((double(fileBytes) + buffer) / pixels));
}

// What the probe leaves the decoding: the bytes libtiff reads (the file, or
// all of it but the rows read from the file) and the handle open on them.
struct Probed {
    ImageBytes bytes;
    bool rowsFromFile = false;
    RowsFromFile file;
    ReadStream stream;
    Messages messages;
    TIFFHandle handle;
    Layout layout;
};

// The directory's checks that come before any pixel is read.
DecodeError readHeader(Probed &p, ImageProbe &probe)
{
    const ImageBytes &bytes = p.bytes;
    p.stream = ReadStream{bytes.data, bytes.size, 0};
    ReadStream &stream = p.stream;
    Messages &messages = p.messages;
    // The mapping callback hands libtiff the bytes themselves, so strips of
    // uncompressed files are read without a detour through the stream.
    p.handle = openStream("r", &stream, true, messages);
    if (!p.handle) {
        if (firstDirectoryOffset(bytes) >= bytes.size)
            return DecodeError::of(DecodeText::TIFFTruncated);
        return DecodeError::damaged(withDetail(DecodeError::of(DecodeText::TIFFDamaged).reason, messages));
    }
    TIFF *tif = p.handle.get();

    Layout &layout = p.layout;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width) != 1
        || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height) != 1)
        return DecodeError::of(DecodeText::TIFFNoSize);
    if (layout.width == 0 || layout.height == 0)
        return DecodeError::of(DecodeText::TIFFNoPixels);
    // Past what a bitmap's rows can hold, whatever the pixel limit.
    if (layout.width > uint32_t(INT32_MAX / 4) || layout.height > uint32_t(INT32_MAX))
        return DecodeError::tooLarge(qint64(layout.width), qint64(layout.height));
    probe.width = layout.width;
    probe.height = layout.height;
    readTIFFSampleLayout(tif, layout);
    probe.samplesPerPixel = layout.samplesPerPixel;
    probe.bitsPerSample = layout.bitsPerSample;
    // The decoded bitmap takes the samples of a pixel at 8 or 16 bits.
    probe.bufferBytesPerPixel =
        qint64(std::max<uint16_t>(layout.samplesPerPixel, 1)) * (layout.bitsPerSample > 8 ? 2 : 1);
    probe.orientation = storedOrientation(tif);
    describeTIFFDecoding(tif, layout, probe);
    if (probe.deep)
        probe.bufferBytesPerPixel = deepBufferBytesPerPixel(tif, layout, probe, p.rowsFromFile, bytes.size);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric) != 1)
        probe.headerFault = DecodeError::of(DecodeText::TIFFNoColourInterpretation);
    // CMYK is turned into RGB (three samples and alpha) beside the samples read.
    if (layout.photometric == PHOTOMETRIC_SEPARATED)
        probe.bufferBytesPerPixel += 4 * (layout.bitsPerSample > 8 ? 2 : 1);
    return {};
}

// The pixels, after the probe's checks.
Decoded readImage(Probed &p)
{
    const ImageBytes &bytes = p.bytes;
    const RowsFromFile *file = p.rowsFromFile ? &p.file : nullptr;
    Messages &messages = p.messages;
    TIFF *tif = p.handle.get();
    Layout &layout = p.layout;
    uint16_t *extraTypes = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &layout.extraCount, &extraTypes) == 1 && layout.extraCount > 0
        && extraTypes)
        layout.firstExtra = extraTypes[0];
    else
        layout.extraCount = 0;

    ColorSpace space = ColorSpace::CalibratedRGB;
    bool throughRGBA = false;
    bool palette = false;
    switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
        space = ColorSpace::CalibratedWhite;
        layout.colorSamples = 1;
        break;
    case PHOTOMETRIC_MINISWHITE:
        space = ColorSpace::CalibratedBlack;
        layout.colorSamples = 1;
        break;
    case PHOTOMETRIC_RGB: layout.colorSamples = 3; break;
    case PHOTOMETRIC_PALETTE:
        palette = true;
        layout.colorSamples = 1;
        break;
    case PHOTOMETRIC_YCBCR:
        layout.colorSamples = 3;
        throughRGBA = true;
        break;
    case PHOTOMETRIC_SEPARATED: {
        uint16_t inkSet = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
        if (inkSet != INKSET_CMYK || layout.samplesPerPixel - layout.extraCount != 4)
            return Decoded::failure(
                DecodeError::of(DecodeText::TIFFUnsupportedColours, {photometricName(layout.photometric)}));
        space = ColorSpace::DeviceCMYK;
        layout.colorSamples = 4;
        break;
    }
    default:
        return Decoded::failure(
            DecodeError::of(DecodeText::TIFFUnsupportedColours, {photometricName(layout.photometric)}));
    }
    if (layout.bitsPerSample == 0 || layout.bitsPerSample > 16
        || (layout.sampleFormat != SAMPLEFORMAT_UINT && layout.sampleFormat != SAMPLEFORMAT_VOID))
        return Decoded::failure(
            DecodeError::of(DecodeText::TIFFUnsupportedSamples,
                            {QString::number(layout.bitsPerSample), QString::number(layout.sampleFormat)}));

    if (layout.samplesPerPixel < layout.colorSamples)
        return Decoded::failure(
            DecodeError::of(DecodeText::TIFFSamplesPerPixel, {QString::number(layout.samplesPerPixel)}));
    // One extra sample of no stated meaning beside grey or RGB is taken for
    // unassociated alpha, as libvips takes it.
    if (tiffExtraIsAlpha(layout))
        layout.firstExtra = EXTRASAMPLE_UNASSALPHA;

    const bool jpeg = layout.compression == COMPRESSION_JPEG || layout.compression == COMPRESSION_OJPEG;
    const bool unassociated = layout.hasAlpha() && layout.firstExtra == EXTRASAMPLE_UNASSALPHA;
    throughRGBA = throughRGBA || tiffGoesThroughRGBA(tif, layout);
    if (layout.bytesPerRow() > uint64_t(INT32_MAX))
        return Decoded::failure(DecodeError::of(DecodeText::TIFFRowsTooLarge, {QString::number(layout.bytesPerRow())}));

    // 16-bit grey and RGB stored upright go into the compact layout as they
    // are read; turned ones are turned in the file's layout first.
    uint16_t stated = kUprightOrientation;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &stated);
    const int orientation = orientationFromValue(stated);
    const bool deepUpright = !throughRGBA && !palette && space != ColorSpace::DeviceCMYK && layout.bitsPerSample == 16
        && orientation == kUprightOrientation;

    // libtiff has read the directory: what it complained of there (a tag of
    // an unknown type left out, say) does not refuse the picture, whichever
    // way its pixels are then read; what goes wrong reading them does.
    messages.firstError.clear();
    std::unique_ptr<BitmapImageRep> rep;
    QString reason;
    if (throughRGBA) {
        rep = readThroughRGBA(tif, layout, &reason);
        if (rep && !messages.firstError.isEmpty())
            rep.reset();
        if (!rep)
            return Decoded::failure(reason.isEmpty() ? DecodeError::damaged(
                                        withDetail(DecodeError::of(DecodeText::TIFFDamagedData).reason, messages))
                                                     : DecodeError::unsupported(reason));
    } else if (file) {
        // The caller checked the layout from the same directory.
        if (!takesRowsFromFile(layout))
            return Decoded::failure(DecodeError::of(DecodeText::TIFFDirectoryChanged));
        DecodeError fault;
        if (layout.bitsPerSample == 16)
            rep = readDeepRowsFromFile(layout, *file,
                                       TIFFIsBigEndian(tif) ? ByteOrder::BigEndian : ByteOrder::LittleEndian,
                                       layout.hasAlpha() && !unassociated, &fault);
        else
            rep = readRowsFromFile(layout, *file, &fault);
        if (!rep)
            return Decoded::failure(fault);
    } else if (deepUpright) {
        // Straight into the compact layout, strip by strip or tile by tile.
        const DeepStoredSamples stored = tiffDeepStoredSamples(layout);
        rep = BitmapImageRep::allocateCompact(int(layout.width), int(layout.height), 16, stored.alpha);
        if (!rep)
            return Decoded::failure(DecodeError::outOfMemory(layout.width, layout.height));
        if (!readDeepPixels(tif, layout, stored, *rep, messages) || !messages.firstError.isEmpty())
            return Decoded::failure(
                DecodeError::damaged(withDetail(DecodeError::of(DecodeText::TIFFDamagedData).reason, messages)));
        if (stored.alpha && !unassociated)
            unassociateDeepRows(*rep, 0, int(layout.height));
    } else {
        if (!layout.tiled && !palette && !unassociated)
            rep = borrowUncompressed(tif, layout, space, bytes);
        if (!rep) {
            rep = BitmapImageRep::allocate(int(layout.width), int(layout.height), layout.bitsPerSample,
                                           layout.samplesPerPixel, layout.hasAlpha(), layout.planar(), space);
            if (!rep)
                return Decoded::failure(DecodeError::outOfMemory(layout.width, layout.height));
            if (!readPixels(tif, layout, *rep) || !messages.firstError.isEmpty())
                return Decoded::failure(
                    DecodeError::damaged(withDetail(DecodeError::of(DecodeText::TIFFDamagedData).reason, messages)));
            if (layout.bitsPerSample == 16)
                samplesToBigEndian(*rep);
        }
        // CMYK is converted with premultiplied inks; grey and RGB keep their
        // alpha as stored.
        if (unassociated && space == ColorSpace::DeviceCMYK)
            premultiply(*rep, layout);
        if (space == ColorSpace::DeviceCMYK) {
            rep = rgbFromCMYK(*rep);
            if (!rep)
                return Decoded::failure(DecodeError::outOfMemory(layout.width, layout.height));
        }
        if (palette) {
            rep = expandPalette(tif, *rep, &reason);
            if (!rep)
                return Decoded::failure(DecodeError::damaged(reason));
        }
    }

    rep->setSize(sizeInPoints(tif, layout.width, layout.height));
    if (jpeg)
        rep->setCompression(TIFFCompression::JPEG, estimatedJPEGFactor(tif));
    else
        rep->setCompression(layout.compression, 0.0f);

    // 16-bit grey and RGB and every picture that keeps its alpha go into
    // the compact layout (after the orientation below); the rest stays in
    // the file's layout and is reduced to 8 bits by the pixel store.
    const bool keptDeep = !throughRGBA && !palette && space != ColorSpace::DeviceCMYK && layout.bitsPerSample == 16;
    const bool keptAlpha = rep->hasAlpha() && (rep->bitsPerSample() == 8 || rep->bitsPerSample() == 16);
    const bool associatedAlpha = throughRGBA || space == ColorSpace::DeviceCMYK || !unassociated;

    ImageMetadata metadata;
    metadata.bitsPerSample = layout.bitsPerSample;
    metadata.reducedToEight = layout.bitsPerSample > 8 && !keptDeep;
    float xres = 0;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) == 1 && std::isfinite(xres) && xres > 0) {
        const Size size = rep->size();
        metadata.xDpi = layout.width * 72.0 / size.width;
        metadata.yDpi = layout.height * 72.0 / size.height;
    }

    // Opened upright, as the JPEG reader turns by the EXIF orientation.
    if (orientation != kUprightOrientation) {
        rep = orientedRep(*rep, orientation);
        if (!rep)
            return Decoded::failure(DecodeError::outOfMemory(layout.width, layout.height));
        if (orientationSwapsSides(orientation))
            std::swap(metadata.xDpi, metadata.yDpi);
    }
    if ((keptDeep || keptAlpha) && !rep->isCompactLayout()) {
        rep = compactFromRep(*rep, keptDeep ? 16 : 8, keptAlpha && associatedAlpha);
        if (!rep)
            return Decoded::failure(DecodeError::outOfMemory(layout.width, layout.height));
    }
    Decoded decoded;
    decoded.rep = std::move(rep);
    decoded.metadata = std::move(metadata);
    decoded.metadataFrom = bytes;
    return decoded;
}

ImageProbe probe(ImageSource &source, ProbeDepth depth)
{
    auto p = std::make_shared<Probed>();
    ImageProbe probe;
    if (depth == ProbeDepth::Header && !source.inMemory()) {
        // The directory alone, through the file: the rows stay where they are.
        FileStream stream{&source, source.size(), 0, {}};
        TIFFHandle handle = openFileStream(stream, p->messages);
        Layout &layout = p->layout;
        if (!handle || TIFFGetField(handle.get(), TIFFTAG_IMAGEWIDTH, &layout.width) != 1
            || TIFFGetField(handle.get(), TIFFTAG_IMAGELENGTH, &layout.height) != 1)
            return ImageProbe::failure(DecodeError::of(DecodeText::TIFFDamaged));
        readTIFFSampleLayout(handle.get(), layout);
        probe.width = layout.width;
        probe.height = layout.height;
        probe.samplesPerPixel = layout.samplesPerPixel;
        probe.bitsPerSample = layout.bitsPerSample;
        probe.bufferBytesPerPixel =
            qint64(std::max<uint16_t>(layout.samplesPerPixel, 1)) * (layout.bitsPerSample > 8 ? 2 : 1);
        probe.orientation = storedOrientation(handle.get());
        describeTIFFDecoding(handle.get(), layout, probe);
        if (probe.deep) {
            uint64_t start = 0, end = 0;
            const bool fromFile = rowsLieInFile(handle.get(), stream, &start, &end);
            probe.bufferBytesPerPixel = deepBufferBytesPerPixel(handle.get(), layout, probe, fromFile, source.size());
        }
        return probe;
    }
    DecodeError error;
    if (!source.inMemory())
        p->rowsFromFile = rowsFromFile(source, &p->bytes, &p->file, &error);
    if (!p->rowsFromFile)
        p->bytes = source.bytes(&error);
    if (error)
        return ImageProbe::failure(error);
    if (const DecodeError fault = readHeader(*p, probe))
        return ImageProbe::failure(fault);
    probe.state = p;
    return probe;
}

Decoded decode(ImageSource &, const ImageProbe &probe) { return readImage(*static_cast<Probed *>(probe.state.get())); }

QStringList extensions() { return {QStringLiteral("tiff"), QStringLiteral("tif")}; }

bool sniff(const uint8_t *b, size_t size)
{
    return size >= 4
        && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0)
            || (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43)));
}

} // namespace

bool looksLikeTIFF(const ImageBytes &bytes) { return sniff(bytes.data, bytes.size); }

const ImageReader &tiffReader()
{
    static const ImageReader reader{"TIFF", extensions, sniff, probe, decode};
    return reader;
}

DecodeResult decodeTIFF(const ImageBytes &bytes)
{
    ImageSource source(bytes);
    return decodeImageWith(tiffReader(), source);
}
