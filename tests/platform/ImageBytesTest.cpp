/*
 * Checks ImageBytes::mapFile on real files in a temporary folder that is removed when each test
 * ends. The first test reads a patterned file, changes it on disk, then changes the bytes held,
 * and expects neither side to see the other's change. The second expects an empty result together
 * with an exact error text.
 */
#include "ImageBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Steps by 7 and wraps at 256, so two seeds give different bytes at each position: 'a' and 'z'
// differ by 25 throughout.
QByteArray pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

// WriteOnly empties an existing file first, and the QFile closes on return, so buffered bytes are
// written out before the caller looks at the file.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(ImageBytes, AFileIsAPrivateCopyThatLaterChangesDoNotReach)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture.raw"));
    const QByteArray original = pattern(3 * 1024 * 1024 + 17, 'a');
    ASSERT_TRUE(writeFile(path, original));
    QString error;
    const ImageBytes bytes = ImageBytes::mapFile(path, &error);
    ASSERT_EQ(bytes.size, size_t(original.size())) << error.toStdString();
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

TEST(ImageBytes, RefusesWhatIsNoUsableFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString empty = dir.filePath(QStringLiteral("empty"));
    // Writing no bytes returns 0, which equals the size, so this succeeds and leaves a file of
    // length zero.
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
        // A new string for each case, so a message left by the previous one cannot satisfy the
        // comparison.
        QString error;
        EXPECT_TRUE(ImageBytes::mapFile(c.path, &error).empty());
        EXPECT_EQ(error, c.error);
    }
}
