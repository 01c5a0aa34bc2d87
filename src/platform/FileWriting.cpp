/*
 * Both functions send their bytes through an AtomicFileWriter and count a save as done only once
 * commit succeeds.
 */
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

SaveFailure saveAtomically(const QString &path, const std::function<bool(OutputStream &, QString *)> &encode,
                           QString *error)
{
    AtomicFileWriter file(path);
    QString reason;
    // A refused encode skips commit, so a partly encoded file never replaces the old one. The
    // writer's failed state then tells which side stopped.
    if (encode(file, &reason) && file.commit())
        return SaveFailure::None;
    // A writer whose stream failed gives the stream's reason; so does commit.
    const SaveFailure failure = file.failed() ? SaveFailure::Writing : SaveFailure::Encoding;
    if (error)
        *error = failure == SaveFailure::Writing ? file.error() : reason;
    return failure;
}
