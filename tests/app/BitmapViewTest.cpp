#include "AppTestSupport.h"
#include "BitmapController.h"
#include "BitmapScroll.h"
#include "BitmapView.h"
#include "BitmapWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ViewTest : public WindowTest {
protected:
    // A 400 x 300 image at 200 %, scrolled to (100, 50): view space
    // (100, 50) to (500, 350) is shown.
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(open(400, 300));
        controller.zoomToFactor(2.0, false);
        growByBars();
        controller.scrollToCenterAt(300, 200);
        ASSERT_EQ(view()->visibleRect(), QRectF(100, 50, 400, 300));
    }

    // Window coordinates of a viewport point (Qt's, y down).
    QPoint inWindow(QPoint viewportPoint) const { return scroll()->viewport()->mapTo(window(), viewportPoint); }

    // Lets the event loop run until the drawer has been called `calls`
    // times and the result has reached the screen.
    bool waitForDrawing(const int &counter, int calls)
    {
        QElapsedTimer timer;
        timer.start();
        while (counter < calls && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        return counter >= calls;
    }

    // What the window shows on the screen (its backing store), not a fresh
    // rendering.
    QImage onScreen() const { return window()->screen()->grabWindow(window()->winId()).toImage(); }
};

TEST_F(ViewTest, DrawerPaintsInViewSpaceWithYUp)
{
    QList<QRectF> asked;
    view()->setDrawer([&asked](QPainter &painter, const QRectF &v) {
        asked << v;
        painter.fillRect(v, Qt::gray);
        // The top-left and lower-left 10 x 10 corners of the visible area.
        painter.fillRect(QRectF(v.x(), v.y() + v.height() - 10, 10, 10), Qt::red);
        painter.fillRect(QRectF(v.x(), v.y(), 10, 10), Qt::blue);
        return true;
    });
    const QImage shown = window()->grab().toImage();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last(), QRectF(100, 50, 400, 300));

    const QPoint topLeft = inWindow(QPoint(0, 0));
    const QPoint lowerLeft = inWindow(QPoint(0, 299));
    const qreal ratio = shown.devicePixelRatio();
    auto at = [&](QPoint p) { return shown.pixelColor(int(p.x() * ratio), int(p.y() * ratio)); };
    EXPECT_EQ(at(topLeft), QColor(Qt::red));
    EXPECT_EQ(at(topLeft + QPoint(9, 9)), QColor(Qt::red));
    EXPECT_EQ(at(topLeft + QPoint(10, 10)), QColor(Qt::gray));
    EXPECT_EQ(at(lowerLeft), QColor(Qt::blue));
    EXPECT_EQ(at(lowerLeft + QPoint(9, -9)), QColor(Qt::blue));
    EXPECT_EQ(at(inWindow(QPoint(399, 0))), QColor(Qt::gray));
}

TEST_F(ViewTest, EveryScrollRepaintsTheWholeVisibleArea)
{
    int calls = 0;
    // A colour that tells which scroll position painted a pixel.
    view()->setDrawer([&calls](QPainter &painter, const QRectF &v) {
        ++calls;
        painter.fillRect(v, QColor(int(v.x()) % 256, int(v.y()) % 256, 77));
        return true;
    });
    view()->update();
    ASSERT_TRUE(waitForDrawing(calls, 1));
    ASSERT_EQ(onScreen().pixelColor(inWindow(QPoint(200, 150))), QColor(100, 50, 77));

    QSignalSpy scrolled(scroll(), &BitmapScroll::docScrolled);
    const int before = calls;
    // 30 to the right and 20 up: origin (130, 70).
    scroll()->horizontalScrollBar()->setValue(130);
    EXPECT_EQ(scrolled.count(), 1);
    scroll()->verticalScrollBar()->setValue(300 - 70);
    EXPECT_EQ(scrolled.count(), 2);
    ASSERT_TRUE(waitForDrawing(calls, before + 1));

    // Pixels that a copying scroll would have moved over must be new too.
    const QImage shown = onScreen();
    const QColor expected(130, 70, 77);
    for (QPoint p : {QPoint(0, 0), QPoint(399, 0), QPoint(0, 299), QPoint(399, 299), QPoint(200, 150), QPoint(5, 290)})
        EXPECT_EQ(shown.pixelColor(inWindow(p)), expected) << p.x() << ", " << p.y();

    controller.scrollToCenterAt(10, 10);
    EXPECT_EQ(scrolled.count(), 4);
}

TEST_F(ViewTest, ActivationAndClosingAreAnnounced)
{
    QSignalSpy became(window(), &BitmapWindow::becameMain);
    QSignalSpy resigned(window(), &BitmapWindow::resignedMain);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(resigned.count(), 1);
    EXPECT_EQ(became.count(), 0);
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    EXPECT_EQ(became.count(), 1);

    QSignalSpy closing(window(), &BitmapWindow::closing);
    EXPECT_TRUE(window()->close());
    EXPECT_EQ(closing.count(), 1);
}

} // namespace
