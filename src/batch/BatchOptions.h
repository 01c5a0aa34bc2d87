#pragma once
// What the commands of vivenza-batch share: their texts' translation
// context, exit statuses and printing, the usage text, and the options of
// convert and apply (inputs, output, format) with their checks.

#include "BatchInputs.h"
#include "ExportType.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

// The translation context of the command's texts.
class BatchCommand {
    Q_DECLARE_TR_FUNCTIONS(BatchCommand)
};

namespace batch {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The name standard input and output go by.
inline const QLatin1String kStandardStream("-");

// The usage text with every tool and its keys, as the catalog has them.
QString usageText();
// The text and a line break on the stream, in the locale's encoding, its
// control characters escaped (a file name or a tag value in it cannot
// steer the terminal).
void printLine(FILE *stream, const QString &text);
// Bytes as they are on the stream; a failed write to standard output is
// kept for finishStandardOutput.
void writeBytes(FILE *stream, QByteArrayView bytes);
// Flushes and closes standard output. A write that failed on the way or
// now gives one line on standard error and status 1 (or the status given,
// when it already says failure).
int finishStandardOutput(int status);
// The message and the pointer to --help on standard error; answers 2.
int usageError(const QString &message);

// The options convert and apply share: inputs, output and format.
struct OutputOptions {
    QStringList inputs;
    QString output;
    bool haveOutput = false;
    // None: chosen by the output's extension and the input.
    std::optional<ExportType> exportType;
    bool strip = false;  // leave the profile and the metadata out
    int quality = 0;     // JPEG quality 1 ... 100; 0: each format's own
    int jobs = 0;        // files at once; 0: one a core
    bool quiet = false;  // no progress line
    QStringList lists;   // --files-from
    Shard shard;
    bool sharded = false;
    bool skipExisting = false;
    qint64 memoryMB = 0;     // --memory; 0: not given
    bool intoFolder = false; // set by checkOutputOptions
};

// Whether a name asks for a format without --format, and which type (none:
// TIFF with the input's compression).
bool exportTypeForExtension(const QString &path, int inputCompression, std::optional<ExportType> *type);
// One argument of the shared options: 0 taken, 2 usage error, -1 not one.
int takeOutputOption(const QStringList &arguments, int &i, const QString &command, OutputOptions &options);
// The lists read, the inputs and output checked, OUT a folder or not, the
// shard kept.
int checkOutputOptions(const QString &command, OutputOptions &options);
// --memory MB taken out of the arguments, the budget set: 0, or 2.
int takeMemoryOption(QStringList &arguments, qint64 *given);

} // namespace batch
