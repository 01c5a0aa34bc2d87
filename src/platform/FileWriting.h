#pragma once
// Writing whole files so that the file at the path is always either the old
// one or the new one in full.

#include <QByteArray>
#include <QString>

// Writes through a temporary file in the same folder, renamed over the path
// (an AtomicFileWriter, for texts small enough to be held whole). On
// failure the old file is untouched, no temporary file is left behind and
// *error (when given) says why.
bool writeToFile(const QByteArray &data, const QString &path, QString *error = nullptr);
