#pragma once
// The program's in-memory pixel store: 24-bit RGB pixels (no alpha), rows
// padded to a multiple of 8 bytes, row 0 at the top, plus a frame giving the
// rectangle of document space (points, y up) that the raster covers.
//
// Copies between bitmaps go through document coordinates, so a small raster
// can stand for part of a large image.

#include "Geometry.h"
#include "ImageBytes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <memory>

class BitmapImageRep;
class QPainter;

class CompactBitmap {
public:
    // A black bitmap; sizes below 1 become 1. Compression LZW, factor 0,
    // frame (0, 0, width, height). Throws std::bad_alloc when the memory
    // cannot be had.
    CompactBitmap(int width, int height);

    // Any grey or RGB platform bitmap, converted through RGBA8 rows; alpha is
    // dropped. Empty for a null or device CMYK bitmap, or without memory.
    static std::unique_ptr<CompactBitmap> initWithBitmap(const BitmapImageRep *bitmap);
    // As initWithBitmap, but a rep made by BitmapImageRep::allocateCompactRGB
    // that nothing else holds gives its pixels over without a copy (the rep is
    // left empty); any other rep is copied.
    static std::unique_ptr<CompactBitmap> initTakingBitmap(BitmapImageRep &bitmap);
    // Decodes image file bytes, then as initWithBitmap.
    static std::unique_ptr<CompactBitmap> initWithData(const QByteArray &data, QString *error = nullptr);
    static std::unique_ptr<CompactBitmap> initWithData(const ImageBytes &data, QString *error = nullptr);
    // Decodes the file (imageRepWithContentsOfFile), then as initTakingBitmap.
    static std::unique_ptr<CompactBitmap> initWithContentsOfFile(const QString &path, QString *error = nullptr);

    // Deep copy.
    CompactBitmap(const CompactBitmap &other);
    CompactBitmap &operator=(const CompactBitmap &) = delete;

    // Makes this bitmap a copy of `other` in place.
    void transferContentFrom(const CompactBitmap &other);
    // A w x h bitmap whose frame is `rect`, resampled from this one.
    std::unique_ptr<CompactBitmap> cutFromRect(Rect rect, int pixelsWide, int pixelsHigh) const;

    int pixelsWide() const { return m_pixelsWide; }
    int pixelsHigh() const { return m_pixelsHigh; }
    int bytesPerRow() const { return m_bytesPerRow; }
    uint8_t *bitmapData() { return m_data.get(); }
    const uint8_t *bitmapData() const { return m_data.get(); }
    // The first byte (red) of pixel (x, y); no bounds check.
    uint8_t *bytesAt(int x, int y) { return m_data.get() + offsetOf(x, y); }
    const uint8_t *bytesAt(int x, int y) const { return m_data.get() + offsetOf(x, y); }
    Rect frame() const { return m_frame; }
    // Relabels the raster; no pixel changes.
    void setFrame(Rect frame) { m_frame = frame; }
    int compression() const { return m_compression; }
    float factor() const { return m_factor; }
    void setCompression(int compression, float factor)
    {
        m_compression = compression;
        m_factor = factor;
    }

    // In place, integer: floor(n / 2) passes of the kernel 1 4 6 4 1 and
    // n mod 2 passes of 1 2 1, along every row and then every column.
    void performGaussianBlur(int passes);
    // Nearest-neighbour resampling of `sourceRect` (document space) of
    // `source` into the whole of this bitmap. The frame stays as it is.
    void blitFromBitmap(const CompactBitmap &source, Rect sourceRect);

    // Draws the pixels upright over `frame` of the painter's space, whose
    // y axis points up (document space). No copy of the pixels.
    void draw(QPainter &painter) const;
    // A platform bitmap over the same memory (no copy) with the frame's size
    // in points; valid while this bitmap lives and keeps its size.
    std::unique_ptr<BitmapImageRep> nsBitmapRepresentation() const;
    QByteArray TIFFRepresentationUsingCompression(int compression, float factor, QString *error = nullptr) const;
    QByteArray TIFFRepresentation(QString *error = nullptr) const;

    // 3 * width rounded up to a multiple of 8.
    static int bytesPerRowForWidth(int width) { return (3 * width + 7) & ~7; }

private:
    struct Free {
        void operator()(uint8_t *p) const { std::free(p); }
    };
    using Buffer = std::unique_ptr<uint8_t, Free>;
    // Zero-filled, with a few bytes of slack after the pixels so that row
    // loops may move whole words.
    static constexpr size_t kSlack = 8;
    static Buffer allocateZeroed(size_t bytes);
    CompactBitmap(Buffer pixels, int width, int height);
    size_t byteCount() const { return size_t(m_bytesPerRow) * size_t(m_pixelsHigh); }
    size_t offsetOf(int x, int y) const { return size_t(y) * size_t(m_bytesPerRow) + size_t(3) * size_t(x); }

    Buffer m_data;
    int m_compression = 5;
    Rect m_frame;
    float m_factor = 0.0f;
    int m_bytesPerRow = 8;
    int m_pixelsWide = 1;
    int m_pixelsHigh = 1;
};
