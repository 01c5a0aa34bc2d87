/*
 * Picks the first usable folder from a fixed order of candidates. choose takes the folder test as
 * a function, so the order can be tried without a file system; forDocumentFile supplies the real
 * one.
 */
#include "StartFolder.h"

#include "QLDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace StartFolder {

QString choose(const QString &documentFile, const QString &lastFolder, const QString &home,
               const std::function<bool(const QString &)> &isFolder)
{
    // A document from the clipboard is named, not filed: its name is no path.
    if (!documentFile.isEmpty() && QDir::isAbsolutePath(documentFile)) {
        // For /home/u/pics/a.png this is /home/u/pics; if that folder is gone, the choice falls to
        // the last one used.
        const QString folder = QFileInfo(documentFile).absolutePath();
        if (isFolder(folder))
            return folder;
    }
    const QString last = lastFolder.isEmpty() ? QString() : QDir::cleanPath(lastFolder);
    if (!last.isEmpty() && QDir::isAbsolutePath(last) && isFolder(last))
        return last;
    return home;
}

QString forDocumentFile(const QString &documentFile)
{
    return choose(documentFile, last(), QDir::homePath(), [](const QString &path) { return QFileInfo(path).isDir(); });
}

QString last() { return QLStringForKey(kKey); }

void remember(const QString &folder)
{
    if (folder.isEmpty())
        return;
    // Stored as an absolute path, since choose passes over a relative one.
    QLRegisterString(kKey, QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    QLFlushDefaults();
}

} // namespace StartFolder
