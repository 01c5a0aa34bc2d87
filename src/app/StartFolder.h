#pragma once
// Where the Open and Save As dialogs start: the folder of the picture in
// front (or the one being saved) when its file has a folder that is there,
// else the folder a dialog was last accepted in (kept in the user's
// settings under "LastFolder"), else the home folder.

#include <QString>

#include <functional>

namespace StartFolder {

const QString kKey = QStringLiteral("LastFolder");

// The choice itself: the folder of `documentFile` when that is an absolute
// path whose folder `isFolder` says is one, else `lastFolder` when it is
// an absolute path `isFolder` takes, else `home`.
QString choose(const QString &documentFile, const QString &lastFolder, const QString &home,
               const std::function<bool(const QString &)> &isFolder);
// The same over the settings, the file system and the user's home.
QString forDocumentFile(const QString &documentFile);

// The folder stored; empty when none is.
QString last();
// Keeps the folder as the last one used; written to disk at once. An empty
// path changes nothing.
void remember(const QString &folder);

} // namespace StartFolder
