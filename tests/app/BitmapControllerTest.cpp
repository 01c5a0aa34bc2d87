#include "AppTestSupport.h"
#include "BitmapController.h"
#include "BitmapScroll.h"
#include "BitmapView.h"
#include "BitmapWindow.h"
#include "ZoomFactor.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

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

class ZoomTest : public WindowTest {};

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
    // The window keeps its size; the scroll bars that came take their room
    // from the viewport.
    EXPECT_EQ(window()->size(), before);
    EXPECT_EQ(viewportOf(scroll()), QSize(400, 300) - bars());
    EXPECT_EQ(window()->maximumSize(), QSize(800, 600) + extent);
    // Centre (200, 150) in points is (400, 300) in view units, and stays
    // the centre of the viewport.
    const QRectF visible = view()->visibleRect();
    EXPECT_EQ(visible.size(), QSizeF(QSize(400, 300) - bars()));
    EXPECT_NEAR(visible.center().x(), 400.0, 0.5);
    EXPECT_NEAR(visible.center().y(), 300.0, 0.5);

    // The window may now be enlarged up to the whole zoomed image.
    window()->resize(5000, 5000);
    EXPECT_EQ(viewportOf(scroll()), QSize(800, 600));
}

TEST_F(ZoomTest, ZoomingOutKeepsTheWindowSizeAndPlace)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300));
    const QSize extent = chrome();
    const QSize before = window()->size();
    controller.zoomToFactor(2.0, false);
    const QPoint topLeft = window()->pos();

    controller.zoomToFactor(0.25, false);
    EXPECT_EQ(controller.zoomPopup()->currentText(), "25%");
    EXPECT_EQ(view()->size(), QSize(100, 75));
    EXPECT_EQ(window()->size(), before);
    EXPECT_EQ(window()->pos(), topLeft);
    // The window may still be made smaller, but no larger than it is.
    EXPECT_EQ(window()->maximumSize(), before);
    EXPECT_EQ(view()->visibleRect(), QRectF(0, 0, 100, 75));

    controller.zoomToFactor(1.0, false);
    EXPECT_EQ(view()->size(), QSize(400, 300));
    EXPECT_EQ(window()->size(), before);
    EXPECT_EQ(window()->maximumSize(), QSize(400, 300) + extent);
}

TEST_F(ZoomTest, SameFactorWithoutForceChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300));
    controller.zoomToFactor(2.0, false);
    growByBars();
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
    growByBars();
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
    growByBars();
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
    EXPECT_EQ(offered, QStringList({"12.5%", "25%", "50%", "100%", "200%", "400%"}));
    for (int i = 0; i < popup->count(); ++i)
        EXPECT_EQ(popup->itemText(i), ZoomFactor::text(BitmapWindow::zoomTag(popup, i) / 1000.0));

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

    // Beyond every offered item, the factor's item goes last.
    controller.zoomToFactor(8.0, false);
    EXPECT_EQ(popupTitles(popup), offered + QStringList{"800%"});
    EXPECT_EQ(popup->currentText(), "800%");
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

// autozoomFactor for a picture of a given size in pixels on a screen whose
// available area is 1000 x 800: 100 % when its window fits, else the largest
// of 1/2, 1/3, 1/4, 1/8 ... at which it does. Points do not count: each
// picture is of 300 dpi.
struct AutozoomCase {
    int wide;
    int high;
    double ratio; // device pixels per view unit
    double factor;
    const char *title;
};

TEST_F(ZoomTest, PicturesOpenAtOneHundredPerCentOrTheLargestStepThatFits)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300));
    const QSize extent = chrome();
    const int wideFit = 1000 - extent.width();
    const int highFit = 800 - extent.height();
    const AutozoomCase cases[] = {
        {400, highFit, 1.0, 1.0, "100%"},    // exactly the available height
        {400, highFit + 1, 1.0, 0.5, "50%"}, // one pixel more
        {400, 2 * highFit, 1.0, 0.5, "50%"}, // twice: half fits
        {400, 2 * highFit + 2, 1.0, 1.0 / 3, "33.3%"},
        {400, 3 * highFit + 3, 1.0, 0.25, "25%"},
        {400, 4 * highFit + 4, 1.0, 0.125, "12.5%"},
        {400, 8 * highFit + 8, 1.0, 1.0 / 16, "6.25%"},
        {2 * wideFit, 300, 1.0, 0.5, "50%"},               // the width counts too
        {3 * wideFit, 2 * highFit, 1.0, 1.0 / 3, "33.3%"}, // the larger ratio decides
        // On a screen of scale 2 a view unit holds two device pixels: twice
        // the pixels fit at 100 %.
        {2 * wideFit, 2 * highFit, 2.0, 1.0, "100%"},
        {2 * wideFit + 2, 2 * highFit, 2.0, 0.5, "50%"},
    };
    for (const AutozoomCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.wide << " x " << c.high << " at scale " << c.ratio);
        BitmapController::setScreenSize(QSize(1000, 800));
        BitmapController::setDevicePixelRatio(c.ratio);
        BitmapController document;
        auto bitmap = std::make_shared<CompactBitmap>(c.wide, c.high);
        bitmap->setFrame({0, 0, c.wide * 72.0f / 300.0f, c.high * 72.0f / 300.0f});
        document.initBitmap(bitmap);
        EXPECT_DOUBLE_EQ(document.factor(), c.factor);
        EXPECT_DOUBLE_EQ(document.autozoomFactor(), c.factor);
        EXPECT_EQ(document.zoomPopup()->currentText(), c.title);
        EXPECT_EQ(document.view()->size(),
                  QSize(int(std::lround(c.wide * c.factor / c.ratio)), int(std::lround(c.high * c.factor / c.ratio))));
    }
    BitmapController::setDevicePixelRatio(0.0);
}

// 100 % is one image pixel per device pixel, whatever the picture's
// resolution or the screen's scale; Print Size is one point per view unit.
struct PixelCase {
    double dpi;
    QSize pixels;
    double ratio;      // device pixels per view unit
    QSize actual;      // the view at 100 %, in view units
    QSize points;      // the view at Print Size
    const char *print; // the zoom box then
};

TEST_F(ZoomTest, OneHundredPerCentIsOneImagePixelPerDevicePixel)
{
    const PixelCase cases[] = {
        {300, {400, 300}, 1.0, {400, 300}, {96, 72}, "24%"},
        {300, {400, 300}, 2.0, {200, 150}, {96, 72}, "48%"},
        {72, {480, 360}, 1.0, {480, 360}, {480, 360}, "100%"},
        {72, {480, 360}, 2.0, {240, 180}, {480, 360}, "200%"},
        {144, {96, 64}, 1.0, {96, 64}, {48, 32}, "50%"},
        {96, {300, 200}, 1.5, {200, 133}, {225, 150}, "112.5%"},
        {600, {1200, 900}, 1.25, {960, 720}, {144, 108}, "15%"},
    };
    for (const PixelCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.pixels.width() << " x " << c.pixels.height()
                                        << ", scale " << c.ratio);
        BitmapController::setDevicePixelRatio(c.ratio);
        BitmapController document;
        auto bitmap = std::make_shared<CompactBitmap>(c.pixels.width(), c.pixels.height());
        bitmap->setFrame({0, 0, float(c.pixels.width() * 72.0 / c.dpi), float(c.pixels.height() * 72.0 / c.dpi)});
        document.initBitmap(bitmap);
        // It fits the screen: it opens at 100 %.
        EXPECT_EQ(document.zoomPopup()->currentText(), "100%");
        EXPECT_EQ(document.view()->size(), c.actual);
        const QSize frame = document.window()->size();

        document.printSize();
        EXPECT_EQ(document.zoomPopup()->currentText(), c.print);
        EXPECT_DOUBLE_EQ(document.factor(), c.ratio * 72.0 / c.dpi);
        EXPECT_DOUBLE_EQ(document.zoom(), 1.0);
        EXPECT_EQ(document.view()->size(), c.points);

        document.actualPixels();
        EXPECT_EQ(document.zoomPopup()->currentText(), "100%");
        EXPECT_EQ(document.factor(), 1.0);
        EXPECT_EQ(document.view()->size(), c.actual);
        // Neither command sized the window.
        EXPECT_EQ(document.window()->size(), frame);
    }
    BitmapController::setDevicePixelRatio(0.0);
}

TEST_F(ZoomTest, OnAScreenOfAnotherScaleTheFactorStaysAndTheViewFollows)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300));
    controller.zoomToFactor(2.0, false);
    ASSERT_EQ(view()->size(), QSize(800, 600));
    BitmapController::setDevicePixelRatio(2.0);
    QEvent moved(QEvent::ScreenChangeInternal);
    QCoreApplication::sendEvent(window(), &moved);
    BitmapController::setDevicePixelRatio(0.0);
    EXPECT_EQ(controller.factor(), 2.0);
    EXPECT_EQ(controller.zoomPopup()->currentText(), "200%");
    EXPECT_EQ(view()->size(), QSize(400, 300));
}

// What typing into the zoom box and Return does, one after the other from
// 100 %: a number zooms to that per cent (clamped to 0.39 % ... 3200 %),
// anything else puts the shown factor back.
struct TypedCase {
    const char *typed;
    double factor; // after Return
    const char *shown;
};

TEST_F(ZoomTest, AFactorTypedIntoTheZoomBoxZoomsToIt)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300));
    QComboBox *box = controller.zoomPopup();
    ASSERT_TRUE(box->isEditable());
    QLineEdit *edit = box->lineEdit();
    const QSize before = window()->size();
    const int items = box->count();
    const TypedCase cases[] = {
        {"37", 0.37, "37%"},
        {"20", 0.2, "20%"}, // not completed to an item ("200%")
        {"250%", 2.5, "250%"},
        {"abc", 2.5, "250%"}, // nonsense: the factor stays
        {"37 %", 0.37, "37%"},
        {"", 0.37, "37%"},
        {"-50", 0.37, "37%"},
        {"0", 0.37, "37%"},
        {"inf", 0.37, "37%"},
        {" 62.5", 0.625, "62.5%"},
        {"200%", 2.0, "200%"},     // an offered factor: its item
                                   // is chosen
        {"100000", 32.0, "3200%"}, // the largest factor
        {"0.001", 1.0 / 256, "0.39%"},
        {"12abc", 0.12, "12%"}, // the leading number, as in every field
    };
    for (const TypedCase &c : cases) {
        SCOPED_TRACE(c.typed);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        if (!*c.typed)
            QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(controller.factor(), c.factor);
        EXPECT_EQ(edit->text(), QLatin1String(c.shown));
        EXPECT_EQ(box->currentText(), QLatin1String(c.shown));
        EXPECT_EQ(view()->size(), QSize(int(std::lround(400 * c.factor)), int(std::lround(300 * c.factor))));
        // What is typed never stays in the list; a factor not offered has
        // the one temporary item.
        EXPECT_LE(box->count(), items + 1);
        EXPECT_EQ(window()->size(), before);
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
