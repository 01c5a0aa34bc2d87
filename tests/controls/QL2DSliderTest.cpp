#include "BackgroundSlider.h"
#include "BackgroundSliderCell.h"
#include "QL2DSlider.h"
#include "QL2DSliderCell.h"
#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr Rect kRange{-50.0f, -50.0f, 100.0f, 100.0f};

class SliderTest : public ::testing::Test {
protected:
    SliderTest() { ensureApplication(); }

    // A shown slider of the given pixel size over kRange.
    template <class Slider = QL2DSlider>
    std::unique_ptr<Slider> sliderOf(int width, int height)
    {
        auto slider = std::make_unique<Slider>();
        slider->setFixedSize(width, height);
        slider->setRange(kRange);
        slider->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(slider.get()));
        return slider;
    }
};

// A cell whose handle image is a plain 12 x 12 red square, or none.
template <class Cell>
class SquareHandleCell : public Cell {
public:
    explicit SquareHandleCell(bool withImage) : m_withImage(withImage)
    {
        m_image = QImage(12, 12, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::red);
    }
    const QImage *handleImage() const override { return m_withImage ? &m_image : nullptr; }

private:
    bool m_withImage;
    QImage m_image;
};

// Fills the value rectangle (0, 0) ... (25, 25) blue.
class SquareDelegate : public QObject, public BackgroundSliderDelegate {
public:
    void drawBackgroundForCell(BackgroundSliderCell &, const QRectF &, QPainter &painter) override
    {
        ++calls;
        painter.fillRect(QRectF(0, 0, 25, 25), Qt::blue);
    }
    int calls = 0;
};

QRgb rgb(const QImage &image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

TEST_F(SliderTest, PressAndDragFollowTheMouseWithinTheRange)
{
    // A first click lands even while another window is the active one.
    QWidget other;
    other.show();
    auto slider = sliderOf(100, 100);
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(slider->isActiveWindow());
    QSignalSpy actions(slider.get(), &QL2DSlider::action);

    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_DOUBLE_EQ(slider->xValue(), 0.0);
    EXPECT_DOUBLE_EQ(slider->yValue(), 0.0);
    EXPECT_EQ(actions.count(), 1);

    // Past the right edge x stays at 50 while y follows (y counts up).
    QTest::mouseMove(slider.get(), QPoint(150, 30));
    EXPECT_DOUBLE_EQ(slider->xValue(), 50.0);
    EXPECT_DOUBLE_EQ(slider->yValue(), 20.0);
    QTest::mouseMove(slider.get(), QPoint(-30, 130));
    EXPECT_DOUBLE_EQ(slider->xValue(), -50.0);
    EXPECT_DOUBLE_EQ(slider->yValue(), -50.0);
    EXPECT_EQ(actions.count(), 3) << "one action per tracking step";

    QTest::mouseMove(slider.get(), QPoint(70, 40));
    EXPECT_DOUBLE_EQ(slider->xValue(), 20.0);
    EXPECT_DOUBLE_EQ(slider->yValue(), 10.0);
    // Release elsewhere: the last step re-applies the previous point.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 90), slider->mapToGlobal(QPointF(10, 90)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(slider.get(), &release);
    EXPECT_DOUBLE_EQ(slider->xValue(), 20.0);
    EXPECT_DOUBLE_EQ(slider->yValue(), 10.0);
    EXPECT_EQ(actions.count(), 5);

    // Moves without the button no longer track.
    QTest::mouseMove(slider.get(), QPoint(90, 90));
    EXPECT_DOUBLE_EQ(slider->xValue(), 20.0);
    EXPECT_EQ(actions.count(), 5);
}

TEST_F(SliderTest, OnlyTheRangeAndTrackingClamp)
{
    QL2DSliderCell cell;
    EXPECT_EQ(cell.xValue(), 0.0);
    EXPECT_EQ(cell.yValue(), 0.0);
    EXPECT_TRUE(cell.isContinuous());

    cell.setXValueYValue(80, -70);
    EXPECT_EQ(cell.xValue(), 80.0) << "setters store what they are given";
    cell.setRange(kRange);
    EXPECT_EQ(cell.xValue(), 50.0);
    EXPECT_EQ(cell.yValue(), -50.0);
    cell.setXValueYValue(10, 20);
    cell.setRange(kRange);
    EXPECT_EQ(cell.xValue(), 10.0);
    EXPECT_EQ(cell.yValue(), 20.0);

    // The upper limit is origin + size added in single precision.
    cell.setXValue(0.35);
    cell.setRange({0.1f, 0.0f, 0.2f, 1.0f});
    EXPECT_EQ(cell.xValue(), double(0.1f + 0.2f));
    EXPECT_NE(cell.xValue(), 0.1 + 0.2);
}

TEST_F(SliderTest, SetterLeavesAValueOutsideUntilTheNextDrag)
{
    auto slider = sliderOf(100, 100);
    slider->setXValue(80);
    EXPECT_EQ(slider->xValue(), 80.0);
    slider->grab(); // drawing does not clamp either
    EXPECT_EQ(slider->xValue(), 80.0);
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(60, 50));
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(60, 50));
    EXPECT_DOUBLE_EQ(slider->xValue(), 10.0);

    // Taking a control's value does not clamp either.
    QSlider source;
    source.setRange(-100, 100);
    source.setValue(-70);
    slider->takeDoubleYValueFrom(&source);
    EXPECT_EQ(slider->yValue(), -70.0);
    EXPECT_DOUBLE_EQ(slider->xValue(), 10.0);
}

TEST_F(SliderTest, HandleImageKeepsItsDeviceSize)
{
    // 200 pixels across 100 units: zoom 2 across, 1 up.
    auto slider = std::make_unique<QL2DSlider>(std::make_unique<SquareHandleCell<QL2DSliderCell>>(true));
    slider->setFixedSize(200, 100);
    slider->setRange(kRange);
    slider->setXValueYValue(20, 10);
    const QImage image = slider->grab().toImage();
    EXPECT_FLOAT_EQ(slider->cell()->zoom().width, 2.0f);
    EXPECT_FLOAT_EQ(slider->cell()->zoom().height, 1.0f);

    // 12 pixels cover 6 units across and 12 up, centred on (20, 10).
    const QRectF handle = slider->cell()->handleRect();
    EXPECT_DOUBLE_EQ(handle.x(), 17.0);
    EXPECT_DOUBLE_EQ(handle.width(), 6.0);
    EXPECT_DOUBLE_EQ(handle.y(), 4.0);
    EXPECT_DOUBLE_EQ(handle.height(), 12.0);
    EXPECT_EQ(slider->convertSizeFromWindow(QSizeF(12, 12)), QSizeF(6, 12));

    // x = 20 is pixel column 140, y = 10 pixel row 40: the square covers
    // columns 134 ... 145 and rows 34 ... 45 over the light grey.
    const QRgb red = 0xFF0000;
    for (auto [x, y] : {std::pair{134, 34}, {145, 45}, {140, 40}})
        EXPECT_EQ(rgb(image, x, y), red) << x << "," << y;
    for (auto [x, y] : {std::pair{133, 40}, {146, 40}, {140, 33}, {140, 46}, {0, 0}})
        EXPECT_EQ(rgb(image, x, y), QColor(Qt::lightGray).rgb() & 0xFFFFFF) << x << "," << y;
}

TEST_F(SliderTest, ThePlainCellDrawsTheBundledKnob)
{
    // The "Knob" drawn at build time: 13 x 13, opaque in the middle and
    // clear in the corners.
    QL2DSliderCell cell;
    const QImage *knob = cell.handleImage();
    ASSERT_TRUE(knob);
    EXPECT_EQ(knob->size(), QSize(13, 13));
    EXPECT_EQ(qAlpha(knob->pixel(6, 6)), 255);
    EXPECT_EQ(qAlpha(knob->pixel(0, 0)), 0);
}

TEST_F(SliderTest, WithoutAnImageTheHandleIsAShortStroke)
{
    auto slider = std::make_unique<QL2DSlider>(std::make_unique<SquareHandleCell<QL2DSliderCell>>(false));
    slider->setFixedSize(100, 100);
    slider->setRange({0.0f, 0.0f, 10.0f, 10.0f});
    slider->setXValueYValue(5, 5);
    const QImage image = slider->grab().toImage();
    EXPECT_TRUE(slider->cell()->handleRect().isEmpty());
    // Width 2 / 10 units (2 pixels), from (5, 5) by (0.2, 0.2): pixels
    // (50, 50) to (52, 48), up and to the right.
    EXPECT_EQ(rgb(image, 51, 49), 0u);
    EXPECT_EQ(rgb(image, 49, 51), QColor(Qt::lightGray).rgb() & 0xFFFFFF) << "the stroke goes up, not down";
    EXPECT_EQ(rgb(image, 20, 20), QColor(Qt::lightGray).rgb() & 0xFFFFFF);
}

TEST_F(SliderTest, BackgroundCellLetsItsDelegateDrawUnderTheHandle)
{
    auto slider = std::make_unique<QL2DSlider>(std::make_unique<SquareHandleCell<BackgroundSliderCell>>(true));
    slider->setFixedSize(100, 100);
    slider->setRange(kRange);
    slider->setXValueYValue(-25, -25);
    auto *cell = static_cast<BackgroundSliderCell *>(slider->cell());
    const QRgb trough = BackgroundSliderCell::scrollBarColor().rgb() & 0xFFFFFF;
    ASSERT_NE(trough, QRgb(0x0000FF));

    // Without a delegate, or one that draws nothing: the trough colour and
    // the handle.
    QObject silent;
    for (QObject *delegate : {static_cast<QObject *>(nullptr), &silent}) {
        cell->setDelegate(delegate);
        EXPECT_EQ(cell->delegate(), delegate);
        const QImage image = slider->grab().toImage();
        EXPECT_EQ(rgb(image, 90, 10), trough);
        EXPECT_EQ(rgb(image, 62, 37), trough);
        EXPECT_EQ(rgb(image, 25, 75), QRgb(0xFF0000));
    }

    // The delegate draws in value units: (0, 0) ... (25, 25) is pixels
    // 50 ... 74 across and rows 25 ... 49 (y up).
    {
        SquareDelegate square;
        cell->setDelegate(&square);
        const QImage image = slider->grab().toImage();
        EXPECT_GE(square.calls, 1);
        EXPECT_EQ(rgb(image, 62, 37), QRgb(0x0000FF));
        EXPECT_EQ(rgb(image, 62, 60), trough);
        EXPECT_EQ(rgb(image, 25, 75), QRgb(0xFF0000)) << "the handle is drawn last";
    }
    // A delegate that went away is not called.
    EXPECT_EQ(cell->delegate(), nullptr);
    EXPECT_EQ(rgb(slider->grab().toImage(), 62, 37), trough);

    // The cell as its own delegate would call itself for ever: it keeps none.
    SquareDelegate square;
    cell->setDelegate(&square);
    cell->setDelegate(cell);
    EXPECT_EQ(cell->delegate(), nullptr);
    EXPECT_EQ(rgb(slider->grab().toImage(), 62, 37), trough);
}

TEST_F(SliderTest, BackgroundSliderMakesABackgroundCell)
{
    BackgroundSlider slider;
    ASSERT_NE(dynamic_cast<BackgroundSliderCell *>(slider.cell()), nullptr);
    EXPECT_EQ(slider.backgroundCell(), slider.cell());
    QL2DSlider plain;
    EXPECT_EQ(dynamic_cast<BackgroundSliderCell *>(plain.cell()), nullptr);
}

} // namespace
