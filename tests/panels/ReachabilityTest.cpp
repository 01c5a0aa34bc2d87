// The panels for every user: each control has a name a screen reader reads
// out, and each text they show is one the translation template offers.

#include "ActionDragView.h"
#include "FloatSwitchPanel.h"
#include "InspectorView.h"
#include "Module.h"
#include "Panel.h"
#include "PanelTestSupport.h"
#include "Preferences.h"
#include "QLAppInfo.h"
#include "QLRadioButton.h"
#include "QLShadowTextView.h"
#include "ToolInspector.h"
#include "WidgetAudit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace widget_audit;

namespace {

class NamedTool : public Module {
public:
    NamedTool(ModuleHost &host, QString name) : Module(host), m_name(std::move(name)) {}
    QString nibName() const override { return m_name; }

private:
    QString m_name;
};

std::string lines(const QStringList &list) { return list.join(QLatin1Char('\n')).toStdString(); }

class ReachabilityTest : public testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        for (int i = 0; i < 2; ++i) {
            tools[i] = std::make_unique<NamedTool>(host, QStringLiteral("Tool %1").arg(i));
            panes[i] = std::make_unique<QWidget>();
            auto *column = new QVBoxLayout(panes[i].get());
            fields[i] = new QLineEdit(panes[i].get());
            column->addWidget(fields[i]);
        }
        panel = std::make_unique<ToolInspector>(host);
        for (int i = 0; i < 2; ++i)
            panel->addInspector(panes[i].get(), tools[i].get());
        panel->setActionWell(new ActionDragView([] { return QString(); }));
        panel->setInspectorIndex(0);
        panel->panel()->show();
    }

    // The tools' own widgets: their panes, and the chooser buttons titled
    // with the tools' names.
    QList<QWidget *> toolsOwn() const
    {
        return {panes[0].get(), panes[1].get(), panel->radioButton(0), panel->radioButton(1)};
    }

    TemporaryDefaults defaults;
    PanelHost host;
    std::unique_ptr<NamedTool> tools[2];
    std::unique_ptr<QWidget> panes[2];
    QLineEdit *fields[2] = {};
    std::unique_ptr<ToolInspector> panel;
};

TEST_F(ReachabilityTest, EveryControlOfTheToolPanelHasAName)
{
    QWidget *window = panel->panel();
    const QList<QWidget *> operable = operableWidgets(window);
    // The audit sees the panel's controls: buttons, the chooser, the box
    // that takes dropped files, the shown pane's field.
    for (QWidget *widget : QList<QWidget *>{panel->commitButton(), panel->resetButton(), panel->radioButton(0),
                                            panel->radioButton(1), panel->inspectorView(), fields[0]})
        EXPECT_TRUE(operable.contains(widget)) << describe(widget).toStdString();

    // A field with neither a name nor a label is found; a buddy label or a
    // name of its own gives it one.
    EXPECT_TRUE(unnamedControls(window).contains(describe(fields[0])));
    auto *label = new QLabel(QStringLiteral("&Amount"), panes[0].get());
    label->setBuddy(fields[0]);
    EXPECT_EQ(spokenName(fields[0]), QStringLiteral("Amount"));
    EXPECT_TRUE(unnamedControls(window).isEmpty()) << lines(unnamedControls(window));
    delete label;
    fields[0]->setAccessibleName(QStringLiteral("Amount"));
    EXPECT_TRUE(unnamedControls(window).isEmpty()) << lines(unnamedControls(window));

    // The panel's own controls, whatever the tools put in their panes.
    EXPECT_TRUE(unnamedControls(window, {panes[0].get(), panes[1].get()}).isEmpty())
        << lines(unnamedControls(window, {panes[0].get(), panes[1].get()}));
    EXPECT_FALSE(spokenName(panel->actionWell()).isEmpty());
    EXPECT_FALSE(panel->actionWell()->accessibleDescription().isEmpty());
}

TEST_F(ReachabilityTest, AWellThatBringsItsOwnNameKeepsIt)
{
    auto *well = new ActionDragView([] { return QString(); });
    well->setAccessibleName(QStringLiteral("Preset"));
    panel->setActionWell(well);
    EXPECT_EQ(spokenName(panel->actionWell()), QStringLiteral("Preset"));
}

TEST_F(ReachabilityTest, EveryControlOfThePreferencesHasAName)
{
    Preferences preferences(host);
    preferences.panel()->show();
    const QList<QWidget *> operable = operableWidgets(preferences.panel());
    EXPECT_TRUE(operable.contains(static_cast<QWidget *>(preferences.labelsSwitch())));
    EXPECT_TRUE(operable.contains(static_cast<QWidget *>(preferences.dividerSwitch())));
    EXPECT_TRUE(unnamedControls(preferences.panel()).isEmpty()) << lines(unnamedControls(preferences.panel()));
}

TEST_F(ReachabilityTest, ThePanelsTextsAreInTheTranslationTemplate)
{
    const QSet<QString> sources = translationTemplateSources();
    ASSERT_FALSE(sources.isEmpty());
    // The audit finds a text that bypassed the translation.
    panel->commitButton()->setText(QStringLiteral("Commit now"));
    EXPECT_TRUE(untranslatedTexts(panel->panel(), sources, true, toolsOwn()).contains(QStringLiteral("Commit now")));
    panel->commitButton()->setText(ToolInspector::tr("Commit"));

    EXPECT_TRUE(untranslatedTexts(panel->panel(), sources, true, toolsOwn()).isEmpty())
        << lines(untranslatedTexts(panel->panel(), sources, true, toolsOwn()));

    Preferences preferences(host);
    EXPECT_TRUE(untranslatedTexts(preferences.panel(), sources, true).isEmpty())
        << lines(untranslatedTexts(preferences.panel(), sources, true));

    QLAppInfo info;
    EXPECT_TRUE(untranslatedTexts(info.panel(), sources, true).isEmpty())
        << lines(untranslatedTexts(info.panel(), sources, true));
    // The version line's pattern is offered as a whole.
    EXPECT_TRUE(sources.contains(QStringLiteral("%1 %2 of %3")));
}

TEST_F(ReachabilityTest, TheInformationPanelReadsOutItsLines)
{
    QLAppInfo info;
    info.setDateString(QLAppInfo::dateStringFrom(QStringLiteral("Vivenza"), QStringLiteral("Version 0.1")));
    info.showPanel();
    QAccessibleInterface *date = QAccessible::queryAccessibleInterface(info.date());
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->role(), QAccessible::StaticText);
    EXPECT_EQ(date->text(QAccessible::Name), QStringLiteral("Vivenza Version 0.1 of 03/17/99"));
    EXPECT_EQ(spokenName(info.url()), info.url()->title());
    info.panel()->close();
}

} // namespace
