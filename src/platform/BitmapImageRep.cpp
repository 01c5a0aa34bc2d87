/*
 * Describes pixel memory, either allocated here or lent by a caller, and passes it on to the TIFF
 * encoder or a painter. General images have one interleaved block or one block per sample; compact
 * images have a block of three colour samples and, if wanted, a second block for alpha. Memory
 * made here is released through m_owner, unless the take methods hand a block to the caller.
 * Whoever wants both blocks must take the alpha first, because taking the pixels frees it.
 */
#include "BitmapImageRep.h"

#include "TIFFWriter.h"

#include <QPainter>
#include <QRectF>

#include <cstdlib>
#include <limits>

namespace {

// calloc'd planes: large blocks come straight from the kernel already zeroed.
struct PlaneStorage {
    // Starts as all null, so the destructor also works when only some planes were allocated: free
    // ignores null.
    std::array<void *, BitmapImageRep::kMaxPlanes> blocks{};
    ~PlaneStorage()
    {
        for (void *block : blocks)
            std::free(block);
    }
};

} // namespace

// Owns both blocks of a compact image. A block that has been handed out is set to null here, which
// keeps the destructor from freeing it.
struct BitmapImageRep::CompactBlock {
    void *block = nullptr;
    void *alpha = nullptr;
    ~CompactBlock()
    {
        std::free(block);
        std::free(alpha);
    }
};

// Copies the plane pointers, not the pixels. The owner keeps the memory alive; without one the
// caller has to. A bitsPerPixel of 0 or less is worked out: 4 samples of 8 bits give 32
// interleaved, but 8 when planar, where each plane holds one sample.
BitmapImageRep::BitmapImageRep(uint8_t *const *planes, int pixelsWide, int pixelsHigh, int bitsPerSample,
                               int samplesPerPixel, bool hasAlpha, bool isPlanar, ColorSpace colorSpaceName,
                               int bytesPerRow, int bitsPerPixel, std::shared_ptr<const void> owner)
    : m_pixelsWide(pixelsWide), m_pixelsHigh(pixelsHigh), m_bitsPerSample(bitsPerSample),
      m_samplesPerPixel(samplesPerPixel),
      m_bitsPerPixel(bitsPerPixel > 0 ? bitsPerPixel : (isPlanar ? bitsPerSample : bitsPerSample * samplesPerPixel)),
      m_bytesPerRow(bytesPerRow), m_hasAlpha(hasAlpha), m_isPlanar(isPlanar),
      m_colorSpace(colorSpaceName), m_size{float(pixelsWide), float(pixelsHigh)}, m_owner(std::move(owner))
{
    // Interleaved data uses planes[0] only; planar data needs an entry in planes for each sample,
    // up to kMaxPlanes.
    const int count = isPlanar ? std::min(samplesPerPixel, kMaxPlanes) : 1;
    for (int i = 0; i < count; ++i)
        m_planes[size_t(i)] = planes[i];
}

std::unique_ptr<BitmapImageRep> BitmapImageRep::allocate(int pixelsWide, int pixelsHigh, int bitsPerSample,
                                                         int samplesPerPixel, bool hasAlpha, bool isPlanar,
                                                         ColorSpace colorSpaceName)
{
    if (pixelsWide < 1 || pixelsHigh < 1 || bitsPerSample < 1 || samplesPerPixel < 1 || samplesPerPixel > kMaxPlanes)
        return nullptr;
    // Worked out in 64 bits, so that wide images do not overflow before the range check below.
    const int64_t bitsPerPixel = isPlanar ? bitsPerSample : int64_t(bitsPerSample) * samplesPerPixel;
    // Rounds up to whole bytes: 10 pixels of 1 bit need (10 + 7) / 8 = 2 bytes.
    const int64_t bytesPerRow = (int64_t(pixelsWide) * bitsPerPixel + 7) / 8;
    // The row length is handed on as an int and has to fit.
    if (bytesPerRow > std::numeric_limits<int32_t>::max())
        return nullptr;
    const size_t planeBytes = size_t(bytesPerRow) * size_t(pixelsHigh);
    auto storage = std::make_shared<PlaneStorage>();
    std::array<uint8_t *, kMaxPlanes> planes{};
    const int count = isPlanar ? samplesPerPixel : 1;
    for (int i = 0; i < count; ++i) {
        storage->blocks[size_t(i)] = std::calloc(planeBytes, 1);
        // Returning here drops the storage, which frees the planes already made.
        if (!storage->blocks[size_t(i)])
            return nullptr;
        planes[size_t(i)] = static_cast<uint8_t *>(storage->blocks[size_t(i)]);
    }
    // The storage goes along as the owner. The shared pointer remembers the real type, so
    // PlaneStorage's destructor runs although the owner is held as const void.
    return std::make_unique<BitmapImageRep>(planes.data(), pixelsWide, pixelsHigh, bitsPerSample, samplesPerPixel,
                                            hasAlpha, isPlanar, colorSpaceName, int(bytesPerRow), int(bitsPerPixel),
                                            storage);
}

std::unique_ptr<BitmapImageRep> BitmapImageRep::allocateCompactRGB(int pixelsWide, int pixelsHigh)
{
    return allocateCompact(pixelsWide, pixelsHigh, 8, false);
}

std::unique_ptr<BitmapImageRep> BitmapImageRep::allocateCompact(int pixelsWide, int pixelsHigh, int bitsPerSample,
                                                                bool alpha)
{
    // Compact images exist in 8 and 16 bits per sample only.
    if (pixelsWide < 1 || pixelsHigh < 1 || (bitsPerSample != 8 && bitsPerSample != 16))
        return nullptr;
    const int64_t bytesPerRow = compactBytesPerRow(pixelsWide, bitsPerSample);
    if (bytesPerRow > std::numeric_limits<int32_t>::max())
        return nullptr;
    const size_t bytes = size_t(bytesPerRow) * size_t(pixelsHigh);
    auto storage = std::make_shared<CompactBlock>();
    // The slack lies behind the last row and is not counted in bytesPerRow.
    storage->block = std::calloc(bytes + kCompactSlack, 1);
    if (!storage->block)
        return nullptr;
    const int alphaBytesPerRow = alpha ? int(compactAlphaBytesPerRow(pixelsWide, bitsPerSample)) : 0;
    // If this second block cannot be had, the storage frees the colour block on return.
    if (alpha) {
        storage->alpha = std::calloc(size_t(alphaBytesPerRow) * size_t(pixelsHigh) + kCompactSlack, 1);
        if (!storage->alpha)
            return nullptr;
    }
    // No large pages are asked for: where the system makes them only on
    // request, asking stalls the first touch of a big image for memory to
    // be compacted (seen: a 288 MB buffer took 0.65 s instead of 0.15 s).
    uint8_t *plane = static_cast<uint8_t *>(storage->block);
    // Fetched before the storage is moved into the rep. It owns nothing and is valid only as long
    // as m_owner holds the block.
    CompactBlock *block = storage.get();
    // Described as 3 samples without alpha even when there is an alpha block: that one is reached
    // through m_compactAlpha, not as a fourth sample.
    auto rep = std::make_unique<BitmapImageRep>(&plane, pixelsWide, pixelsHigh, bitsPerSample, 3, false, false,
                                                ColorSpace::CalibratedRGB, int(bytesPerRow), 3 * bitsPerSample,
                                                std::move(storage));
    rep->m_compactBlock = block;
    rep->m_compactLayout = true;
    rep->m_compactAlpha = static_cast<uint8_t *>(block->alpha);
    rep->m_compactAlphaBytesPerRow = alphaBytesPerRow;
    return rep;
}

// Passes no owner, so the caller must keep both buffers alive for as long as the rep is used. A
// null alpha means there is none, and its row length is then 0.
std::unique_ptr<BitmapImageRep> BitmapImageRep::compactView(const uint8_t *colour, const uint8_t *alpha,
                                                            int pixelsWide, int pixelsHigh, int bitsPerSample)
{
    // The const_cast is safe: writers only read what they are handed.
    uint8_t *plane = const_cast<uint8_t *>(colour);
    auto rep = std::make_unique<BitmapImageRep>(&plane, pixelsWide, pixelsHigh, bitsPerSample, 3, false, false,
                                                ColorSpace::CalibratedRGB,
                                                int(compactBytesPerRow(pixelsWide, bitsPerSample)),
                                                3 * bitsPerSample);
    rep->m_compactLayout = true;
    rep->m_compactAlpha = const_cast<uint8_t *>(alpha);
    rep->m_compactAlphaBytesPerRow = alpha ? int(compactAlphaBytesPerRow(pixelsWide, bitsPerSample)) : 0;
    return rep;
}

// Hands the colour block over without copying; it came from calloc, so the caller releases it with
// free. This works only while the rep is the sole owner and still has the compact layout it was
// made with; otherwise the result is null and nothing changes.
uint8_t *BitmapImageRep::takeCompactPixels()
{
    if (!m_compactBlock || m_owner.use_count() != 1 || m_planes[0] != m_compactBlock->block
        || (m_bitsPerSample != 8 && m_bitsPerSample != 16) || m_samplesPerPixel != 3 || m_hasAlpha
        || m_bytesPerRow != compactBytesPerRow(m_pixelsWide, m_bitsPerSample))
        return nullptr;
    auto *pixels = static_cast<uint8_t *>(m_compactBlock->block);
    // Must be cleared before m_owner.reset(), whose destructor call would otherwise free the block
    // being returned.
    m_compactBlock->block = nullptr;
    std::free(m_compactBlock->alpha);
    m_compactBlock->alpha = nullptr;
    // The reset below destroys the CompactBlock, so no pointer to it may remain.
    m_compactBlock = nullptr;
    m_compactAlpha = nullptr;
    m_owner.reset();
    // The rep has no pixels from here on.
    m_planes.fill(nullptr);
    return pixels;
}

// Hands over only the alpha block, on the same terms; the colour block stays with the rep and can
// still be taken afterwards. Returns null when there is no alpha or it was already taken.
uint8_t *BitmapImageRep::takeCompactAlpha()
{
    if (!m_compactBlock || m_owner.use_count() != 1 || !m_compactAlpha || m_compactAlpha != m_compactBlock->alpha)
        return nullptr;
    auto *alpha = static_cast<uint8_t *>(m_compactBlock->alpha);
    m_compactBlock->alpha = nullptr;
    m_compactAlpha = nullptr;
    m_compactAlphaBytesPerRow = 0;
    return alpha;
}

void BitmapImageRep::getCompression(int *compression, float *factor) const
{
    // Either pointer may be null when that value is not wanted.
    if (compression)
        *compression = m_compression;
    if (factor)
        *factor = m_factor;
}

void BitmapImageRep::setCompression(int compression, float factor)
{
    m_compression = compression;
    m_factor = factor;
}

QByteArray BitmapImageRep::TIFFRepresentationUsingCompression(int compression, float factor, QString *error) const
{
    return encodeTIFF(*this, compression, factor, error);
}

// Uses the values kept by setCompression, whereas TIFFRepresentationUsingCompression takes its own
// and leaves the kept ones alone.
QByteArray BitmapImageRep::TIFFRepresentation(QString *error) const
{
    return encodeTIFF(*this, m_compression, m_factor, error);
}

// Makes an image over the first plane without copying, so the rep must outlive it. Layouts with no
// matching format give a null image. A planar rep with a single sample passes, as its one plane
// looks the same as interleaved data.
QImage BitmapImageRep::wrappedImage() const
{
    if (m_bitsPerSample != 8 || (m_isPlanar && m_samplesPerPixel > 1))
        return {};
    QImage::Format format = QImage::Format_Invalid;
    // A compact 8-bit image matches this case, so its separate alpha block plays no part in
    // drawing.
    if (isRGBSpace(m_colorSpace) && m_samplesPerPixel == 3 && !m_hasAlpha)
        format = QImage::Format_RGB888;
    else if (isRGBSpace(m_colorSpace) && m_samplesPerPixel == 4 && m_hasAlpha)
        format = QImage::Format_RGBA8888_Premultiplied;
    else if (isWhiteSpace(m_colorSpace) && m_samplesPerPixel == 1)
        format = QImage::Format_Grayscale8;
    if (format == QImage::Format_Invalid)
        return {};
    // The const_cast is safe: the image is only read, and QImage made over
    // const memory detaches before any write.
    return QImage(const_cast<const uint8_t *>(m_planes[0]), m_pixelsWide, m_pixelsHigh, m_bytesPerRow, format);
}

void BitmapImageRep::drawInRect(QPainter &painter, const QRectF &rect) const
{
    const QImage image = wrappedImage();
    if (image.isNull())
        return;
    // The painter's y axis points up: row 0 goes to the top edge of rect.
    painter.save();
    // The origin moves to the top edge and the negative scale turns rows downwards. For a rect at
    // y = 0 of height 100 and an image 50 rows high, the factor is -2: row 0 starts at 100 and the
    // last row ends at 0.
    painter.translate(rect.x(), rect.y() + rect.height());
    painter.scale(rect.width() / m_pixelsWide, -rect.height() / m_pixelsHigh);
    painter.drawImage(QPointF(0, 0), image);
    painter.restore();
}
