/*
 * Drives a circular slider through its setters, text field and mouse events, then checks the
 * angle, the field's text, the drawn knob and the actions sent. Angles set by code are wrapped by
 * full turns and moved to the nearer arc end, while typed angles stay as entered. The fixture
 * gives each test a fresh 100 by 100 slider wired to a counting target. A press in the ring starts
 * a drag that lasts until the release, so the order of mouse events matters.
 */
#include "QLCircularSlider.h"

#include "TestSupport.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Counts the actions it receives.
class Target : public QObject {
    Q_OBJECT
public:
    int count = 0;
    double lastAngle = -1;

public Q_SLOTS:
    // Found by name, so it must stay a slot and match the string given to setAction.
    void angleChanged(QLCircularSlider *sender)
    {
        ++count;
        lastAngle = sender->doubleValue();
    }
};

class QLCircularSliderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A QApplication must exist before any widget is constructed, which is why the slider is
        // built here and not with the members.
        ensureApplication();
        slider = std::make_unique<QLCircularSlider>(QRect(0, 0, 100, 100));
        slider->setTarget(&target);
        slider->setAction("angleChanged");
    }

    // Compares one rendered pixel on the circle of radius 36 with pixel (6, 6) of the knob's
    // image. The sine is subtracted because y grows downwards: 90 degrees samples (50, 14) and 40
    // degrees samples (78, 27). Image pixels match widget units only at a device pixel ratio of 1.
    bool knobAt(double degrees)
    {
        const QImage image = slider->grab().toImage();
        const double theta = degrees * M_PI / 180.0;
        const int x = int(std::lround(50 + 36 * std::cos(theta)));
        const int y = int(std::lround(50 - 36 * std::sin(theta)));
        return image.pixel(x, y) == QLCircularSlider::knobImage().pixel(6, 6);
    }

    // Declared before the slider, so it is destroyed after it and outlives its user.
    Target target;
    std::unique_ptr<QLCircularSlider> slider;
};

TEST_F(QLCircularSliderTest, StartsAtZeroInAFullTurn)
{
    EXPECT_EQ(slider->doubleValue(), 0.0);
    EXPECT_EQ(slider->minValue(), 0.0);
    EXPECT_EQ(slider->maxValue(), 360.0);
    EXPECT_EQ(slider->field()->text(), QStringLiteral("0.0"));
    // A 96-unit ring: (96 + 96) * 0.75 / 4.
    EXPECT_EQ(slider->radius(), 36.0);
    EXPECT_EQ(slider->center(), QPointF(50, 50));
    EXPECT_EQ(slider->field()->geometry(), QRect(28, 42, 44, 16));
}

// The wrap lands in the turn that starts at the minimum and leaves out that turn's far end: from
// -180 to 180, setting 180 gives -180.
TEST_F(QLCircularSliderTest, ValuesWrapAndSnapToTheNearerArcEnd)
{
    const struct {
        double minValue, maxValue, value, expected;
    } cases[] = {
        {0, 360, -90, 270},     {0, 360, 725, 5},       {0, 360, 360, 0},
        {0, 360, 359.5, 359.5}, {30, 90, 200, 90}, // 110 from 90, 170 from 30
        {30, 90, 300, 30},                         // 90 from 30, 150 from 90
        {30, 90, 240, 90},                         // 150 from each: the tie goes to the maximum
        {30, 90, 45, 45},       {30, 90, -300, 60},     {30, 90, 10, 30},
        {-180, 180, 190, -170}, {-180, 180, 180, -180}, {0, 720, 1000, 280}, // wrapped into the first turn
    };
    for (const auto &c : cases) {
        QLCircularSlider control(QRect(0, 0, 100, 100));
        control.setMaxValue(c.maxValue);
        control.setMinValue(c.minValue);
        control.setDoubleValue(c.value);
        EXPECT_DOUBLE_EQ(control.doubleValue(), c.expected) << c.minValue << ".." << c.maxValue << " " << c.value;
    }
}

// A wrap that took off 360 in a loop would never end with these numbers.
TEST_F(QLCircularSliderTest, HugeArcEndsDoNotStall)
{
    // Near 1e300 a turn of 360 is far below one step of a double, so taking
    // turns off changes nothing; the value must still settle.
    slider->setMaxValue(-1e300); // 45 is about 1e300 beyond it
    slider->setDoubleValue(45);
    // Distance to 0 is 360 - 1e300, far below the distance to the maximum.
    EXPECT_EQ(slider->doubleValue(), 0.0);

    QLCircularSlider same(QRect(0, 0, 100, 100));
    same.setMaxValue(1e300);
    same.setMinValue(1e300);
    same.setDoubleValue(45); // wraps to 1e300 itself, inside the arc
    EXPECT_EQ(same.doubleValue(), 1e300);
}

// Moving either end settles the current angle again. The angle can rest at 360 here because that
// is the nearer end, although setting 360 on a full turn gives 0.
TEST_F(QLCircularSliderTest, NewArcEndsBringTheAngleIn)
{
    slider->setDoubleValue(45);
    slider->setMinValue(100); // 55 from 100, 45 from 360
    EXPECT_EQ(slider->doubleValue(), 360.0);
    EXPECT_EQ(slider->field()->text(), QStringLiteral("360.0"));
    slider->setMaxValue(200); // 360 is 100 from 100 and 160 from 200
    EXPECT_EQ(slider->doubleValue(), 100.0);
}

TEST_F(QLCircularSliderTest, ConversionsAndTheField)
{
    const struct {
        double angle;
        // Halves round up; rounding to even would give 12 for 12.5 and 0 for 0.5.
        int expected;
    } cases[] = {{12.5, 13}, {12.49, 12}, {0.5, 1}};
    for (const auto &c : cases) {
        slider->setDoubleValue(c.angle);
        EXPECT_EQ(slider->intValue(), c.expected) << c.angle;
    }
    slider->setDoubleValue(12.26);
    EXPECT_EQ(slider->field()->text(), QStringLiteral("12.3"));
    EXPECT_EQ(slider->floatValue(), 12.26f);
    slider->setIntValue(-10);
    EXPECT_EQ(slider->doubleValue(), 350.0);
    slider->setFloatValue(std::nanf(""));
    EXPECT_EQ(slider->doubleValue(), 0.0);
}

TEST_F(QLCircularSliderTest, TypedAnglesStandAsTyped)
{
    slider->setMaxValue(90);
    slider->field()->setFocus();
    slider->field()->selectAll();
    QTest::keyClicks(slider->field(), QStringLiteral("400"));
    EXPECT_EQ(slider->doubleValue(), 400.0);
    // The typed text already counts as the value, but the action waits for Return.
    EXPECT_EQ(target.count, 0);
    QTest::keyClick(slider->field(), Qt::Key_Return);
    EXPECT_EQ(slider->doubleValue(), 400.0);
    EXPECT_EQ(slider->field()->text(), QStringLiteral("400"));
    EXPECT_EQ(target.count, 1);
    // 400 - 360 = 40: the knob is drawn at the wrapped angle while the stored value stays 400.
    EXPECT_TRUE(knobAt(40));
    EXPECT_FALSE(knobAt(0));
    // The next value set goes through the arc again.
    slider->setDoubleValue(slider->doubleValue());
    EXPECT_EQ(slider->doubleValue(), 40.0);
}

TEST_F(QLCircularSliderTest, DraggingInTheRingsBand)
{
    // Knob diagonal about 16.97: the band is about 19.03 to 52.97 from the
    // centre.
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(50, 45));
    EXPECT_EQ(slider->doubleValue(), 0.0);
    EXPECT_EQ(target.count, 0);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(50, 45));

    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(50, 14));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 90.0);
    EXPECT_EQ(target.count, 1);
    EXPECT_EQ(target.lastAngle, 90.0);
    EXPECT_TRUE(knobAt(90));
    QTest::mouseMove(slider.get(), QPoint(14, 50));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 180.0);
    QTest::mouseMove(slider.get(), QPoint(50, 86));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 270.0);
    // Once grabbed, the knob follows the pointer anywhere; the release point
    // itself is not applied.
    QTest::mouseMove(slider.get(), QPoint(60, 50));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.0);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(50, 14));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.0);
    // One action for the press and one for each of the three moves; the releases add none.
    EXPECT_EQ(target.count, 4);

    // Outside the band, and while disabled, nothing moves.
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(99, 99));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.0);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(99, 99));
    slider->setEnabled(false);
    EXPECT_FALSE(slider->field()->isEnabled());
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(50, 14));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.0);
    EXPECT_EQ(target.count, 4);
}

TEST_F(QLCircularSliderTest, ATargetWithoutTheActionIsLeftAlone)
{
    QObject plain;
    slider->setTarget(&plain);
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(50, 14));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 90.0);
    slider->setAction("missing");
    slider->setTarget(&target);
    // No release has come since the press, so the drag is still on and this move continues it.
    QTest::mouseMove(slider.get(), QPoint(14, 50));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 180.0);
    EXPECT_EQ(target.count, 0);
}

} // namespace

#include "QLCircularSliderTest.moc"
