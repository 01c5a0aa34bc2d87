/*
 * Checks the shared file manager against a real temporary folder: making directories, listing them
 * through a filter, and judging paths by their text. The fixture gives each test its own folder,
 * in which the test sets up files and symbolic links before it asks the manager about them. The
 * manager outlives the single test, so a filter set in one has to be taken off again in TearDown.
 */
#include "QLFileManager.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An ASSERT leaves only this helper, so the test goes on after a failed touch, with the failure on
// record. Opening for writing is enough to create the file, empty.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Keeps directories and TIFF files, and notes what it was asked.
class TiffFilter : public QLFileFilter {
public:
    bool isOkFile(const QString &path, bool isDirectory) override
    {
        // Noted before the answer is given, so refused paths are on the list too; the added slash
        // shows that a path came in as a directory.
        asked << path + (isDirectory ? QStringLiteral("/") : QString());
        return isDirectory || path.endsWith(QStringLiteral(".tiff"));
    }
    QStringList asked;
};

class QLFileManagerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    // A filter is a local of a test body while the manager lives on, so the pointer must not stay
    // set for the next test.
    void TearDown() override { manager().setFilter(nullptr); }
    QString path(const QString &relative) const { return folder.path() + u'/' + relative; }
    static QLFileManager &manager() { return QLFileManager::defaultManager(); }
    QTemporaryDir folder;
};

TEST_F(QLFileManagerTest, CreatesEveryMissingDirectory)
{
    EXPECT_TRUE(manager().createDirectoriesAtPath(path(QStringLiteral("a/b/c"))));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("a/b/c"))).isDir());
    EXPECT_TRUE(manager().createDirectoriesAtPath(path(QStringLiteral("a/b"))));

    // Given permissions hold as given, whatever the umask.
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // permissions() also reports the current user's rights, in bits of their own; this mask of
    // nine keeps them out of the comparison.
    const QFileDevice::Permissions everyone = owner | QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_TRUE(manager().createDirectoriesAtPath(path(QStringLiteral("private/inner")), owner));
    EXPECT_EQ(QFileInfo(path(QStringLiteral("private/inner"))).permissions() & everyone, owner);
    // A common umask of 022 would cut these rights down to 755 if it applied.
    EXPECT_TRUE(manager().createDirectoriesAtPath(path(QStringLiteral("open")), everyone));
    EXPECT_EQ(QFileInfo(path(QStringLiteral("open"))).permissions() & everyone, everyone);
}

TEST_F(QLFileManagerTest, WhatStandsInTheWay)
{
    touch(path(QStringLiteral("file")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("file")), path(QStringLiteral("link"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("real"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("real")), path(QStringLiteral("dirlink"))));

    EXPECT_FALSE(manager().createDirectoriesAtPath(path(QStringLiteral("file"))));
    EXPECT_FALSE(manager().createDirectoriesAtPath(path(QStringLiteral("file/below"))));
    // A symbolic link is passed through, whatever it points at.
    EXPECT_TRUE(manager().createDirectoriesAtPath(path(QStringLiteral("link"))));
    EXPECT_FALSE(manager().createDirectoriesAtPath(path(QStringLiteral("link/below"))));
    // The link is followed here, so the new directory must turn up under "real".
    EXPECT_TRUE(manager().createDirectoriesAtPath(path(QStringLiteral("dirlink/below"))));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("real/below"))).isDir());
    // A relative path is refused rather than taken from the root.
    EXPECT_FALSE(manager().createDirectoriesAtPath(QStringLiteral("relative/path")));
}

TEST_F(QLFileManagerTest, ListingsKeepExistingEntriesTheFilterAccepts)
{
    touch(path(QStringLiteral("x.tiff")));
    touch(path(QStringLiteral("y.txt")));
    touch(path(QStringLiteral(".hidden.tiff")));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("sub"))));
    // Nothing is made at the target, so the link dangles, and both listings below must leave it
    // out.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("missing")), path(QStringLiteral("gone"))));

    EXPECT_EQ(manager().filesAtPath(folder.path()),
              (QStringList{QStringLiteral(".hidden.tiff"), QStringLiteral("sub"), QStringLiteral("x.tiff"),
                           QStringLiteral("y.txt")}));

    TiffFilter filter;
    manager().setFilter(&filter);
    // The filter would refuse this entry. It stays because getFiles appends to the list and
    // filters just what it finds itself.
    QStringList files{QStringLiteral("kept")};
    manager().getFiles(files, folder.path());
    EXPECT_EQ(files,
              (QStringList{QStringLiteral("kept"), QStringLiteral(".hidden.tiff"), QStringLiteral("sub"),
                           QStringLiteral("x.tiff")}));
    EXPECT_TRUE(filter.asked.contains(path(QStringLiteral("sub/"))));
    EXPECT_TRUE(filter.asked.contains(path(QStringLiteral("y.txt"))));
    // The dangling link is dropped before the filter is asked.
    EXPECT_FALSE(filter.asked.contains(path(QStringLiteral("gone"))));

    EXPECT_TRUE(manager().isDirectoryNamed(QStringLiteral("sub"), folder.path()));
    EXPECT_FALSE(manager().isDirectoryNamed(QStringLiteral("x.tiff"), folder.path()));
    EXPECT_FALSE(manager().isDirectoryNamed(QStringLiteral("none"), folder.path()));
}

TEST_F(QLFileManagerTest, PathsAndTypes)
{
    ensureApplication();
    EXPECT_EQ(QLFileManager::pathSeparator(), QStringLiteral("/"));
    EXPECT_EQ(QLFileManager::expandTilde(QStringLiteral("~/x")), QDir::homePath() + QStringLiteral("/x"));
    EXPECT_EQ(QLFileManager::expandTilde(QStringLiteral("/a/~")), QStringLiteral("/a/~"));
    // None of these files is made here, so the name has to decide: case does not matter, a bare
    // "tiff" has no extension, and in "f.tiff.bak" the last extension counts.
    const struct {
        const char *path;
        bool expected;
    } cases[] = {
        {"/a/photo.TIFF", true}, {"b.tif", true}, {"c.png", true},       {"d.eps", true},
        {"e.txt", false},        {"tiff", false}, {"f.tiff.bak", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QLFileManager::isFilterableToImage(QString::fromLatin1(c.path)), c.expected) << c.path;
}

} // namespace
