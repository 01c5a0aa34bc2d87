// The info command: each image's pixel size, size in points, samples,
// colour space, compression, profile and camera.

#include "BatchInfo.h"

#include "BatchOptions.h"
#include "BatchRun.h"
#include "BitmapImageRep.h"
#include "HeadlessEdit.h"
#include "ImageMetadata.h"
#include "ImageRep.h"
#include "OutsideText.h"

namespace batch {

namespace {

QString compressionName(int code)
{
    switch (code) {
    case TIFFCompression::None: return BatchCommand::tr("none", "compression");
    case TIFFCompression::LZW: return QStringLiteral("LZW");
    case TIFFCompression::JPEG: return QStringLiteral("JPEG");
    case TIFFCompression::Deflate:
    case TIFFCompression::DeflateOld: return QStringLiteral("Deflate");
    case TIFFCompression::PackBits: return QStringLiteral("PackBits");
    case 2: return QStringLiteral("CCITT RLE");
    case 3: return QStringLiteral("CCITT Group 3");
    case 4: return QStringLiteral("CCITT Group 4");
    default: return BatchCommand::tr("code %1", "compression").arg(code);
    }
}

QString number(double value) { return QString::number(value, 'g', 6); }

QString describe(const BitmapImageRep &rep)
{
    int compression = 0;
    float factor = 0;
    rep.getCompression(&compression, &factor);
    // The compact layout keeps its alpha in a plane of its own.
    const bool alpha = rep.hasAlpha() || rep.compactAlpha();
    const int samples = rep.samplesPerPixel() + (rep.compactAlpha() ? 1 : 0);
    QString line = BatchCommand::tr("%1 x %2 pixels, %3 x %4 points, %5 bits per sample, %6 samples per "
                                    "pixel, %7, %8, %9, compression %10 (%11), factor %12")
                       .arg(rep.pixelsWide())
                       .arg(rep.pixelsHigh())
                       .arg(number(rep.size().width), number(rep.size().height))
                       .arg(rep.bitsPerSample())
                       .arg(samples)
                       .arg(alpha ? BatchCommand::tr("alpha") : BatchCommand::tr("no alpha"),
                            rep.isPlanar() ? BatchCommand::tr("planar") : BatchCommand::tr("meshed"),
                            QString::fromLatin1(colorSpaceName(rep.colorSpaceName())))
                       .arg(compression)
                       .arg(compressionName(compression), number(factor));
    // Deeper samples are edited at 16 bits when the reader kept them, else
    // at 8; an 8-bit picture's line says nothing more.
    if (rep.bitsPerSample() > 8)
        line += BatchCommand::tr(", edited at %1 bits per sample")
                    .arg(rep.isCompactLayout() && rep.bitsPerSample() == 16 ? 16 : 8);
    if (rep.compactAlpha())
        line += BatchCommand::tr(", edited with alpha");
    return line;
}

// The profile's name for the info line; empty without a profile.
QString profileText(const ImageMetadata &metadata)
{
    if (metadata.icc.isEmpty())
        return {};
    const QString description = outsideText(iccProfileDescription(metadata.icc));
    return description.isEmpty() ? BatchCommand::tr(", ICC profile without a description")
                                 : BatchCommand::tr(", ICC profile \"%1\"").arg(description);
}

// The second info line: camera, date taken and orientation, where stated.
QString cameraText(const ImageMetadata &metadata)
{
    const CameraSummary camera = cameraSummary(metadata);
    QStringList parts;
    // Tag values, escaped and cut as any outside text.
    const QString name = outsideText(QStringList{camera.make, camera.model}.join(QLatin1Char(' ')).trimmed());
    if (!name.isEmpty())
        parts << BatchCommand::tr("camera %1").arg(name);
    if (!camera.dateTaken.isEmpty())
        parts << BatchCommand::tr("taken %1").arg(outsideText(camera.dateTaken));
    if (camera.orientation > 0)
        parts << BatchCommand::tr("orientation %1").arg(camera.orientation);
    return parts.join(QStringLiteral(", "));
}

} // namespace

int runInfo(const QStringList &files)
{
    if (files.isEmpty())
        return usageError(BatchCommand::tr("info needs at least one file"));
    int status = 0;
    for (const QString &file : files) {
        DecodeResult decoded = decodeInput(file);
        QString reason = decoded.error;
        // A vector picture: describe the raster the program edits.
        const std::unique_ptr<ImageRep> raster = decoded ? rasterForEditing(std::move(decoded.rep), &reason) : nullptr;
        const BitmapImageRep *bitmap = raster ? raster->asBitmap() : nullptr;
        if (!bitmap) {
            printLine(stderr, BatchCommand::tr("%1: cannot read: %2").arg(file, reason));
            status = kExitFailed;
            continue;
        }
        printNotes(file, decoded.metadata);
        const QString raw = decoded.metadata.developedRaw ? BatchCommand::tr(", camera raw, developed at 16 bits") : QString();
        printLine(stdout,
                  BatchCommand::tr("%1: %2%3").arg(file, describe(*bitmap) + raw, profileText(decoded.metadata)));
        if (const QString camera = cameraText(decoded.metadata); !camera.isEmpty())
            printLine(stdout, QStringLiteral("    ") + camera);
    }
    return status;
}

} // namespace batch
