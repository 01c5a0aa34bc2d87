/*
 * Holds one table line per export type and answers every lookup from it. A line joins names,
 * extensions, what the file can carry and the options it takes with two function pointers, one
 * writing to a stream and one returning the bytes. The table is built on first use and only read
 * afterwards. A caller picks a line by type, position or name, has settingsFor turn the requested
 * quality into EncodeSettings, and passes those to the line's writer. Lookups by type and by
 * position index the table directly, so its order has to match ExportType.
 */
#include "EncoderCatalog.h"

#include "BitmapImageRep.h"
#include "EPSJPGWrite.h"
#include "ImageMetadata.h"
#include "JPEGQuality.h"
#include "JPEGWriter.h"
#include "OutputStream.h"
#include "PNGWriter.h"
#include "TIFFWriter.h"

#include <vector>

namespace {

// TIFF: the writer is libtiff's, in platform (the clipboard's TIFF
// representation needs it too); the tags of what the picture carries go in
// with the pixels, in the same pass.
bool writeTIFF(const BitmapImageRep &rep, const ImageMetadata &metadata, const EncodeSettings &settings,
               OutputStream &out, QString *error)
{
    // The three TIFF lines share this function and differ only in the settings: the compression
    // comes from the line's options, the factor from the quality. settings.quality is not used
    // here.
    return writeTIFFDataForBitmap(rep, settings.compression, settings.factor, metadata, out, error);
}

QByteArray TIFFData(const BitmapImageRep &rep, const ImageMetadata &metadata, const EncodeSettings &settings,
                    QString *error)
{
    // Without blocks there are no tags to build, so the encoder's own in-memory form does the
    // work. With them the stream form runs into a memory stream, and a failure returns an empty
    // array instead of the bytes written so far.
    if (!metadata.hasBlocks())
        return encodeTIFF(rep, settings.compression, settings.factor, error);
    MemoryOutputStream memory;
    if (!writeTIFFDataForBitmap(rep, settings.compression, settings.factor, metadata, memory, error))
        return {};
    return memory.takeBytes();
}

// EPS has no place for a profile or the metadata blocks.
bool writeEPS(const BitmapImageRep &rep, const ImageMetadata &, const EncodeSettings &, OutputStream &out,
              QString *error)
{
    return writeLevel1EPS(rep, out, error);
}

QByteArray EPSData(const BitmapImageRep &rep, const ImageMetadata &, const EncodeSettings &, QString *error)
{
    return writeLevel1EPS(rep, error);
}

bool writeEPSJPEG(const BitmapImageRep &rep, const ImageMetadata &, const EncodeSettings &settings, OutputStream &out,
                  QString *error)
{
    // Takes the quality itself, where the TIFF lines take the factor; settingsFor fills in both
    // for a line with the quality option.
    return writeEPSJpgQFactor(rep, settings.quality, out, error);
}

QByteArray EPSJPEGData(const BitmapImageRep &rep, const ImageMetadata &, const EncodeSettings &settings, QString *error)
{
    return writeEPSJpgQFactor(rep, settings.quality, error);
}

using Carries = Encoder::Carries;
using Options = Encoder::Options;
// In ExportType.cpp, writableRep reads deepSamples and alpha to decide whether the pixels must be
// reduced first, and keptMetadata reads the other three. Clearing one of the first two therefore
// changes the pixels that the writer receives.
constexpr Carries kTIFFCarries{.deepSamples = true, .alpha = true, .icc = true, .exifXmp = true, .iptc = true};
// JPEG data in a TIFF is 8-bit and has no alpha here.
constexpr Carries kTIFFJPEGCarries{.deepSamples = false, .alpha = false, .icc = true, .exifXmp = true, .iptc = true};
// PNG has no place for IPTC; it carries the profile, EXIF and XMP.
constexpr Carries kPNGCarries{.deepSamples = true, .alpha = true, .icc = true, .exifXmp = true, .iptc = false};
constexpr Carries kEPSCarries{.deepSamples = false, .alpha = false, .icc = false, .exifXmp = false, .iptc = false};
constexpr Carries kJPEGCarries{.deepSamples = false, .alpha = false, .icc = true, .exifXmp = true, .iptc = true};
constexpr Options kPlain{.quality = false, .compression = 0};
constexpr Options kQuality{.quality = true, .compression = 0};
constexpr Options kTIFFNone{.quality = false, .compression = TIFFCompression::None};
constexpr Options kTIFFLZW{.quality = false, .compression = TIFFCompression::LZW};
constexpr Options kTIFFJPEG{.quality = true, .compression = TIFFCompression::JPEG};

const std::vector<Encoder> &catalog()
{
    // Initialised once, even with several threads calling, and never resized, so pointers to its
    // lines stay valid after a lookup. A new type needs its line at the position of its enum
    // value; the assertion below checks that in debug builds.
    static const std::vector<Encoder> lines = [] {
        // The first extension is the one written. All are in lower case because
        // exportTypeForFileName lowers the suffix before it compares.
        const QStringList tiff{QStringLiteral("tiff"), QStringLiteral("tif")};
        const QStringList eps{QStringLiteral("eps"), QStringLiteral("epsf")};
        const QStringList jpeg{QStringLiteral("jpg"), QStringLiteral("jpeg")};
        const QStringList png{QStringLiteral("png")};
        using enum ExportType;
        // clang-format off
        std::vector<Encoder> table{
            // type    name         detail     label      format name              extensions, carries, options   writer
            {TIFF,     "tiff",      nullptr,   "Export0", "TIFF",                 tiff, kTIFFCarries,     kTIFFNone, writeTIFF,     TIFFData},
            {TIFFLZW,  "tiff-lzw",  nullptr,   "Export1", "TIFF",                 tiff, kTIFFCarries,     kTIFFLZW,  writeTIFF,     TIFFData},
            {TIFFJPEG, "tiff-jpeg", nullptr,   "Export2", "JPEG-compressed TIFF", tiff, kTIFFJPEGCarries, kTIFFJPEG, writeTIFF,     TIFFData},
            {EPS,      "eps",       "Level 1", "Export3", "EPS",                  eps,  kEPSCarries,      kPlain,    writeEPS,      EPSData},
            {EPSJPEG,  "eps-jpeg",  nullptr,   "Export4", "EPS",                  eps,  kEPSCarries,      kQuality,  writeEPSJPEG,  EPSJPEGData},
            {JPEG,     "jpeg",      nullptr,   "Export5", "JPEG",                 jpeg, kJPEGCarries,     kQuality,  writeJFIFFile, JFIFFileData},
            {PNG,      "png",       nullptr,   "Export6", "PNG",                  png,  kPNGCarries,      kPlain,    writePNGFile,  PNGFileData},
        };
        // clang-format on
        for (size_t i = 0; i < table.size(); ++i)
            Q_ASSERT(table[i].type == ExportType(i));
        return table;
    }();
    return lines;
}

} // namespace

EncodeSettings Encoder::settingsFor(int quality) const
{
    EncodeSettings settings;
    settings.compression = options.compression;
    if (options.quality) {
        const bool asked = quality >= 1 && quality <= 100;
        settings.quality = asked ? quality : kDefaultJPEGQuality;
        settings.factor = asked ? jpegFactorForQuality(quality) : 10.0f;
    }
    return settings;
}

std::span<const Encoder> encoders() { return catalog(); }

const Encoder *encoderFor(ExportType type)
{
    // A negative value becomes a very large size_t, so the one comparison below rejects values on
    // either side of the table.
    const auto index = size_t(type);
    return index < catalog().size() ? &catalog()[index] : nullptr;
}

const Encoder *encoderNamed(const QString &name)
{
    for (const Encoder &encoder : catalog())
        if (name == QLatin1String(encoder.name))
            return &encoder;
    return nullptr;
}

std::optional<ExportType> exportTypeAt(int index)
{
    if (index < 0 || size_t(index) >= catalog().size())
        return std::nullopt;
    return catalog()[size_t(index)].type;
}

QStringList encoderNames(bool withDetails)
{
    QStringList names;
    for (const Encoder &encoder : catalog()) {
        names << QLatin1String(encoder.name);
        // The null test comes first because most lines have no detail.
        if (withDetails && encoder.detail)
            names.last() += QStringLiteral(" (%1)").arg(QLatin1String(encoder.detail));
    }
    return names;
}

QStringList encoderExtensions(const QString &prefix)
{
    QStringList extensions;
    // The list holds prefixed strings, so the search needs the prefix too. With "." the three TIFF
    // lines add ".tiff" once, and the result is ".tiff", ".eps", ".jpg", ".png".
    for (const Encoder &encoder : catalog())
        if (!extensions.contains(prefix + encoder.extension()))
            extensions << prefix + encoder.extension();
    return extensions;
}
