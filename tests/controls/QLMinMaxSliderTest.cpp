/*
 * Checks a slider with two handles, first through its cell alone and then through the widget with
 * mouse events. The cell maps a position to a value using the frame it was last drawn in, so tests
 * that depend on that mapping draw first. A press picks the nearer handle and moves it at once;
 * later steps move the same handle, which pushes the other along when it passes it. The cell's own
 * number is the value of the handle last dragged.
 */
#include "QLMinMaxSlider.h"

#include "TestSupport.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A cell as it was last drawn in a frame 132 wide at x = 0 with limits
// 0..100: positions 16..116 hold the values 0..100, one unit per unit.
QLMinMaxSliderCell trackCell(double minValue, double maxValue)
{
    QLMinMaxSliderCell cell;
    // The limits go first: a fresh cell spans 3 to 10, so a value of 25 set before them would be
    // clamped to 10.
    cell.setUpperLimit(100);
    cell.setLowerLimit(0);
    cell.setMaxValue(maxValue);
    cell.setMinValue(minValue);
    // Nothing reads these pixels; drawing is what gives the cell its frame. A handle's width of 16
    // stays free at each end, so 132 - 2 * 16 = 100 units carry the values.
    QImage scratch(132, 20, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    cell.drawWithFrame(painter, Rect{0, 0, 132, 20}, QPalette());
    return cell;
}

TEST(QLMinMaxSliderTest, FreshCell)
{
    QLMinMaxSliderCell cell;
    EXPECT_EQ(cell.lowerLimit(), 3.0);
    EXPECT_EQ(cell.upperLimit(), 10.0);
    EXPECT_EQ(cell.minValue(), 3.0);
    EXPECT_EQ(cell.maxValue(), 10.0);
    // No handle has been dragged yet, so there is no handle value to report. lastDragged is 0 for
    // that state, -1 for the lower handle and 1 for the upper.
    EXPECT_EQ(cell.doubleValue(), 0.0);
    EXPECT_EQ(cell.lastDragged(), 0);
    EXPECT_TRUE(cell.isContinuous());
    EXPECT_EQ(cell.handleWidth(), 16);
}

TEST(QLMinMaxSliderTest, SettersClampAndPushTheOtherHandle)
{
    const struct {
        bool setMin;
        double value, expectedMin, expectedMax;
    } cases[] = {
        {true, 12, 10, 10}, {false, 1, 3, 3}, {true, 5, 5, 10}, {false, 7, 3, 7}, {true, -4, 3, 10}, {false, 99, 3, 10},
    };
    for (const auto &c : cases) {
        QLMinMaxSliderCell cell;
        if (c.setMin)
            cell.setMinValue(c.value);
        else
            cell.setMaxValue(c.value);
        EXPECT_EQ(cell.minValue(), c.expectedMin) << c.setMin << " " << c.value;
        EXPECT_EQ(cell.maxValue(), c.expectedMax) << c.setMin << " " << c.value;
    }

    // New limits are stored as they are; the handles stay.
    QLMinMaxSliderCell cell;
    // Handles may end up outside the limits: 3 is now below 5, and 10 is above 8.
    cell.setLowerLimit(5);
    cell.setUpperLimit(8);
    EXPECT_EQ(cell.minValue(), 3.0);
    EXPECT_EQ(cell.maxValue(), 10.0);
    cell.setUpperLimit(2);
    EXPECT_EQ(cell.upperLimit(), 2.0);
}

TEST(QLMinMaxSliderTest, ValueForLocationAndHandlePositions)
{
    const QLMinMaxSliderCell cell = trackCell(25, 33.9);
    const struct {
        double position, value;
    } cases[] = {
        {0, 0}, {15.9, 0}, {16, 0}, {66, 50}, {116, 100}, {116.5, 100}, {200, 100}, {41.25, 25.25},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(cell.valueForLocation(c.position), c.value) << c.position;

    // 16 + 25 = 41; 16 + 33.9 truncates to 49; at x = 10.7 the frame origin
    // is truncated after the offset: 10.7 + 49 gives 59.
    EXPECT_EQ(cell.minHandlePosition(Rect{0, 0, 132, 20}), 41);
    EXPECT_EQ(cell.maxHandlePosition(Rect{0, 0, 132, 20}), 49);
    // The frame passed in decides the position, not the one last drawn. Truncating just once at
    // the end would give 10.7 + 49.9 = 60.6, so 60.
    EXPECT_EQ(cell.maxHandlePosition(Rect{10.7f, 0, 132, 20}), 59);
    // A narrower track: (264 - 32) / 100 = 2.32 per unit, 25 * 2.32 = 58.
    EXPECT_EQ(cell.minHandlePosition(Rect{0, 0, 264, 20}), 16 + 58);
}

TEST(QLMinMaxSliderTest, PressChoosesTheNearerHandleAndMidwayTakesTheLower)
{
    const struct {
        double value;
        int16_t handle;
        double expectedMin, expectedMax;
    } cases[] = {
        {6, -1, 6, 8}, {6.1, 1, 4, 6.1}, {2, -1, 2, 8}, {4, -1, 4, 8}, {8, 1, 4, 8}, {9, 1, 4, 9}, {5.9, -1, 5.9, 8},
    };
    // A press moves a handle, so each case needs a new cell. At 6.1 the upper handle is 1.9 away
    // and the lower 2.1, so the upper one moves; at 6 both are 2 away.
    for (const auto &c : cases) {
        QLMinMaxSliderCell cell = trackCell(4, 8);
        EXPECT_TRUE(cell.startTracking(QPointF(16 + c.value, 10), nullptr));
        EXPECT_EQ(cell.lastDragged(), c.handle) << c.value;
        EXPECT_DOUBLE_EQ(cell.minValue(), c.expectedMin) << c.value;
        EXPECT_DOUBLE_EQ(cell.maxValue(), c.expectedMax) << c.value;
        EXPECT_DOUBLE_EQ(cell.doubleValue(), c.value) << c.value;
    }
}

TEST(QLMinMaxSliderTest, DraggingPastTheOtherHandlePushesIt)
{
    QLMinMaxSliderCell cell = trackCell(40, 60);
    cell.startTracking(QPointF(16 + 41, 0), nullptr);
    ASSERT_EQ(cell.lastDragged(), -1);
    cell.continueTracking(QPointF(16 + 41, 0), QPointF(16 + 70, 0), nullptr);
    EXPECT_EQ(cell.minValue(), 70.0);
    EXPECT_EQ(cell.maxValue(), 70.0);
    // The lower handle stays the dragged one: going back leaves the upper.
    cell.continueTracking(QPointF(16 + 70, 0), QPointF(16 + 65, 0), nullptr);
    EXPECT_EQ(cell.minValue(), 65.0);
    EXPECT_EQ(cell.maxValue(), 70.0);
    // The last step re-applies the previous point, not the release point.
    cell.stopTracking(QPointF(16 + 65, 0), QPointF(16 + 10, 0), nullptr, true);
    EXPECT_EQ(cell.minValue(), 65.0);
    EXPECT_EQ(cell.doubleValue(), 65.0);
    EXPECT_EQ(cell.floatValue(), 65.0f);
    EXPECT_EQ(cell.intValue(), 65);
}

// The span between the limits is zero and cannot be divided by to place a handle. The lower handle
// goes to the start of the track, 16, even though its value is still 0 and not 5.
TEST(QLMinMaxSliderTest, EqualLimitsMapEveryPositionToTheLimit)
{
    QLMinMaxSliderCell cell = trackCell(0, 100);
    cell.setLowerLimit(5);
    cell.setUpperLimit(5);
    EXPECT_EQ(cell.valueForLocation(50), 5.0);
    EXPECT_EQ(cell.minHandlePosition(Rect{0, 0, 132, 20}), 16);
}

TEST(QLMinMaxSliderTest, TakesValuesFromSenders)
{
    ensureApplication();
    QLMinMaxSlider slider;
    QDoubleSpinBox spin;
    // A spin box starts with a range from 0 and would turn the later -20 into 0.
    spin.setRange(-100, 100);
    spin.setValue(7.5);
    // The leading number is taken and the text after it ignored.
    QLineEdit field(QStringLiteral("4.25 units"));
    slider.takeMaxValueByRequestingDoubleFrom(&spin);
    slider.takeMinValueByRequestingDoubleFrom(&field);
    EXPECT_EQ(slider.maxValue(), 7.5);
    EXPECT_EQ(slider.minValue(), 4.25);
    spin.setValue(-20);
    slider.takeLowerLimitByRequestingDoubleFrom(&spin);
    EXPECT_EQ(slider.lowerLimit(), -20.0);
    QLMinMaxSlider other;
    other.cell()->startTracking(QPointF(0, 0), nullptr); // lower handle, at 3
    slider.takeUpperLimitByRequestingDoubleFrom(&other);
    EXPECT_EQ(slider.upperLimit(), 3.0);
}

TEST(QLMinMaxSliderTest, MouseDragSendsTheActionOnEveryStep)
{
    ensureApplication();
    QLMinMaxSlider slider;
    slider.resize(132, 20);
    slider.setUpperLimit(100);
    slider.setLowerLimit(0);
    slider.setMaxValue(80);
    slider.setMinValue(20);
    slider.grab(); // draws once, so the cell knows its frame
    QSignalSpy spy(&slider, &QLMinMaxSlider::action);

    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(16 + 70, 10));
    EXPECT_EQ(slider.maxValue(), 70.0);
    QTest::mouseMove(&slider, QPoint(16 + 90, 10));
    EXPECT_EQ(slider.maxValue(), 90.0);
    // The release repeats the last point, 90, and does not take 95.
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(16 + 95, 10));
    EXPECT_EQ(slider.maxValue(), 90.0);
    EXPECT_EQ(slider.minValue(), 20.0);
    EXPECT_EQ(slider.doubleValue(), 90.0);
    EXPECT_GE(spy.count(), 3);
    EXPECT_EQ(spy.last().at(0).value<QLMinMaxSlider *>(), &slider);
}

TEST(QLMinMaxSliderTest, DrawsTheRampAndBothHandles)
{
    ensureApplication();
    QLMinMaxSlider slider;
    slider.resize(132, 20);
    slider.setUpperLimit(100);
    slider.setLowerLimit(0);
    slider.setMaxValue(75); // at 91
    slider.setMinValue(25); // at 41
    const QImage image = slider.grab().toImage();
    const QRgb button = slider.palette().color(QPalette::Button).rgb();
    // The local names cross the palette roles: shadow holds Dark, and dark holds Shadow.
    const QRgb shadow = slider.palette().color(QPalette::Dark).rgb();
    const QRgb dark = slider.palette().color(QPalette::Shadow).rgb();
    // If two of these colours were equal, the pixel checks could not tell the parts apart.
    ASSERT_NE(button, shadow);
    ASSERT_NE(shadow, dark);
    ASSERT_NE(button, dark);
    // The lower handle lies to the left of its position, 41, and the upper to the right of its
    // position, 91, so x = 38 and x = 95 fall inside them.
    const struct {
        int x, y;
        QRgb expected;
        const char *what;
    } cases[] = {
        {10, 10, shadow, "filled left of the lower handle"},
        {38, 10, dark, "lower handle, pointing left"},
        {60, 18, shadow, "under the ramp"},
        {60, 3, button, "above the ramp"},
        {95, 10, dark, "upper handle, pointing right"},
        {100, 2, button, "right of the upper handle's point"},
        {120, 10, button, "right of the span"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(image.pixel(c.x, c.y) & 0xFFFFFF, c.expected & 0xFFFFFF) << c.what;
}

} // namespace
