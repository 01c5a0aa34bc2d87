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
#include "ToolCatalog.h"
#include "ToolInspector.h"
#include "ToolPane.h"
#include "WidgetAudit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
        panel = std::make_unique<ToolInspector>(host);
        // The catalogue's tools with their own panes, as the program has them.
        for (const ToolDescription *tool : toolCatalog()) {
            tools.push_back(tool->make(host));
            panes.push_back(makeToolPane(*tools.back()));
            panel->addInspector(panes.back().get(), tools.back().get());
        }
        panel->setActionWell(new ActionDragView([] { return QString(); }));
        panel->setInspectorIndex(0);
        panel->panel()->show();
    }

    // Runs `check` with each tool's pane shown (only the shown pane is in
    // the panel), given the tool's index.
    template <class Check>
    void forEveryTool(Check check)
    {
        for (int i = 0; i < int(panes.size()); ++i) {
            panel->setInspectorIndex(i);
            SCOPED_TRACE(panes[size_t(i)]->windowTitle().toStdString());
            check(i);
        }
        panel->setInspectorIndex(0);
    }

    TemporaryDefaults defaults;
    PanelHost host;
    std::vector<std::unique_ptr<Module>> tools;
    std::vector<std::unique_ptr<QWidget>> panes;
    std::unique_ptr<ToolInspector> panel;
};

TEST_F(ReachabilityTest, EveryControlOfTheToolPanelHasAName)
{
    QWidget *window = panel->panel();
    // The audit sees the panel's controls: buttons, the chooser, the box
    // that takes dropped files, the shown pane's fields.
    forEveryTool([&](int tool) {
        const QList<QWidget *> operable = operableWidgets(window);
        QList<QWidget *> expected{panel->commitButton(), panel->resetButton(), panel->inspectorView()};
        for (int i = 0; i < int(panes.size()); ++i)
            expected << panel->radioButton(i);
        for (QLineEdit *field : panes[size_t(tool)]->findChildren<QLineEdit *>())
            expected << field;
        for (QWidget *widget : expected)
            EXPECT_TRUE(operable.contains(widget)) << describe(widget).toStdString();
        EXPECT_TRUE(unnamedControls(window).isEmpty()) << lines(unnamedControls(window));
    });
    EXPECT_FALSE(spokenName(panel->actionWell()).isEmpty());
    EXPECT_FALSE(panel->actionWell()->accessibleDescription().isEmpty());

    // A field with neither a name nor a label is found; a buddy label or a
    // name of its own gives it one.
    NamedTool bare(host, QStringLiteral("Bare"));
    QWidget pane;
    auto *column = new QVBoxLayout(&pane);
    auto *field = new QLineEdit(&pane);
    column->addWidget(field);
    ASSERT_TRUE(panel->addInspector(&pane, &bare));
    panel->setInspectorIndex(panel->count() - 1);
    EXPECT_TRUE(unnamedControls(window).contains(describe(field)));
    auto *label = new QLabel(QStringLiteral("&Amount"), &pane);
    label->setBuddy(field);
    EXPECT_EQ(spokenName(field), QStringLiteral("Amount"));
    EXPECT_TRUE(unnamedControls(window).isEmpty()) << lines(unnamedControls(window));
    delete label;
    field->setAccessibleName(QStringLiteral("Amount"));
    EXPECT_TRUE(unnamedControls(window).isEmpty()) << lines(unnamedControls(window));
    panel->setInspectorIndex(0);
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
    EXPECT_TRUE(operable.contains(static_cast<QWidget *>(preferences.undoMemoryField()))
                || operable.contains(preferences.undoMemoryField()->findChild<QLineEdit *>()));
    EXPECT_TRUE(operable.contains(static_cast<QWidget *>(preferences.imageMemoryField()))
                || operable.contains(preferences.imageMemoryField()->findChild<QLineEdit *>()));
    EXPECT_TRUE(unnamedControls(preferences.panel()).isEmpty()) << lines(unnamedControls(preferences.panel()));
}

TEST_F(ReachabilityTest, ThePanelsTextsAreInTheTranslationTemplate)
{
    const QSet<QString> sources = translationTemplateSources();
    ASSERT_FALSE(sources.isEmpty());
    // The audit finds a text that bypassed the translation.
    panel->commitButton()->setText(QStringLiteral("Commit now"));
    EXPECT_TRUE(untranslatedTexts(panel->panel(), sources, true).contains(QStringLiteral("Commit now")));
    panel->commitButton()->setText(ToolInspector::tr("Commit"));

    // The chooser's buttons with the tools' titles, and each tool's pane.
    forEveryTool([&](int) {
        EXPECT_TRUE(untranslatedTexts(panel->panel(), sources, true).isEmpty())
            << lines(untranslatedTexts(panel->panel(), sources, true));
    });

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
    // Every line reads out as it shows.
    for (QWidget *child : info.panel()->findChildren<QWidget *>())
        if (auto *line = dynamic_cast<QLShadowTextView *>(child)) {
            EXPECT_EQ(spokenName(line), line->title());
        }
    info.panel()->close();
}

} // namespace
