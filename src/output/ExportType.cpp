/*
 * Saves a bitmap as one of the export types and maps types to and from file names and compression
 * codes. Saving runs in a fixed order: find the catalogue line, reduce the pixels if the format
 * cannot hold them, drop metadata that has no place, then call the line's writer. The in-memory
 * and the stream form take the same steps and differ only in the function pointer they call.
 */
#include "ExportType.h"

#include "BitmapImageRep.h"
#include "CompactBitmap.h"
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
    // Static because a reference to it is returned and has to outlive this call.
    static const ImageMetadata none;
    // One flag is enough to pass the metadata whole: a PNG writer is handed the IPTC block too,
    // although its line has iptc false.
    return encoder.carries.icc || encoder.carries.exifXmp || encoder.carries.iptc ? metadata : none;
}

// What a writer of the line is handed: a compact rep with 16-bit samples or
// alpha the type does not carry is rounded and flattened first into a copy
// (`reduced` keeps it); every other rep as it is. Null without memory for
// the copy.
struct ReducedRep {
    // Declared before rep, so it is destroyed after the rep that is made from it.
    std::unique_ptr<CompactBitmap> pixels;
    std::unique_ptr<BitmapImageRep> rep;
};

const BitmapImageRep *writableRep(const Encoder &encoder, const BitmapImageRep &rep, ReducedRep &reduced,
                                  QString *error)
{
    const bool deep = rep.isCompactLayout() && rep.bitsPerSample() > 8;
    const bool alpha = rep.isCompactLayout() && rep.compactAlpha();
    // A 16-bit compact rep without alpha goes to PNG untouched, but to JPEG as a reduced copy. A
    // rep that is not compact leaves both flags false and passes through whatever its depth.
    if ((!deep || encoder.carries.deepSamples) && (!alpha || encoder.carries.alpha))
        return &rep;
    try {
        std::unique_ptr<CompactBitmap> copy = CompactBitmap::initWithBitmap(&rep);
        if (copy) {
            reduced.pixels = copy->reducedFor(encoder.carries.deepSamples, encoder.carries.alpha);
            // With no reduced version the full copy is used. It has to move into `reduced`, since
            // the local pointer ends with this block.
            if (!reduced.pixels)
                reduced.pixels = std::move(copy);
            reduced.rep = reduced.pixels->nsBitmapRepresentation();
            reduced.rep->setSize(rep.size());
            // Owned by `reduced`, so the caller must keep that alive until the writer returns.
            return reduced.rep.get();
        }
    } catch (const std::bad_alloc &) {
    }
    if (error)
        *error = QStringLiteral("not enough memory to write the picture with 8 bits a sample");
    return nullptr;
}

} // namespace

QByteArray dataForBitmap(const BitmapImageRep &bitmap, ExportType exportType, QString *error, int quality)
{
    // The temporary metadata lives until the end of this full expression, so the references to it
    // hold for the whole encoding.
    return dataForBitmap(bitmap, exportType, ImageMetadata(), error, quality);
}

QByteArray dataForBitmap(const BitmapImageRep &bitmap, ExportType exportType, const ImageMetadata &metadata,
                         QString *error, int quality)
{
    const Encoder *encoder = knownType(exportType, error);
    if (!encoder)
        return {};
    ReducedRep reduced;
    const BitmapImageRep *rep = writableRep(*encoder, bitmap, reduced, error);
    if (!rep)
        return {};
    return encoder->data(*rep, keptMetadata(*encoder, metadata), encoder->settingsFor(quality), error);
}

bool writeDataForBitmap(const BitmapImageRep &bitmap, ExportType exportType, OutputStream &out, QString *error,
                        int quality)
{
    return writeDataForBitmap(bitmap, exportType, ImageMetadata(), out, error, quality);
}

bool writeDataForBitmap(const BitmapImageRep &bitmap, ExportType exportType, const ImageMetadata &metadata,
                        OutputStream &out, QString *error, int quality)
{
    // An unknown type or a failed reduction returns before the writer is called, so nothing has
    // gone into `out` by then.
    const Encoder *encoder = knownType(exportType, error);
    if (!encoder)
        return false;
    ReducedRep reduced;
    const BitmapImageRep *rep = writableRep(*encoder, bitmap, reduced, error);
    if (!rep)
        return false;
    return encoder->write(*rep, keptMetadata(*encoder, metadata), encoder->settingsFor(quality), out, error);
}

bool writeTIFFDataForBitmap(const BitmapImageRep &bitmap, int compression, float factor, const ImageMetadata &metadata,
                            OutputStream &out, QString *error)
{
    if (!metadata.hasBlocks())
        return encodeTIFF(bitmap, compression, factor, out, error);
    // The tags go in with the pixels, in the same pass.
    TIFFMetadata tags;
    // The tags are made before any output, so a failure here leaves the stream untouched. They
    // stay in this frame because the encoder gets only a pointer to them.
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
    // Only the part after the last dot counts: "a.b.TIF" gives "tif". A name ending in a dot has
    // an empty suffix and so becomes TIFF.
    const QString extension = QFileInfo(path).suffix().toLower();
    // A name without an extension is saved as TIFF.
    if (extension.isEmpty())
        return ExportType::TIFF;
    // The first match wins, so "tif", which three lines share, gives plain TIFF and not LZW or
    // JPEG.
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
        // JPEG data with a factor below 10 also ends here: code JPEG with factor 8 is not None, so
        // it becomes TIFFLZW.
        return compression == TIFFCompression::None ? ExportType::TIFF : ExportType::TIFFLZW;
    // The factor plays no part for EPS; JPEG data of any factor gives EPSJPEG.
    case ExportType::EPS: return compression == TIFFCompression::JPEG ? ExportType::EPSJPEG : ExportType::EPS;
    default: return format;
    }
}
