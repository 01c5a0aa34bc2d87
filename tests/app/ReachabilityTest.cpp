// The program's windows for every user: each control of an image window and
// of the tool panel has a name a screen reader reads out, and each text the
// windows and menus show is one the translation template offers.

#include "AppTestSupport.h"
#include "BitmapView.h"
#include "BitmapWindow.h"
#include "FloatSwitchPanel.h"
#include "ImageFile.h"
#include "QLRadioButton.h"
#include "ToolInspector.h"
#include "Vivenza.h"
#include "WidgetAudit.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace widget_audit;

namespace {

std::string lines(const QStringList &list) { return list.join(QLatin1Char('\n')).toStdString(); }

class ReachabilityTest : public AppDocumentFixture {
protected:
    void SetUp() override
    {
        AppDocumentFixture::SetUp();
        document = app().loadFile(sampleImage());
        ASSERT_NE(document, nullptr) << lines(appAlerts());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
    }

    // Runs `check` with each tool's pane shown in the tool panel (only the
    // shown pane is in the panel), given the tool's index and pane, then
    // shows the first again.
    template <class Check>
    static void forEveryTool(Check check)
    {
        ToolInspector &inspector = app().toolInspector();
        for (int i = 0; i < inspector.count(); ++i) {
            inspector.setInspectorIndex(i);
            SCOPED_TRACE(inspector.paneAt(i)->windowTitle().toStdString());
            check(i, inspector.paneAt(i));
        }
        inspector.setInspectorIndex(0);
    }

    ImageFile *document = nullptr;
};

TEST_F(ReachabilityTest, EveryControlOfAnImageWindowHasAName)
{
    BitmapWindow *window = document->window();
    const QList<QWidget *> operable = operableWidgets(window);
    EXPECT_TRUE(operable.contains(window->zoomPopup()));
    EXPECT_TRUE(operable.contains(document->view()));
    EXPECT_TRUE(unnamedControls(window).isEmpty()) << lines(unnamedControls(window));
}

TEST_F(ReachabilityTest, EveryControlOfTheToolPanelHasAName)
{
    QWidget *panel = app().toolInspector().panel();
    forEveryTool([panel](int tool, QWidget *pane) {
        const QList<QWidget *> operable = operableWidgets(panel);
        EXPECT_TRUE(operable.contains(app().toolInspector().commitButton()));
        EXPECT_TRUE(operable.contains(app().toolInspector().radioButton(tool)));
        // The pane's controls are among them.
        const QList<QWidget *> own = operableWidgets(pane);
        ASSERT_FALSE(own.isEmpty());
        for (QWidget *control : own)
            EXPECT_TRUE(operable.contains(control)) << describe(control).toStdString();
        EXPECT_TRUE(unnamedControls(panel).isEmpty()) << lines(unnamedControls(panel));
    });
}

TEST_F(ReachabilityTest, TheWindowsAndMenusShowOnlyTranslatableTexts)
{
    const QSet<QString> sources = translationTemplateSources();
    ASSERT_FALSE(sources.isEmpty());
    // The image window's title is the file's name.
    EXPECT_TRUE(untranslatedTexts(document->window(), sources, false).isEmpty())
        << lines(untranslatedTexts(document->window(), sources, false));
    // The panel with the menu bar: every menu and command, the chooser's
    // buttons with the tools' titles and the shown tool's pane.
    QWidget *panel = app().toolInspector().panel();
    EXPECT_TRUE(shownTexts(panel, true).contains(QStringLiteral("Save As…")));
    forEveryTool([&](int, QWidget *pane) {
        const QStringList shown = shownTexts(panel, true);
        EXPECT_TRUE(shown.contains(pane->windowTitle()));
        // The audit reads the pane's labels, tips and names.
        int own = 0;
        for (QWidget *widget : pane->findChildren<QWidget *>()) {
            const auto *label = qobject_cast<QLabel *>(widget);
            const QStringList texts = {label ? label->text() : QString(), widget->toolTip(), widget->accessibleName()};
            for (const QString &text : texts) {
                if (!text.isEmpty()) {
                    ++own;
                    EXPECT_TRUE(shown.contains(text)) << text.toStdString();
                }
            }
        }
        EXPECT_GT(own, 0);
        EXPECT_TRUE(untranslatedTexts(panel, sources, true).isEmpty())
            << lines(untranslatedTexts(panel, sources, true));
    });
}

} // namespace
