// File > Revert reads the file again into the same document and window:
// place, size, zoom and scrolling stay where the picture keeps its size, the
// history starts again, and a file that cannot be read changes nothing.

#include "AppTestSupport.h"
#include "BitmapScroll.h"
#include "BitmapView.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "ImageFile.h"
#include "Module.h"
#include "ToolInspector.h"
#include "Vivenza.h"

#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A picture of its own colours for each seed.
std::shared_ptr<CompactBitmap> picture(int width, int height, int seed)
{
    // Each sample takes the seed in, so two pictures of one size differ in every byte: pixel (0,
    // 0) is 1, 1, 7 for seed 1 and 2, 2, 14 for seed 2. Larger sums wrap at 256.
    auto bitmap = std::make_shared<CompactBitmap>(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = bitmap->bytesAt(0, y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uint8_t(x + seed);
            row[3 * x + 1] = uint8_t(y * 3 + seed);
            row[3 * x + 2] = uint8_t((x ^ y) + 7 * seed);
        }
    }
    return bitmap;
}

class RevertTest : public AppDocumentFixture {
protected:
    void SetUp() override
    {
        AppDocumentFixture::SetUp();
        // Whatever is asked gets the answer 0, the first button, so no test waits for a user.
        app().setQuestionHandler([](const QString &, const QString &, const QStringList &) { return 0; });
    }

    // The document zoomed in, its window moved, made smaller and scrolled,
    // and one step committed.
    ImageFile *openEdited(const QString &path)
    {
        ImageFile *document = open(path);
        if (!document)
            return nullptr;
        // The zoom comes before the scrolling: at 2.0 a 500 x 400 picture needs 1000 x 800, far
        // more than the window of 420 x 320 shows, which gives both scroll bars a range.
        document->zoomToFactor(2.0, true);
        document->window()->resize(420, 320);
        document->window()->move(130, 90);
        // Resizing has to reach the layout first, because a scroll bar cuts a value set on it down
        // to the range it has at that moment.
        QCoreApplication::processEvents();
        document->scroll()->horizontalScrollBar()->setValue(150);
        document->scroll()->verticalScrollBar()->setValue(110);
        Module *tool = app().activeModule();
        // EXPECT and a plain if, since the ASSERT macros return without a value and cannot stand
        // in a function that returns a pointer.
        EXPECT_TRUE(tool);
        if (tool) {
            tool->setFieldText(0, QStringLiteral("-100"));
            tool->parametersChanged(tool);
            app().toolInspector().commit(nullptr);
        }
        EXPECT_TRUE(document->isEdited());
        // Exactly one step, so that the tests can tell a history started again (0) from one left
        // alone (1).
        EXPECT_EQ(document->history().count(), 1);
        return document;
    }
};

TEST_F(RevertTest, TheSameWindowReadsTheFileAgainKeepingPlaceSizeZoomAndScrolling)
{
    const struct {
        const char *name;
        int wide, high; // of the picture the file holds when reverting
    } cases[] = {
        {"the same size", 500, 400},
        {"a smaller picture now", 300, 200},
        {"a larger picture now", 700, 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeTIFF(QStringLiteral("revert.tiff"), *picture(500, 400, 1));
        ImageFile *document = openEdited(path);
        ASSERT_TRUE(document);
        // A QPointer turns null when its window is destroyed, so the comparison after reverting
        // also catches a window that was deleted and made anew.
        QPointer<BitmapWindow> window = document->window();
        const QRect geometry = window->geometry();
        const int across = document->scroll()->horizontalScrollBar()->value();
        const int down = document->scroll()->verticalScrollBar()->value();
        // Both must be off zero, or a revert that scrolled back to the corner would pass the
        // checks below.
        ASSERT_GT(across, 0);
        ASSERT_GT(down, 0);
        // The file changed on disk meanwhile.
        const std::shared_ptr<CompactBitmap> onDisk = picture(c.wide, c.high, 2);
        // The same name as before, so this replaces the file the open document came from. Seed 2
        // makes the new pixels differ even where the size is the same.
        writeTIFF(QStringLiteral("revert.tiff"), *onDisk);

        app().revertImage();
        QCoreApplication::processEvents();
        ASSERT_EQ(app().documents().size(), 1);
        EXPECT_EQ(app().documents().first(), document);
        ASSERT_EQ(document->window(), window.data());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(app().activeImageFile(), document);
        // Compared inside EXPECT_TRUE so that a failure does not print two whole pictures.
        EXPECT_TRUE(pixels(*document->bitmap()) == pixels(*onDisk));
        EXPECT_FALSE(document->isEdited());
        EXPECT_TRUE(document->isRevertable());
        EXPECT_EQ(document->history().count(), 0);
        EXPECT_FALSE(app().validateMenuItem(30));
        EXPECT_EQ(document->zoom(), 2.0);
        EXPECT_EQ(window->geometry().topLeft(), geometry.topLeft());
        // Only a picture of the old size can promise the full geometry and scroll values. In the
        // other cases just the corner and the zoom are held to the old ones.
        if (c.wide == 500) {
            EXPECT_EQ(window->geometry(), geometry);
            EXPECT_EQ(document->scroll()->horizontalScrollBar()->value(), across);
            EXPECT_EQ(document->scroll()->verticalScrollBar()->value(), down);
        } else {
            // The view is the new picture at the zoom kept.
            EXPECT_EQ(document->view()->size(), QSize(2 * c.wide, 2 * c.high));
            // The window may shrink but not grow, even for 700 x 500, whose view of 1400 x 1000 is
            // larger than the old one.
            EXPECT_LE(window->width(), geometry.width());
            EXPECT_LE(window->height(), geometry.height());
        }
        // The tool previews the picture read.
        if (Module *tool = app().activeModule(); tool && tool->isActive()) {
            EXPECT_EQ(tool->currentBitmap(), document->bitmap());
        }
        // Closed here so that the next case starts with no document left over and its count of one
        // holds.
        document->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(RevertTest, AFileThatCannotBeReadIsNamedAndTheEditsStay)
{
    const QString path = writeTIFF(QStringLiteral("gone.tiff"), *picture(200, 150, 3));
    ImageFile *document = openEdited(path);
    ASSERT_TRUE(document);
    // Taken after the commit, so these are the edited pixels and not those of the file.
    const QByteArray edited = pixels(*document->bitmap());
    ASSERT_TRUE(QFile::remove(path));
    // Emptied first, so the one alert counted below comes from reverting.
    appAlerts().clear();
    app().revertImage();
    ASSERT_EQ(appAlerts().size(), 1);
    EXPECT_TRUE(appAlerts()[0].contains(QLatin1String("gone.tiff"))) << appAlerts()[0].toStdString();
    ASSERT_EQ(app().documents().size(), 1);
    EXPECT_EQ(app().documents().first(), document);
    EXPECT_TRUE(pixels(*document->bitmap()) == edited);
    EXPECT_TRUE(document->isEdited());
    EXPECT_EQ(document->history().count(), 1);
}

} // namespace
