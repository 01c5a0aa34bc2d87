#pragma once
// The program's in-memory pixel store: RGB pixels at 8 bits a sample (three
// bytes a pixel) or 16 bits a sample (three uint16_t in this machine's byte
// order, "deep"), rows padded to a multiple of 8 bytes, row 0 at the top,
// plus a frame giving the rectangle of document space (points, y up) that
// the raster covers. A bitmap may carry an alpha plane of its own beside
// the colour: unassociated (the colour is not multiplied by it), at the
// colour's depth, one sample a pixel, rows padded to a multiple of 8 bytes.
// The tools change the colour only; the alpha goes with the bitmap through
// copies, cuts and history untouched.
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
    // The same at 8 or 16 bits a sample (anything else counts as 8), with
    // an alpha plane that is fully opaque when asked for.
    CompactBitmap(int width, int height, int bitsPerSample, bool alpha);

    // Any grey or RGB platform bitmap, converted through RGBA8 rows; alpha is
    // dropped. A compact-layout rep is copied as it is, at its depth and with
    // its alpha. Empty for a null or device CMYK bitmap, or without memory.
    static std::unique_ptr<CompactBitmap> initWithBitmap(const BitmapImageRep *bitmap);
    // As initWithBitmap, but a rep made by BitmapImageRep::allocateCompact
    // that nothing else holds gives its pixels (and alpha) over without a
    // copy (the rep is left empty); any other rep is copied.
    static std::unique_ptr<CompactBitmap> initTakingBitmap(BitmapImageRep &bitmap);
    // Decodes image file bytes, then as initWithBitmap.
    static std::unique_ptr<CompactBitmap> initWithData(const QByteArray &data, QString *error = nullptr);
    static std::unique_ptr<CompactBitmap> initWithData(const ImageBytes &data, QString *error = nullptr);
    // Decodes the file (imageRepWithContentsOfFile), then as initTakingBitmap.
    static std::unique_ptr<CompactBitmap> initWithContentsOfFile(const QString &path, QString *error = nullptr);

    // Deep copy.
    CompactBitmap(const CompactBitmap &other);
    CompactBitmap &operator=(const CompactBitmap &) = delete;

    // Makes this bitmap a copy of `other` in place (depth and alpha too).
    void transferContentFrom(const CompactBitmap &other);
    // A w x h bitmap whose frame is `rect`, resampled from this one, at its
    // depth and with its alpha.
    std::unique_ptr<CompactBitmap> cutFromRect(Rect rect, int pixelsWide, int pixelsHigh) const;

    int pixelsWide() const { return m_pixelsWide; }
    int pixelsHigh() const { return m_pixelsHigh; }
    int bytesPerRow() const { return m_bytesPerRow; }
    int bitsPerSample() const { return m_bitsPerSample; }
    bool isDeep() const { return m_bitsPerSample == 16; }
    // 3 or 6.
    int bytesPerPixel() const { return 3 * (m_bitsPerSample / 8); }
    uint8_t *bitmapData() { return m_data.get(); }
    const uint8_t *bitmapData() const { return m_data.get(); }
    // The first byte (red) of pixel (x, y); no bounds check.
    uint8_t *bytesAt(int x, int y) { return m_data.get() + offsetOf(x, y); }
    const uint8_t *bytesAt(int x, int y) const { return m_data.get() + offsetOf(x, y); }
    // The red sample of pixel (x, y) of a deep bitmap; no check.
    uint16_t *samplesAt(int x, int y) { return reinterpret_cast<uint16_t *>(bytesAt(x, y)); }
    const uint16_t *samplesAt(int x, int y) const { return reinterpret_cast<const uint16_t *>(bytesAt(x, y)); }

    // --- alpha ------------------------------------------------------------
    bool hasAlpha() const { return bool(m_alpha); }
    int alphaBytesPerRow() const { return m_alphaBytesPerRow; }
    // The plane (null without one) and the sample of pixel (x, y): one byte,
    // or one uint16_t of a deep bitmap.
    uint8_t *alphaData() { return m_alpha.get(); }
    const uint8_t *alphaData() const { return m_alpha.get(); }
    uint8_t *alphaAt(int x, int y) { return m_alpha.get() + alphaOffsetOf(x, y); }
    const uint8_t *alphaAt(int x, int y) const { return m_alpha.get() + alphaOffsetOf(x, y); }
    // Gives the bitmap a fully opaque alpha plane (none changes when it has
    // one); throws std::bad_alloc without memory.
    void addAlpha();
    void removeAlpha() { m_alpha.reset(); m_alphaBytesPerRow = 0; }
    // Whether every pixel is fully opaque (true without a plane).
    bool isOpaque() const;
    // Copies the alpha of `other` (same size and depth, or none) over.
    void copyAlphaFrom(const CompactBitmap &other);

    // The bytes the pixels take (colour and alpha): what a copy costs.
    size_t pixelBytes() const { return byteCount() + size_t(m_alphaBytesPerRow) * size_t(m_pixelsHigh); }

    // A 16-bit sample rounded to 8 bits, and an 8-bit sample at 16 bits.
    static uint8_t eightBitsOf(uint16_t v) { return uint8_t((uint32_t(v) * 255u + 32767u) / 65535u); }
    static uint16_t sixteenBitsOf(uint8_t v) { return uint16_t(v * 257u); }
    // An 8-bit opaque copy for a writer that takes neither 16-bit samples
    // nor alpha, as asked: deep samples rounded (eightBitsOf) unless
    // keepDeep, and alpha flattened onto white unless keepAlpha. Null when
    // nothing needs to change (the bitmap serves as it is); throws
    // std::bad_alloc without memory. The frame and compression go along.
    std::unique_ptr<CompactBitmap> reducedFor(bool keepDeep, bool keepAlpha) const;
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
    // n mod 2 passes of 1 2 1, along every row and then every column. The
    // colour only; a deep bitmap through performDeepGaussianBlur.
    void performGaussianBlur(int passes);
    // Nearest-neighbour resampling of `sourceRect` (document space) of
    // `source` into the whole of this bitmap. The frame stays as it is.
    void blitFromBitmap(const CompactBitmap &source, Rect sourceRect);

    // Draws the pixels upright over `frame` of the painter's space, whose
    // y axis points up (document space). No copy of the pixels.
    void draw(QPainter &painter) const;
    // A platform bitmap over the same memory (no copy) with the frame's size
    // in points; valid while this bitmap lives and keeps its size. An 8-bit
    // opaque bitmap gives a plain 8-bit RGB rep; a deep one or one with
    // alpha a compact-layout rep (BitmapImageRep::compactView).
    std::unique_ptr<BitmapImageRep> nsBitmapRepresentation() const;
    QByteArray TIFFRepresentationUsingCompression(int compression, float factor, QString *error = nullptr) const;
    QByteArray TIFFRepresentation(QString *error = nullptr) const;

    // 3 * width rounded up to a multiple of 8.
    static int bytesPerRowForWidth(int width) { return (3 * width + 7) & ~7; }
    static int bytesPerRowForWidth(int width, int bitsPerSample) { return (3 * (bitsPerSample / 8) * width + 7) & ~7; }

private:
    struct Free {
        void operator()(uint8_t *p) const { std::free(p); }
    };
    using Buffer = std::unique_ptr<uint8_t, Free>;
    // Zero-filled, with a few bytes of slack after the pixels so that row
    // loops may move whole words.
    static constexpr size_t kSlack = 8;
    static Buffer allocateZeroed(size_t bytes);
    CompactBitmap(Buffer pixels, int width, int height, int bitsPerSample = 8);
    // The deep variant of performGaussianBlur (CompactBitmapDeep.cpp).
    void performDeepGaussianBlur(int passes);
    size_t byteCount() const { return size_t(m_bytesPerRow) * size_t(m_pixelsHigh); }
    size_t offsetOf(int x, int y) const
    {
        return size_t(y) * size_t(m_bytesPerRow) + size_t(bytesPerPixel()) * size_t(x);
    }
    size_t alphaOffsetOf(int x, int y) const
    {
        return size_t(y) * size_t(m_alphaBytesPerRow) + size_t(m_bitsPerSample / 8) * size_t(x);
    }
    static int alphaBytesPerRowFor(int width, int bitsPerSample) { return ((bitsPerSample / 8) * width + 7) & ~7; }

    Buffer m_data;
    Buffer m_alpha;
    int m_alphaBytesPerRow = 0;
    int m_bitsPerSample = 8;
    int m_compression = 5;
    Rect m_frame;
    float m_factor = 0.0f;
    int m_bytesPerRow = 8;
    int m_pixelsWide = 1;
    int m_pixelsHigh = 1;
};
