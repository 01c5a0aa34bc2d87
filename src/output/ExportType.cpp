#include "ExportType.h"

#include "BitmapImageRep.h"
#include "EPSJPGWrite.h"
#include "ImageMetadata.h"
#include "JPEGQuality.h"

#include <QFileInfo>

QByteArray dataForBitmap(const BitmapImageRep &bitmap, int exportType, QString *error, int quality)
{
    const bool asked = quality >= 1 && quality <= 100;
    const int jpegQuality = asked ? quality : kDefaultJPEGQuality;
    const float factor = asked ? jpegFactorForQuality(quality) : 10.0f;
    switch (exportType) {
    case ExportType::TIFF: return bitmap.TIFFRepresentationUsingCompression(TIFFCompression::None, 0.0f, error);
    case ExportType::TIFFLZW: return bitmap.TIFFRepresentationUsingCompression(TIFFCompression::LZW, 0.0f, error);
    case ExportType::TIFFJPEG: return bitmap.TIFFRepresentationUsingCompression(TIFFCompression::JPEG, factor, error);
    case ExportType::EPS: return writeLevel1EPS(bitmap, error);
    case ExportType::EPSJPEG: return writeEPSJpgQFactor(bitmap, jpegQuality, error);
    case ExportType::JPEG: return writeJFIFJpgQFactor(bitmap, jpegQuality, error);
    default:
        if (error)
            *error = QStringLiteral("unknown export type %1").arg(exportType);
        return {};
    }
}

QByteArray dataForBitmap(const BitmapImageRep &bitmap, int exportType, const ImageMetadata &metadata, QString *error,
                         int quality)
{
    const QByteArray data = dataForBitmap(bitmap, exportType, error, quality);
    if (data.isEmpty() || exportType == ExportType::EPS || exportType == ExportType::EPSJPEG)
        return data;
    return embedImageMetadata(data, metadata, bitmap.pixelsWide(), bitmap.pixelsHigh(), error);
}

QString extensionForExportType(int exportType)
{
    switch (exportType) {
    case ExportType::TIFF:
    case ExportType::TIFFLZW:
    case ExportType::TIFFJPEG: return QStringLiteral("tiff");
    case ExportType::EPS:
    case ExportType::EPSJPEG: return QStringLiteral("eps");
    case ExportType::JPEG: return QStringLiteral("jpg");
    default: return {};
    }
}

int exportTypeForFileName(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension.isEmpty() || extension == QLatin1String("tiff") || extension == QLatin1String("tif"))
        return ExportType::TIFF;
    if (extension == QLatin1String("eps") || extension == QLatin1String("epsf"))
        return ExportType::EPS;
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return ExportType::JPEG;
    return -1;
}

int exportTypeKeepingCompression(int format, int compression, float factor)
{
    switch (format) {
    case ExportType::TIFF:
        if (compression == TIFFCompression::JPEG && factor >= 10.0f)
            return ExportType::TIFFJPEG;
        return compression == TIFFCompression::None ? ExportType::TIFF : ExportType::TIFFLZW;
    case ExportType::EPS: return compression == TIFFCompression::JPEG ? ExportType::EPSJPEG : ExportType::EPS;
    case ExportType::JPEG: return ExportType::JPEG;
    default: return -1;
    }
}
