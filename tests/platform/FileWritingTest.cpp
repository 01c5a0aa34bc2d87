#include "FileWriting.h"
#include "OutputStream.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <sys/resource.h>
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

// What one scenario of writes leaves: the same bytes in a file as in
// memory, written in small runs, across the buffer's end, in one large
// block and over what was written before (as libtiff patches the header).
TEST(OutputStream, FilesHoldWhatMemoryHolds)
{
    QByteArray large(700 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 131) >> 3);
    auto scenario = [&](OutputStream &out) {
        EXPECT_TRUE(out.write("HEADER00", 8));
        for (int i = 0; i < 5000; ++i)
            EXPECT_TRUE(out.write(QByteArray::number(i) + ','));
        EXPECT_TRUE(out.write(large));
        EXPECT_TRUE(out.write("tail", 4));
        const uint64_t end = out.size();
        EXPECT_TRUE(out.seek(6));
        EXPECT_TRUE(out.write("42", 2));
        EXPECT_TRUE(out.seek(100));
        EXPECT_TRUE(out.write("patched", 7));
        EXPECT_TRUE(out.seek(end));
        EXPECT_TRUE(out.write("!", 1));
    };
    MemoryOutputStream memory;
    scenario(memory);
    ASSERT_FALSE(memory.failed()) << memory.error().toStdString();
    EXPECT_TRUE(memory.bytes().startsWith("HEADER42"));
    EXPECT_EQ(memory.bytes().mid(100, 7), QByteArray("patched"));

    QTemporaryDir dir;
    const QString path = dir.filePath("out.bin");
    AtomicFileWriter file(path);
    scenario(file);
    EXPECT_FALSE(QFile::exists(path)) << "nothing at the path before the commit";
    ASSERT_TRUE(file.commit()) << file.error().toStdString();
    EXPECT_EQ(contents(path), memory.bytes());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.bin"});

    // A pipe moves only forward.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        DescriptorOutputStream out(fds[1]);
        EXPECT_FALSE(out.seekable());
        EXPECT_TRUE(out.write("abc", 3));
        EXPECT_TRUE(out.seek(3));
        EXPECT_FALSE(out.seek(0));
        EXPECT_TRUE(out.flush());
    }
    close(fds[1]);
    char got[8] = {};
    EXPECT_EQ(read(fds[0], got, sizeof got), 3);
    close(fds[0]);
    EXPECT_EQ(QByteArray(got), QByteArray("abc"));
}

// A write that is not committed (given up, failed, or left by an
// exception) leaves the old file as it was and no temporary file.
TEST(OutputStream, AnUncommittedFileLeavesTheOldOneInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.tiff");
    ASSERT_TRUE(writeToFile("precious", path));
    auto onlyTheOldFile = [&] {
        EXPECT_EQ(contents(path), QByteArray("precious"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.tiff"});
    };
    {
        AtomicFileWriter file(path);
        ASSERT_TRUE(file.write("half of a new file", 18));
        ASSERT_TRUE(file.flush());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "the temporary file";
        file.discard();
        EXPECT_FALSE(file.commit());
    }
    onlyTheOldFile();
    try {
        AtomicFileWriter file(path);
        file.write(QByteArray(1 << 20, 'x'));
        throw std::runtime_error("the encoder gave up");
    } catch (const std::runtime_error &) {
    }
    onlyTheOldFile();

    // Past a file size limit: the system's reason, once, and every later
    // write refused.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit tight = saved;
    tight.rlim_cur = 64 * 1024;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    QString reason;
    bool wrote = true, committed = true, later = true;
    {
        AtomicFileWriter file(path);
        for (int i = 0; i < 64 && wrote; ++i)
            wrote = file.write(QByteArray(16 * 1024, 'y'));
        later = file.write("z", 1);
        committed = file.commit();
        reason = file.error();
    }
    const QByteArray big(128 * 1024, 'w');
    QString textError;
    const bool textWritten = writeToFile(big, path, &textError);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(later);
    EXPECT_FALSE(committed);
    EXPECT_EQ(reason, QStringLiteral("File too large"));
    EXPECT_FALSE(textWritten);
    EXPECT_EQ(textError, QStringLiteral("File too large"));
    onlyTheOldFile();
}

int g_syncs = 0;
int g_syncResult = 0;
int countingSync(int)
{
    ++g_syncs;
    if (g_syncResult != 0)
        errno = EIO;
    return g_syncResult;
}

// Only a file that replaces another waits for the disk; the rename is
// atomic either way. A new file is made with the umask's mode, a replaced
// one keeps the mode it had.
TEST(OutputStream, OnlyAReplacementIsSyncedBeforeTheRename)
{
    const AtomicFileWriter::SyncFunction previous = AtomicFileWriter::setSyncFunction(countingSync);
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.tiff");
    g_syncs = 0;
    g_syncResult = 0;
    ASSERT_TRUE(writeToFile("first", path));
    EXPECT_EQ(g_syncs, 0) << "a new file";
    const mode_t mask = umask(022);
    umask(mask);
    struct stat info;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(writeToFile("second", path));
    EXPECT_EQ(g_syncs, 1) << "the old file was at stake";
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode_t(0640));
    EXPECT_EQ(contents(path), QByteArray("second"));

    // A sync that fails keeps the old file.
    g_syncResult = -1;
    QString error;
    EXPECT_FALSE(writeToFile("third", path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contents(path), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"photo.tiff"});
    AtomicFileWriter::setSyncFunction(previous);
}

// saveAtomically tells a writer's refusal from a failure of the file, and
// either way leaves the old file and no temporary one.
TEST(FileWriting, SaveAtomicallySaysWhereASaveStopped)
{
    using Encode = std::function<bool(OutputStream &, QString *)>;
    const struct {
        const char *name;
        Encode encode;
        bool intoFolder;
        SaveFailure failure;
        QString error;
    } cases[] = {
        {"written", [](OutputStream &out, QString *) { return out.write("new"); }, false, SaveFailure::None, {}},
        {"refused at once",
         [](OutputStream &, QString *reason) {
             *reason = QStringLiteral("the writer refused");
             return false;
         },
         false, SaveFailure::Encoding, QStringLiteral("the writer refused")},
        {"refused midway",
         [](OutputStream &out, QString *reason) {
             out.write("half");
             *reason = QStringLiteral("the writer gave up");
             return false;
         },
         false, SaveFailure::Encoding, QStringLiteral("the writer gave up")},
        {"stream failed",
         [](OutputStream &out, QString *reason) {
             out.write("half");
             out.fail(QStringLiteral("No space left on device"));
             *reason = QStringLiteral("the writer's own words");
             return false;
         },
         false, SaveFailure::Writing, QStringLiteral("No space left on device")},
        {"folder in the way", [](OutputStream &out, QString *) { return out.write("new"); }, true, SaveFailure::Writing,
         QStringLiteral("is a folder")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("picture");
        if (c.intoFolder)
            ASSERT_TRUE(QDir(dir.path()).mkdir("picture"));
        else
            ASSERT_TRUE(writeToFile("old", path));
        QString error;
        EXPECT_EQ(saveAtomically(path, c.encode, &error), c.failure);
        EXPECT_EQ(error, c.error);
        if (!c.intoFolder) {
            EXPECT_EQ(contents(path), QByteArray(c.failure == SaveFailure::None ? "new" : "old"));
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"picture"});
    }
}

} // namespace
