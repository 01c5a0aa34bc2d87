#include "AppTestSupport.h"

#include "BitmapScroll.h"
#include "BitmapWindow.h"

#include <QApplication>
#include <QTest>

#include "Vivenza.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct AppEnvironment : testing::Environment {
    void SetUp() override
    {
        settings = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings->path()));
        static int argc = 1;
        static char name[] = "test_app";
        static char *argv[] = {name, nullptr};
        app = new Vivenza(argc, argv);
        app->setAlertHandler(
            [this](const QString &title, const QString &text) { alerts << title + QStringLiteral(": ") + text; });
    }
    void TearDown() override
    {
        delete app;
        app = nullptr;
    }
    std::unique_ptr<QTemporaryDir> settings;
    Vivenza *app = nullptr;
    QStringList alerts;
};
AppEnvironment *environment = static_cast<AppEnvironment *>(testing::AddGlobalTestEnvironment(new AppEnvironment));

} // namespace

QStringList &appAlerts() { return environment->alerts; }

std::shared_ptr<CompactBitmap> bitmapOfPoints(int width, int height)
{
    return std::make_shared<CompactBitmap>(width, height);
}

void WindowTest::SetUp()
{
    ensureApplication();
    // Large enough that no window here is cut to the screen.
    BitmapController::setScreenSize(QSize(3000, 2000));
}

void WindowTest::TearDown() { BitmapController::setScreenSize(QSize()); }

void WindowTest::open(int width, int height)
{
    controller.initBitmap(bitmapOfPoints(width, height));
    controller.zoomToFactor(controller.autozoomFactor(), true);
    window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
}

QSize WindowTest::chrome() const { return window()->size() - scroll()->viewport()->size(); }
