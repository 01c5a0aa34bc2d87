#include "AppTestSupport.h"
#include "BitmapController.h"
#include "BitmapScroll.h"
#include "BitmapView.h"
#include "BitmapWindow.h"

#include <QComboBox>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The window must show exactly this many view units for the zoomed image.
QSize viewportOf(const BitmapScroll *scroll) { return scroll->viewport()->size(); }

QStringList popupTitles(const QComboBox *popup)
{
    QStringList titles;
    for (int i = 0; i < popup->count(); ++i)
        titles << popup->itemText(i);
    return titles;
}

class ZoomTest : public WindowTest {
protected:
    // The room both scroll bars take.
    QSize bars() const
    {
        return QSize(scroll()->verticalScrollBar()->sizeHint().width(),
                     scroll()->horizontalScrollBar()->sizeHint().height());
    }
};

TEST_F(ZoomTest, SmallImageOpensAtFullSizeInAWindowThatJustFits)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300));
    EXPECT_EQ(controller.zoom(), 1.0);
    EXPECT_EQ(controller.zoomPopup()->currentText(), "100%");
    EXPECT_EQ(view()->size(), QSize(400, 300));
    EXPECT_EQ(viewportOf(scroll()), QSize(400, 300));
    EXPECT_EQ(scroll()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll()->verticalScrollBar()->maximum(), 0);
    // The whole image is shown, so the window may not grow.
    EXPECT_EQ(window()->maximumSize(), window()->size());
    EXPECT_EQ(view()->visibleRect(), QRectF(0, 0, 400, 300));
    EXPECT_TRUE(scroll()->horizontalScrollBar()->hasTracking());
    EXPECT_TRUE(scroll()->verticalScrollBar()->hasTracking());
}

TEST_F(ZoomTest, ZoomingInKeepsTheCentreAndTheWindowSize)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300));
    const QSize before = window()->size();
    const QSize extent = chrome();
    QComboBox *popup = controller.zoomPopup();
    const int item = popup->findText("200%");
    ASSERT_GE(item, 0);
    popup->setCurrentIndex(item);
    Q_EMIT popup->activated(item);

    EXPECT_EQ(controller.zoom(), 2.0);
    EXPECT_EQ(view()->size(), QSize(800, 600));
    // Only the scroll bars that came are added, so that the view keeps its
    // size.
    EXPECT_EQ(window()->size(), before + bars());
    EXPECT_EQ(window()->maximumSize(), QSize(800, 600) + extent);
    // Centre (200, 150) in points is (400, 300) in view units; the 400 x 300
    // viewport then starts at (200, 150).
    EXPECT_EQ(view()->visibleRect(), QRectF(200, 150, 400, 300));

    // The window may now be enlarged up to the whole zoomed image.
    window()->resize(5000, 5000);
    EXPECT_EQ(viewportOf(scroll()), QSize(800, 600));
}

TEST_F(ZoomTest, ZoomingOutShrinksTheWindowAndZoomingInDoesNotRegrowIt)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300));
    const QSize extent = chrome();
    controller.zoomToFactor(2.0, false);
    const QPoint topLeft = window()->pos();

    controller.zoomToFactor(0.25, false);
    EXPECT_EQ(controller.zoomPopup()->currentText(), "25%");
    EXPECT_EQ(view()->size(), QSize(100, 75));
    const QSize shrunk = (QSize(100, 75) + extent).expandedTo(window()->minimumSize());
    EXPECT_EQ(window()->size(), shrunk);
    EXPECT_EQ(window()->pos(), topLeft);
    EXPECT_EQ(view()->visibleRect(), QRectF(0, 0, 100, 75));

    controller.zoomToFactor(1.0, false);
    EXPECT_EQ(view()->size(), QSize(400, 300));
    // Not regrown to the image: only by the scroll bars it now needs.
    EXPECT_EQ(window()->size(), shrunk + bars());
    EXPECT_EQ(window()->maximumSize(), QSize(400, 300) + extent);
}

TEST_F(ZoomTest, SameFactorWithoutForceChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300));
    controller.zoomToFactor(2.0, false);
    controller.scrollToCenterAt(300, 200);
    ASSERT_EQ(view()->visibleRect(), QRectF(100, 50, 400, 300));

    controller.zoomToFactor(2.0, false, QPointF(0, 0));
    EXPECT_EQ(view()->visibleRect(), QRectF(100, 50, 400, 300));
    controller.zoomToFactor(2.0, true, QPointF(0, 0));
    EXPECT_EQ(view()->visibleRect(), QRectF(0, 0, 400, 300));
}

TEST_F(ZoomTest, ZoomingOutKeepsAnOffCentrePointUnlessTheImageEdgeIntervenes)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300));
    controller.zoomToFactor(4.0, false);
    // 1600 x 1200 view; centre (1000, 700) puts the origin at (800, 550).
    controller.scrollToCenterAt(1000, 700);
    ASSERT_EQ(view()->visibleRect(), QRectF(800, 550, 400, 300));
    // Points (250, 175) become (500, 350) at 200 %: origin (300, 200).
    controller.zoomToFactor(2.0, false);
    EXPECT_EQ(view()->visibleRect(), QRectF(300, 200, 400, 300));
    // At 100 % the image is no larger than the viewport.
    controller.zoomToFactor(1.0, false);
    EXPECT_EQ(view()->visibleRect(), QRectF(0, 0, 400, 300));
}

struct CenterCase {
    float x, y;
    QPointF origin;
};

TEST_F(ZoomTest, CentringRoundsAndStaysInsideTheImage)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300));
    controller.zoomToFactor(2.0, false);
    // The view is 800 x 600 and the viewport 400 x 300, so the origin runs
    // from (0, 0) to (400, 300).
    const CenterCase cases[] = {
        {300, 200, {100, 50}},
        {300.4f, 200.6f, {100, 51}},  // 100.4 -> 100, 50.6 -> 51
        {300.5f, 200.49f, {101, 50}}, // 100.5 -> 101, 50.49 -> 50
        {10, 10, {0, 0}},             // near the lower-left corner
        {-500, 250, {0, 100}},
        {5000, 5000, {400, 300}}, // kept within the image
    };
    for (const CenterCase &c : cases) {
        controller.scrollToCenterAt(c.x, c.y);
        const QRectF visible = view()->visibleRect();
        EXPECT_EQ(visible.topLeft(), c.origin) << c.x << ", " << c.y;
        EXPECT_EQ(visible.size(), QSizeF(400, 300));
        // The vertical bar counts from the top of the view.
        EXPECT_EQ(scroll()->verticalScrollBar()->value(), 300 - int(c.origin.y()));
        EXPECT_EQ(scroll()->horizontalScrollBar()->value(), int(c.origin.x()));
    }
}

TEST_F(ZoomTest, ZoomBeforeTheWindowIsShownCentresWhenItAppears)
{
    controller.initBitmap(bitmapOfPoints(400, 300));
    controller.zoomToFactor(2.0, true, QPointF(250, 100));
    window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    // The window is that of the 400 x 300 image at 100 %: (500, 200) in view
    // units is the centre of (300, 50, 400, 300).
    EXPECT_EQ(viewportOf(scroll()), QSize(400, 300));
    EXPECT_EQ(view()->visibleRect(), QRectF(300, 50, 400, 300));
}

TEST_F(ZoomTest, TemporaryPopupItemStandsForAFactorNotOffered)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300));
    QComboBox *popup = controller.zoomPopup();
    const QStringList offered = popupTitles(popup);
    for (const char *title : {"12%", "25%", "50%", "100%", "200%", "400%"})
        EXPECT_TRUE(offered.contains(title)) << title;
    for (int i = 0; i < popup->count(); ++i)
        EXPECT_EQ(popup->itemText(i), QString::number(BitmapWindow::zoomTag(popup, i) / 10) + "%");

    controller.zoomToFactor(0.75, false);
    ASSERT_EQ(popup->count(), offered.size() + 1);
    const int temporary = popup->currentIndex();
    EXPECT_EQ(popup->currentText(), "75%");
    EXPECT_EQ(BitmapWindow::zoomTag(popup, temporary), -1);
    // Just before the first item with a tag above 750.
    EXPECT_GT(BitmapWindow::zoomTag(popup, temporary + 1), 750);
    EXPECT_LT(BitmapWindow::zoomTag(popup, temporary - 1), 750);
    EXPECT_EQ(view()->size(), QSize(300, 225));

    // Choosing it keeps the zoom.
    Q_EMIT popup->activated(temporary);
    EXPECT_EQ(controller.zoom(), 0.75);
    EXPECT_EQ(view()->size(), QSize(300, 225));

    // The next zoom takes it away.
    controller.zoomToFactor(2.0, false);
    EXPECT_EQ(popupTitles(popup), offered);
    EXPECT_EQ(popup->currentText(), "200%");

    // 10 % goes before every offered item.
    controller.zoomToFactor(0.1, false);
    EXPECT_EQ(popup->itemText(0), "10%");
    EXPECT_EQ(popup->currentIndex(), 0);

    // No item has a tag above 8000, so none is inserted.
    controller.zoomToFactor(8.0, false);
    EXPECT_EQ(popupTitles(popup), offered);
    EXPECT_EQ(controller.zoom(), 8.0);
    EXPECT_EQ(view()->size(), QSize(3200, 2400));
}

TEST_F(ZoomTest, ResizingBeyondTheZoomedImageIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300));
    const QSize fitting = window()->size();
    EXPECT_EQ(controller.windowWillResize(window(), QSize(5000, 5000)), fitting);
    EXPECT_EQ(controller.windowWillResize(window(), QSize(fitting.width() + 1, 10)),
              QSize(fitting.width(), window()->minimumSize().height()));
    EXPECT_EQ(controller.windowWillResize(window(), QSize(1, 1)), window()->minimumSize());
    window()->resize(5000, 5000);
    EXPECT_EQ(window()->size(), fitting);
    EXPECT_EQ(viewportOf(scroll()), QSize(400, 300));

    controller.zoomToFactor(2.0, false);
    const QSize larger = fitting + QSize(400, 300);
    EXPECT_EQ(controller.windowWillResize(window(), QSize(5000, 5000)), larger);
    EXPECT_EQ(controller.windowWillResize(window(), QSize(500, 500)), QSize(500, 500));
}

// autozoomFactor for a window of a given frame height on a 1000 x 800
// screen: halved until it fits, but not below one eighth.
struct AutozoomCase {
    int frameWidth;
    int frameHeight;
    double zoom;
    const char *title;
};

TEST_F(ZoomTest, InitialZoomHalvesUntilTheWindowFits)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300));
    const QSize extent = chrome();
    const AutozoomCase cases[] = {
        {300, 800, 1.0, "100%"},                            // exactly the screen height
        {300, 801, 0.5, "50%"},    {300, 1200, 0.5, "50%"}, // 1.5 screens
        {300, 1601, 0.25, "25%"},  {300, 3200, 0.25, "25%"},
        {300, 3201, 0.125, "12%"}, {300, 16000, 0.125, "12%"}, // 20 screens: still larger than the screen
        {1500, 300, 0.5, "50%"},                               // the width counts too
        {1500, 2500, 0.25, "25%"},                             // the larger ratio decides
    };
    for (const AutozoomCase &c : cases) {
        BitmapController::setScreenSize(QSize(1000, 800));
        BitmapController document;
        // Only the frame in points counts; the pixels may be few.
        auto bitmap = std::make_shared<CompactBitmap>(8, 8);
        bitmap->setFrame({0, 0, float(c.frameWidth - extent.width()), float(c.frameHeight - extent.height())});
        document.initBitmap(bitmap);
        const double z = document.autozoomFactor();
        EXPECT_EQ(z, c.zoom) << c.frameWidth << " x " << c.frameHeight;
        document.zoomToFactor(z, true);
        EXPECT_EQ(document.zoomPopup()->currentText(), c.title);
    }
}

// Frame sizes on a 1024 x 768 screen: widths from 952 up and heights from
// 768 up are cut to 896 and 672.
struct CapCase {
    QSize in;
    QSize out;
};

TEST(ScreenCap, WidthNearAndHeightAtTheScreenAreCutToSevenEighths)
{
    BitmapController::setScreenSize(QSize(1024, 768));
    const CapCase cases[] = {
        {{1000, 700}, {896, 700}}, {{500, 800}, {500, 672}}, {{951, 767}, {951, 767}},
        {{952, 768}, {896, 672}},  {{900, 700}, {900, 700}}, {{4000, 3000}, {896, 672}},
    };
    BitmapController controller;
    for (const CapCase &c : cases) {
        QSize size = c.in;
        controller.correctFrameSize(size);
        EXPECT_EQ(size, c.out) << c.in.width() << " x " << c.in.height();
    }
    BitmapController::setScreenSize(QSize());
}

TEST_F(ZoomTest, LargeImageWindowIsCutToTheScreen)
{
    BitmapController::setScreenSize(QSize(1024, 768));
    // 2000 x 600 points: 0.5 on the width ratio; at 50 % the window is
    // 1000 + chrome wide, which the screen cap cuts to 896.
    ASSERT_NO_FATAL_FAILURE(open(2000, 600));
    EXPECT_EQ(controller.zoom(), 0.5);
    EXPECT_EQ(window()->size().width(), 896);
    EXPECT_EQ(view()->size(), QSize(1000, 300));
}

} // namespace
