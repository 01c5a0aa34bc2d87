// The tool panel as desktop users handle it: every tool's sliders long
// enough for fine settings, and a click anywhere in the panel giving it the
// keyboard, so that Escape resets the tool at once.
#include "PanelClickFocus.h"
#include "PanelTestSupport.h"

#include "FloatSwitchPanel.h"
#include "Module.h"
#include "QLFineSlider.h"
#include "QLRadioButton.h"
#include "SliderFieldPane.h"
#include "ToolCatalog.h"
#include "ToolDescription.h"
#include "ToolInspector.h"
#include "ToolPane.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Builds every tool of the catalog with its pane and puts both into one panel. tools[i], panes[i]
// and the panel's inspector index i stand for the same tool, and the tests use one index for all
// three.
class ToolPanelHabits : public testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        host.bitmap = onePixel(90, 120, 150);
        panel = std::make_unique<ToolInspector>(host);
        for (const ToolDescription *description : toolCatalog()) {
            tools.push_back(description->make(host));
            panes.push_back(makeToolPane(*tools.back()));
            // A failed ASSERT returns from SetUp, and gtest then leaves out the test body, so no
            // test runs with half the tools.
            ASSERT_TRUE(panel->addInspector(panes.back().get(), tools.back().get()));
        }
        panel->setInspectorIndex(0);
    }

    // The panel was given plain pointers to the panes and the tools, and each pane was made from
    // its tool, so they go in the reverse order of making.
    void TearDown() override
    {
        panel.reset();
        panes.clear();
        tools.clear();
    }

    // Gives -1 when no tool has the name; tools without a description are passed over. Check the
    // result before using it as an unsigned index.
    int indexOf(const QString &name) const
    {
        for (size_t i = 0; i < tools.size(); ++i)
            if (tools[i]->description() && tools[i]->description()->name == name)
                return int(i);
        return -1;
    }

    // Declared first and so destroyed last: the settings stay redirected while the other members
    // are made and taken down.
    TemporaryDefaults defaults;
    PanelHost host;
    std::vector<std::unique_ptr<Module>> tools;
    std::vector<std::unique_ptr<QWidget>> panes;
    std::unique_ptr<ToolInspector> panel;
};

TEST_F(ToolPanelHabits, EveryToolsSlidersAreAtLeast240PixelsLongAndWhollyInThePanel)
{
    FloatSwitchPanel *window = panel->panel();
    // A frame kept from a narrower panel does not squeeze the sliders.
    window->resize(200, 200);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    int sliders = 0;
    for (int i = 0; i < int(tools.size()); ++i) {
        SCOPED_TRACE(tools[size_t(i)]->nibName().toStdString());
        panel->setInspectorIndex(i);
        // The pane just chosen may get its final size only when pending layout events are handled,
        // so this comes before measuring.
        QCoreApplication::processEvents();
        for (QLFineSlider *slider : panes[size_t(i)]->findChildren<QLFineSlider *>()) {
            ++sliders;
            EXPECT_TRUE(slider->isVisible());
            EXPECT_GE(slider->width(), SliderFieldPane::kMinimumSliderLength);
            // A slider's own position is relative to its parent, so its corner is mapped to the
            // window before the two rectangles are compared.
            const QRect inPanel(slider->mapTo(window, QPoint(0, 0)), slider->size());
            EXPECT_TRUE(window->rect().contains(inPanel))
                << inPanel.x() << "," << inPanel.y() << " " << inPanel.width() << " in " << window->width();
        }
    }
    // Without a count the loops would also pass if no slider were found.
    EXPECT_GE(sliders, 15); // the rows of the six tools with field sliders
}

TEST_F(ToolPanelHabits, AClickAnywhereInThePanelGivesItTheKeyboard)
{
    FloatSwitchPanel *window = panel->panel();
    takeKeyboardOnClick(window);
    const int saturation = indexOf(QStringLiteral("saturation"));
    ASSERT_GE(saturation, 0);
    panel->setInspectorIndex(saturation);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto *pane = qobject_cast<SliderFieldPane *>(panes[size_t(saturation)].get());
    ASSERT_TRUE(pane);
    QLabel *label = pane->findChild<QLabel *>();
    ASSERT_TRUE(label);

    // An image window in front, with the keyboard.
    QWidget image;
    image.resize(300, 200);
    image.show();

    const struct {
        const char *what;
        QWidget *pressed;
        // A null point stands for the centre of the widget, so (0, 0) itself cannot be asked for.
        QPoint at;
        QWidget *focus; // null: any child of the panel
    } clicks[] = {
        {"the background", window, QPoint(2, window->height() / 2), nullptr},
        {"a tool button", panel->radioButton(saturation), QPoint(), panel->radioButton(saturation)},
        {"a label", label, QPoint(), pane->field(0)},
        {"the pane's background", pane, QPoint(1, 1), nullptr},
    };
    for (const auto &click : clicks) {
        SCOPED_TRACE(click.what);
        // Each round starts with the keyboard in the other window; otherwise the focus left by the
        // click before would pass for a result of this one.
        image.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&image));
        // Gives Escape something to undo: the field has to be back at its default text at the end
        // of the round.
        tools[size_t(saturation)]->setFieldText(0, QStringLiteral("42.0"));

        QTest::mouseClick(click.pressed, Qt::LeftButton, Qt::NoModifier,
                          click.at.isNull() ? click.pressed->rect().center() : click.at);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->window(), window);
        if (click.focus) {
            EXPECT_EQ(focus, click.focus);
        }

        // Escape is the panel's Reset.
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_EQ(tools[size_t(saturation)]->fieldText(0),
                  tools[size_t(saturation)]->description()->fields[0].defaultText);
    }
}

TEST(PanelClickFocus, APressLeavesTheFocusWhereItMakesSense)
{
    ensureApplication();
    TemporaryDefaults defaults;
    Panel panel;
    // Made first, the field comes first in the Tab order, which the checks without an earlier
    // focus rely on.
    auto *field = new QLineEdit(&panel);
    auto *label = new QLabel(QStringLiteral("Amount"), &panel);
    auto *button = new QPushButton(QStringLiteral("Reset"), &panel);
    auto *plain = new QLabel(QStringLiteral("Note"), &panel);
    field->setGeometry(10, 10, 100, 24);
    label->setGeometry(10, 40, 100, 24);
    button->setGeometry(10, 70, 100, 24);
    plain->setGeometry(10, 100, 100, 24);
    label->setBuddy(field);
    panel.show();

    EXPECT_EQ(focusAfterPress(&panel, button), nullptr); // Qt gives it the focus itself
    EXPECT_EQ(focusAfterPress(&panel, field), nullptr);
    EXPECT_EQ(focusAfterPress(&panel, label), field);
    // Nothing had the focus: the first control Tab reaches.
    EXPECT_EQ(focusAfterPress(&panel, plain), field);
    EXPECT_EQ(focusAfterPress(&panel, &panel), field);
    // The window remembers the child that asked for the focus even while it is not the active
    // window, so no wait is needed here.
    button->setFocus();
    EXPECT_EQ(focusAfterPress(&panel, plain), button); // the last one keeps it
    field->setEnabled(false);
    EXPECT_EQ(focusAfterPress(&panel, label), button); // a disabled buddy takes none
}

} // namespace
