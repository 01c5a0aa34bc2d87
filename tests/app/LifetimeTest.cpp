// How long the program runs, in its own event loop: only quitting ends it
// (File > Quit, or closing the tool panel while no image is open), not the
// last image window closing nor an alert; and the tool panel's home pane,
// which stands in for the tool's pane while no image is open.

#include "AppTestSupport.h"
#include "BitmapWindow.h"
#include "FloatSwitchPanel.h"
#include "HomePane.h"
#include "ImageFile.h"
#include "InspectorView.h"
#include "ToolInspector.h"
#include "Vivenza.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

// What the event loop returns when nothing ended it before the test did.
constexpr int kStillRunning = 42;

class LifetimeTest : public AppDocumentFixture {
protected:
    void TearDown() override
    {
        // A test may have quit: the next one starts with the panel up.
        app().toolInspector().showPanel();
        restoreAlertHandler();
        AppDocumentFixture::TearDown();
    }

    // Runs the program's event loop with `step` done inside it: the loop's
    // status, kStillRunning when the program was still running a while
    // after.
    static int runLoop(const std::function<void()> &step)
    {
        QTimer start;
        start.setSingleShot(true);
        QObject::connect(&start, &QTimer::timeout, step);
        QTimer end;
        end.setSingleShot(true);
        QObject::connect(&end, &QTimer::timeout, [] { QCoreApplication::exit(kStillRunning); });
        start.start(0);
        end.start(1500);
        return QCoreApplication::exec();
    }

    // Alerts as message boxes, dismissed (Ok) soon after they come up.
    static void dismissRealAlerts()
    {
        app().setAlertHandler(nullptr);
        auto *dismiss = new QTimer(&app());
        QObject::connect(dismiss, &QTimer::timeout, dismiss, [dismiss] {
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                box->accept();
                dismiss->deleteLater();
            }
        });
        dismiss->start(50);
    }
    static void restoreAlertHandler()
    {
        app().setAlertHandler(
            [](const QString &title, const QString &text) { appAlerts() << title + QStringLiteral(": ") + text; });
    }

    QString picture(const QString &name) { return writeTIFF(name, *bitmapOfPoints(40, 30)); }
    QString brokenFile()
    {
        const QString path = dir.filePath(QStringLiteral("broken.tiff"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("II*\0 this is no picture");
        return path;
    }

    static ToolInspector &panel() { return app().toolInspector(); }
    static bool homeShown()
    {
        return panel().showsHome() && app().homePane()->isVisibleTo(panel().panel())
            && !panel().inspectorView()->isVisibleTo(panel().panel())
            && !panel().commitButton()->isVisibleTo(panel().panel())
            && !panel().resetButton()->isVisibleTo(panel().panel())
            && !panel().actionWell()->isVisibleTo(panel().panel());
    }
    static bool toolPaneShown()
    {
        return !panel().showsHome() && !app().homePane()->isVisibleTo(panel().panel())
            && panel().inspectorView()->isVisibleTo(panel().panel())
            && panel().commitButton()->isVisibleTo(panel().panel())
            && panel().resetButton()->isVisibleTo(panel().panel())
            && panel().actionWell()->isVisibleTo(panel().panel());
    }
};

TEST_F(LifetimeTest, OnlyQuittingEndsTheProgram)
{
    struct Case {
        const char *what;
        bool withImage;
        std::function<void()> step;
        int status;
        bool panelShown;
    };
    const Case cases[] = {
        {"the last image window closes", true, [] { app().documents().first()->window()->close(); }, kStillRunning,
         true},
        {"the panel was closed and the last image window closes", true,
         [] {
             panel().panel()->close();
             app().documents().first()->window()->close();
         },
         kStillRunning, true},
        {"with no image, a file that cannot be opened is named in an alert that is dismissed", false,
         [this] {
             dismissRealAlerts();
             EXPECT_FALSE(app().loadFile(brokenFile()));
         },
         kStillRunning, true},
        {"the tool panel closes while an image is open", true, [] { panel().panel()->close(); }, kStillRunning, false},
        {"the tool panel closes while no image is open", false, [] { panel().panel()->close(); }, 0, false},
        {"File > Quit", true, [] { app().menuAction(QStringLiteral("Quit"))->trigger(); }, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        panel().showPanel();
        if (c.withImage)
            ASSERT_TRUE(open(picture(QStringLiteral("open.tiff"))));
        const int status = runLoop(c.step);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(panel().panel()->isVisible(), c.panelShown);
        if (c.status == 0)
            EXPECT_TRUE(app().documents().isEmpty());
        restoreAlertHandler();
        for (ImageFile *document : app().documents())
            document->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(LifetimeTest, TheHomePaneStandsInForTheToolPaneWhileNoImageIsOpen)
{
    EXPECT_TRUE(homeShown());
    ImageFile *first = open(picture(QStringLiteral("first.tiff")));
    ASSERT_TRUE(first);
    EXPECT_TRUE(toolPaneShown());
    ImageFile *second = open(picture(QStringLiteral("second.tiff")));
    ASSERT_TRUE(second);
    EXPECT_TRUE(first->window()->close());
    QCoreApplication::processEvents();
    EXPECT_TRUE(toolPaneShown());
    // The panel closed meanwhile comes back with the home pane, to go on
    // from.
    panel().panel()->close();
    EXPECT_TRUE(second->window()->close());
    QCoreApplication::processEvents();
    EXPECT_TRUE(homeShown());
    EXPECT_TRUE(panel().panel()->isVisible());
    // A file that does not open leaves it as it is.
    EXPECT_FALSE(app().loadFile(brokenFile()));
    EXPECT_TRUE(homeShown());
}

TEST_F(LifetimeTest, TheHomePaneOpensFilesAndListsTheRecentOnes)
{
    app().clearRecentFiles();
    HomePane &home = *app().homePane();
    EXPECT_TRUE(home.recentButtons().isEmpty());

    // Open… runs the open dialog.
    const QString older = picture(QStringLiteral("older.tiff"));
    const QString newer = picture(QStringLiteral("newer.tiff"));
    int dialogs = 0;
    app().setPanelHandler([&](QFileDialog &dialog) {
        ++dialogs;
        dialog.selectFile(older);
        return true;
    });
    home.openButton()->click();
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(app().documents().size(), 1);
    EXPECT_EQ(app().documents().first()->filename(), older);
    ASSERT_TRUE(open(newer));
    for (ImageFile *document : app().documents())
        document->close();
    QCoreApplication::processEvents();

    // Newest first; a file that is gone is greyed.
    ASSERT_EQ(home.recentButtons().size(), 2);
    EXPECT_EQ(home.recentButtons()[0]->text(), QStringLiteral("newer.tiff"));
    EXPECT_EQ(home.recentButtons()[1]->text(), QStringLiteral("older.tiff"));
    ASSERT_TRUE(QFile::remove(newer));
    // The list is read again whenever the pane comes back.
    ASSERT_TRUE(open(older));
    app().documents().first()->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(home.recentButtons().size(), 2);
    EXPECT_EQ(home.recentButtons()[0]->text(), QStringLiteral("older.tiff"));
    EXPECT_TRUE(home.recentButtons()[0]->isEnabled());
    EXPECT_FALSE(home.recentButtons()[1]->isEnabled());

    home.recentButtons()[0]->click();
    ASSERT_EQ(app().documents().size(), 1);
    EXPECT_EQ(app().documents().first()->filename(), older);
    app().documents().first()->close();
    QCoreApplication::processEvents();

    app().clearRecentFiles();
    EXPECT_TRUE(home.recentButtons().isEmpty());
}

TEST_F(LifetimeTest, AnImageDroppedOnTheHomePaneOpens)
{
    const QString path = picture(QStringLiteral("dropped.tiff"));
    HomePane &home = *app().homePane();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QCoreApplication::sendEvent(&home, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QCoreApplication::sendEvent(&home, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(QTest::qWaitFor([] { return !app().documents().isEmpty(); }, 5000));
    EXPECT_EQ(app().documents().first()->filename(), path);

    // Anything else is refused.
    QMimeData text;
    text.setText(QStringLiteral("no file"));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    refused.accept();
    QCoreApplication::sendEvent(&home, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

} // namespace
