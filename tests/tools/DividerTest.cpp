#include "Divider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <tuple>

namespace {

class FakeOwner : public Divider::Owner {
public:
    QSizeF visibleSize() const override { return size; }
    bool preferenceShowDivider() const override { return showDivider; }
    bool preferenceShowsLabels() const override { return showsLabels; }
    void drawMainWindow() override { ++redraws; }

    QSizeF size{400, 300};
    bool showDivider = true;
    bool showsLabels = true;
    int redraws = 0;
};

TEST(Divider, NormalisesTheZeroLineToTheCentreVertical)
{
    FakeOwner owner;
    Divider divider(owner);
    EXPECT_EQ(divider.a(), 0.0);
    EXPECT_EQ(divider.dividerA(), 1.0);
    EXPECT_EQ(divider.dividerB(), 0.0);
    // Column w/2 of a 400-wide preview.
    EXPECT_EQ(divider.dividerD(), 200.0);
    EXPECT_EQ(divider.d(), 0.0);

    divider.setLine(3, 4, 10);
    divider.normalizeDivider();
    EXPECT_DOUBLE_EQ(divider.a(), 0.6);
    EXPECT_DOUBLE_EQ(divider.b(), 0.8);
    EXPECT_DOUBLE_EQ(divider.d(), 2.0);
    // Normalising again changes nothing.
    divider.normalizeDivider();
    EXPECT_DOUBLE_EQ(divider.a(), 0.6);
    EXPECT_DOUBLE_EQ(divider.d(), 2.0);
    EXPECT_EQ(owner.redraws, 0);
}

TEST(Divider, UnusableNumbersFallBackToTheCentreVertical)
{
    FakeOwner owner;
    Divider divider(owner);
    const double nan = std::nan(""), inf = HUGE_VAL;
    for (auto [a, b, d] :
         {std::tuple{nan, 0.0, 0.0}, std::tuple{1.0, inf, 0.0}, std::tuple{1.0, 0.0, nan}, std::tuple{0.0, 0.0, 5.0}}) {
        divider.setLine(a, b, d);
        divider.normalizeDivider();
        EXPECT_EQ(divider.a(), 1.0);
        EXPECT_EQ(divider.b(), 0.0);
        EXPECT_EQ(divider.d(), 0.0);
    }
    // Squares that underflow still give a unit normal.
    divider.setLine(3e-200, -4e-200, 1e-200);
    divider.normalizeDivider();
    EXPECT_DOUBLE_EQ(divider.a(), 0.6);
    EXPECT_DOUBLE_EQ(divider.b(), -0.8);
    EXPECT_DOUBLE_EQ(divider.d(), 0.2);
}

TEST(Divider, OffsetInPreviewPixels)
{
    FakeOwner owner;
    Divider divider(owner);
    divider.setLine(3, 4, 10);
    // d' = 2 + 0.6 * 200 + 0.8 * 150 = 242. The line's point nearest the
    // centre, (1.2, 1.6) in the divider frame, is column 201.2, row 151.6:
    // 0.6 * 201.2 + 0.8 * 151.6 = 242.
    EXPECT_DOUBLE_EQ(divider.dividerD(), 242.0);
    EXPECT_DOUBLE_EQ(divider.dividerA() * 201.2 + divider.dividerB() * 151.6, 242.0);
}

TEST(Divider, RotationAnchorIsTheLinePointNearestTheCentre)
{
    FakeOwner owner;
    Divider divider(owner);
    divider.setLine(0.6, 0.8, 10);
    // (a d, b d) = (6, 8) in the frame with y down: (200 + 6, 150 - 8) y up.
    const QPointF anchor = divider.rotationAnchor();
    EXPECT_DOUBLE_EQ(anchor.x(), 206.0);
    EXPECT_DOUBLE_EQ(anchor.y(), 142.0);
}

TEST(Divider, RotationModeOnlyNearTheLineOutsideTheCentralBox)
{
    struct Case {
        double a, b, d;
        QPointF p;
        bool rotates;
    };
    // A 600 x 300 view: the central box is 100 < x < 500, 50 < y < 250.
    const Case cases[] = {
        {1, 0, 0, {300, 150}, false},    // on the line, inside the box
        {1, 0, 0, {300, 20}, true},      // on the line, below the box
        {1, 0, 0, {309.9, 20}, true},    // 9.9 from the line
        {1, 0, 0, {310, 20}, false},     // 10 from the line
        {1, 0, 0, {290.5, 280}, true},   // above the box
        {1, 0, 0, {100, 150}, false},    // on the box's edge, 200 away
        {1, 0, -200, {100, 150}, true},  // the line x = 100 on the box's edge
        {1, 0, -200, {101, 150}, false}, // just inside the box, 1 away
        {1, 0, -200, {105, 260}, true},  // outside the box, 5 away
        // y runs down in the divider frame: the line 100 above the centre
        // (y = -100) is at y 250 of the view, on the box's edge.
        {0, 1, -100, {300, 250}, true},
        {0, 1, -100, {300, 50}, false},
        {0, 1, -100, {595, 245}, true},  // outside the box sideways, 5 away
        {0, 1, -100, {495, 245}, false}, // inside the box
    };
    for (const Case &c : cases) {
        FakeOwner owner;
        owner.size = QSizeF(600, 300);
        Divider divider(owner);
        divider.setLine(c.a, c.b, c.d);
        EXPECT_EQ(divider.isRotationMode(c.p), c.rotates)
            << c.a << " " << c.b << " " << c.d << " at " << c.p.x() << ", " << c.p.y();
    }
}

TEST(Divider, RotationThroughAnchorAndMouse)
{
    struct Case {
        double a, b; // normal before the turn (d plays no part)
        QPointF anchor, p;
        double a2, b2, d2;
    };
    const Case cases[] = {
        // Anchor (50, 50) in the frame, v = (30, 40): (a', b') = (40, -30) / 50
        // = (0.8, -0.6), within 90 degrees of (1, 0); d = 40 - 30 = 10.
        {1, 0, {250, 100}, {280, 60}, 0.8, -0.6, 10},
        // The same turn from the opposite normal keeps that side.
        {-1, 0, {250, 100}, {280, 60}, -0.8, 0.6, -10},
        // Mouse straight up from the centre: v = (0, -100) gives (-1, 0),
        // turned round to stay with (1, 0).
        {1, 0, {200, 150}, {200, 250}, 1, 0, 0},
        // A right angle keeps the normal as computed: v = (100, 0) -> (0, -1).
        {1, 0, {200, 150}, {300, 150}, 0, -1, 0},
        // One jump of 135 degrees (mouse from straight up to the lower
        // right, v = (70, 70)): (0.7071, -0.7071) is within 90 degrees of
        // (1, 0) and is kept, the side opposite to a steady turn.
        {1, 0, {200, 150}, {270, 80}, std::numbers::sqrt2 / 2, -std::numbers::sqrt2 / 2, 0},
    };
    for (const Case &c : cases) {
        FakeOwner owner;
        Divider divider(owner);
        divider.setLine(c.a, c.b, 123);
        divider.rotateDividerTo(c.p, c.anchor);
        EXPECT_NEAR(divider.a(), c.a2, 1e-12) << c.p.x() << ", " << c.p.y();
        EXPECT_NEAR(divider.b(), c.b2, 1e-12) << c.p.x() << ", " << c.p.y();
        EXPECT_NEAR(divider.d(), c.d2, 1e-12) << c.p.x() << ", " << c.p.y();
        EXPECT_EQ(owner.redraws, 1);
    }
}

TEST(Divider, MouseOnTheAnchorChangesNothing)
{
    FakeOwner owner;
    Divider divider(owner);
    divider.setLine(0.6, 0.8, 7);
    divider.rotateDividerTo({250, 100}, {250, 100});
    // Points that are not numbers are ignored as well.
    divider.rotateDividerTo({std::nan(""), 100}, {250, 100});
    divider.moveDividerTo({HUGE_VAL, 100});
    EXPECT_EQ(divider.a(), 0.6);
    EXPECT_EQ(divider.b(), 0.8);
    EXPECT_EQ(divider.d(), 7);
    EXPECT_EQ(owner.redraws, 0);
}

// Turns the line with the mouse on a circle about the anchor, in steps of
// `stepDegrees`, once round.
void turnFullCircle(double stepDegrees)
{
    FakeOwner owner;
    Divider divider(owner);
    divider.setLine(0, 0, 0); // a new document
    const QPointF anchor = divider.rotationAnchor();
    ASSERT_EQ(anchor, QPointF(200, 150));
    const int steps = int(std::lround(360.0 / std::fabs(stepDegrees)));
    double turned = 0.0;
    for (int i = 1; i <= steps; ++i) {
        // Mouse starts straight up (on the line) and goes round.
        const double t = (90.0 + i * stepDegrees) * std::numbers::pi / 180.0;
        const QPointF p(anchor.x() + 100 * std::cos(t), anchor.y() + 100 * std::sin(t));
        const double a0 = divider.a(), b0 = divider.b();
        divider.rotateDividerTo(p, anchor);
        const double a = divider.a(), b = divider.b(), d = divider.d();
        // The line passes through the anchor (the centre) and the mouse.
        EXPECT_NEAR(d, 0.0, 1e-9);
        EXPECT_NEAR(a * (p.x() - 200) + b * (150 - p.y()), d, 1e-4);
        // A point one unit off the anchor on the processed side of the line
        // before this step is on the processed side after it.
        EXPECT_GT(a * a0 + b * b0 - d, 0.0) << "step " << i;
        turned += std::atan2(a0 * b - b0 * a, a0 * a + b0 * b);
    }
    // The normal went once round with the mouse and is back where it
    // started: the processed side is again on the right.
    EXPECT_NEAR(std::fabs(turned), 2 * std::numbers::pi, 1e-6);
    EXPECT_NEAR(divider.a(), 1.0, 1e-6);
    EXPECT_NEAR(divider.b(), 0.0, 1e-6);
    EXPECT_EQ(owner.redraws, steps);
}

TEST(Divider, FullCircleInSmallStepsKeepsTheProcessedSide)
{
    turnFullCircle(5);
    turnFullCircle(-5);
    turnFullCircle(60);
}

TEST(Divider, MovesParallelThroughThePoint)
{
    FakeOwner owner;
    Divider divider(owner);
    divider.moveDividerTo({250, 100});
    // The zero line becomes x = 0, then moves to x = 250 - 200 = 50:
    // column 250 of the preview.
    EXPECT_EQ(divider.a(), 1.0);
    EXPECT_EQ(divider.d(), 50.0);
    EXPECT_EQ(divider.dividerD(), 250.0);
    EXPECT_EQ(owner.redraws, 1);

    divider.setLine(3, 4, 0);
    // (210, 130) is (10, 20) in the frame: d = 0.6 * 10 + 0.8 * 20 = 22.
    divider.moveDividerTo({210, 130});
    EXPECT_DOUBLE_EQ(divider.a(), 0.6);
    EXPECT_DOUBLE_EQ(divider.b(), 0.8);
    EXPECT_DOUBLE_EQ(divider.d(), 22.0);
    EXPECT_EQ(owner.redraws, 2);
}

TEST(Divider, SwitchStartsFromThePreferences)
{
    for (auto [showDivider, showsLabels, on] : {std::tuple{false, false, false}, std::tuple{true, false, true},
                                                std::tuple{false, true, true}, std::tuple{true, true, true}}) {
        FakeOwner owner;
        owner.showDivider = showDivider;
        owner.showsLabels = showsLabels;
        Divider divider(owner);
        EXPECT_EQ(divider.flag(), on) << showDivider << showsLabels;
        divider.toggleDivider();
        EXPECT_EQ(divider.flag(), !on);
        EXPECT_EQ(owner.redraws, 0);
    }
}

TEST(Divider, VisibilityCombinesSwitchAndPreferences)
{
    struct Row {
        bool showDivider, showsLabels;
        bool line, labels; // with the switch on; with it off both are hidden
    };
    const Row rows[] = {
        {false, false, true, true},
        {true, false, true, false},
        {false, true, false, true},
        {true, true, true, true},
    };
    FakeOwner owner;
    owner.showDivider = false;
    owner.showsLabels = false;
    Divider divider(owner); // switch off
    for (bool on : {false, true}) {
        for (const Row &row : rows) {
            // The preferences are read on every call.
            owner.showDivider = row.showDivider;
            owner.showsLabels = row.showsLabels;
            SCOPED_TRACE(testing::Message() << on << row.showDivider << row.showsLabels);
            EXPECT_EQ(divider.showsDivider(), on && row.line);
            EXPECT_EQ(divider.showsLabels(), on && row.labels);
        }
        divider.toggleDivider();
    }
}

} // namespace
