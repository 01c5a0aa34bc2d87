#include "DisplayTransform.h"

#include "CompactBitmap.h"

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
        transform = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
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
    cmsDoTransformLineStride(static_cast<cmsHTRANSFORM>(m_transform), bitmap.bitmapData(), bitmap.bitmapData(),
                             cmsUInt32Number(wide), cmsUInt32Number(high), stride, stride, 0, 0);
}

QByteArray displayProfileBytes(const QString &path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
