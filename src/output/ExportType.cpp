#include "ExportType.h"

#include "BitmapImageRep.h"
#include "EncoderCatalog.h"
#include "ImageMetadata.h"
#include "OutputStream.h"
#include "TIFFWriter.h"

#include <QFileInfo>

namespace {

const Encoder *knownType(ExportType exportType, QString *error)
{
    const Encoder *encoder = encoderFor(exportType);
    if (!encoder && error)
        *error = QStringLiteral("unknown export type %1").arg(int(exportType));
    return encoder;
}

// What a file of the type is written with: the metadata only when it has a
// place for some of it.
const ImageMetadata &keptMetadata(const Encoder &encoder, const ImageMetadata &metadata)
{
    static const ImageMetadata none;
    return encoder.carries.icc || encoder.carries.exifXmpIptc ? metadata : none;
}

} // namespace

QByteArray dataForBitmap(const BitmapImageRep &bitmap, ExportType exportType, QString *error, int quality)
{
    return dataForBitmap(bitmap, exportType, ImageMetadata(), error, quality);
}

QByteArray dataForBitmap(const BitmapImageRep &bitmap, ExportType exportType, const ImageMetadata &metadata,
                         QString *error, int quality)
{
    const Encoder *encoder = knownType(exportType, error);
    if (!encoder)
        return {};
    return encoder->data(bitmap, keptMetadata(*encoder, metadata), encoder->settingsFor(quality), error);
}

bool writeDataForBitmap(const BitmapImageRep &bitmap, ExportType exportType, OutputStream &out, QString *error,
                        int quality)
{
    return writeDataForBitmap(bitmap, exportType, ImageMetadata(), out, error, quality);
}

bool writeDataForBitmap(const BitmapImageRep &bitmap, ExportType exportType, const ImageMetadata &metadata,
                        OutputStream &out, QString *error, int quality)
{
    const Encoder *encoder = knownType(exportType, error);
    if (!encoder)
        return false;
    return encoder->write(bitmap, keptMetadata(*encoder, metadata), encoder->settingsFor(quality), out, error);
}

bool writeTIFFDataForBitmap(const BitmapImageRep &bitmap, int compression, float factor, const ImageMetadata &metadata,
                            OutputStream &out, QString *error)
{
    if (!metadata.hasBlocks())
        return encodeTIFF(bitmap, compression, factor, out, error);
    // The tags go in with the pixels, in the same pass.
    TIFFMetadata tags;
    if (!tiffMetadataFor(metadata, bitmap.pixelsWide(), bitmap.pixelsHigh(), &tags, error))
        return false;
    return encodeTIFF(bitmap, compression, factor, out, error, &tags);
}

QString extensionForExportType(ExportType exportType)
{
    const Encoder *encoder = encoderFor(exportType);
    return encoder ? encoder->extension() : QString();
}

std::optional<ExportType> exportTypeForFileName(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    // A name without an extension is saved as TIFF.
    if (extension.isEmpty())
        return ExportType::TIFF;
    for (const Encoder &encoder : encoders())
        if (encoder.extensions.contains(extension))
            return encoder.type;
    return std::nullopt;
}

ExportType exportTypeKeepingCompression(ExportType format, int compression, float factor)
{
    switch (format) {
    case ExportType::TIFF:
        if (compression == TIFFCompression::JPEG && factor >= 10.0f)
            return ExportType::TIFFJPEG;
        return compression == TIFFCompression::None ? ExportType::TIFF : ExportType::TIFFLZW;
    case ExportType::EPS: return compression == TIFFCompression::JPEG ? ExportType::EPSJPEG : ExportType::EPS;
    default: return format;
    }
}
