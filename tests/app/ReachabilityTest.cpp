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
#include <QPushButton>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace widget_audit;

namespace {

std::string lines(const QStringList &list) { return list.join(QLatin1Char('\n')).toStdString(); }

class ReachabilityTest : public testing::Test {
protected:
    void SetUp() override
    {
        BitmapController::setScreenSize(QSize(3000, 2000));
        document = app().loadFile(sampleImage());
        ASSERT_NE(document, nullptr) << lines(appAlerts());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
    }

    void TearDown() override
    {
        for (ImageFile *open : app().documents())
            open->close();
        QCoreApplication::processEvents();
        appAlerts().clear();
        BitmapController::setScreenSize(QSize());
    }

    static Vivenza &app() { return *Vivenza::instance(); }

    // The tools' own widgets in the tool panel: their panes, and the
    // chooser buttons titled with the tools' names.
    static QList<QWidget *> toolsOwn()
    {
        QList<QWidget *> own;
        ToolInspector &inspector = app().toolInspector();
        for (int i = 0; i < inspector.count(); ++i)
            own << inspector.paneAt(i) << inspector.radioButton(i);
        return own;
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

TEST_F(ReachabilityTest, EveryControlOfTheToolPanelOutsideTheToolsPanesHasAName)
{
    QWidget *panel = app().toolInspector().panel();
    const QList<QWidget *> panes = [] {
        QList<QWidget *> list;
        for (int i = 0; i < app().toolInspector().count(); ++i)
            list << app().toolInspector().paneAt(i);
        return list;
    }();
    EXPECT_TRUE(operableWidgets(panel, panes).contains(app().toolInspector().commitButton()));
    EXPECT_TRUE(unnamedControls(panel, panes).isEmpty()) << lines(unnamedControls(panel, panes));
}

TEST_F(ReachabilityTest, TheWindowsAndMenusShowOnlyTranslatableTexts)
{
    const QSet<QString> sources = translationTemplateSources();
    ASSERT_FALSE(sources.isEmpty());
    // The image window's title is the file's name.
    EXPECT_TRUE(untranslatedTexts(document->window(), sources, false).isEmpty())
        << lines(untranslatedTexts(document->window(), sources, false));
    // The panel with the menu bar: every menu and command.
    QWidget *panel = app().toolInspector().panel();
    EXPECT_TRUE(shownTexts(panel, true, toolsOwn()).contains(QStringLiteral("Save As…")));
    EXPECT_TRUE(untranslatedTexts(panel, sources, true, toolsOwn()).isEmpty())
        << lines(untranslatedTexts(panel, sources, true, toolsOwn()));
}

} // namespace
