#pragma once
// The encoder catalogue: one line per export type, in the order of
// ExportType, with everything the program needs to know to offer the type
// and write it. The save panel, vivenza-batch's --format names and usage
// text, and the extension rules of ExportType.h read it; nothing else
// lists the types.

#include "ExportType.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

class BitmapImageRep;
class OutputStream;
struct ImageMetadata;

// What a writer is asked for beyond the pixels, made from the line's
// options and the quality asked for.
struct EncodeSettings {
    int quality = 0;     // JPEG quality 1 ... 100, for a line with the quality option; else 0
    float factor = 0.0f; // the TIFF JPEG factor of that quality; else 0
    int compression = 0; // the line's TIFF compression code; else 0
};

// A writer: the file into `out` as it is encoded, false with the reason
// (the stream's own when the stream failed); and the whole file in memory,
// empty with the reason. Both write the same bytes. `metadata` is what the
// picture carries; a type that carries none of it ignores it, and an empty
// one writes the file as without.
using EncodeToStream = bool (*)(const BitmapImageRep &bitmap, const ImageMetadata &metadata,
                                const EncodeSettings &settings, OutputStream &out, QString *error);
using EncodeToMemory = QByteArray (*)(const BitmapImageRep &bitmap, const ImageMetadata &metadata,
                                      const EncodeSettings &settings, QString *error);

struct Encoder {
    ExportType type;
    const char *name;       // for --format
    const char *detail;     // said after the name in the usage text ("Level 1"); may be null
    const char *panelLabel; // the string table key of the save panel's name for it
    const char *formatName; // the format as messages name it ("JPEG", "EPS")
    // Written with the first, read as this format with every one (in any
    // case); several lines may share them, and a file name asks for the
    // first of those lines.
    QStringList extensions;
    // What the file can carry beside 8-bit samples.
    struct Carries {
        bool deepSamples; // 16 bits a sample
        bool alpha;
        bool icc;
        bool exifXmp; // the EXIF block and the XMP packet
        bool iptc;
    } carries;
    // The options it takes.
    struct Options {
        bool quality;    // the JPEG quality (--quality, JPEGSaveQuality)
        int compression; // its TIFF compression code; 0 for other formats
    } options;
    EncodeToStream write;
    EncodeToMemory data;

    // The extension it is written with.
    QString extension() const { return extensions.first(); }
    // The settings for the JPEG quality asked for (1 ... 100; anything else:
    // the type's own, quality 75 or factor 10).
    EncodeSettings settingsFor(int quality) const;
};

// Every line, in the order of ExportType.
std::span<const Encoder> encoders();
// The line of a type; null for a value that is none of the catalogue's.
const Encoder *encoderFor(ExportType type);
// The line with that --format name, exactly as written; null for none.
const Encoder *encoderNamed(const QString &name);
// The type at a position in the catalogue (a save panel filter's index);
// none outside it.
std::optional<ExportType> exportTypeAt(int index);
// The --format names in the catalogue's order; with each one's detail
// when asked for ("eps (Level 1)").
QStringList encoderNames(bool withDetails = false);
// The extensions the formats are written with, once each, in the
// catalogue's order ("tiff", "eps", "jpg"), each after `prefix`: the names
// a file name asks for a format by.
QStringList encoderExtensions(const QString &prefix = QString());
