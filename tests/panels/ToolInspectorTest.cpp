/*
 * Clicks through the tool panel, its floating window and the preferences, and checks what reaches
 * the tools, the host and the stored settings. The fixture registers three tools that write into
 * one shared log, so a test can compare the order of stops, starts and the panel's signal as a
 * list of strings. The host counts redraws and edits, and tests compare these with a count taken
 * just before the click. Settings live in temporary defaults; the tests of what is kept destroy
 * the first panel or preferences before they build a second one that has to read the stored
 * values.
 */
#include "FloatSwitchPanel.h"
#include "InspectorView.h"
#include "Module.h"
#include "PanelTestSupport.h"
#include "Preferences.h"
#include "QLDefaults.h"
#include "QLRadioButton.h"
#include "ToolInspector.h"

#include "Defaults.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A tool that notes when it starts and stops; everything else is the base
// tool (whose row work is the negative).
class NotingTool : public Module {
public:
    NotingTool(ModuleHost &host, QString name, QStringList &log) : Module(host), m_name(std::move(name)), m_log(log) {}
    QString nibName() const override { return m_name; }
    void moduleDidActivate() override
    {
        // Noted before the base class acts, so whatever that call leads to comes later in the log.
        m_log << m_name + ".activate";
        Module::moduleDidActivate();
    }
    void moduleWillDeactivate() override
    {
        m_log << m_name + ".deactivate";
        Module::moduleWillDeactivate();
    }

private:
    QString m_name;
    // A reference to the fixture's list, so the list has to outlive the tool.
    QStringList &m_log;
};

class ToolInspectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        for (int i = 0; i < 3; ++i) {
            tools[i] = std::make_unique<NotingTool>(host, QStringLiteral("T%1").arg(i), log);
            panes[i] = std::make_unique<QWidget>();
            // Heights 80, 90 and 100: no two panes have the same size.
            panes[i]->resize(150, 80 + 10 * i);
        }
        // A pane with a field to type into.
        field = new QLineEdit(panes[0].get());
        field->setGeometry(10, 10, 100, 25);
    }

    // The panel with the three tools registered and tool 0 active.
    std::unique_ptr<ToolInspector> makePanel()
    {
        auto panel = std::make_unique<ToolInspector>(host);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which a
        // function that returns a pointer cannot do.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(panel->addInspector(panes[i].get(), tools[i].get()));
        panel->setInspectorIndex(0);
        // Connected after tool 0 is chosen, and the log is emptied last, so a test's log holds
        // nothing from the set-up.
        QObject::connect(panel.get(), &Inspector::inspectorChanged, [this] { log << "InspectorChanged"; });
        panel->panel()->show();
        log.clear();
        return panel;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // panes and tools go before the log and the host they use. A test's panel is local to its body
    // and is gone before any of them.
    TemporaryDefaults defaults;
    PanelHost host;
    QStringList log;
    std::unique_ptr<NotingTool> tools[3];
    std::unique_ptr<QWidget> panes[3];
    // Belongs to panes[0], its Qt parent, and is deleted with it.
    QLineEdit *field = nullptr;
};

TEST_F(ToolInspectorTest, ChoosingAToolEndsTheActiveOneFirst)
{
    auto panel = makePanel();
    ASSERT_NE(panel->radioButton(2), nullptr);
    EXPECT_EQ(panel->radioButton(1)->text(), QStringLiteral("T1"));
    EXPECT_TRUE(panel->radioButton(0)->isChecked());
    EXPECT_TRUE(tools[0]->isActive());

    const int redraws = host.redraws;
    QTest::mouseClick(panel->radioButton(2), Qt::LeftButton);
    // The whole list is compared, so this also shows that tool 1 was left alone and that the
    // signal came once, after the new tool had started.
    EXPECT_EQ(log, (QStringList{"T0.deactivate", "T2.activate", "InspectorChanged"}));
    EXPECT_FALSE(tools[0]->isActive());
    EXPECT_TRUE(tools[2]->isActive());
    EXPECT_EQ(panel->activeOwner(), tools[2].get());
    EXPECT_EQ(panel->inspectorView()->inspector(), panes[2].get());
    EXPECT_EQ(host.redraws, redraws + 1); // the new tool redraws once
    EXPECT_FALSE(panel->radioButton(0)->isChecked());
}

TEST_F(ToolInspectorTest, ClickingTheActiveToolsButtonDoesNothing)
{
    auto panel = makePanel();
    const int redraws = host.redraws;
    QTest::mouseClick(panel->radioButton(0), Qt::LeftButton);
    // An empty log rules out a restart of the tool as well as a signal for a choice that changed
    // nothing.
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    EXPECT_EQ(host.redraws, redraws);
    EXPECT_TRUE(tools[0]->isActive());
    EXPECT_TRUE(panel->radioButton(0)->isChecked());
}

TEST_F(ToolInspectorTest, CommitAndResetNeedAnImageInFront)
{
    auto panel = makePanel();
    EXPECT_FALSE(panel->commitButton()->isEnabled());
    EXPECT_FALSE(panel->resetButton()->isEnabled());

    host.switchTo(onePixel(10, 20, 30));
    EXPECT_TRUE(panel->commitButton()->isEnabled());
    EXPECT_TRUE(panel->resetButton()->isEnabled());

    // Commit runs the active tool over the image: the base tool's negative.
    const int redraws = host.redraws;
    QTest::mouseClick(panel->commitButton(), Qt::LeftButton);
    const uint8_t *pixel = host.bitmap->bitmapData();
    // The negative of 10, 20, 30: 255 - 10 = 245, 255 - 20 = 235, 255 - 30 = 225.
    EXPECT_EQ(int(pixel[0]), 245);
    EXPECT_EQ(int(pixel[1]), 235);
    EXPECT_EQ(int(pixel[2]), 225);
    EXPECT_EQ(host.edits, 1);
    EXPECT_EQ(host.redraws, redraws + 1); // commit ends with a reset

    QTest::mouseClick(panel->resetButton(), Qt::LeftButton);
    // One redraw from the commit and one from this reset; the edit count stays at 1, as a reset
    // changes no pixels.
    EXPECT_EQ(host.redraws, redraws + 2);
    EXPECT_EQ(host.edits, 1);

    host.switchTo(nullptr);
    EXPECT_FALSE(panel->commitButton()->isEnabled());
    EXPECT_FALSE(panel->resetButton()->isEnabled());

    // A panel made while an image is in front starts enabled.
    host.bitmap = onePixel(0, 0, 0);
    // Built after the bitmap was put in place without switchTo, so the buttons' state has to come
    // from what the panel finds at construction.
    ToolInspector second(host);
    EXPECT_TRUE(second.commitButton()->isEnabled());
}

TEST_F(ToolInspectorTest, ShowingTheClosedPanelAgainStartsTheActiveTool)
{
    host.bitmap = onePixel(1, 2, 3);
    auto panel = makePanel();
    panel->panel()->close();
    EXPECT_EQ(log, QStringList{"T0.deactivate"});
    EXPECT_FALSE(tools[0]->isActive());
    EXPECT_EQ(tools[0]->currentBitmap(), nullptr);
    // The stopped tool remains the panel's choice, so showing the panel again starts it without a
    // new click.
    EXPECT_EQ(panel->activeOwner(), tools[0].get());

    panel->showPanel();
    EXPECT_EQ(log, (QStringList{"T0.deactivate", "T0.activate"}));
    EXPECT_TRUE(tools[0]->isActive());
    EXPECT_EQ(tools[0]->currentBitmap(), host.bitmap);
    log.clear();
    QTest::mouseClick(panel->radioButton(0), Qt::LeftButton);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ToolInspectorTest, BecomesActiveOnlyForTyping)
{
    auto panel = makePanel();
    FloatSwitchPanel *window = panel->panel();
    // The native window exists because makePanel has shown the panel; the flag checks below read
    // it.
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_FALSE(window->acceptsFocus());
    EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QTest::mouseClick(panel->radioButton(1), Qt::LeftButton);
    // Back to tool 0, whose pane holds the field that is clicked next.
    QTest::mouseClick(panel->radioButton(0), Qt::LeftButton);
    EXPECT_FALSE(window->acceptsFocus());
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(window->acceptsFocus());
    EXPECT_FALSE(window->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

TEST_F(ToolInspectorTest, RightClickSwitchesFloatingAndTheChoiceIsKept)
{
    // Floating: a utility window that asks to stay on top; lying among the
    // other windows: a plain one.
    auto floats = [](const FloatSwitchPanel *window) {
        return window->isFloatingPanel() && window->windowType() == Qt::Tool
            && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    };
    // More than the opposite of floats: all three signs must have changed, so a window switched
    // halfway satisfies neither.
    auto liesAmong = [](const FloatSwitchPanel *window) {
        return !window->isFloatingPanel() && window->windowType() == Qt::Window
            && !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    };
    {
        auto panel = makePanel();
        FloatSwitchPanel *window = panel->panel();
        EXPECT_EQ(window->frameAutosaveName(), QStringLiteral("Settings"));
        EXPECT_TRUE(floats(window)); // nothing stored yet
        const QPoint at = window->pos();
        QTest::mouseClick(window, Qt::RightButton);
        EXPECT_TRUE(liesAmong(window));
        // Checked apart from the value, so that the false read next is known to be a stored one.
        EXPECT_TRUE(QLDefaultsStore()->contains(QStringLiteral("Settings")));
        EXPECT_FALSE(QLBoolForKey(QStringLiteral("Settings")));
        // Shown again where it was, though its window is another one.
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->pos(), at);

        // A right click on a control switches too, and the control never sees it.
        QSignalSpy pressed(panel->resetButton(), &QPushButton::pressed);
        // With no image in front the button is disabled and would ignore any click; enabled, it
        // makes the count of 0 mean something.
        panel->resetButton()->setEnabled(true);
        QTest::mouseClick(panel->resetButton(), Qt::RightButton);
        EXPECT_EQ(pressed.count(), 0);
        EXPECT_TRUE(floats(window));
        EXPECT_TRUE(QLBoolForKey(QStringLiteral("Settings")));
        // The third switch leaves false stored, the opposite of the starting state, so the check
        // after the restart cannot pass by default.
        QTest::mouseClick(panel->radioButton(2), Qt::RightButton);
        EXPECT_TRUE(liesAmong(window));
        EXPECT_FALSE(QLBoolForKey(QStringLiteral("Settings")));
        EXPECT_TRUE(log.isEmpty()); // no tool was chosen by it
    }
    // Flushed before the file is read again, so the new panel depends on what was written there.
    QLFlushDefaults();
    QLInitDefaultsWithFile(defaults.libraryFile()); // as after a restart
    ToolInspector again(host);
    EXPECT_TRUE(liesAmong(again.panel()));
}

TEST_F(ToolInspectorTest, PanelFrameIsKeptUnderItsName)
{
    {
        FloatSwitchPanel panel;
        panel.setFrameAutosaveName(QStringLiteral("Settings"));
        panel.setGeometry(120, 140, 260, 180);
        panel.show();
        // Moved after being shown, so the frame expected below is the last one, at 130, 150, and
        // not the 120, 140 it was first given; the size stays 260 x 180.
        panel.move(130, 150);
        panel.hide();
    }
    // The prefix keeps the frame apart from the floating choice, which is stored under the bare
    // name.
    EXPECT_TRUE(QLDefaultsStore()->contains(QStringLiteral("WindowFrame/Settings")));
    FloatSwitchPanel restored;
    restored.setFrameAutosaveName(QStringLiteral("Settings"));
    restored.show();
    EXPECT_EQ(restored.size(), QSize(260, 180));
    EXPECT_EQ(restored.pos(), QPoint(130, 150));
}

TEST_F(ToolInspectorTest, PreferencesReadAtStartAndStoredAtTheEnd)
{
    // Has to precede the construction below, which is when the preferences read it.
    registerBool(QStringLiteral("ShowsLabels"), false);
    {
        Preferences preferences(host);
        EXPECT_FALSE(preferences.showsLabels());
        EXPECT_TRUE(preferences.showsDivider()); // nothing stored: as built
        EXPECT_EQ(preferences.undoMemoryMB(), 1024);
        EXPECT_TRUE(preferences.panel()->isFloatingPanel());
        EXPECT_EQ(preferences.panel()->frameAutosaveName(), QStringLiteral("Prefs"));

        const int redraws = host.redraws;
        preferences.panel()->show();
        QTest::mouseClick(preferences.dividerSwitch(), Qt::LeftButton);
        EXPECT_FALSE(preferences.showsDivider());
        EXPECT_EQ(host.redraws, redraws + 1);
        EXPECT_TRUE(stringForKey(QStringLiteral("ShowDivider")).isNull()); // not until the end
        int changes = 0;
        QObject::connect(&preferences, &Preferences::undoMemoryChanged, [&] { ++changes; });
        preferences.undoMemoryField()->setValue(300);
        EXPECT_EQ(changes, 1);
        preferences.die();
    }
    // Looks into the application's file by its path, which shows where the value went and not only
    // that it can be read back.
    EXPECT_TRUE(QSettings(defaults.applicationFile(), QSettings::IniFormat).contains(QStringLiteral("ShowDivider")));
    Preferences again(host);
    // Each value has its own source: the divider from the click, the labels from the value
    // registered at the start, the 300 from the field.
    EXPECT_FALSE(again.showsDivider());
    EXPECT_FALSE(again.showsLabels());
    EXPECT_EQ(again.undoMemoryMB(), 300);
}

} // namespace
