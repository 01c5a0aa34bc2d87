/*
 * Converts RGB pixels between two ICC profiles with Little CMS and keeps the last result, so that
 * unchanged pixels need no second conversion. make builds one transform for each sample depth and
 * stamps the pair with a serial. DisplayCache::convert compares a picture with its copy of the
 * previous one, run by run, and sends only the differing runs through the transform;
 * convertInPlace builds on it and copies the result back. Rows are shared out through parallelFor,
 * which the transforms allow because they are made without a pixel cache.
 */
#include "DisplayTransform.h"

#include "CompactBitmap.h"
#include "Parallel.h"

#include <QFile>
#include <QString>

#include <lcms2.h>

#include <algorithm>
#include <cstring>

namespace {

// A profile from its bytes, sRGB for none; null when lcms2 cannot use it
// for RGB pixels.
cmsHPROFILE openProfile(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return cmsCreate_sRGBProfile();
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    // Both transforms describe their pixels as RGB, so a profile for another colour space, such as
    // CMYK or grey, is refused. It is closed here because the caller gets no handle to close.
    if (profile && cmsGetColorSpace(profile) != cmsSigRgbData) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    return profile;
}

// make increments before use, so serials start at 1 and 0 stays free to mean that a cache holds
// nothing.
std::atomic<uint64_t> lastSerial{0};

// Pixels compared and reused as one: short enough that the pixels beside a
// moved divider or a changed label are most of a row's reuse, long enough
// that a comparison costs little beside the copy.
constexpr int kRunPixels = 32;

} // namespace

DisplayTransform::~DisplayTransform()
{
    // Neither handle is null: the constructor is private and make calls it only with both.
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_transform));
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_deepTransform));
}

std::unique_ptr<DisplayTransform> DisplayTransform::make(const QByteArray &source, const QByteArray &display)
{
    if (source == display)
        return nullptr;
    cmsHPROFILE from = openProfile(source);
    cmsHPROFILE to = openProfile(display);
    cmsHTRANSFORM transform = nullptr;
    cmsHTRANSFORM deep = nullptr;
    if (from && to) {
        // Without the one-pixel cache the transform is used by several
        // threads at once; the pixels are the same.
        transform = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
        // TYPE_RGB_16 is in this machine's byte order, as deep samples are.
        deep = cmsCreateTransform(from, TYPE_RGB_16, to, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    }
    if (from)
        cmsCloseProfile(from);
    if (to)
        cmsCloseProfile(to);
    if (!transform || !deep) {
        if (transform)
            cmsDeleteTransform(transform);
        if (deep)
            cmsDeleteTransform(deep);
        return nullptr;
    }
    return std::unique_ptr<DisplayTransform>(new DisplayTransform(transform, deep, ++lastSerial));
}

void DisplayTransform::apply(CompactBitmap &bitmap) const
{
    const int wide = bitmap.pixelsWide();
    const int high = bitmap.pixelsHigh();
    if (wide <= 0 || high <= 0 || bitmap.isDeep())
        return;
    const auto stride = cmsUInt32Number(bitmap.bytesPerRow());
    uint8_t *const data = bitmap.bitmapData();
    auto *const transform = static_cast<cmsHTRANSFORM>(m_transform);
    // Rows are independent: a screenful is spread over the cores.
    parallelFor(high, 16, [=](int begin, int end) {
        uint8_t *rows = data + size_t(begin) * stride;
        cmsDoTransformLineStride(transform, rows, rows, cmsUInt32Number(wide), cmsUInt32Number(end - begin), stride,
                                 stride, 0, 0);
    });
}

void DisplayTransform::applyToPixels(uint8_t *pixels, int count) const
{
    // A negative count would turn into a huge unsigned one in the cast.
    if (count > 0)
        cmsDoTransform(static_cast<cmsHTRANSFORM>(m_transform), pixels, pixels, cmsUInt32Number(count));
}

void DisplayTransform::applyToDeepPixels(const uint16_t *samples, uint8_t *pixels, int count) const
{
    if (count > 0)
        cmsDoTransform(static_cast<cmsHTRANSFORM>(m_deepTransform), samples, pixels, cmsUInt32Number(count));
}

DisplayCache::DisplayCache() = default;

DisplayCache::~DisplayCache() = default;

void DisplayCache::clear()
{
    // Dropping m_shown is enough to make the next convert start afresh. The count of converted
    // pixels is a running total and is left alone.
    m_serial = 0;
    m_givenBytesPerPixel = 3;
    m_given = {};
    m_shown.reset();
}

CompactBitmap &DisplayCache::convert(const DisplayTransform &transform, const CompactBitmap &picture)
{
    const int wide = picture.pixelsWide();
    const int high = picture.pixelsHigh();
    const bool deep = picture.isDeep();
    const int given = picture.bytesPerPixel();
    const size_t row = size_t(std::max(wide, 0)) * size_t(given);
    // A change of depth counts too, because it alters the row length of m_given and the offsets
    // within it.
    const bool fresh = !m_shown || m_serial != transform.serial() || m_givenBytesPerPixel != given
        || m_shown->pixelsWide() != wide || m_shown->pixelsHigh() != high;
    if (fresh) {
        // Nothing kept fits: the whole picture is converted.
        m_serial = transform.serial();
        m_givenBytesPerPixel = given;
        m_shown = std::make_unique<CompactBitmap>(std::max(wide, 0), std::max(high, 0));
        m_given.resize(row * size_t(std::max(high, 0)));
    }
    // Checked only after the block above, so that even an empty picture leaves an m_shown to
    // return.
    if (wide <= 0 || high <= 0)
        return *m_shown;
    const uint8_t *const data = picture.bitmapData();
    const size_t stride = size_t(picture.bytesPerRow());
    uint8_t *const shownData = m_shown->bitmapData();
    const size_t shownStride = size_t(m_shown->bytesPerRow());
    parallelFor(high, 16, [&](int begin, int end) {
        int64_t converted = 0;
        for (int y = begin; y < end; ++y) {
            const uint8_t *const pixels = data + size_t(y) * stride;
            uint8_t *const kept = m_given.data() + size_t(y) * row;
            uint8_t *const shown = shownData + size_t(y) * shownStride;
            // Changed runs next to each other go to Little CMS as one.
            int changedFrom = fresh ? 0 : -1;
            const auto convertChanged = [&](int to) {
                if (changedFrom < 0)
                    return;
                const size_t at = size_t(changedFrom) * size_t(given);
                const int count = to - changedFrom;
                // The kept copy is renewed together with the conversion; otherwise the next call
                // would compare with older pixels and could leave a wrong result on show.
                std::memcpy(kept + at, pixels + at, size_t(count) * size_t(given));
                // The output has 3 bytes a pixel whatever the input has: for a deep picture, a
                // change from pixel 32 is read at byte 192 and written at byte 96.
                uint8_t *const out = shown + size_t(changedFrom) * 3;
                if (deep) {
                    transform.applyToDeepPixels(reinterpret_cast<const uint16_t *>(pixels + at), out, count);
                } else {
                    std::memcpy(out, pixels + at, size_t(count) * 3);
                    transform.applyToPixels(out, count);
                }
                converted += count;
                changedFrom = -1;
            };
            // In a row 100 wide the runs start at 0, 32, 64 and 96, the last being 4 pixels. If
            // those at 32 and 64 differ, changedFrom stays 32 until the equal run at 96 closes it,
            // and 64 pixels are converted in one call.
            if (!fresh)
                for (int x = 0; x < wide; x += kRunPixels) {
                    const size_t at = size_t(x) * size_t(given);
                    const size_t bytes = size_t(std::min(kRunPixels, wide - x)) * size_t(given);
                    if (std::memcmp(pixels + at, kept + at, bytes) == 0)
                        convertChanged(x);
                    else if (changedFrom < 0)
                        changedFrom = x;
                }
            // Closes a change that reaches the end of the row; when fresh, this is the call that
            // converts the full width.
            convertChanged(wide);
        }
        m_convertedPixels += converted;
    });
    return *m_shown;
}

void DisplayCache::convertInPlace(const DisplayTransform &transform, CompactBitmap &picture)
{
    if (picture.isDeep())
        return;
    // The cache holds its own copy of the samples from before they are overwritten below, so the
    // next unconverted picture is compared with unconverted pixels.
    const CompactBitmap &shown = convert(transform, picture);
    const size_t row = size_t(std::max(picture.pixelsWide(), 0)) * 3;
    if (row == 0)
        return;
    const uint8_t *const from = shown.bitmapData();
    uint8_t *const to = picture.bitmapData();
    const size_t fromStride = size_t(shown.bytesPerRow());
    const size_t toStride = size_t(picture.bytesPerRow());
    parallelFor(picture.pixelsHigh(), 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            std::memcpy(to + size_t(y) * toStride, from + size_t(y) * fromStride, row);
    });
}

QByteArray displayProfileBytes(const QString &path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    // An unreadable file yields the same empty array as an empty path, which make takes as sRGB.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
