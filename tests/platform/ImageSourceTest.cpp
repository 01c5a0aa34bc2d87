// Reading through an ImageSource: a file's private copy, the refusals of
// what is no usable file, sequential reads across the buffer from a file,
// a pipe and memory alike, and the reason a short read gives.

#include "ImageSource.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(ImageSource, AFileIsAPrivateCopyThatLaterChangesDoNotReach)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture.raw"));
    const QByteArray original = pattern(3 * 1024 * 1024 + 17, 'a');
    ASSERT_TRUE(writeFile(path, original));
    DecodeError error;
    ImageSource source = ImageSource::openFile(path, &error);
    const ImageBytes bytes = source.bytes(&error);
    ASSERT_EQ(bytes.size, size_t(original.size())) << error.reason.toStdString();
    EXPECT_TRUE(bytes.privatelyWritable);

    // Another program shortens the file, then rewrites its start: what was
    // read stays as it was, and touching it is safe (a mapping would raise
    // SIGBUS past the new end).
    ASSERT_EQ(truncate(QFile::encodeName(path).constData(), 4096), 0);
    ASSERT_TRUE(writeFile(path, pattern(4096, 'z')));
    EXPECT_EQ(bytes.toByteArray(), original);

    // Writes into the copy never reach the file.
    const_cast<uint8_t *>(bytes.data)[0] ^= 0xff;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), pattern(4096, 'z'));
}

TEST(ImageSource, RefusesWhatIsNoUsableFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString empty = dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(writeFile(empty, {}));
    struct Case {
        QString path;
        QString error;
    };
    const Case cases[] = {
        {empty, QStringLiteral("the file is empty")},
        {dir.path(), QStringLiteral("is a folder, not a file")},
        {dir.filePath(QStringLiteral("missing")), QStringLiteral("No such file or directory")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        DecodeError error;
        EXPECT_FALSE(ImageSource::openFile(c.path, &error).isOpen());
        EXPECT_EQ(error.reason, c.error);
        EXPECT_EQ(error.kind, DecodeErrorKind::IO);
    }
}

// Reads the whole source in pieces of the given sizes (cycled), by get()
// where a piece is 1, as a reader does across its header and rows.
QByteArray readInPieces(ImageSource &source, const std::vector<size_t> &pieces)
{
    QByteArray out;
    for (size_t i = 0;; ++i) {
        const size_t n = pieces[i % pieces.size()];
        if (n == 1) {
            const int c = source.get();
            if (c < 0)
                return out;
            out.append(char(c));
            continue;
        }
        QByteArray part(qsizetype(n), Qt::Uninitialized);
        const size_t got = source.read(part.data(), n);
        out.append(part.left(qsizetype(got)));
        if (got < n)
            return out;
    }
}

TEST(ImageSource, ReadsTheSameBytesFromAFileAPipeAndMemory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Past the 64 KB buffer, with reads that straddle it and one larger than it.
    const QByteArray original = pattern(200 * 1024 + 3, 'q');
    const QString path = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(writeFile(path, original));
    const std::vector<size_t> pieces = {1, 1, 7, 65535, 1, 70000, 3};

    ImageSource memory(ImageBytes::fromByteArray(original));
    EXPECT_EQ(readInPieces(memory, pieces), original);
    DecodeError error;
    ImageSource file = ImageSource::openFile(path, &error);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(readInPieces(file, pieces), original);
    EXPECT_EQ(file.position(), uint64_t(original.size()));

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    if (fork() == 0) {
        close(ends[0]);
        for (qsizetype done = 0; done < original.size();) {
            const ssize_t n = write(ends[1], original.constData() + done, size_t(original.size() - done));
            if (n <= 0)
                _exit(1);
            done += n;
        }
        _exit(0);
    }
    close(ends[1]);
    ImageSource pipeSource = ImageSource::fromDescriptor(ends[0]);
    EXPECT_FALSE(pipeSource.seekable());
    EXPECT_EQ(pipeSource.bytes(&error).toByteArray(), original);
    close(ends[0]);

    // The start of a file for a header; all of memory, which costs nothing.
    EXPECT_EQ(file.head(10, &error).toByteArray(), original.left(10));
    EXPECT_EQ(memory.head(10, &error).toByteArray(), original);

    // Going back within what was read, and to any offset of a file.
    file.seek(5);
    EXPECT_EQ(file.get(), uint8_t(original[5]));
    char at[4];
    EXPECT_FALSE(file.readFullyAt(100000, at, 4));
    EXPECT_EQ(QByteArray(at, 4), original.mid(100000, 4));
}

TEST(ImageSource, AShortReadSaysWhetherTheFileShrankOrEndsEarly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("data"));
    const QByteArray original = pattern(100000, 'k');
    ASSERT_TRUE(writeFile(path, original));

    // A file that ends where the data does: truncated.
    DecodeError error;
    ImageSource whole = ImageSource::openFile(path, &error);
    QByteArray buffer(200000, Qt::Uninitialized);
    EXPECT_EQ(whole.read(buffer.data(), size_t(buffer.size())), size_t(original.size()));
    EXPECT_EQ(whole.shortRead("ppm").reason,
              QStringLiteral("truncated PPM data: the file ends before the picture does"));
    EXPECT_EQ(whole.shortRead("ppm").kind, DecodeErrorKind::Truncated);

    // Cut after it was opened: it got shorter, sequentially and at an offset.
    ImageSource cut = ImageSource::openFile(path, &error);
    ASSERT_EQ(truncate(QFile::encodeName(path).constData(), 1000), 0);
    EXPECT_EQ(cut.read(buffer.data(), 5000), size_t(1000));
    EXPECT_EQ(cut.shortRead("png").reason, QStringLiteral("the file got shorter while it was read"));
    EXPECT_EQ(cut.shortRead("png").kind, DecodeErrorKind::IO);
    EXPECT_EQ(cut.readFullyAt(900, buffer.data(), 200).reason,
              QStringLiteral("the file got shorter while it was read"));
    DecodeError copyError;
    EXPECT_TRUE(cut.bytes(&copyError).empty());
    EXPECT_EQ(copyError.reason, QStringLiteral("the file got shorter while it was read"));

    // Memory ends where it ends.
    ImageSource memory(ImageBytes::fromByteArray(original.left(10)));
    EXPECT_EQ(memory.read(buffer.data(), 11), size_t(10));
    EXPECT_EQ(memory.shortRead("pgm").kind, DecodeErrorKind::Truncated);
}
