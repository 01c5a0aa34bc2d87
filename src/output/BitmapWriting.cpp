#include "BitmapWriting.h"

#include "BitmapImageRep.h"
#include "CompactBitmap.h"
#include "EncoderCatalog.h"
#include "OutputStream.h"

#include <functional>
#include <memory>
#include <new>

namespace {

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// Hands `write` the platform bitmap of the picture as the line can carry
// it: the bitmap's own pixels, or an 8-bit, opaque copy (reducedFor) for a
// line that takes neither 16-bit samples nor alpha. The copy is made once
// and lives only while it is written.
bool writeReduced(const CompactBitmap &bitmap, const Encoder &encoder, QString *error, QString *note,
                  const std::function<bool(const BitmapImageRep &)> &write)
{
    if (note)
        *note = flatteningNote(bitmap, encoder.type);
    std::unique_ptr<CompactBitmap> reduced;
    try {
        reduced = bitmap.reducedFor(encoder.carries.deepSamples, encoder.carries.alpha);
    } catch (const std::bad_alloc &) {
        return fail(error, QStringLiteral("not enough memory to write the picture with 8 bits a sample"));
    }
    const CompactBitmap &written = reduced ? *reduced : bitmap;
    return write(*written.nsBitmapRepresentation());
}

} // namespace

QString flatteningNote(const CompactBitmap &bitmap, ExportType type)
{
    const Encoder *encoder = encoderFor(type);
    if (!encoder || encoder->carries.alpha || bitmap.isOpaque())
        return {};
    return QStringLiteral("transparency flattened onto white: %1 has no alpha").arg(QLatin1String(encoder->formatName));
}

bool writeBitmap(const CompactBitmap &bitmap, ExportType type, const ImageMetadata &metadata, OutputStream &out,
                 QString *error, int quality, QString *note)
{
    const Encoder *encoder = encoderFor(type);
    if (!encoder)
        return fail(error, QStringLiteral("unknown export type %1").arg(int(type)));
    return writeReduced(bitmap, *encoder, error, note, [&](const BitmapImageRep &rep) {
        return writeDataForBitmap(rep, type, metadata, out, error, quality);
    });
}

QByteArray bitmapData(const CompactBitmap &bitmap, ExportType type, const ImageMetadata &metadata, QString *error,
                      int quality, QString *note)
{
    MemoryOutputStream memory;
    if (!writeBitmap(bitmap, type, metadata, memory, error, quality, note))
        return {};
    return memory.takeBytes();
}

bool writeBitmapAsTIFF(const CompactBitmap &bitmap, int compression, float factor, const ImageMetadata &metadata,
                       OutputStream &out, QString *error, QString *note)
{
    // JPEG data, in the program's numbering (6) or in today's TIFF files' (7).
    const bool jpeg = compression == TIFFCompression::JPEG || compression == 7;
    const Encoder *encoder = encoderFor(jpeg ? ExportType::TIFFJPEG : ExportType::TIFF);
    return writeReduced(bitmap, *encoder, error, note, [&](const BitmapImageRep &rep) {
        return writeTIFFDataForBitmap(rep, compression, factor, metadata, out, error);
    });
}
