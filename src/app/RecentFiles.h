#pragma once
// The files opened or saved last, most recent first, for File > Open Recent:
// at most ten absolute paths, each once, kept in the user's settings under
// "RecentFiles". Without a settings store the list is empty.

#include <QString>
#include <QStringList>

namespace RecentFiles {

constexpr int kLimit = 10;
const QString kKey = QStringLiteral("RecentFiles");

// The stored list.
QStringList paths();
// Puts the file first (as an absolute path), drops its earlier place and
// keeps the first ten; written to disk at once.
void add(const QString &path);
// Empties the list.
void clear();

} // namespace RecentFiles
