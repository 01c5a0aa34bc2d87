// Where new document windows go: cascaded from the window in front, on the
// screen's available area, clear of the tool panel where there is room; and
// where the tool panel goes beside the window in front, floating or docked.

#include "WindowPlacement.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using WindowPlacement::dockedPanelFrame;
using WindowPlacement::kCascadeStep;
using WindowPlacement::kPanelGap;
using WindowPlacement::newWindowPosition;
using WindowPlacement::toolPanelFrame;

TEST(WindowPlacement, NewWindowsCascadeOnTheAvailableArea)
{
    // An area below a 30-pixel top bar.
    const QRect area(0, 30, 1600, 970);
    const QSize frame(500, 400);
    struct Case {
        const char *what;
        std::optional<QRect> front;
        QPoint expected;
    };
    const Case cases[] = {
        {"the first window: centred", std::nullopt, QPoint(550, 315)},
        {"offset from the window in front", QRect(100, 200, 300, 300), QPoint(100 + kCascadeStep, 200 + kCascadeStep)},
        // A front window of another size: only its corner counts.
        {"from the front window's corner", QRect(550, 315, 800, 100), QPoint(578, 343)},
        // 1100 + 28 + 500 passes the right edge: back to the left one.
        {"past the right edge", QRect(1100, 100, 500, 400), QPoint(0, 128)},
        {"past the bottom edge", QRect(300, 590, 500, 400), QPoint(328, 30)},
        {"past both", QRect(1100, 590, 500, 400), QPoint(0, 30)},
        // A front window partly off the area (moved there by the user).
        {"a front window above the area", QRect(200, -100, 500, 400), QPoint(228, 30)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint at = newWindowPosition(frame, area, c.front, std::nullopt);
        EXPECT_EQ(at, c.expected) << at.x() << ", " << at.y();
        EXPECT_TRUE(area.contains(QRect(at, frame)));
    }
    // Larger than the area: its top-left corner.
    EXPECT_EQ(newWindowPosition(QSize(2000, 1200), area, std::nullopt, std::nullopt), QPoint(0, 30));
}

TEST(WindowPlacement, TheToolPanelStaysClearWhereThereIsRoom)
{
    const QRect area(0, 0, 1920, 1080);
    const QSize frame(500, 450);
    // The panel in the middle, 640 x 380.
    const QRect panel(640, 350, 640, 380);
    struct Case {
        const char *what;
        QSize frame;
        std::optional<QRect> front;
        QPoint expected;
    };
    const Case cases[] = {
        // Centred it would be at (710, 315); left of the panel is 578 away,
        // right of it 578, above and below there is no room.
        {"centred over it: to the nearer side", frame, std::nullopt, QPoint(640 - kPanelGap - 500, 315)},
        // Cascaded to (678, 200): left moves 546, right 610.
        {"cascaded onto it", frame, QRect(650, 172, 500, 450), QPoint(132, 200)},
        // Cascaded to (600, 300), a small window goes up 108 rather than
        // left 168.
        {"small: above", QSize(200, 150), QRect(572, 272, 200, 150), QPoint(600, 350 - kPanelGap - 150)},
        {"below the panel", QSize(300, 200), QRect(900, 672, 300, 200), QPoint(928, 350 + 380 + kPanelGap)},
        {"clear already", frame, QRect(20, 20, 500, 450), QPoint(48, 48)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint at = newWindowPosition(c.frame, area, c.front, panel);
        EXPECT_EQ(at, c.expected) << at.x() << ", " << at.y();
        EXPECT_TRUE(area.contains(QRect(at, c.frame)));
        EXPECT_FALSE(QRect(at, c.frame).intersects(panel));
    }
    // No room beside a panel that fills most of a small screen: the window
    // stays where the cascade put it.
    const QRect small(0, 0, 1024, 768);
    const QRect wide(100, 100, 824, 568);
    EXPECT_EQ(newWindowPosition(frame, small, std::nullopt, wide), QPoint(262, 159));
}

struct PanelCase {
    const char *what;
    QRect area, window;
    QSize panel;
    QRect expected;
};

TEST(WindowPlacement, TheToolPanelGoesWhereItCoversLeastOfTheFrontWindow)
{
    const QRect screen(0, 0, 1600, 1000);
    const QSize panel(300, 500);
    const PanelCase cases[] = {
        {"room on the right", screen, QRect(100, 100, 600, 400), panel, QRect(708, 100, 300, 500)},
        // 1000 + 500 + 8 + 300 passes 1600.
        {"no room on the right: the left", screen, QRect(1000, 100, 500, 400), panel, QRect(692, 100, 300, 500)},
        // Level with the window's top would pass the bottom: raised to 500.
        {"kept on the area's height", screen, QRect(100, 700, 600, 250), panel, QRect(708, 500, 300, 500)},
        // Right and left edges cover 250 columns of it alike; at the area's
        // top 450 rows of it rather than 500 level with it.
        {"no room beside: the right edge, at the top", screen, QRect(50, 50, 1500, 900), panel,
         QRect(1300, 0, 300, 500)},
        // The left edge covers 100 columns of it, the right 300.
        {"no room beside: the left edge covers less", screen, QRect(200, 50, 1400, 900), panel, QRect(0, 0, 300, 500)},
        // Every place level with the window covers its centre (399, 299):
        // the bottom of the area instead, covering as much.
        {"never over the centre", QRect(0, 0, 800, 600), QRect(100, 0, 600, 600), QSize(450, 300),
         QRect(350, 300, 450, 300)},
        {"an area below a top bar", QRect(0, 30, 1600, 970), QRect(100, 40, 600, 400), panel, QRect(708, 40, 300, 500)},
    };
    for (const PanelCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QRect at = toolPanelFrame(c.area, c.window, c.panel);
        EXPECT_EQ(at, c.expected) << at.x() << ", " << at.y() << " " << at.width() << " x " << at.height();
        EXPECT_TRUE(c.area.contains(at));
        EXPECT_FALSE(at.contains(c.window.center()));
    }
}

TEST(WindowPlacement, TheDockedPanelTouchesTheFrontWindow)
{
    const QRect screen(0, 0, 1600, 1000);
    const PanelCase cases[] = {
        {"on the right", screen, QRect(100, 100, 600, 400), QSize(300, 400), QRect(700, 100, 300, 400)},
        {"no room on the right: on the left", screen, QRect(1200, 100, 400, 400), QSize(300, 400),
         QRect(900, 100, 300, 400)},
        {"a window partly above the area", screen, QRect(300, -50, 600, 400), QSize(300, 400), QRect(900, 0, 300, 400)},
        // Neither side has room: at the right edge, at the top, as the
        // floating panel would go.
        {"no room on either side", screen, QRect(50, 50, 1500, 900), QSize(300, 900), QRect(1300, 0, 300, 900)},
    };
    for (const PanelCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QRect at = dockedPanelFrame(c.area, c.window, c.panel);
        EXPECT_EQ(at, c.expected) << at.x() << ", " << at.y() << " " << at.width() << " x " << at.height();
        EXPECT_TRUE(c.area.contains(at));
    }
}

} // namespace
