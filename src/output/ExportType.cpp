#include "ExportType.h"

#include "BitmapImageRep.h"
#include "EPSJPGWrite.h"
#include "ImageMetadata.h"
#include "JPEGQuality.h"
#include "OutputStream.h"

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
    const bool tiff =
        exportType == ExportType::TIFF || exportType == ExportType::TIFFLZW || exportType == ExportType::TIFFJPEG;
    if (tiff && metadata.hasBlocks()) {
        // libtiff writes the tags with the pixels, into memory here.
        MemoryOutputStream memory;
        if (!writeDataForBitmap(bitmap, exportType, metadata, memory, error, quality))
            return {};
        return memory.takeBytes();
    }
    const QByteArray data = dataForBitmap(bitmap, exportType, error, quality);
    if (data.isEmpty() || exportType == ExportType::EPS || exportType == ExportType::EPSJPEG)
        return data;
    return embedImageMetadata(data, metadata, bitmap.pixelsWide(), bitmap.pixelsHigh(), error);
}

namespace {

struct Settings {
    int jpegQuality;
    float factor;
};

Settings settingsFor(int quality)
{
    const bool asked = quality >= 1 && quality <= 100;
    return {asked ? quality : kDefaultJPEGQuality, asked ? jpegFactorForQuality(quality) : 10.0f};
}

bool unknownType(int exportType, QString *error)
{
    if (error)
        *error = QStringLiteral("unknown export type %1").arg(exportType);
    return false;
}

// A JPEG file's metadata is written onto the finished file by exiv2, which
// needs the whole file; the file then goes into the stream in one piece. It
// is a tenth of the pixels' size or less.
bool writeWithMetadata(const QByteArray &file, const BitmapImageRep &bitmap, const ImageMetadata &metadata,
                       OutputStream &out, QString *error)
{
    if (file.isEmpty())
        return false;
    const QByteArray data = embedImageMetadata(file, metadata, bitmap.pixelsWide(), bitmap.pixelsHigh(), error);
    if (data.isEmpty())
        return false;
    if (!out.write(data)) {
        if (error)
            *error = out.error();
        return false;
    }
    return true;
}

// Whether embedImageMetadata would change a file of the type.
bool changedByMetadata(int exportType, const ImageMetadata &metadata)
{
    if (exportType == ExportType::EPS || exportType == ExportType::EPSJPEG)
        return false;
    return metadata.hasBlocks() || (exportType == ExportType::JPEG && metadata.xDpi > 0 && metadata.yDpi > 0);
}

} // namespace

bool writeDataForBitmap(const BitmapImageRep &bitmap, int exportType, OutputStream &out, QString *error, int quality)
{
    const Settings settings = settingsFor(quality);
    switch (exportType) {
    case ExportType::TIFF: return bitmap.TIFFRepresentationUsingCompression(TIFFCompression::None, 0.0f, out, error);
    case ExportType::TIFFLZW: return bitmap.TIFFRepresentationUsingCompression(TIFFCompression::LZW, 0.0f, out, error);
    case ExportType::TIFFJPEG:
        return bitmap.TIFFRepresentationUsingCompression(TIFFCompression::JPEG, settings.factor, out, error);
    case ExportType::EPS: return writeLevel1EPS(bitmap, out, error);
    case ExportType::EPSJPEG: return writeEPSJpgQFactor(bitmap, settings.jpegQuality, out, error);
    case ExportType::JPEG: return writeJFIFJpgQFactor(bitmap, settings.jpegQuality, out, error);
    default: return unknownType(exportType, error);
    }
}

bool writeDataForBitmap(const BitmapImageRep &bitmap, int exportType, const ImageMetadata &metadata, OutputStream &out,
                        QString *error, int quality)
{
    if (exportType < ExportType::TIFF || exportType > ExportType::JPEG)
        return unknownType(exportType, error);
    if (!changedByMetadata(exportType, metadata))
        return writeDataForBitmap(bitmap, exportType, out, error, quality);
    switch (exportType) {
    case ExportType::TIFF: return writeTIFFDataForBitmap(bitmap, TIFFCompression::None, 0.0f, metadata, out, error);
    case ExportType::TIFFLZW: return writeTIFFDataForBitmap(bitmap, TIFFCompression::LZW, 0.0f, metadata, out, error);
    case ExportType::TIFFJPEG:
        return writeTIFFDataForBitmap(bitmap, TIFFCompression::JPEG, settingsFor(quality).factor, metadata, out, error);
    default: return writeWithMetadata(dataForBitmap(bitmap, exportType, error, quality), bitmap, metadata, out, error);
    }
}

bool writeTIFFDataForBitmap(const BitmapImageRep &bitmap, int compression, float factor, const ImageMetadata &metadata,
                            OutputStream &out, QString *error)
{
    if (!changedByMetadata(ExportType::TIFF, metadata))
        return bitmap.TIFFRepresentationUsingCompression(compression, factor, out, error);
    // The tags go in with the pixels, in the same pass.
    TIFFMetadata tags;
    if (!tiffMetadataFor(metadata, bitmap.pixelsWide(), bitmap.pixelsHigh(), &tags, error))
        return false;
    return bitmap.TIFFRepresentationUsingCompression(compression, factor, out, error, &tags);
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
