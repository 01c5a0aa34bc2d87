#include "ImageRep.h"

#include "BitmapImageRep.h"
#include "EPSImageRep.h"
#include "QtImageCodec.h"
#include "TIFFCodec.h"

#include <QSettings>

#include <atomic>

namespace {

constexpr qint64 kDefaultMaximumPixels = 1000000000;

std::atomic<qint64> &maximumPixelsSetting()
{
    static std::atomic<qint64> value = [] {
        QSettings settings(QStringLiteral("Vivenza"), QStringLiteral("Vivenza"));
        bool ok = false;
        const qint64 stored = settings.value(QStringLiteral("MaxImagePixels")).toLongLong(&ok);
        return ok && stored > 0 ? stored : kDefaultMaximumPixels;
    }();
    return value;
}

} // namespace

qint64 maximumImagePixels() { return maximumPixelsSetting().load(); }

void setMaximumImagePixels(qint64 pixels) { maximumPixelsSetting().store(pixels > 0 ? pixels : kDefaultMaximumPixels); }

DecodeResult imageRepWithContentsOfFile(const QString &path)
{
    QString error;
    const ImageBytes bytes = ImageBytes::mapFile(path, &error);
    if (bytes.empty())
        return DecodeResult::failure(error);
    return imageRepWithData(bytes);
}

DecodeResult imageRepWithData(const ImageBytes &bytes)
{
    if (bytes.empty())
        return DecodeResult::failure(QStringLiteral("the file is empty"));
    if (looksLikePostScript(bytes))
        return EPSImageRep::imageRepWithData(bytes);
    DecodeResult decoded = looksLikeTIFF(bytes) ? decodeTIFF(bytes) : decodeWithQt(bytes);
    if (decoded) {
        const bool stated = decoded.metadata.xDpi > 0;
        readImageMetadata(bytes.data, bytes.size, decoded.metadata);
        // A resolution stated in EXIF only gives the size in points.
        BitmapImageRep *bitmap = decoded.rep->asBitmap();
        if (!stated && decoded.metadata.xDpi > 0 && bitmap)
            bitmap->setSize({float(bitmap->pixelsWide() * 72.0 / decoded.metadata.xDpi),
                             float(bitmap->pixelsHigh() * 72.0 / decoded.metadata.yDpi)});
    }
    return decoded;
}

QStringList imageFileTypes()
{
    QStringList types{QStringLiteral("tiff"), QStringLiteral("tif"),  QStringLiteral("eps"),
                      QStringLiteral("epsf"), QStringLiteral("epsi"), QStringLiteral("ps")};
    for (const QString &type : qtImageFileTypes())
        if (!types.contains(type))
            types << type;
    return types;
}

QStringList imagePasteboardTypes()
{
    QStringList types{QStringLiteral("image/tiff"), QStringLiteral("image/png")};
    // PostScript last: it is rendered, the others are read.
    const QStringList others =
        qtImageMimeTypes() + QStringList{QStringLiteral("application/postscript"), QStringLiteral("image/x-eps")};
    for (const QString &type : others)
        if (!types.contains(type))
            types << type;
    return types;
}
