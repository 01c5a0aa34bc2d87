#include "DisplayTransform.h"

#include "CompactBitmap.h"
#include "Parallel.h"

#include <QFile>
#include <QString>

#include <lcms2.h>

namespace {

// A profile from its bytes, sRGB for none; null when lcms2 cannot use it
// for RGB pixels.
cmsHPROFILE openProfile(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return cmsCreate_sRGBProfile();
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (profile && cmsGetColorSpace(profile) != cmsSigRgbData) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    return profile;
}

} // namespace

DisplayTransform::~DisplayTransform() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_transform)); }

std::unique_ptr<DisplayTransform> DisplayTransform::make(const QByteArray &source, const QByteArray &display)
{
    if (source == display)
        return nullptr;
    cmsHPROFILE from = openProfile(source);
    cmsHPROFILE to = openProfile(display);
    cmsHTRANSFORM transform = nullptr;
    if (from && to)
        // Without the one-pixel cache the transform is used by several
        // threads at once; the pixels are the same.
        transform = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    if (from)
        cmsCloseProfile(from);
    if (to)
        cmsCloseProfile(to);
    if (!transform)
        return nullptr;
    return std::unique_ptr<DisplayTransform>(new DisplayTransform(transform));
}

void DisplayTransform::apply(CompactBitmap &bitmap) const
{
    const int wide = bitmap.pixelsWide();
    const int high = bitmap.pixelsHigh();
    if (wide <= 0 || high <= 0)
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

QByteArray displayProfileBytes(const QString &path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
