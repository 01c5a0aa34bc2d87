/*
 * Reads lists of input paths and picks one shard's share of them. parseShard checks K/N strictly,
 * so that shardOf can step through the inputs by the count without checking again; readFileList
 * appends to the caller's list and keeps what is in it.
 */
#include "BatchInputs.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// A whole number of digits only: no sign, no spaces.
bool readCount(const QString &text, int *value)
{
    // toInt alone would accept a sign, and isDigit alone the digits of other scripts. A number too
    // large for int passes this test and fails in toInt.
    if (text.isEmpty()
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return false;
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}

} // namespace

bool parseShard(const QString &text, Shard *shard)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    Shard read;
    if (parts.size() != 2 || !readCount(parts[0], &read.index) || !readCount(parts[1], &read.count))
        return false;
    // The index cannot be negative, since readCount takes no sign: 2/3 is the last shard of three,
    // 3/3 is refused.
    if (read.count < 1 || read.index >= read.count)
        return false;
    *shard = read;
    return true;
}

QStringList shardOf(const QStringList &inputs, const Shard &shard)
{
    QStringList mine;
    // Shard 1/3 of seven inputs takes inputs 1 and 4; an index past the last input gives an empty
    // list.
    for (qsizetype i = shard.index; i < inputs.size(); i += shard.count)
        mine << inputs[i];
    return mine;
}

bool readFileList(const QString &path, QStringList *paths, QString *error)
{
    QFile file;
    if (path == QLatin1String("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
    } else {
        // A list is a regular file (or a pipe made for it, as <(...) gives).
        if (QFileInfo(path).isDir()) {
            *error = QStringLiteral("is a folder");
            return false;
        }
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
    }
    const QByteArray text = file.readAll();
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            *paths << QFile::decodeName(line);
    }
    return true;
}
