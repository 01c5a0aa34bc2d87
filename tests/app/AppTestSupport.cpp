#include "AppTestSupport.h"

#include "BitmapScroll.h"
#include "BitmapWindow.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One left to the exit handlers crashes in Qt's own teardown, so the
// application made for widget tests is closed after the last test.
QApplication *madeApplication = nullptr;

class CloseApplication : public testing::Environment {
public:
    void TearDown() override
    {
        delete madeApplication;
        madeApplication = nullptr;
    }
};
[[maybe_unused]] const testing::Environment *const closeApplication =
    testing::AddGlobalTestEnvironment(new CloseApplication);

} // namespace

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_app";
    static char *argv[] = {name, nullptr};
    madeApplication = new QApplication(argc, argv);
}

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
