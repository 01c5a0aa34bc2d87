/*
 * Wraps QDir, QFileInfo and the POSIX directory calls behind one shared manager. Creation walks an
 * absolute path from the root and makes what is missing, while listings pass each existing entry
 * to the filter, if one is set. A leading tilde is expanded by createDirectoriesAtPath and
 * filesAtPath; getFiles and isDirectoryNamed take the directory as given.
 */
#include "QLFileManager.h"

#include "ImageRep.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Owner read and write with group read gives 0640; flags outside the nine, such as ReadUser, are
// ignored.
mode_t modeFor(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    const struct {
        QFileDevice::Permission flag;
        mode_t bit;
    } bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto &b : bits)
        if (permissions.testFlag(b.flag))
            mode |= b.bit;
    return mode;
}

} // namespace

QLFileManager &QLFileManager::defaultManager()
{
    static QLFileManager manager;
    return manager;
}

QString QLFileManager::expandTilde(const QString &path)
{
    if (path == QStringLiteral("~"))
        return QDir::homePath();
    // "~name" is left alone, so createDirectoriesAtPath refuses it as relative.
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

bool QLFileManager::createDirectoriesAtPath(const QString &path, std::optional<QFileDevice::Permissions> permissions)
{
    const QString expanded = expandTilde(path);
    if (!expanded.startsWith(u'/'))
        return false;
    const mode_t mode = permissions ? modeFor(*permissions) : mode_t(0777);
    const QStringList components = expanded.split(u'/', Qt::SkipEmptyParts);
    QString current;
    // For "/a/b" current is "/a", then "/a/b". A failure partway leaves the directories already
    // made in place.
    for (const QString &component : components) {
        current += u'/' + component;
        const QByteArray native = QFile::encodeName(current);
        struct stat info;
        // stat follows links, so a link to a directory counts as a directory.
        if (stat(native.constData(), &info) != 0) {
            if (mkdir(native.constData(), mode) != 0)
                return false;
            // mkdir applies the umask; given permissions are meant as given.
            if (permissions && chmod(native.constData(), mode) != 0)
                return false;
            continue;
        }
        if (S_ISDIR(info.st_mode))
            continue;
        struct stat own;
        if (lstat(native.constData(), &own) != 0 || !S_ISLNK(own.st_mode))
            return false;
    }
    return true;
}

void QLFileManager::getFiles(QStringList &out, const QString &directory) const
{
    // System also lists dangling links; the exists test below drops them, as it follows the link.
    const QStringList names =
        QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString full = directory + pathSeparator() + name;
        const QFileInfo info(full);
        if (!info.exists())
            continue;
        if (!m_filter || m_filter->isOkFile(full, info.isDir()))
            out << name;
    }
}

QStringList QLFileManager::filesAtPath(const QString &directory) const
{
    QStringList files;
    getFiles(files, expandTilde(directory));
    return files;
}

bool QLFileManager::isDirectoryNamed(const QString &name, const QString &directory) const
{
    return QFileInfo(directory + pathSeparator() + name).isDir();
}

bool QLFileManager::isFilterableToImage(const QString &path)
{
    // "a.tar.PNG" is looked up as "png"; "README" has no suffix and answers false.
    const QString extension = QFileInfo(path).suffix().toLower();
    return !extension.isEmpty() && imageFileTypes().contains(extension);
}
