#include "FileWriting.h"

#include "OutputStream.h"

bool writeToFile(const QByteArray &data, const QString &path, QString *error)
{
    AtomicFileWriter file(path);
    if (file.write(data) && file.commit())
        return true;
    if (error)
        *error = file.error();
    return false;
}
