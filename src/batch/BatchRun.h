#pragma once
// The per-file run of convert and apply: each input read, edited and
// written in its format, --jobs files at once.

#include "BatchOptions.h"
#include "ImageRep.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CompactBitmap;
struct ImageMetadata;

namespace batch {

// Reads a file, or standard input for "-".
DecodeResult decodeInput(const QString &input);
// The notes on what opening a file changed or dropped, one line each.
QStringList noteLines(const QString &file, const ImageMetadata &metadata);
void printNotes(const QString &file, const ImageMetadata &metadata);

// Changes one image in place; false with the reason.
using Edit = std::function<bool(std::shared_ptr<CompactBitmap> &, QString *)>;

// Every input read, edited (with an edit made on each worker's thread when
// makeEdit is given) and written; the exit status.
int writeEach(const OutputOptions &options, const std::function<Edit()> &makeEdit);

int runConvert(const QStringList &arguments, qint64 memoryMB);

} // namespace batch
