#include "FileWriting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

mode_t fileType(const QString &path)
{
    struct stat info;
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only a regular file, or a link to one, is replaced; a named pipe or a
// device node at the path (or behind a link there) is left as it is. The
// device is a copy of the null device made in the test's own folder, when
// the test may make one.
TEST(FileWriting, ReplacesOnlyRegularFiles)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString device = dir.filePath("null");
    const bool haveDevice = mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    const QString pipeLink = dir.filePath("pipe-link");
    ASSERT_TRUE(QFile::link(pipe, pipeLink));

    for (const QString &path : {pipe, pipeLink, device}) {
        if (path == device && !haveDevice)
            continue;
        SCOPED_TRACE(path.toStdString());
        const mode_t before = fileType(path);
        QString error;
        EXPECT_FALSE(writeToFile("new", path, &error));
        EXPECT_EQ(error, QStringLiteral("is not a regular file"));
        EXPECT_EQ(fileType(path), before) << "left in place";
    }
    if (haveDevice)
        EXPECT_EQ(fileType(device), mode_t(S_IFCHR));
    EXPECT_EQ(fileType(pipe), mode_t(S_IFIFO));

    // A regular file, directly or through a link, takes the new contents.
    const QString plain = dir.filePath("plain");
    const QString plainLink = dir.filePath("plain-link");
    ASSERT_TRUE(writeToFile("old", plain));
    ASSERT_TRUE(QFile::link(plain, plainLink));
    QString error;
    EXPECT_TRUE(writeToFile("through the link", plainLink, &error)) << error.toStdString();
    EXPECT_EQ(fileType(plainLink), mode_t(S_IFLNK));
    EXPECT_EQ(contents(plain), QByteArray("through the link"));
    EXPECT_TRUE(writeToFile("new", plain, &error)) << error.toStdString();
    EXPECT_EQ(contents(plain), QByteArray("new"));
    EXPECT_EQ(writeToFile("x", dir.path(), &error), false);
    EXPECT_EQ(error, QStringLiteral("is a folder"));
}

} // namespace
