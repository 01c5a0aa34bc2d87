#include "CompactBitmap.h"

#include "BitmapImageRep.h"
#include "DecodeError.h"
#include "Parallel.h"
#include "RowAccess.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The blur kernels use the values from before each pass for the neighbours
// and replicate the end elements outward. Along a row the three samples of
// a pixel are interleaved, so the neighbours of byte k are k - 3 and k + 3;
// the row is first copied into `padded` with the replicated pixels around it.

void fiveTapRow(uint8_t *row, int width, uint8_t *padded)
{
    if (width < 3)
        return;
    const int bytes = 3 * width;
    std::memcpy(padded + 6, row, size_t(bytes));
    for (int c = 0; c < 3; ++c) {
        padded[c] = padded[3 + c] = row[c];
        padded[6 + bytes + c] = padded[9 + bytes + c] = row[bytes - 3 + c];
    }
    const uint8_t *__restrict t = padded;
    uint8_t *__restrict out = row;
    for (int k = 0; k < bytes; ++k)
        out[k] = uint8_t((t[k] + 4 * t[k + 3] + 6 * t[k + 6] + 4 * t[k + 9] + t[k + 12]) >> 4);
}

void threeTapRow(uint8_t *row, int width, uint8_t *padded)
{
    if (width < 2)
        return;
    const int bytes = 3 * width;
    std::memcpy(padded + 3, row, size_t(bytes));
    for (int c = 0; c < 3; ++c) {
        padded[c] = row[c];
        padded[3 + bytes + c] = row[bytes - 3 + c];
    }
    const uint8_t *__restrict t = padded;
    uint8_t *__restrict out = row;
    for (int k = 0; k < bytes; ++k)
        out[k] = uint8_t((t[k] + 2 * t[k + 3] + t[k + 6]) >> 2);
}

void fiveTapLine(const uint8_t *__restrict a, const uint8_t *__restrict b, const uint8_t *__restrict c,
                 const uint8_t *__restrict d, const uint8_t *__restrict e, uint8_t *__restrict out, int n)
{
    for (int k = 0; k < n; ++k)
        out[k] = uint8_t((a[k] + 4 * b[k] + 6 * c[k] + 4 * d[k] + e[k]) >> 4);
}

void threeTapLine(const uint8_t *__restrict a, const uint8_t *__restrict b, const uint8_t *__restrict c,
                  uint8_t *__restrict out, int n)
{
    for (int k = 0; k < n; ++k)
        out[k] = uint8_t((a[k] + 2 * b[k] + c[k]) >> 2);
}

// Column passes walk the rows top to bottom over the bytes first ... end - 1
// of every row at once (the same result as one column at a time, without
// striding through memory). The rows above the current one, and the current
// one, are kept as they were before the pass; the rows below are untouched
// yet.
void fiveTapColumns(uint8_t *data, int bytesPerRow, int first, int end, int height)
{
    if (height < 3)
        return;
    const int n = end - first;
    std::vector<uint8_t> window(static_cast<size_t>(n) * 3);
    uint8_t *before2 = window.data();
    uint8_t *before1 = before2 + n;
    uint8_t *current = before1 + n;
    auto row = [&](int i) { return data + size_t(std::min(i, height - 1)) * bytesPerRow + first; };
    std::memcpy(before2, row(0), size_t(n));
    std::memcpy(before1, row(0), size_t(n));
    for (int i = 0; i < height; ++i) {
        uint8_t *out = row(i);
        std::memcpy(current, out, size_t(n));
        // Beyond the bottom the last row repeats; it is unwritten until its turn.
        const uint8_t *next1 = i + 1 < height ? row(i + 1) : current;
        const uint8_t *next2 = i + 2 < height ? row(i + 2) : next1;
        fiveTapLine(before2, before1, current, next1, next2, out, n);
        std::swap(before2, before1);
        std::swap(before1, current);
    }
}

void threeTapColumns(uint8_t *data, int bytesPerRow, int first, int end, int height)
{
    if (height < 2)
        return;
    const int n = end - first;
    std::vector<uint8_t> window(static_cast<size_t>(n) * 2);
    uint8_t *before = window.data();
    uint8_t *current = before + n;
    auto row = [&](int i) { return data + size_t(i) * bytesPerRow + first; };
    std::memcpy(before, row(0), size_t(n));
    for (int i = 0; i < height; ++i) {
        uint8_t *out = row(i);
        std::memcpy(current, out, size_t(n));
        const uint8_t *next = i + 1 < height ? row(i + 1) : current;
        threeTapLine(before, current, next, out, n);
        std::swap(before, current);
    }
}

// Rows, or bytes of a row, per task when work is spread over threads.
constexpr int kRowsPerTask = 64;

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
    Buffer buffer(static_cast<uint8_t *>(std::calloc(bytes + kSlack, 1)));
    if (!buffer)
        throw std::bad_alloc();
    // No large pages are asked for (see BitmapImageRep::allocateCompactRGB).
    return buffer;
}

CompactBitmap::CompactBitmap(int width, int height)
    : m_pixelsWide(std::max(1, width)), m_pixelsHigh(std::max(1, height))
{
    m_bytesPerRow = bytesPerRowForWidth(m_pixelsWide);
    m_frame = {0.0f, 0.0f, float(m_pixelsWide), float(m_pixelsHigh)};
    m_data = allocateZeroed(byteCount());
}

CompactBitmap::CompactBitmap(Buffer pixels, int width, int height)
    : m_data(std::move(pixels)), m_bytesPerRow(bytesPerRowForWidth(width)), m_pixelsWide(width), m_pixelsHigh(height)
{
    m_frame = {0.0f, 0.0f, float(m_pixelsWide), float(m_pixelsHigh)};
}

static_assert(BitmapImageRep::kCompactSlack == 8, "the compact rep's slack is this class's");

std::unique_ptr<CompactBitmap> CompactBitmap::initTakingBitmap(BitmapImageRep &bitmap)
{
    const int width = bitmap.pixelsWide();
    const int height = bitmap.pixelsHigh();
    int compression = 0;
    float factor = 0.0f;
    bitmap.getCompression(&compression, &factor);
    const Size size = bitmap.size();
    uint8_t *pixels = bitmap.takeCompactPixels();
    if (!pixels)
        return initWithBitmap(&bitmap);
    std::unique_ptr<CompactBitmap> result(new CompactBitmap(Buffer(pixels), width, height));
    result->setCompression(compression, factor);
    result->m_frame = {0.0f, 0.0f, size.width, size.height};
    return result;
}

CompactBitmap::CompactBitmap(const CompactBitmap &other)
    : m_compression(other.m_compression), m_frame(other.m_frame), m_factor(other.m_factor),
      m_bytesPerRow(other.m_bytesPerRow), m_pixelsWide(other.m_pixelsWide), m_pixelsHigh(other.m_pixelsHigh)
{
    m_data = allocateZeroed(byteCount());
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
    const bool plainRGB = isRGBSpace(space) && bitsPerSample == 8 && samplesPerPixel == 3 && !isPlanar && !hasAlpha;
    parallelFor(height, kRowsPerTask, [&](int begin, int end) {
        uint8_t rgba[256 * 4];
        for (int y = begin; y < end; ++y) {
            uint8_t *row = out + size_t(y) * outBytesPerRow;
            if (plainRGB) {
                std::memcpy(row, planes[0] + size_t(y) * sourceBytesPerRow, size_t(width) * 3);
                continue;
            }
            for (int x = 0; x < width; x += 256) {
                const int count = std::min(256, width - x);
                QLGetRowRGBA(planes, rgba, x, y, count, sourceBytesPerRow, bitsPerSample, samplesPerPixel, space,
                             isPlanar, hasAlpha);
                uint8_t *dst = row + size_t(x) * 3;
                for (int i = 0; i < count; ++i) {
                    dst[3 * i] = rgba[4 * i];
                    dst[3 * i + 1] = rgba[4 * i + 1];
                    dst[3 * i + 2] = rgba[4 * i + 2];
                }
            }
        }
    });
    return result;
}

namespace {

std::unique_ptr<CompactBitmap> bitmapFromDecoded(DecodeResult decoded, QString *error)
{
    if (!decoded) {
        if (error)
            *error = decoded.error;
        return nullptr;
    }
    BitmapImageRep *bitmap = decoded.rep->asBitmap();
    if (!bitmap) {
        if (error)
            *error = QStringLiteral("not a bitmap image");
        return nullptr;
    }
    auto result =
        bitmap->colorSpaceName() == ColorSpace::DeviceCMYK ? nullptr : CompactBitmap::initTakingBitmap(*bitmap);
    if (!result && error)
        *error = bitmap->colorSpaceName() == ColorSpace::DeviceCMYK
            ? QStringLiteral("CMYK images cannot be edited")
            : outOfMemoryMessage(bitmap->pixelsWide(), bitmap->pixelsHigh());
    return result;
}

} // namespace

std::unique_ptr<CompactBitmap> CompactBitmap::initWithData(const ImageBytes &data, QString *error)
{
    return bitmapFromDecoded(imageRepWithData(data), error);
}

std::unique_ptr<CompactBitmap> CompactBitmap::initWithData(const QByteArray &data, QString *error)
{
    return initWithData(ImageBytes::fromByteArray(data), error);
}

std::unique_ptr<CompactBitmap> CompactBitmap::initWithContentsOfFile(const QString &path, QString *error)
{
    return bitmapFromDecoded(imageRepWithContentsOfFile(path), error);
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

std::unique_ptr<CompactBitmap> CompactBitmap::cutFromRect(Rect rect, int pixelsWide, int pixelsHigh) const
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
    // At a scale of one the columns are consecutive and each row one block.
    bool consecutive = true;
    for (int i = 1; i < width && consecutive; ++i)
        consecutive = columns[size_t(i)] == columns[0] + 3 * i;
    const int *column = columns.data();
    parallelFor(height, kRowsPerTask, [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            const float y = r.y + float(j) * r.height / float(height);
            const int sy = clampedFloor((y - sf.y) * float(sh) / sf.height, sh);
            const uint8_t *in = source.bitmapData() + size_t(sh - 1 - sy) * source.m_bytesPerRow;
            uint8_t *out = bitmapData() + size_t(height - 1 - j) * m_bytesPerRow;
            if (consecutive) {
                std::memcpy(out, in + column[0], size_t(width) * 3);
                continue;
            }
            // Four bytes at a time, the fourth overwritten by the next
            // pixel; the last pixel of the row takes its three alone. The
            // source may be read one byte past a row: the buffer's slack.
            for (int i = 0; i < width - 1; ++i) {
                std::memcpy(out, in + column[i], 4);
                out += 3;
            }
            const uint8_t *p = in + column[width - 1];
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
    });
}

void CompactBitmap::performGaussianBlur(int passes)
{
    if (passes <= 0)
        return;
    const int fivePasses = passes / 2;
    const int threePasses = passes % 2;
    const int width = m_pixelsWide;
    const int height = m_pixelsHigh;
    const int bytesPerRow = m_bytesPerRow;
    uint8_t *data = bitmapData();
    parallelFor(height, kRowsPerTask, [=](int begin, int end) {
        std::vector<uint8_t> padded(static_cast<size_t>(3) * width + 12);
        for (int y = begin; y < end; ++y) {
            uint8_t *row = data + size_t(y) * bytesPerRow;
            for (int k = 0; k < fivePasses; ++k)
                fiveTapRow(row, width, padded.data());
            for (int k = 0; k < threePasses; ++k)
                threeTapRow(row, width, padded.data());
        }
    });
    // Columns in slices of whole cache lines, each slice on its own.
    const int slices = (3 * width + 63) / 64;
    parallelFor(slices, std::max(1, slices / 8), [=](int begin, int end) {
        const int first = begin * 64;
        const int last = std::min(3 * width, end * 64);
        for (int k = 0; k < fivePasses; ++k)
            fiveTapColumns(data, bytesPerRow, first, last, height);
        for (int k = 0; k < threePasses; ++k)
            threeTapColumns(data, bytesPerRow, first, last, height);
    });
}

void CompactBitmap::draw(QPainter &painter) const { nsBitmapRepresentation()->drawInRect(painter, m_frame.toQRectF()); }

std::unique_ptr<BitmapImageRep> CompactBitmap::nsBitmapRepresentation() const
{
    uint8_t *plane = const_cast<uint8_t *>(m_data.get());
    auto rep = std::make_unique<BitmapImageRep>(&plane, m_pixelsWide, m_pixelsHigh, 8, 3, false, false,
                                                ColorSpace::CalibratedRGB, m_bytesPerRow, 24);
    rep->setSize(m_frame.size());
    rep->setCompression(m_compression, m_factor);
    return rep;
}

QByteArray CompactBitmap::TIFFRepresentationUsingCompression(int compression, float factor, QString *error) const
{
    return nsBitmapRepresentation()->TIFFRepresentationUsingCompression(compression, factor, error);
}

QByteArray CompactBitmap::TIFFRepresentation(QString *error) const
{
    return TIFFRepresentationUsingCompression(m_compression, m_factor, error);
}
