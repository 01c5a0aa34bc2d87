// What a screen reader is told about the custom controls: what kind of
// control each is, its value as it is now, and the name its owner gave.

#include "BackgroundSlider.h"
#include "QL2DSlider.h"
#include "QLCircularSlider.h"
#include "QLColorWell.h"
#include "QLHaloTextView.h"
#include "QLMinMaxSlider.h"
#include "QLShadowTextView.h"

#include "TestSupport.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct ControlCase {
    const char *what;
    std::function<QWidget *()> make;
    QAccessible::Role role;
    // Sets a value and gives the text that must then be read out as the
    // value (or, for text views, as the name).
    std::function<QString(QWidget *)> change;
    QAccessible::Text spoken;
};

const ControlCase kCases[] = {
    {"2-D slider", [] { return new QL2DSlider; }, QAccessible::Slider,
     [](QWidget *w) {
         auto *pad = static_cast<QL2DSlider *>(w);
         pad->setRange({-100, -100, 200, 200});
         pad->setXValueYValue(25, -40);
         return QStringLiteral("25, -40");
     },
     QAccessible::Value},
    {"background slider", [] { return new BackgroundSlider; }, QAccessible::Slider,
     [](QWidget *w) {
         auto *pad = static_cast<BackgroundSlider *>(w);
         pad->setRange({0, 0, 1, 1});
         pad->setXValueYValue(0.5, 0.25);
         return QStringLiteral("0.5, 0.25");
     },
     QAccessible::Value},
    {"range slider", [] { return new QLMinMaxSlider; }, QAccessible::Slider,
     [](QWidget *w) {
         auto *range = static_cast<QLMinMaxSlider *>(w);
         range->setLowerLimit(0);
         range->setUpperLimit(255);
         range->setMinValue(12);
         range->setMaxValue(200);
         return QStringLiteral("12 – 200");
     },
     QAccessible::Value},
    {"circular slider", [] { return new QLCircularSlider; }, QAccessible::Dial,
     [](QWidget *w) {
         static_cast<QLCircularSlider *>(w)->setDoubleValue(-90);
         return QStringLiteral("270.0°");
     },
     QAccessible::Value},
    {"colour well", [] { return new QLColorWell; }, QAccessible::ColorChooser,
     [](QWidget *w) {
         static_cast<QLColorWell *>(w)->setColor(QColor(255, 128, 0));
         return QStringLiteral("#ffff8000");
     },
     QAccessible::Value},
    {"shadow text", [] { return new QLShadowTextView; }, QAccessible::StaticText,
     [](QWidget *w) {
         static_cast<QLShadowTextView *>(w)->setTitle(QStringLiteral("Version 0.1"));
         return QStringLiteral("Version 0.1");
     },
     QAccessible::Name},
    {"halo text", [] { return new QLHaloTextView; }, QAccessible::StaticText,
     [](QWidget *w) {
         static_cast<QLHaloTextView *>(w)->setTitle(QStringLiteral("Midtone"));
         return QStringLiteral("Midtone");
     },
     QAccessible::Name},
};

TEST(ControlAccessibility, EachControlSaysWhatItIsAndReadsItsValueNow)
{
    ensureApplication();
    for (const ControlCase &c : kCases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> control(c.make());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control.get());
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), c.role);
        // Asked after the change, through the interface made before it.
        const QString expected = c.change(control.get());
        EXPECT_EQ(face->text(c.spoken), expected);
        // The name the owner gives is the one read out.
        control->setAccessibleName(QStringLiteral("Hue"));
        EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Hue"));
    }
}

} // namespace
