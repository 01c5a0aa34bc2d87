#include "DecodeError.h"

#include "ImageRep.h"

#include <QCoreApplication>

#include <cstring>

namespace {

QString text(const char *source) { return QCoreApplication::translate("DecodeError", source); }

// Bytes as "2.5 GB" or "300.0 MB" (units of 1024).
QString memoryText(double bytes)
{
    const double megabytes = bytes / (1024.0 * 1024.0);
    if (megabytes >= 1024.0)
        return QStringLiteral("%1 GB").arg(megabytes / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(megabytes, 0, 'f', 1);
}

} // namespace

DecodeError DecodeError::truncated(const QByteArray &format)
{
    return {
        DecodeErrorKind::Truncated,
        text("truncated %1 data: the file ends before the picture does").arg(QString::fromLatin1(format.toUpper()))};
}

DecodeError DecodeError::tooLarge(qint64 width, qint64 height)
{
    return {DecodeErrorKind::TooLarge,
            text("image too large: %1 x %2 pixels (limit %3)").arg(width).arg(height).arg(maximumImagePixels())};
}

DecodeError DecodeError::tooLargePage(double width, double height)
{
    return {DecodeErrorKind::TooLarge,
            text("image too large: %1 x %2 pixels (limit %3)")
                .arg(width, 0, 'f', 0)
                .arg(height, 0, 'f', 0)
                .arg(maximumImagePixels())};
}

DecodeError DecodeError::overBudget(double neededBytes, qint64 width, qint64 height, double allowedBytes)
{
    return {DecodeErrorKind::TooLarge,
            text("needs %1 of memory for a %2 x %3 image, more than the %4 allowed (MaxImageMemoryMB)")
                .arg(memoryText(neededBytes))
                .arg(width)
                .arg(height)
                .arg(memoryText(allowedBytes))};
}

DecodeError DecodeError::outOfMemory(qint64 width, qint64 height)
{
    return {DecodeErrorKind::TooLarge, outOfMemoryMessage(width, height)};
}

QString outOfMemoryMessage(qint64 width, qint64 height)
{
    return text("not enough memory for a %1 x %2 image").arg(width).arg(height);
}

DecodeError DecodeError::outOfMemoryForFile(quint64 bytes)
{
    return {DecodeErrorKind::TooLarge, text("not enough memory to read the file (%1 bytes)").arg(bytes)};
}

DecodeError DecodeError::fileShrank() { return {DecodeErrorKind::IO, text("the file got shorter while it was read")}; }

DecodeError DecodeError::io(int errorNumber)
{
    return {DecodeErrorKind::IO, QString::fromLocal8Bit(strerror(errorNumber))};
}

DecodeError DecodeError::emptyFile() { return {DecodeErrorKind::IO, text("the file is empty")}; }

DecodeError DecodeError::isFolder() { return {DecodeErrorKind::IO, text("is a folder, not a file")}; }

DecodeError DecodeError::notRegularFile() { return {DecodeErrorKind::IO, text("is not a regular file")}; }

DecodeError DecodeError::unreadable() { return {DecodeErrorKind::Damaged, text("the image cannot be read")}; }
