// The fine slider: a plain drag is QSlider's own, Shift drags at a tenth of
// the rate without a jump when Shift comes or goes, the wheel moves one
// wheel step a notch (a tenth of one with Shift), and the keys still work.
#include "QLFineSlider.h"

#include "TestSupport.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Both kinds of slider with the handle's place open to the test.
template <class Slider>
class Exposed : public Slider {
public:
    Exposed() : Slider(Qt::Horizontal) {}
    QPoint handleCentre()
    {
        QStyleOptionSlider option;
        this->initStyleOption(&option);
        return this->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center();
    }
};

template <class Slider>
void setUpSlider(Slider &slider)
{
    slider.setRange(-10000, 10000);
    slider.setSingleStep(10);
    slider.setPageStep(1000);
    slider.setFixedSize(300, 24);
    slider.setValue(0);
    slider.show();
}

void moveTo(QWidget *slider, QPoint at, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(slider->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                     modifiers);
    QCoreApplication::sendEvent(slider, &move);
}

void wheel(QWidget *slider, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool inverted = false)
{
    const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
    QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      inverted);
    QCoreApplication::sendEvent(slider, &event);
}

// Made before the fixture's slider.
struct WithApplication {
    WithApplication() { ensureApplication(); }
};

class FineSlider : public testing::Test, private WithApplication {
protected:
    void SetUp() override
    {
        setUpSlider(fine);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fine));
    }

    // Presses the handle and returns where.
    QPoint pressHandle(Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPoint at = fine.handleCentre();
        QTest::mousePress(&fine, Qt::LeftButton, modifiers, at);
        return at;
    }

    Exposed<QLFineSlider> fine;
};

TEST_F(FineSlider, APlainDragGivesQSlidersValueForEachPosition)
{
    Exposed<QSlider> plain;
    setUpSlider(plain);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    const QPoint start = pressHandle();
    QTest::mousePress(&plain, Qt::LeftButton, Qt::NoModifier, plain.handleCentre());
    ASSERT_EQ(plain.handleCentre(), start);
    for (int dx : {1, 7, 40, -25, -150, 149, 400, -400}) {
        SCOPED_TRACE(dx);
        const QPoint at = start + QPoint(dx, 0);
        moveTo(&fine, at, Qt::NoModifier);
        moveTo(&plain, at, Qt::NoModifier);
        EXPECT_EQ(fine.value(), plain.value());
    }
    EXPECT_EQ(fine.value(), fine.minimum()); // dragged past the left end
    QTest::mouseRelease(&fine, Qt::LeftButton, Qt::NoModifier, start + QPoint(-400, 0));
    QTest::mouseRelease(&plain, Qt::LeftButton, Qt::NoModifier, start + QPoint(-400, 0));
}

TEST_F(FineSlider, ShiftDragsAtATenthOfTheRate)
{
    // How far a plain drag of 60 pixels goes.
    QPoint start = pressHandle();
    moveTo(&fine, start + QPoint(60, 0), Qt::NoModifier);
    const int plainMove = fine.value();
    QTest::mouseRelease(&fine, Qt::LeftButton, Qt::NoModifier, start + QPoint(60, 0));
    ASSERT_GT(plainMove, 3000);
    // QSlider places the handle to the pixel: the plain move is right to
    // half a pixel's values, a tenth of it to a twentieth.
    const double tolerance = plainMove / 60.0 / 20.0 + 1.0;

    fine.setValue(0);
    start = pressHandle(Qt::ShiftModifier);
    moveTo(&fine, start + QPoint(60, 0), Qt::ShiftModifier);
    EXPECT_NEAR(fine.value(), plainMove / 10.0, tolerance);
    moveTo(&fine, start + QPoint(-60, 0), Qt::ShiftModifier);
    EXPECT_NEAR(fine.value(), -plainMove / 10.0, tolerance);
    // Every pixel of the way is a step of its own, a tenth of a plain one.
    moveTo(&fine, start + QPoint(-59, 0), Qt::ShiftModifier);
    EXPECT_NEAR(fine.value(), -plainMove / 10.0 * 59 / 60, tolerance);
    QTest::mouseRelease(&fine, Qt::LeftButton, Qt::ShiftModifier, start + QPoint(-59, 0));
    EXPECT_FALSE(fine.isSliderDown());
}

TEST_F(FineSlider, ShiftComingOrGoingDuringADragMovesNothingByItself)
{
    const QPoint start = pressHandle();
    moveTo(&fine, start + QPoint(30, 0), Qt::NoModifier);
    const int beforeShift = fine.value();
    // Right to half a pixel's values over 30 pixels.
    const double perPixel = beforeShift / 30.0;
    const double error = perPixel / 60.0;
    // Shift down: the handle stays, then goes on at a tenth of the rate.
    moveTo(&fine, start + QPoint(30, 0), Qt::ShiftModifier);
    EXPECT_EQ(fine.value(), beforeShift);
    moveTo(&fine, start + QPoint(90, 0), Qt::ShiftModifier);
    const int fineMove = fine.value() - beforeShift;
    EXPECT_NEAR(fineMove, perPixel * 60 / 10, error * 6 + 1);
    // Shift up: no jump back under the pointer, the normal rate from here.
    const int beforeRelease = fine.value();
    moveTo(&fine, start + QPoint(90, 0), Qt::NoModifier);
    EXPECT_EQ(fine.value(), beforeRelease);
    moveTo(&fine, start + QPoint(100, 0), Qt::NoModifier);
    EXPECT_NEAR(fine.value() - beforeRelease, perPixel * 10, error * 10 + perPixel / 2 + 1);
    QTest::mouseRelease(&fine, Qt::LeftButton, Qt::NoModifier, start + QPoint(100, 0));

    // The next plain drag is QSlider's own again: the handle follows the pointer.
    const QPoint again = pressHandle();
    moveTo(&fine, again + QPoint(10, 0), Qt::NoModifier);
    EXPECT_EQ(std::abs(fine.handleCentre().x() - (again.x() + 10)) <= 1, true) << fine.handleCentre().x();
    QTest::mouseRelease(&fine, Qt::LeftButton, Qt::NoModifier, again + QPoint(10, 0));
}

TEST_F(FineSlider, EachWheelNotchMovesOneWheelStep)
{
    EXPECT_EQ(fine.wheelStep(), 10); // the single step until set
    fine.setWheelStep(200);
    const struct {
        int start;
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        bool inverted;
        int expected;
    } cases[] = {
        {0, {0, 120}, Qt::NoModifier, false, 200},   // up
        {0, {0, -120}, Qt::NoModifier, false, -200}, // down
        {0, {0, 360}, Qt::NoModifier, false, 600},   // three notches at once
        {0, {-120, 0}, Qt::NoModifier, false, 200},  // a tilt to the right
        {0, {0, 120}, Qt::NoModifier, true, -200},   // natural scrolling
        {0, {0, 120}, Qt::ShiftModifier, false, 20}, // Shift: a tenth
        {0, {0, -240}, Qt::ShiftModifier, false, -40},
        {9900, {0, 120}, Qt::NoModifier, false, 10000}, // held at the ends
        {-9950, {0, -360}, Qt::NoModifier, false, -10000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.angle.x() << "," << c.angle.y() << " " << c.inverted);
        fine.setValue(c.start);
        wheel(&fine, c.angle, c.modifiers, c.inverted);
        EXPECT_EQ(fine.value(), c.expected);
    }

    // A fine wheel's small turns add up to whole notches.
    fine.setValue(0);
    wheel(&fine, {0, 40});
    wheel(&fine, {0, 40});
    EXPECT_EQ(fine.value(), 0);
    wheel(&fine, {0, 40});
    EXPECT_EQ(fine.value(), 200);
}

TEST_F(FineSlider, TheArrowKeysStillMoveOneSingleStep)
{
    fine.setValue(1234);
    QTest::keyClick(&fine, Qt::Key_Right);
    EXPECT_EQ(fine.value(), 1244);
    QTest::keyClick(&fine, Qt::Key_Left);
    QTest::keyClick(&fine, Qt::Key_Left);
    EXPECT_EQ(fine.value(), 1224);
    QTest::keyClick(&fine, Qt::Key_PageUp);
    EXPECT_EQ(fine.value(), 2224);
}

} // namespace
