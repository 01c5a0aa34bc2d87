/*
 * Implements an editable packed-RGB bitmap of 8 or 16 bits a sample, with alpha, where there is
 * one, in a separate plane. Pixels come in through bitmapFromDecoded or initWithBitmap, are cut,
 * scaled, blurred or reduced here, and leave through nsBitmapRepresentation, which TIFF output and
 * plain drawing use. Rows are stored from the top, while frames and rectangles have y pointing up,
 * so code that mixes the two turns rows over. Size, depth and both planes have to agree with each
 * other; copyAlphaFrom and transferContentFrom drop an alpha plane that no longer fits.
 */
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
    // Weights 1, 4, 6, 4, 1 add up to 16, so the shift by 4 keeps the level, rounding down: a lone
    // 16 among zeros becomes 1, 4, 6, 4, 1. Rows under three pixels are left as they are.
    if (width < 3)
        return;
    const int bytes = 3 * width;
    std::memcpy(padded + 6, row, size_t(bytes));
    // Two copies of the first and last pixel go on either side, so padded needs 12 bytes more than
    // the row.
    for (int c = 0; c < 3; ++c) {
        padded[c] = padded[3 + c] = row[c];
        padded[6 + bytes + c] = padded[9 + bytes + c] = row[bytes - 3 + c];
    }
    // The inputs are in the copy, so writing the row in place cannot feed new values to later
    // samples; the restrict qualifiers state that the two do not overlap.
    const uint8_t *__restrict t = padded;
    uint8_t *__restrict out = row;
    for (int k = 0; k < bytes; ++k)
        out[k] = uint8_t((t[k] + 4 * t[k + 3] + 6 * t[k + 6] + 4 * t[k + 9] + t[k + 12]) >> 4);
}

void threeTapRow(uint8_t *row, int width, uint8_t *padded)
{
    // The same scheme with weights 1, 2, 1 and one replicated pixel per side; it fits in the
    // buffer sized for five taps.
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
    // Above the top the first row repeats, so both saved rows start as copies of it.
    std::memcpy(before2, row(0), size_t(n));
    std::memcpy(before1, row(0), size_t(n));
    for (int i = 0; i < height; ++i) {
        uint8_t *out = row(i);
        std::memcpy(current, out, size_t(n));
        // Beyond the bottom the last row repeats; it is unwritten until its turn.
        const uint8_t *next1 = i + 1 < height ? row(i + 1) : current;
        // On the last row but one next2 repeats next1; on the last row both are the saved copy,
        // since out overwrites the original.
        const uint8_t *next2 = i + 2 < height ? row(i + 2) : next1;
        fiveTapLine(before2, before1, current, next1, next2, out, n);
        // Turns the three buffers round: the current row becomes before1, before1 becomes before2,
        // and the oldest buffer is free for the next copy.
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
    // Written so that NaN, which fails this comparison, ends up here with the negatives. Large
    // values are caught next, before a conversion to int could overflow.
    if (!(v >= 0.0f))
        return 0;
    if (v >= float(limit - 1))
        return limit - 1;
    return int(std::floor(v));
}

// The source pixel under a sample point, v in source pixels. A point that
// lies on a pixel's edge but for rounding (a frame in points that is no
// whole number of pixels, such as 300 dpi) counts as on it: by 1/64 of a
// pixel, more than a float frame's error for any picture that fits in
// memory, so that one image pixel per screen pixel copies each pixel once.
int sourcePixelAt(double v, int limit) { return clampedFloor(float(std::min(v + 1.0 / 64.0, double(limit))), limit); }

} // namespace

CompactBitmap::Buffer CompactBitmap::allocateZeroed(size_t bytes)
{
    // The extra bytes let blitFromBitmap read four bytes for the last three-byte pixel without
    // leaving the buffer.
    Buffer buffer(static_cast<uint8_t *>(std::calloc(bytes + kSlack, 1)));
    if (!buffer)
        throw std::bad_alloc();
    // No large pages are asked for (see BitmapImageRep::allocateCompactRGB).
    return buffer;
}

CompactBitmap::CompactBitmap(int width, int height) : CompactBitmap(width, height, 8, false) {}

// Depths other than 16 become 8 and sizes below 1 become 1, so a bitmap made here has at least one
// pixel. It starts black, with a frame of one point per pixel, and fully opaque when alpha is
// asked for.
CompactBitmap::CompactBitmap(int width, int height, int bitsPerSample, bool alpha)
    : m_bitsPerSample(bitsPerSample == 16 ? 16 : 8), m_pixelsWide(std::max(1, width)), m_pixelsHigh(std::max(1, height))
{
    m_bytesPerRow = bytesPerRowForWidth(m_pixelsWide, m_bitsPerSample);
    m_frame = {0.0f, 0.0f, float(m_pixelsWide), float(m_pixelsHigh)};
    m_data = allocateZeroed(byteCount());
    if (alpha)
        addAlpha();
}

// Adopts a buffer as it is, without checks: its rows must already have the length
// bytesPerRowForWidth gives for this width and depth.
CompactBitmap::CompactBitmap(Buffer pixels, int width, int height, int bitsPerSample)
    : m_data(std::move(pixels)), m_bitsPerSample(bitsPerSample),
      m_bytesPerRow(bytesPerRowForWidth(width, bitsPerSample)), m_pixelsWide(width), m_pixelsHigh(height)
{
    m_frame = {0.0f, 0.0f, float(m_pixelsWide), float(m_pixelsHigh)};
}

void CompactBitmap::addAlpha()
{
    if (m_alpha)
        return;
    const int alphaBytesPerRow = alphaBytesPerRowFor(m_pixelsWide, m_bitsPerSample);
    Buffer alpha = allocateZeroed(size_t(alphaBytesPerRow) * size_t(m_pixelsHigh));
    // Bytes of 0xff mean opaque at both depths: 255 or 65535. The member is set after the
    // allocation, so a throw leaves the bitmap as it was.
    std::memset(alpha.get(), 0xff, size_t(alphaBytesPerRow) * size_t(m_pixelsHigh));
    m_alpha = std::move(alpha);
    m_alphaBytesPerRow = alphaBytesPerRow;
}

bool CompactBitmap::isOpaque() const
{
    if (!m_alpha)
        return true;
    // Just the sample bytes of each row are compared, not any padding behind them. A 16-bit sample
    // is opaque when both of its bytes are 0xff, so one loop serves both depths.
    const size_t bytes = size_t(m_pixelsWide) * size_t(m_bitsPerSample / 8);
    for (int y = 0; y < m_pixelsHigh; ++y) {
        const uint8_t *row = m_alpha.get() + size_t(y) * size_t(m_alphaBytesPerRow);
        for (size_t i = 0; i < bytes; ++i)
            if (row[i] != 0xff)
                return false;
    }
    return true;
}

void CompactBitmap::copyAlphaFrom(const CompactBitmap &other)
{
    if (&other == this)
        return;
    // Without a plane of the same size and depth to copy, this bitmap becomes opaque rather than
    // keep alpha that belongs to other pixels.
    if (!other.m_alpha || other.m_pixelsWide != m_pixelsWide || other.m_pixelsHigh != m_pixelsHigh
        || other.m_bitsPerSample != m_bitsPerSample) {
        removeAlpha();
        return;
    }
    if (!m_alpha) {
        m_alphaBytesPerRow = other.m_alphaBytesPerRow;
        m_alpha = allocateZeroed(size_t(m_alphaBytesPerRow) * size_t(m_pixelsHigh));
    }
    std::memcpy(m_alpha.get(), other.m_alpha.get(), size_t(m_alphaBytesPerRow) * size_t(m_pixelsHigh));
}

// Makes a copy with 16-bit samples rounded to 8, alpha blended onto white, or both, unless the
// caller keeps them. Null means that nothing had to change and this bitmap can be used as it is.
std::unique_ptr<CompactBitmap> CompactBitmap::reducedFor(bool keepDeep, bool keepAlpha) const
{
    const bool round = isDeep() && !keepDeep;
    const bool flatten = hasAlpha() && !keepAlpha;
    if (!round && !flatten)
        return nullptr;
    const int bits = round ? 8 : m_bitsPerSample;
    auto result = std::make_unique<CompactBitmap>(m_pixelsWide, m_pixelsHigh, bits, hasAlpha() && !flatten);
    result->m_frame = m_frame;
    result->setCompression(m_compression, m_factor);
    const int width = m_pixelsWide;
    parallelFor(m_pixelsHigh, kRowsPerTask, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            for (int x = 0; x < width; ++x) {
                // Flattening onto white at the picture's own depth, then rounding.
                if (isDeep()) {
                    const uint16_t *in = samplesAt(x, y);
                    uint32_t c[3] = {in[0], in[1], in[2]};
                    if (flatten) {
                        // Weighted mean of the sample and white, with 32767 added to round to
                        // nearest. Black at a = 0 gives 65535, at a = 65535 it gives 0.
                        const uint32_t a = *reinterpret_cast<const uint16_t *>(alphaAt(x, y));
                        for (uint32_t &v : c)
                            v = uint32_t((uint64_t(v) * a + uint64_t(65535) * (65535 - a) + 32767) / 65535);
                    }
                    if (bits == 8) {
                        uint8_t *out = result->bytesAt(x, y);
                        for (int k = 0; k < 3; ++k)
                            out[k] = eightBitsOf(uint16_t(c[k]));
                    } else {
                        uint16_t *out = result->samplesAt(x, y);
                        for (int k = 0; k < 3; ++k)
                            out[k] = uint16_t(c[k]);
                    }
                } else {
                    // An 8-bit picture gets here just for flattening, as there is nothing to
                    // round, so its alpha plane exists. Black at a = 128 gives (255 * 127 + 127) /
                    // 255 = 127.
                    const uint8_t *in = bytesAt(x, y);
                    const uint32_t a = *alphaAt(x, y);
                    uint8_t *out = result->bytesAt(x, y);
                    for (int k = 0; k < 3; ++k)
                        out[k] = uint8_t((in[k] * a + 255 * (255 - a) + 127) / 255);
                }
            }
            if (result->hasAlpha() && round) {
                const auto *in = reinterpret_cast<const uint16_t *>(alphaAt(0, y));
                uint8_t *out = result->alphaAt(0, y);
                for (int x = 0; x < width; ++x)
                    out[x] = eightBitsOf(in[x]);
            } else if (result->hasAlpha()) {
                std::memcpy(result->alphaAt(0, y), alphaAt(0, y), size_t(m_alphaBytesPerRow));
            }
        }
    });
    return result;
}

static_assert(BitmapImageRep::kCompactSlack == 8, "the compact rep's slack is this class's");

// Moves the buffers out of the rep instead of copying them, so the rep is not to be used for its
// pixels afterwards. When it gives up no pixels, initWithBitmap makes a copy.
std::unique_ptr<CompactBitmap> CompactBitmap::initTakingBitmap(BitmapImageRep &bitmap)
{
    const int width = bitmap.pixelsWide();
    const int height = bitmap.pixelsHigh();
    int compression = 0;
    float factor = 0.0f;
    bitmap.getCompression(&compression, &factor);
    const Size size = bitmap.size();
    const int bits = bitmap.bitsPerSample();
    const int alphaBytesPerRow = bitmap.compactAlphaBytesPerRow();
    Buffer alpha(bitmap.takeCompactAlpha());
    const bool hadAlpha = bitmap.compactAlpha() || alpha;
    uint8_t *pixels = bitmap.takeCompactPixels();
    if (!pixels || (hadAlpha && !alpha))
        return initWithBitmap(&bitmap);
    std::unique_ptr<CompactBitmap> result(new CompactBitmap(Buffer(pixels), width, height, bits));
    result->setCompression(compression, factor);
    result->m_frame = {0.0f, 0.0f, size.width, size.height};
    if (alpha) {
        result->m_alpha = std::move(alpha);
        result->m_alphaBytesPerRow = alphaBytesPerRow;
    }
    return result;
}

CompactBitmap::CompactBitmap(const CompactBitmap &other)
    : m_bitsPerSample(other.m_bitsPerSample), m_compression(other.m_compression), m_frame(other.m_frame),
      m_factor(other.m_factor), m_bytesPerRow(other.m_bytesPerRow), m_pixelsWide(other.m_pixelsWide),
      m_pixelsHigh(other.m_pixelsHigh)
{
    // A deep copy: the new bitmap gets its own pixel buffer, and copyAlphaFrom allocates a plane
    // for it if the other has one.
    m_data = allocateZeroed(byteCount());
    std::memcpy(m_data.get(), other.m_data.get(), byteCount());
    copyAlphaFrom(other);
}

// Copies a rep into this layout. Null for a missing rep, CMYK, a size out of range or a failed
// allocation; the source is left unchanged.
std::unique_ptr<CompactBitmap> CompactBitmap::initWithBitmap(const BitmapImageRep *bitmap)
{
    if (!bitmap || bitmap->colorSpaceName() == ColorSpace::DeviceCMYK)
        return nullptr;
    const int width = bitmap->pixelsWide();
    const int height = bitmap->pixelsHigh();
    // At this limit, 357913940 pixels, a row of six bytes per pixel plus 7 still fits an int.
    if (width < 1 || height < 1 || width > (INT32_MAX - 7) / 6)
        return nullptr;
    // The program's own layout is copied row by row, at its depth and with
    // its alpha.
    const bool compact = bitmap->isCompactLayout();
    std::unique_ptr<CompactBitmap> result;
    try {
        result = std::make_unique<CompactBitmap>(width, height, compact ? bitmap->bitsPerSample() : 8,
                                                 compact && bitmap->compactAlpha());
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
    const uint8_t *alpha = compact ? bitmap->compactAlpha() : nullptr;
    const int alphaBytesPerRow = bitmap->compactAlphaBytesPerRow();
    // Each row takes one of three routes: a copy at its own depth, a copy of plain RGB, or
    // conversion to 8 bits through the row reader. Source and result can have different row
    // lengths in bytes, so the rows are copied one at a time.
    parallelFor(height, kRowsPerTask, [&](int begin, int end) {
        uint8_t rgba[256 * 4];
        for (int y = begin; y < end; ++y) {
            uint8_t *row = out + size_t(y) * outBytesPerRow;
            if (compact) {
                std::memcpy(row, planes[0] + size_t(y) * sourceBytesPerRow, size_t(width) * result->bytesPerPixel());
                if (alpha)
                    std::memcpy(result->alphaAt(0, y), alpha + size_t(y) * alphaBytesPerRow,
                                size_t(width) * (bitsPerSample / 8));
                continue;
            }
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

// Turns a decoder's result into a bitmap or an error text; error may be null. decoded is held by
// value, so the rep outlives the move of its buffers and can still be asked for its size in the
// message.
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
    // CMYK is ruled out first, so that its rep keeps its pixels and gets a message of its own; any
    // other null result is reported as lack of memory.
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
    // Has to come before the sizes are copied: afterwards they would look equal to copyAlphaFrom,
    // which would then reuse a plane made for the old size.
    if (m_pixelsWide != other.m_pixelsWide || m_pixelsHigh != other.m_pixelsHigh
        || m_bitsPerSample != other.m_bitsPerSample)
        removeAlpha();
    m_bitsPerSample = other.m_bitsPerSample;
    m_compression = other.m_compression;
    m_frame = other.m_frame;
    m_factor = other.m_factor;
    m_bytesPerRow = other.m_bytesPerRow;
    m_pixelsWide = other.m_pixelsWide;
    m_pixelsHigh = other.m_pixelsHigh;
    std::memcpy(m_data.get(), other.m_data.get(), byteCount());
    copyAlphaFrom(other);
}

// Samples the rectangle of this bitmap's frame at the asked pixel size. The piece keeps the
// rectangle as its own frame, so it draws where it was cut.
std::unique_ptr<CompactBitmap> CompactBitmap::cutFromRect(Rect rect, int pixelsWide, int pixelsHigh) const
{
    auto piece = std::make_unique<CompactBitmap>(pixelsWide, pixelsHigh, m_bitsPerSample, hasAlpha());
    piece->blitFromBitmap(*this, rect);
    piece->setFrame(rect);
    return piece;
}

// Fills the whole of this bitmap with the part r of the source, given in the source's frame units,
// by taking the one source pixel under each sample point. Parts of r outside the source repeat its
// edge pixels.
void CompactBitmap::blitFromBitmap(const CompactBitmap &source, Rect r)
{
    const int width = m_pixelsWide;
    const int height = m_pixelsHigh;
    const Rect sf = source.m_frame;
    const int sw = source.m_pixelsWide;
    const int sh = source.m_pixelsHigh;
    // Pixels of another depth cannot be moved as bytes: the same depth is
    // the caller's to keep (cutFromRect does).
    if (source.m_bitsPerSample != m_bitsPerSample)
        return;
    const int pixelBytes = bytesPerPixel();
    const int alphaBytes = m_bitsPerSample / 8;
    // With alpha on one side only, colours are copied and this bitmap's alpha stays as it is.
    const bool alpha = m_alpha && source.m_alpha;

    // Source column of every destination column; the sample point is each
    // destination pixel's left edge.
    std::vector<int> columns(static_cast<size_t>(width));
    // With r.x = 10, r.width = 50 and width = 100, over a source frame 200 wide from 0 with 400
    // pixels, i = 3 lies at 11.5, which is column 23.
    for (int i = 0; i < width; ++i) {
        const double x = double(r.x) + double(i) * double(r.width) / double(width);
        columns[size_t(i)] = sourcePixelAt((x - double(sf.x)) * double(sw) / double(sf.width), sw);
    }
    // At a scale of one the columns are consecutive and each row one block.
    bool consecutive = true;
    // Columns clamped at an edge repeat and fail this test, so the block copy stays inside the
    // source row.
    for (int i = 1; i < width && consecutive; ++i)
        consecutive = columns[size_t(i)] == columns[0] + i;
    const int *column = columns.data();
    parallelFor(height, kRowsPerTask, [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            // j counts from the bottom as y does, and the rows in memory from the top: j = 0
            // writes row height - 1, and sy = 0 reads row sh - 1.
            const double y = double(r.y) + double(j) * double(r.height) / double(height);
            const int sy = sourcePixelAt((y - double(sf.y)) * double(sh) / double(sf.height), sh);
            const uint8_t *in = source.bitmapData() + size_t(sh - 1 - sy) * source.m_bytesPerRow;
            uint8_t *out = bitmapData() + size_t(height - 1 - j) * m_bytesPerRow;
            if (alpha) {
                const uint8_t *alphaIn = source.m_alpha.get() + size_t(sh - 1 - sy) * source.m_alphaBytesPerRow;
                uint8_t *alphaOut = m_alpha.get() + size_t(height - 1 - j) * m_alphaBytesPerRow;
                if (consecutive) {
                    std::memcpy(alphaOut, alphaIn + size_t(column[0]) * alphaBytes, size_t(width) * alphaBytes);
                } else {
                    for (int i = 0; i < width; ++i)
                        std::memcpy(alphaOut + size_t(i) * alphaBytes, alphaIn + size_t(column[i]) * alphaBytes,
                                    size_t(alphaBytes));
                }
            }
            if (consecutive) {
                std::memcpy(out, in + size_t(column[0]) * pixelBytes, size_t(width) * pixelBytes);
                continue;
            }
            if (pixelBytes == 6) {
                for (int i = 0; i < width; ++i)
                    std::memcpy(out + size_t(i) * 6, in + size_t(column[i]) * 6, 6);
                continue;
            }
            // Four bytes at a time, the fourth overwritten by the next
            // pixel; the last pixel of the row takes its three alone. The
            // source may be read one byte past a row: the buffer's slack.
            for (int i = 0; i < width - 1; ++i) {
                std::memcpy(out, in + 3 * column[i], 4);
                out += 3;
            }
            const uint8_t *p = in + 3 * column[width - 1];
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
    });
}

// One five-tap pass equals two three-tap passes but for rounding, since 1, 2, 1 applied twice
// gives 1, 4, 6, 4, 1. So 5 passes run as two of five taps and one of three. The 8-bit path blurs
// colours and leaves alpha alone.
void CompactBitmap::performGaussianBlur(int passes)
{
    if (passes <= 0)
        return;
    if (isDeep()) {
        performDeepGaussianBlur(passes);
        return;
    }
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
    // Slices need not end on a pixel, because a column pass treats each byte by itself. A width of
    // 100 has 300 bytes and 5 slices, the last cut off at 300 to stay out of the padding.
    parallelFor(slices, std::max(1, slices / 8), [=](int begin, int end) {
        const int first = begin * 64;
        const int last = std::min(3 * width, end * 64);
        for (int k = 0; k < fivePasses; ++k)
            fiveTapColumns(data, bytesPerRow, first, last, height);
        for (int k = 0; k < threePasses; ++k)
            threeTapColumns(data, bytesPerRow, first, last, height);
    });
}

void CompactBitmap::draw(QPainter &painter) const
{
    if (!isDeep() && !hasAlpha()) {
        nsBitmapRepresentation()->drawInRect(painter, m_frame.toQRectF());
        return;
    }
    // Deep samples are rounded to 8 bits for the screen; alpha is drawn
    // over what the painter already holds.
    QImage image(m_pixelsWide, m_pixelsHigh, hasAlpha() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull())
        return;
    for (int y = 0; y < m_pixelsHigh; ++y) {
        uint8_t *out = image.scanLine(y);
        const int step = hasAlpha() ? 4 : 3;
        for (int x = 0; x < m_pixelsWide; ++x) {
            if (isDeep()) {
                const uint16_t *in = samplesAt(x, y);
                for (int k = 0; k < 3; ++k)
                    out[step * x + k] = eightBitsOf(in[k]);
                if (hasAlpha())
                    out[4 * x + 3] = eightBitsOf(*reinterpret_cast<const uint16_t *>(alphaAt(x, y)));
            } else {
                // Reached with alpha present, since opaque 8-bit bitmaps returned above, so step
                // is 4.
                std::memcpy(out + step * x, bytesAt(x, y), 3);
                out[4 * x + 3] = *alphaAt(x, y);
            }
        }
    }
    const QRectF rect = m_frame.toQRectF();
    painter.save();
    // Image rows run down while the frame's y runs up, so the origin moves to the frame's top and
    // y is flipped. A frame at y = 20, 40 high, gets row 0 at 60 and ends at 20.
    painter.translate(rect.x(), rect.y() + rect.height());
    painter.scale(rect.width() / m_pixelsWide, -rect.height() / m_pixelsHigh);
    painter.drawImage(QPointF(0, 0), image);
    painter.restore();
}

// Describes this bitmap's own memory as a rep for drawing and writing, with the frame's size and
// the stored compression. The rep does not own the pixels, so it must not outlive this bitmap or a
// change of its buffer.
std::unique_ptr<BitmapImageRep> CompactBitmap::nsBitmapRepresentation() const
{
    std::unique_ptr<BitmapImageRep> rep;
    if (isDeep() || hasAlpha()) {
        rep = BitmapImageRep::compactView(m_data.get(), m_alpha.get(), m_pixelsWide, m_pixelsHigh, m_bitsPerSample);
    } else {
        uint8_t *plane = const_cast<uint8_t *>(m_data.get());
        rep = std::make_unique<BitmapImageRep>(&plane, m_pixelsWide, m_pixelsHigh, 8, 3, false, false,
                                               ColorSpace::CalibratedRGB, m_bytesPerRow, 24);
    }
    rep->setSize(m_frame.size());
    rep->setCompression(m_compression, m_factor);
    return rep;
}

QByteArray CompactBitmap::TIFFRepresentationUsingCompression(int compression, float factor, QString *error) const
{
    return nsBitmapRepresentation()->TIFFRepresentationUsingCompression(compression, factor, error);
}

// Writes with the compression and factor the bitmap carries, such as those taken over from the rep
// it was read from.
QByteArray CompactBitmap::TIFFRepresentation(QString *error) const
{
    return TIFFRepresentationUsingCompression(m_compression, m_factor, error);
}
