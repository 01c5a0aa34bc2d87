#include "FileWriting.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

bool writeToFile(const QByteArray &data, const QString &path, QString *error)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (QFileInfo(path).isDir())
        return fail(QStringLiteral("is a folder"));
    // A named pipe or a device node (directly or behind a link) would be
    // replaced by a regular file: it is left alone instead.
    struct stat info;
    if (stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return fail(QStringLiteral("is not a regular file"));
    QSaveFile file(path);
    // Unbuffered, so that a disk that fills up shows in write() rather than
    // being lost in the final flush; a short write is followed by another
    // one, which then reports the reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    const char *next = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const qint64 written = file.write(next, left);
        if (written <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return fail(reason);
        }
        next += written;
        left -= written;
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
