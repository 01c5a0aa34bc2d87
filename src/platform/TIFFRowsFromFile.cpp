#include "TIFFRowsFromFile.h"

#include "BitmapImageRep.h"
#include "ByteOrder.h"
#include "DecoderCatalog.h"
#include "ImageSource.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

using namespace TIFFClient;

namespace {

// 16-bit grey or RGB with at most one alpha sample (of any kind or none
// stated): the samples the compact layout takes at 16 bits as they are.
bool deepGreyOrRGB(const TIFFLayout &layout)
{
    const int colours = layout.photometric == PHOTOMETRIC_RGB                                          ? 3
        : layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE ? 1
                                                                                                       : 0;
    const bool alpha = layout.extraCount == 1 && layout.samplesPerPixel == colours + 1
        && (layout.firstExtra == EXTRASAMPLE_ASSOCALPHA || layout.firstExtra == EXTRASAMPLE_UNASSALPHA
            || layout.firstExtra == EXTRASAMPLE_UNSPECIFIED);
    return layout.bitsPerSample == 16 && colours > 0
        && (alpha || (layout.extraCount == 0 && layout.samplesPerPixel == colours));
}

// Rewrites `count` 16-bit samples stored in `order` into this machine's.
void samplesToHostOrder(uint8_t *bytes, size_t count, ByteOrder order)
{
    for (size_t i = 0; i < count; ++i, bytes += 2) {
        const uint16_t v = load16(bytes, order);
        std::memcpy(bytes, &v, 2);
    }
}

} // namespace

bool takesRowsFromFile(const TIFFLayout &layout)
{
    if (layout.tiled || layout.compression != COMPRESSION_NONE || layout.fillOrder != FILLORDER_MSB2LSB
        || layout.planar() || (layout.sampleFormat != SAMPLEFORMAT_UINT && layout.sampleFormat != SAMPLEFORMAT_VOID))
        return false;
    if (layout.bitsPerSample == 8)
        return layout.photometric == PHOTOMETRIC_RGB && layout.samplesPerPixel == 3 && layout.extraCount == 0;
    return deepGreyOrRGB(layout);
}

std::unique_ptr<BitmapImageRep> readRowsFromFile(const TIFFLayout &layout, const RowsFromFile &file,
                                                 DecodeError *reason)
{
    auto rep = BitmapImageRep::allocateCompactRGB(int(layout.width), int(layout.height));
    if (!rep) {
        *reason = DecodeError::outOfMemory(layout.width, layout.height);
        return nullptr;
    }
    const size_t rowBytes = size_t(layout.width) * 3;
    const size_t stride = size_t(rep->bytesPerRow());
    // Several rows a read; the padding of each compact row is moved out of
    // the way afterwards, from the last row back.
    const uint32_t rowsPerRead = uint32_t(std::max<size_t>(1, (size_t(4) << 20) / stride));
    for (uint32_t first = 0; first < layout.height; first += rowsPerRead) {
        const uint32_t rows = std::min(rowsPerRead, layout.height - first);
        uint8_t *into = rep->bitmapData() + size_t(first) * stride;
        const size_t want = size_t(rows) * rowBytes;
        *reason = file.source->readFullyAt(file.start + uint64_t(first) * rowBytes, into, want);
        if (*reason)
            return nullptr;
        // Each row moves forward to its place; its padding lies past every
        // row not yet moved.
        if (stride != rowBytes)
            for (uint32_t r = rows; r-- > 0;) {
                std::memmove(into + size_t(r) * stride, into + size_t(r) * rowBytes, rowBytes);
                std::memset(into + size_t(r) * stride + rowBytes, 0, stride - rowBytes);
            }
    }
    return rep;
}

// The 16-bit rows: RGB is read straight into the compact rows (and turned
// into this machine's byte order there); grey and alpha go through a buffer
// of a few rows that is spread into the colour and the alpha plane.
std::unique_ptr<BitmapImageRep> readDeepRowsFromFile(const TIFFLayout &layout, const RowsFromFile &file,
                                                     ByteOrder fileOrder, bool associated, DecodeError *reason)
{
    const DeepStoredSamples stored = tiffDeepStoredSamples(layout);
    auto rep = BitmapImageRep::allocateCompact(int(layout.width), int(layout.height), 16, stored.alpha);
    if (!rep) {
        *reason = DecodeError::outOfMemory(layout.width, layout.height);
        return nullptr;
    }
    const bool swap = (fileOrder == ByteOrder::BigEndian) != (std::endian::native == std::endian::big);
    const size_t rowBytes = size_t(layout.bytesPerRow());
    const size_t stride = size_t(rep->bytesPerRow());
    const bool direct = stored.colours == 3 && !stored.alpha;
    const uint32_t rowsPerRead =
        std::min(layout.height, uint32_t(std::max<size_t>(1, (size_t(4) << 20) / (direct ? stride : rowBytes))));
    std::vector<uint8_t> buffer(direct ? 0 : size_t(rowsPerRead) * rowBytes);
    for (uint32_t first = 0; first < layout.height; first += rowsPerRead) {
        const uint32_t rows = std::min(rowsPerRead, layout.height - first);
        uint8_t *into = direct ? rep->bitmapData() + size_t(first) * stride : buffer.data();
        *reason = file.source->readFullyAt(file.start + uint64_t(first) * rowBytes, into, size_t(rows) * rowBytes);
        if (*reason)
            return nullptr;
        for (uint32_t r = rows; r-- > 0;) {
            uint8_t *row = into + size_t(r) * rowBytes;
            if (direct && stride != rowBytes) {
                // Each row moves forward to its place; its padding lies past
                // every row not yet moved.
                std::memmove(into + size_t(r) * stride, row, rowBytes);
                row = into + size_t(r) * stride;
                std::memset(row + rowBytes, 0, stride - rowBytes);
            }
            if (swap)
                samplesToHostOrder(row, rowBytes / 2, fileOrder);
            if (!direct)
                placeDeepPixels(*rep, stored, int(first + r), 0, int(layout.width),
                                reinterpret_cast<const uint16_t *>(row));
        }
        if (associated)
            unassociateDeepRows(*rep, int(first), int(rows));
    }
    return rep;
}

bool rowsLieInFile(TIFF *tif, const FileStream &stream, uint64_t *start, uint64_t *end)
{
    const uint64_t size = stream.size;
    TIFFLayout layout;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width) != 1
        || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height) != 1 || layout.width == 0 || layout.height == 0
        || TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric) != 1)
        return false;
    readTIFFSampleLayout(tif, layout);
    uint16_t *extraTypes = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &layout.extraCount, &extraTypes) != 1)
        layout.extraCount = 0;
    else if (layout.extraCount > 0 && extraTypes)
        layout.firstExtra = extraTypes[0];
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    const uint64_t pixels = uint64_t(layout.width) * layout.height;
    if (!takesRowsFromFile(layout) || orientation != ORIENTATION_TOPLEFT || pixels > uint64_t(maximumImagePixels())
        || layout.width > uint32_t(INT32_MAX / 4))
        return false;
    // The strips must lie back to back, whole, inside the file.
    uint64_t *offsets = nullptr;
    uint64_t *counts = nullptr;
    if (TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) != 1
        || TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || !offsets || !counts)
        return false;
    uint32_t rowsPerStrip = layout.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, layout.height);
    const uint32_t strips = (layout.height + rowsPerStrip - 1) / rowsPerStrip;
    if (strips > TIFFNumberOfStrips(tif))
        return false;
    const uint64_t rowBytes = layout.bytesPerRow();
    const uint64_t first = offsets[0];
    uint64_t expected = first;
    for (uint32_t i = 0; i < strips; ++i) {
        const uint64_t rows = std::min(rowsPerStrip, layout.height - i * rowsPerStrip);
        if (offsets[i] != expected || counts[i] < rows * rowBytes || counts[i] > size || offsets[i] > size - counts[i])
            return false;
        expected += rows * rowBytes;
    }
    if (first > size || expected > size)
        return false;
    // Nothing libtiff read for the directory may lie among the rows (a file
    // that says so contradicts itself, and is read whole as before).
    for (const auto &[from, to] : stream.reads)
        if (from < expected && to > first)
            return false;
    *start = first;
    *end = expected;
    return true;
}

bool rowsFromFile(ImageSource &source, ImageBytes *rest, RowsFromFile *file, DecodeError *error)
{
    // The directory, through the file: is this a layout whose rows come
    // straight from it, and where are they?
    FileStream stream{&source, source.size(), 0, {}};
    Messages messages;
    TIFFHandle handle = openFileStream(stream, messages);
    uint64_t start = 0, end = 0;
    if (!handle || !rowsLieInFile(handle.get(), stream, &start, &end))
        return false;
    handle.reset();

    // Everything but the rows, in memory: the directories, the metadata
    // exiv2 reads. The rows' range is left untouched (zero pages).
    *rest = source.bytesExcept(start, end, error);
    *file = RowsFromFile{&source, start};
    return true;
}
