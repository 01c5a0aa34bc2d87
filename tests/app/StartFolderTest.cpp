// Where File > Open and Save As start: the front picture's folder, else the
// folder last used (kept in the settings), else the home folder.

#include "AppTestSupport.h"
#include "ImageFile.h"
#include "StartFolder.h"
#include "Vivenza.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QMimeData>
#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(StartFolderChoice, FrontPictureThenLastFolderThenHome)
{
    const QSet<QString> folders = {QStringLiteral("/pictures/trip"), QStringLiteral("/photos/last")};
    const auto isFolder = [&](const QString &path) { return folders.contains(path); };
    const QString home = QStringLiteral("/home/me");
    const struct {
        const char *name;
        const char *document;
        const char *last;
        const char *expected;
    } cases[] = {
        {"the front picture's folder", "/pictures/trip/beach.tiff", "/photos/last", "/pictures/trip"},
        {"its folder is gone: the last one", "/pictures/gone/beach.tiff", "/photos/last", "/photos/last"},
        {"a clipboard picture has no folder", "Clipboard Image", "/photos/last", "/photos/last"},
        {"no picture in front", "", "/photos/last", "/photos/last"},
        {"the last folder cleaned", "", "/photos/last/", "/photos/last"},
        {"nothing stored: home", "", "", "/home/me"},
        {"the stored folder is gone: home", "", "/photos/removed", "/home/me"},
        {"a stored name that is no path: home", "", "last", "/home/me"},
        {"picture and last both gone: home", "/pictures/gone/a.png", "/photos/removed", "/home/me"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StartFolder::choose(QLatin1String(c.document), QLatin1String(c.last), home, isFolder),
                  QLatin1String(c.expected))
            << c.name;
}

class StartFolderTest : public AppDocumentFixture {
protected:
    void SetUp() override
    {
        AppDocumentFixture::SetUp();
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("b")));
        folderA = QDir(dir.filePath(QStringLiteral("a"))).canonicalPath();
        folderB = QDir(dir.filePath(QStringLiteral("b"))).canonicalPath();
    }

    // The folder the dialog starts in; it is accepted with `choose` when
    // that is given.
    QString startOf(const std::function<void()> &run, const QString &choose = QString())
    {
        QString started;
        app().setPanelHandler([&](QFileDialog &dialog) {
            started = QDir(dialog.directory()).canonicalPath();
            if (choose.isEmpty())
                return false;
            dialog.selectFile(choose);
            return true;
        });
        run();
        return started;
    }

    QString folderA, folderB;
};

TEST_F(StartFolderTest, TheOpenDialogStartsInTheFrontPicturesFolderElseTheLastOneUsed)
{
    const QString inA = writeTIFF(QStringLiteral("a/one.tiff"), CompactBitmap(8, 8));
    const QString inB = writeTIFF(QStringLiteral("b/two.tiff"), CompactBitmap(8, 8));
    StartFolder::remember(QDir::homePath());
    // Nothing in front: the folder stored.
    EXPECT_EQ(startOf([] { app().loadImage(); }, inA), QDir(QDir::homePath()).canonicalPath());
    ASSERT_EQ(app().documents().size(), 1);
    EXPECT_EQ(QDir(StartFolder::last()).canonicalPath(), folderA);
    // The picture in front is in a: there.
    EXPECT_EQ(startOf([] { app().loadImage(); }, inB), folderA);
    ASSERT_EQ(app().documents().size(), 2);
    // The picture in front is now the one in b.
    EXPECT_EQ(startOf([] { app().loadImage(); }), folderB);
    for (ImageFile *document : app().documents())
        document->close();
    QCoreApplication::processEvents();
    // None open: where the last file was chosen.
    EXPECT_EQ(startOf([] { app().loadImage(); }), folderB);
}

TEST_F(StartFolderTest, SaveAsStartsInThePicturesFolderElseTheLastOneUsed)
{
    ImageFile *filed = open(writeTIFF(QStringLiteral("a/filed.tiff"), CompactBitmap(8, 8)));
    ASSERT_TRUE(filed);
    StartFolder::remember(folderB);
    EXPECT_EQ(startOf([filed] { app().saveImageAs(filed, 11); }), folderA);

    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/tiff"), CompactBitmap(6, 6).TIFFRepresentationUsingCompression(1, 0.0f));
    app().pasteboard()->setMimeData(data);
    ImageFile *pasted = app().newDocument();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(startOf([pasted] { app().saveImageAs(pasted, 11); }, dir.filePath(QStringLiteral("a/pasted.tiff"))),
              folderB);
    // Saved in a: the next dialog without a folder of its own starts there.
    EXPECT_EQ(QDir(StartFolder::last()).canonicalPath(), folderA);
}

} // namespace
