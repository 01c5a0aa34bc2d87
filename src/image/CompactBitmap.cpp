#include "CompactBitmap.h"

#include "BitmapImageRep.h"
#include "RowAccess.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace {

// The kernels run over one line of elements `stride` bytes apart, in place:
// the neighbours are the values from before the pass, kept in a small window,
// and the end elements are replicated outward.
void fiveTapLine(uint8_t *p, ptrdiff_t stride, int length)
{
    if (length < 3)
        return;
    auto at = [&](int i) -> int { return p[ptrdiff_t(std::min(i, length - 1)) * stride]; };
    int a = at(0), b = a, c = a, d = at(1), e = at(2);
    for (int i = 0; i < length; ++i) {
        p[ptrdiff_t(i) * stride] = uint8_t((a + 4 * b + 6 * c + 4 * d + e) >> 4);
        a = b;
        b = c;
        c = d;
        d = e;
        e = at(i + 3);
    }
}

void threeTapLine(uint8_t *p, ptrdiff_t stride, int length)
{
    if (length < 2)
        return;
    auto at = [&](int i) -> int { return p[ptrdiff_t(std::min(i, length - 1)) * stride]; };
    int a = at(0), b = a, c = at(1);
    for (int i = 0; i < length; ++i) {
        p[ptrdiff_t(i) * stride] = uint8_t((a + 2 * b + c) >> 2);
        a = b;
        b = c;
        c = at(i + 2);
    }
}

// Column passes walk the rows top to bottom for all columns at once (the
// same result as one column at a time, without striding through memory):
// rows above the current one are kept as they were before the pass.
void fiveTapColumns(uint8_t *data, int bytesPerRow, int rowBytes, int height)
{
    if (height < 3)
        return;
    std::vector<uint8_t> window(size_t(rowBytes) * 3);
    uint8_t *before2 = window.data();            // original row i - 2
    uint8_t *before1 = before2 + rowBytes;       // original row i - 1
    uint8_t *current = before1 + rowBytes;       // original row i
    auto row = [&](int i) { return data + size_t(std::min(i, height - 1)) * bytesPerRow; };
    std::memcpy(before2, row(0), size_t(rowBytes));
    std::memcpy(before1, row(0), size_t(rowBytes));
    for (int i = 0; i < height; ++i) {
        uint8_t *out = row(i);
        const uint8_t *next1 = row(i + 1);
        const uint8_t *next2 = row(i + 2);
        std::memcpy(current, out, size_t(rowBytes));
        for (int k = 0; k < rowBytes; ++k)
            out[k] = uint8_t((before2[k] + 4 * before1[k] + 6 * current[k] + 4 * next1[k] + next2[k]) >> 4);
        std::swap(before2, before1);
        std::swap(before1, current);
    }
}

void threeTapColumns(uint8_t *data, int bytesPerRow, int rowBytes, int height)
{
    if (height < 2)
        return;
    std::vector<uint8_t> window(size_t(rowBytes) * 2);
    uint8_t *before = window.data();
    uint8_t *current = before + rowBytes;
    auto row = [&](int i) { return data + size_t(std::min(i, height - 1)) * bytesPerRow; };
    std::memcpy(before, row(0), size_t(rowBytes));
    for (int i = 0; i < height; ++i) {
        uint8_t *out = row(i);
        const uint8_t *next = row(i + 1);
        std::memcpy(current, out, size_t(rowBytes));
        for (int k = 0; k < rowBytes; ++k)
            out[k] = uint8_t((before[k] + 2 * current[k] + next[k]) >> 2);
        std::swap(before, current);
    }
}

// floor(v) limited to 0 ... limit - 1; NaN counts as 0.
int clampedFloor(float v, int limit)
{
    if (!(v >= 0.0f))
        return 0;
    if (v >= float(limit - 1))
        return limit - 1;
    return int(std::floor(v));
}

} // namespace

CompactBitmap::Buffer CompactBitmap::allocateZeroed(size_t bytes)
{
    Buffer buffer(static_cast<uint8_t *>(std::calloc(std::max<size_t>(bytes, 1), 1)));
    if (!buffer)
        throw std::bad_alloc();
    // Whole images are filled front to back right after this: large pages
    // save most of the page faults of touching fresh memory.
    constexpr size_t kHugePage = size_t(2) << 20;
    if (bytes >= 2 * kHugePage) {
        const uintptr_t start = (reinterpret_cast<uintptr_t>(buffer.get()) + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer.get()) + bytes) & ~(kHugePage - 1);
        if (end > start)
            madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
    }
    return buffer;
}

CompactBitmap::CompactBitmap(int width, int height)
    : m_pixelsWide(std::max(1, width)), m_pixelsHigh(std::max(1, height))
{
    m_bytesPerRow = bytesPerRowForWidth(m_pixelsWide);
    m_frame = {0.0f, 0.0f, float(m_pixelsWide), float(m_pixelsHigh)};
    m_data = allocateZeroed(byteCount());
}

CompactBitmap::CompactBitmap(const CompactBitmap &other)
    : m_compression(other.m_compression), m_frame(other.m_frame), m_factor(other.m_factor),
      m_bytesPerRow(other.m_bytesPerRow), m_pixelsWide(other.m_pixelsWide),
      m_pixelsHigh(other.m_pixelsHigh)
{
    m_data = Buffer(static_cast<uint8_t *>(std::malloc(byteCount())));
    if (!m_data)
        throw std::bad_alloc();
    std::memcpy(m_data.get(), other.m_data.get(), byteCount());
}

std::unique_ptr<CompactBitmap> CompactBitmap::initWithBitmap(const BitmapImageRep *bitmap)
{
    if (!bitmap || bitmap->colorSpaceName() == ColorSpace::DeviceCMYK)
        return nullptr;
    const int width = bitmap->pixelsWide();
    const int height = bitmap->pixelsHigh();
    if (width < 1 || height < 1 || width > (INT32_MAX - 7) / 3)
        return nullptr;
    std::unique_ptr<CompactBitmap> result;
    try {
        result = std::make_unique<CompactBitmap>(width, height);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    int compression = 0;
    float factor = 0.0f;
    bitmap->getCompression(&compression, &factor);
    result->setCompression(compression, factor);
    result->m_frame = {0.0f, 0.0f, bitmap->size().width, bitmap->size().height};

    const int sourceBytesPerRow = bitmap->bytesPerRow();
    const int bitsPerSample = bitmap->bitsPerSample();
    const int samplesPerPixel = bitmap->samplesPerPixel();
    const bool hasAlpha = bitmap->hasAlpha();
    const bool isPlanar = bitmap->isPlanar();
    const ColorSpace space = bitmap->colorSpaceName();
    const uint8_t *const *planes = bitmap->getBitmapDataPlanes();
    uint8_t *out = result->bitmapData();
    const int outBytesPerRow = result->bytesPerRow();

    // Opaque 8-bit meshed RGB reads through the row reader as a plain copy of
    // the three bytes of each pixel; take that copy directly.
    if (isRGBSpace(space) && bitsPerSample == 8 && samplesPerPixel == 3 && !isPlanar && !hasAlpha) {
        for (int y = 0; y < height; ++y)
            std::memcpy(out + size_t(y) * outBytesPerRow,
                        planes[0] + size_t(y) * sourceBytesPerRow, size_t(width) * 3);
        return result;
    }

    uint8_t rgba[256 * 4];
    for (int y = 0; y < height; ++y) {
        uint8_t *row = out + size_t(y) * outBytesPerRow;
        for (int x = 0; x < width; x += 256) {
            const int count = std::min(256, width - x);
            QLGetRowRGBA(planes, rgba, x, y, count, sourceBytesPerRow, bitsPerSample,
                         samplesPerPixel, space, isPlanar, hasAlpha);
            uint8_t *dst = row + size_t(x) * 3;
            for (int i = 0; i < count; ++i) {
                dst[3 * i] = rgba[4 * i];
                dst[3 * i + 1] = rgba[4 * i + 1];
                dst[3 * i + 2] = rgba[4 * i + 2];
            }
        }
    }
    return result;
}

std::unique_ptr<CompactBitmap> CompactBitmap::initWithData(const ImageBytes &data, QString *error)
{
    DecodeResult decoded = imageRepWithData(data);
    if (!decoded) {
        if (error)
            *error = decoded.error;
        return nullptr;
    }
    const BitmapImageRep *bitmap = decoded.rep->asBitmap();
    if (!bitmap) {
        if (error)
            *error = QStringLiteral("not a bitmap image");
        return nullptr;
    }
    auto result = initWithBitmap(bitmap);
    if (!result && error)
        *error = bitmap->colorSpaceName() == ColorSpace::DeviceCMYK
            ? QStringLiteral("CMYK images cannot be edited")
            : QStringLiteral("not enough memory for a %1 x %2 image")
                  .arg(bitmap->pixelsWide())
                  .arg(bitmap->pixelsHigh());
    return result;
}

std::unique_ptr<CompactBitmap> CompactBitmap::initWithData(const QByteArray &data, QString *error)
{
    return initWithData(ImageBytes::fromByteArray(data), error);
}

std::unique_ptr<CompactBitmap> CompactBitmap::initWithContentsOfFile(const QString &path,
                                                                     QString *error)
{
    const ImageBytes bytes = ImageBytes::mapFile(path, error);
    if (bytes.empty())
        return nullptr;
    return initWithData(bytes, error);
}

void CompactBitmap::transferContentFrom(const CompactBitmap &other)
{
    if (&other == this)
        return;
    if (m_pixelsHigh != other.m_pixelsHigh || m_bytesPerRow != other.m_bytesPerRow)
        m_data = allocateZeroed(other.byteCount());
    m_compression = other.m_compression;
    m_frame = other.m_frame;
    m_factor = other.m_factor;
    m_bytesPerRow = other.m_bytesPerRow;
    m_pixelsWide = other.m_pixelsWide;
    m_pixelsHigh = other.m_pixelsHigh;
    std::memcpy(m_data.get(), other.m_data.get(), byteCount());
}

std::unique_ptr<CompactBitmap> CompactBitmap::cutFromRect(Rect rect, int pixelsWide,
                                                          int pixelsHigh) const
{
    auto piece = std::make_unique<CompactBitmap>(pixelsWide, pixelsHigh);
    piece->blitFromBitmap(*this, rect);
    piece->setFrame(rect);
    return piece;
}

void CompactBitmap::blitFromBitmap(const CompactBitmap &source, Rect r)
{
    const int width = m_pixelsWide;
    const int height = m_pixelsHigh;
    const Rect sf = source.m_frame;
    const int sw = source.m_pixelsWide;
    const int sh = source.m_pixelsHigh;

    // Byte offset of the source pixel for every destination column; the
    // sample point is each destination pixel's left edge.
    std::vector<int> columns(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i) {
        const float x = r.x + float(i) * r.width / float(width);
        columns[size_t(i)] = 3 * clampedFloor((x - sf.x) * float(sw) / sf.width, sw);
    }
    for (int j = 0; j < height; ++j) {
        const float y = r.y + float(j) * r.height / float(height);
        const int sy = clampedFloor((y - sf.y) * float(sh) / sf.height, sh);
        const uint8_t *in = source.bitmapData() + size_t(sh - 1 - sy) * source.m_bytesPerRow;
        uint8_t *out = bitmapData() + size_t(height - 1 - j) * m_bytesPerRow;
        for (int i = 0; i < width; ++i) {
            const uint8_t *p = in + columns[size_t(i)];
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            out += 3;
        }
    }
}

void CompactBitmap::performGaussianBlur(int passes)
{
    if (passes <= 0)
        return;
    const int fivePasses = passes / 2;
    const int threePasses = passes % 2;
    const int width = m_pixelsWide;
    const int height = m_pixelsHigh;
    uint8_t *data = bitmapData();
    for (int y = 0; y < height; ++y) {
        uint8_t *row = data + size_t(y) * m_bytesPerRow;
        for (int channel = 0; channel < 3; ++channel) {
            for (int k = 0; k < fivePasses; ++k)
                fiveTapLine(row + channel, 3, width);
            for (int k = 0; k < threePasses; ++k)
                threeTapLine(row + channel, 3, width);
        }
    }
    for (int k = 0; k < fivePasses; ++k)
        fiveTapColumns(data, m_bytesPerRow, 3 * width, height);
    for (int k = 0; k < threePasses; ++k)
        threeTapColumns(data, m_bytesPerRow, 3 * width, height);
}

void CompactBitmap::draw(QPainter &painter) const
{
    nsBitmapRepresentation()->drawInRect(painter, m_frame.toQRectF());
}

std::unique_ptr<BitmapImageRep> CompactBitmap::nsBitmapRepresentation() const
{
    uint8_t *plane = const_cast<uint8_t *>(m_data.get());
    auto rep = std::make_unique<BitmapImageRep>(&plane, m_pixelsWide, m_pixelsHigh, 8, 3, false,
                                                false, ColorSpace::CalibratedRGB, m_bytesPerRow, 24);
    rep->setSize(m_frame.size());
    rep->setCompression(m_compression, m_factor);
    return rep;
}

QByteArray CompactBitmap::TIFFRepresentationUsingCompression(int compression, float factor,
                                                             QString *error) const
{
    return nsBitmapRepresentation()->TIFFRepresentationUsingCompression(compression, factor, error);
}

QByteArray CompactBitmap::TIFFRepresentation(QString *error) const
{
    return TIFFRepresentationUsingCompression(m_compression, m_factor, error);
}
