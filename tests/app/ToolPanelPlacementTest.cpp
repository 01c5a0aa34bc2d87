// The tool panel beside the image windows, through the application object
// on the offscreen platform (no decorations): a new window that has to lie
// under the panel moves the panel beside it, Single Window docks the panel to
// the window in front and follows it, and a window opens at its picture's
// size with scroll bars only where the picture does not fit.

#include "AppTestSupport.h"
#include "BitmapScroll.h"
#include "BitmapView.h"
#include "BitmapWindow.h"
#include "FloatSwitchPanel.h"
#include "ImageFile.h"
#include "QLDefaults.h"
#include "ToolInspector.h"
#include "ToolPanelPlacement.h"
#include "Vivenza.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QCoreApplication>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PanelPlacementTest : public AppDocumentFixture {
protected:
    void SetUp() override
    {
        AppDocumentFixture::SetUp();
        panel = app().toolInspector().panel();
        ASSERT_TRUE(panel && panel->isVisible());
        if (app().panelPlacement().singleWindow())
            app().panelPlacement().setSingleWindow(false);
        before = panel->geometry();
    }
    void TearDown() override
    {
        app().panelPlacement().setSingleWindow(false);
        panel->setGeometry(before);
        AppDocumentFixture::TearDown();
    }
    ImageFile *openPicture(const QString &name, int width, int height)
    {
        return open(writeTIFF(name, CompactBitmap(width, height)));
    }
    static bool scrollBarsShown(const ImageFile *document)
    {
        return document->scroll()->horizontalScrollBar()->isVisible()
            || document->scroll()->verticalScrollBar()->isVisible();
    }

    FloatSwitchPanel *panel = nullptr;
    QRect before;
};

TEST_F(PanelPlacementTest, ScrollBarsShowOnlyWhereThePictureDoesNotFit)
{
    ImageFile *small = openPicture(QStringLiteral("small.tiff"), 200, 150);
    ASSERT_TRUE(small);
    EXPECT_FALSE(scrollBarsShown(small));
    EXPECT_EQ(small->scroll()->viewport()->size(), QSize(200, 150));
    // Zoomed in, the picture passes the window both ways; back at 100 %
    // it fits again.
    small->zoomToFactor(2.0, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(small->scroll()->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(small->scroll()->verticalScrollBar()->isVisible());
    small->zoomToFactor(1.0, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(scrollBarsShown(small));

    // Wider than the screen at the zoom it opens with (50 %: 1000 x 300 on
    // 1024 x 768): cut to the screen, it scrolls across.
    BitmapController::setScreenSize(QSize(1024, 768));
    ImageFile *wide = openPicture(QStringLiteral("wide.tiff"), 2000, 600);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->zoom(), 0.5);
    QCoreApplication::processEvents();
    EXPECT_LE(wide->window()->width(), 1024);
    EXPECT_TRUE(wide->scroll()->horizontalScrollBar()->isVisible());
    EXPECT_GT(wide->scroll()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(PanelPlacementTest, ANewWindowUnderThePanelMovesThePanelBesideIt)
{
    // The panel where the new window will go: centred on the screen
    // (BitmapController's 3000 x 2000 here; the window is placed on the
    // platform's own screen, which is smaller than it and the panel).
    ImageFile *first = openPicture(QStringLiteral("first.tiff"), 300, 200);
    ASSERT_TRUE(first);
    panel->move(first->window()->pos() - QPoint(10, 10));
    ImageFile *second = openPicture(QStringLiteral("second.tiff"), 2200, 1400);
    ASSERT_TRUE(second);
    const QRect window = second->window()->frameGeometry();
    ASSERT_FALSE(window.isEmpty());
    const QRect shown = panel->frameGeometry();
    EXPECT_FALSE(shown.intersects(window)) << shown.x() << ", " << shown.y();
    EXPECT_EQ(shown.left(), window.right() + 1 + WindowPlacement::kPanelGap);
    EXPECT_EQ(shown.top(), window.top());

    // Brought to the front again, a window leaves the panel where it is.
    panel->move(window.topLeft());
    first->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first->window()));
    second->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second->window()));
    EXPECT_EQ(panel->pos(), window.topLeft());
}

TEST_F(PanelPlacementTest, SingleWindowDocksThePanelToTheFrontWindowAndUndocks)
{
    ImageFile *first = openPicture(QStringLiteral("first.tiff"), 300, 200);
    ImageFile *second = openPicture(QStringLiteral("second.tiff"), 400, 500);
    ASSERT_TRUE(first && second);
    const QRect floating = panel->geometry();
    panel->saveFrame();
    const QByteArray stored = QLDefaultsStore()->value(QStringLiteral("WindowFrame/Settings")).toByteArray();
    ASSERT_FALSE(stored.isEmpty());
    QAction *item = app().menuAction(QStringLiteral("Single Window"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());

    auto expectDockedTo = [&](const ImageFile *document) {
        const QRect window = document->window()->frameGeometry();
        const QRect docked = panel->frameGeometry();
        EXPECT_EQ(docked.left(), window.right() + 1) << docked.x() << " beside " << window.x();
        EXPECT_EQ(docked.top(), window.top());
        // As high as the window, unless that is lower than the panel can be.
        if (window.height() >= panel->minimumSizeHint().height() + 10)
            EXPECT_EQ(docked.height(), window.height());
        else
            EXPECT_GE(docked.height(), window.height());
    };
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(app().panelPlacement().singleWindow());
    EXPECT_TRUE(QLBoolForKey(ToolPanelPlacement::singleWindowKey()));
    {
        SCOPED_TRACE("docked to the window in front");
        expectDockedTo(second);
    }
    second->window()->move(second->window()->pos() + QPoint(37, 21));
    {
        SCOPED_TRACE("following it as it moves");
        expectDockedTo(second);
    }
    first->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first->window()));
    {
        SCOPED_TRACE("following another window to the front");
        expectDockedTo(first);
    }
    // Docked, the panel's own frame stays as stored before.
    EXPECT_EQ(QLDefaultsStore()->value(QStringLiteral("WindowFrame/Settings")).toByteArray(), stored);

    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(QLBoolForKey(ToolPanelPlacement::singleWindowKey()));
    EXPECT_EQ(panel->geometry(), floating);
    // Floating again, it stays where it is as windows move.
    first->window()->move(first->window()->pos() + QPoint(40, 40));
    EXPECT_EQ(panel->geometry(), floating);
}

} // namespace
