#include "AppTestSupport.h"

#include "BitmapScroll.h"
#include "BitmapWindow.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>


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
