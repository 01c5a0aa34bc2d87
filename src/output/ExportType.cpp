#include "ExportType.h"

#include "BitmapImageRep.h"
#include "EPSJPGWrite.h"

QByteArray dataForBitmap(const BitmapImageRep &bitmap, int exportType, QString *error)
{
    switch (exportType) {
    case ExportType::TIFF:
        return bitmap.TIFFRepresentationUsingCompression(TIFFCompression::None, 0.0f, error);
    case ExportType::TIFFLZW:
        return bitmap.TIFFRepresentationUsingCompression(TIFFCompression::LZW, 0.0f, error);
    case ExportType::TIFFJPEG:
        return bitmap.TIFFRepresentationUsingCompression(TIFFCompression::JPEG, 10.0f, error);
    case ExportType::EPS:
        return writeLevel1EPS(bitmap, error);
    case ExportType::EPSJPEG:
        return writeEPSJpgQFactor(bitmap, 75, error);
    case ExportType::JPEG:
        return writeJFIFJpgQFactor(bitmap, 75, error);
    default:
        if (error)
            *error = QStringLiteral("unknown export type %1").arg(exportType);
        return {};
    }
}

QString extensionForExportType(int exportType)
{
    switch (exportType) {
    case ExportType::TIFF:
    case ExportType::TIFFLZW:
    case ExportType::TIFFJPEG:
        return QStringLiteral("tiff");
    case ExportType::EPS:
    case ExportType::EPSJPEG:
        return QStringLiteral("eps");
    case ExportType::JPEG:
        return QStringLiteral("jpg");
    default:
        return {};
    }
}
