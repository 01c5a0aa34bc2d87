#pragma once
// Writing whole files so that the file at the path is always either the old
// one or the new one in full.

#include <QByteArray>
#include <QString>

#include <functional>

class OutputStream;

// Writes through a temporary file in the same folder, renamed over the path
// (an AtomicFileWriter, for texts small enough to be held whole). On
// failure the old file is untouched, no temporary file is left behind and
// *error (when given) says why.
bool writeToFile(const QByteArray &data, const QString &path, QString *error = nullptr);

// Where a save stopped.
enum class SaveFailure { None, Encoding, Writing };

// Saves a file as `encode` writes it (an image's writer, straight into the
// stream as it encodes), through an AtomicFileWriter renamed over the path
// once whole. Encoding: the writer refused and the stream had not failed,
// *error is the writer's reason. Writing: the stream or the rename failed,
// *error is the stream's one-line reason. The old file is untouched either
// way.
SaveFailure saveAtomically(const QString &path, const std::function<bool(OutputStream &, QString *)> &encode,
                           QString *error = nullptr);
