/*
 * Keeps the list as one settings value that is read, changed and written back whole; without a
 * store, reading gives an empty list and changes do nothing.
 */
#include "RecentFiles.h"

#include "QLDefaults.h"

#include <QFileInfo>
#include <QSettings>

namespace RecentFiles {

QStringList paths()
{
    const QSettings *store = QLDefaultsStore();
    return store ? store->value(kKey).toStringList() : QStringList();
}

void add(const QString &path)
{
    QSettings *store = QLDefaultsStore();
    if (!store || path.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = paths();
    // Removed before it is prepended, so adding B to A, B gives B, A.
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > kLimit)
        list.removeLast();
    store->setValue(kKey, list);
    store->sync();
}

void clear()
{
    if (QSettings *store = QLDefaultsStore()) {
        store->remove(kKey);
        store->sync();
    }
}

} // namespace RecentFiles
