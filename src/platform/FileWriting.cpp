#include "FileWriting.h"

#include <QFileInfo>
#include <QSaveFile>

bool writeToFile(const QByteArray &data, const QString &path, QString *error)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (QFileInfo(path).isDir())
        return fail(QStringLiteral("is a folder"));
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
