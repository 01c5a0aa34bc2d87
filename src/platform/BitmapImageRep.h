#pragma once
// A decoded raster described exactly as the row functions take it: plane
// pointers, layout numbers and colour space; plus its size in points and the
// TIFF compression code and factor it came with.
//
// A rep either owns its planes or borrows them (caller memory, the bytes
// read from a file); `owner` keeps borrowed memory alive when the rep must
// do so itself.
// Colour samples of a rep with alpha are stored premultiplied. 16-bit
// samples are stored most significant byte first.
//
// The exception is the compact layout (allocateCompact, compactView): the
// layout of the program's own pixel store, which decoders fill so that the
// store can take the memory over. Its colour is meshed RGB at 8 or 16 bits
// a sample, 16-bit samples in this machine's byte order, and its alpha (if
// any) is unassociated and in a plane of its own at the same depth. The row
// functions (RowAccess.h) read only the 8-bit colour of such a rep:
// hasAlpha() is false for it, and its alpha is compactAlpha().

#include "ColorSpace.h"
#include "ImageRep.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <memory>

class QPainter;
class QRectF;

// TIFF compression codes in the numbering of the TIFF format.
namespace TIFFCompression {
constexpr int None = 1;
constexpr int LZW = 5;
constexpr int JPEG = 6;
constexpr int Deflate = 8;
constexpr int PackBits = 32773;
constexpr int DeflateOld = 32946;
} // namespace TIFFCompression

class BitmapImageRep final : public ImageRep {
public:
    static constexpr int kMaxPlanes = 5;

    // Wraps caller memory without copying (initWithBitmapDataPlanes:...).
    // `planes` holds one pointer for a meshed bitmap, samplesPerPixel for a
    // planar one. The memory must outlive the rep unless `owner` holds it.
    BitmapImageRep(uint8_t *const *planes, int pixelsWide, int pixelsHigh, int bitsPerSample, int samplesPerPixel,
                   bool hasAlpha, bool isPlanar, ColorSpace colorSpaceName, int bytesPerRow, int bitsPerPixel,
                   std::shared_ptr<const void> owner = {});

    // A rep with zero-filled planes of its own; bytesPerRow is the smallest
    // whole number of bytes that holds a row. Empty when the memory cannot
    // be had.
    static std::unique_ptr<BitmapImageRep> allocate(int pixelsWide, int pixelsHigh, int bitsPerSample,
                                                    int samplesPerPixel, bool hasAlpha, bool isPlanar,
                                                    ColorSpace colorSpaceName);

    // An opaque 8-bit meshed RGB rep in the program's compact layout: rows
    // of 3 * width bytes padded with zeros to a multiple of 8, and 8 bytes of
    // slack after the last row, in one block from calloc. Decoders that fill
    // it let CompactBitmap take the block over instead of copying it (see
    // takeCompactPixels). Empty when the memory cannot be had.
    static std::unique_ptr<BitmapImageRep> allocateCompactRGB(int pixelsWide, int pixelsHigh);
    static int compactBytesPerRow(int pixelsWide) { return (3 * pixelsWide + 7) & ~7; }
    static constexpr size_t kCompactSlack = 8;
    // The compact layout at 8 or 16 bits a sample, with or without an alpha
    // plane (zero-filled like the colour: fully transparent until written).
    // Empty when the memory cannot be had or the size is out of range.
    static std::unique_ptr<BitmapImageRep> allocateCompact(int pixelsWide, int pixelsHigh, int bitsPerSample,
                                                           bool alpha);
    // Bytes of a compact colour row (3 or 6 a pixel) and of a compact alpha
    // row (1 or 2 a pixel), each rounded up to a multiple of 8.
    static int64_t compactBytesPerRow(int64_t pixelsWide, int bitsPerSample)
    {
        return (3 * pixelsWide * (bitsPerSample / 8) + 7) & ~int64_t(7);
    }
    static int64_t compactAlphaBytesPerRow(int64_t pixelsWide, int bitsPerSample)
    {
        return (pixelsWide * (bitsPerSample / 8) + 7) & ~int64_t(7);
    }
    // A compact-layout rep over memory the caller keeps (no copy): what the
    // writers are handed for the program's pixel store. `alpha` may be null.
    static std::unique_ptr<BitmapImageRep> compactView(const uint8_t *colour, const uint8_t *alpha, int pixelsWide,
                                                       int pixelsHigh, int bitsPerSample);
    // Made by allocateCompact, allocateCompactRGB or compactView.
    bool isCompactLayout() const { return m_compactLayout; }
    // The alpha plane of a compact rep (null without one) and its row size.
    uint8_t *compactAlpha() const { return m_compactAlpha; }
    int compactAlphaBytesPerRow() const { return m_compactAlphaBytesPerRow; }
    // The blocks of a rep made by allocateCompact(RGB) that nothing else
    // holds, handed over to the caller (who frees them with std::free):
    // the colour, and the alpha plane, which the caller takes first (null
    // without one). The rep is left without pixels once the colour is
    // taken. Null, and the rep unchanged, otherwise.
    uint8_t *takeCompactPixels();
    uint8_t *takeCompactAlpha();

    int pixelsWide() const { return m_pixelsWide; }
    int pixelsHigh() const { return m_pixelsHigh; }
    int bitsPerSample() const { return m_bitsPerSample; }
    int samplesPerPixel() const { return m_samplesPerPixel; }
    int bitsPerPixel() const { return m_bitsPerPixel; }
    bool hasAlpha() const { return m_hasAlpha; }
    bool isPlanar() const { return m_isPlanar; }
    ColorSpace colorSpaceName() const { return m_colorSpace; }
    int bytesPerRow() const { return m_bytesPerRow; }
    int numberOfPlanes() const { return m_isPlanar ? m_samplesPerPixel : 1; }
    uint8_t *const *getBitmapDataPlanes() const { return m_planes.data(); }
    uint8_t *bitmapData() const { return m_planes[0]; }
    // What keeps the planes alive (null when the caller does).
    const std::shared_ptr<const void> &owner() const { return m_owner; }

    Size size() const override { return m_size; }
    void setSize(Size size) { m_size = size; }
    void getCompression(int *compression, float *factor) const;
    void setCompression(int compression, float factor);

    BitmapImageRep *asBitmap() override { return this; }
    const BitmapImageRep *asBitmap() const override { return this; }

    // TIFF file bytes, written by libtiff with the given compression code
    // and factor; the size in points becomes the resolution tags. Written
    // are 8-bit meshed RGB (with or without alpha), 8-bit grey and the
    // compact layout at 8 or 16 bits with its alpha.
    QByteArray TIFFRepresentationUsingCompression(int compression, float factor, QString *error = nullptr) const;
    QByteArray TIFFRepresentation(QString *error = nullptr) const override;

    // The pixels as a QImage over the same memory (no copy), for the layouts
    // Qt can show directly (8-bit meshed RGB, RGBA and grey); a null image
    // otherwise. Valid while the rep lives.
    QImage wrappedImage() const;
    // Draws the raster upright, scaled into `rect` of the painter's space,
    // whose y axis points up (document space).
    void drawInRect(QPainter &painter, const QRectF &rect) const;

private:
    std::array<uint8_t *, kMaxPlanes> m_planes{};
    int m_pixelsWide = 0;
    int m_pixelsHigh = 0;
    int m_bitsPerSample = 0;
    int m_samplesPerPixel = 0;
    int m_bitsPerPixel = 0;
    int m_bytesPerRow = 0;
    bool m_hasAlpha = false;
    bool m_isPlanar = false;
    ColorSpace m_colorSpace = ColorSpace::DeviceRGB;
    Size m_size;
    int m_compression = TIFFCompression::None;
    float m_factor = 0.0f;
    std::shared_ptr<const void> m_owner;
    // The calloc'd blocks of allocateCompact, kept by m_owner.
    struct CompactBlock;
    CompactBlock *m_compactBlock = nullptr;
    bool m_compactLayout = false;
    uint8_t *m_compactAlpha = nullptr;
    int m_compactAlphaBytesPerRow = 0;
};
