/*
 * Sets up one application object for the whole test program and the helpers that both fixtures
 * build on. The environment creates the object before the first test and records its alerts in a
 * list that appAlerts() exposes. WindowTest drives a BitmapController directly, while
 * AppDocumentFixture loads files through the shared application. Because that object outlives each
 * test, TearDown has to undo handlers, alerts, tool fields and screen size, or one test would leak
 * into the next.
 */
#include "AppTestSupport.h"

#include "BitmapScroll.h"
#include "BitmapWindow.h"
#include "ImageFile.h"
#include "Module.h"
#include "QLRadioButton.h"
#include "ToolInspector.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTest>

#include "Vivenza.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct AppEnvironment : testing::Environment {
    void SetUp() override
    {
        settings = std::make_unique<QTemporaryDir>();
        // Set before the application object is made, so that it starts with the temporary folder
        // as its configuration home.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings->path()));
        // Static, because the application is handed this storage and goes on living after SetUp
        // returns.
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
// Registered during static initialisation, so before the tests run; googletest owns the object and
// deletes it, and this pointer merely gives appAlerts() a way to it.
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

std::shared_ptr<CompactBitmap> testPicture(int width, int height)
{
    auto bitmap = std::make_shared<CompactBitmap>(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = bitmap->bytesAt(0, y);
        for (int x = 0; x < width; ++x) {
            // Red climbs from 0 to 255 across the width; max(1, ...) keeps a picture one pixel
            // wide from dividing by zero. Green wraps at 256, and blue alternates between 30 and
            // 220 in blocks of 4 x 4 pixels.
            row[3 * x] = uint8_t((x * 255) / std::max(1, width - 1));
            row[3 * x + 1] = uint8_t((y * 7 + x * 3) % 256);
            row[3 * x + 2] = uint8_t(((x / 4 + y / 4) % 2) ? 220 : 30);
        }
    }
    return bitmap;
}

QByteArray pixels(const CompactBitmap &bitmap)
{
    QByteArray bytes;
    for (int y = 0; y < bitmap.pixelsHigh(); ++y)
        bytes.append(reinterpret_cast<const char *>(bitmap.bytesAt(0, y)), 3 * bitmap.pixelsWide());
    return bytes;
}

QSize WindowTest::chrome() const { return window()->size() - scroll()->viewport()->size(); }

QSize WindowTest::bars() const
{
    return QSize(scroll()->verticalScrollBar()->sizeHint().width(),
                 scroll()->horizontalScrollBar()->sizeHint().height());
}

void WindowTest::growByBars()
{
    const QSize room(scroll()->verticalScrollBar()->isVisible() ? bars().width() : 0,
                     scroll()->horizontalScrollBar()->isVisible() ? bars().height() : 0);
    // The maximum is raised first, since Qt holds a resize to the maximum size.
    window()->setMaximumSize(window()->maximumSize() + room);
    window()->resize(window()->size() + room);
    QCoreApplication::processEvents();
}

void AppDocumentFixture::SetUp() { BitmapController::setScreenSize(QSize(3000, 2000)); }

void AppDocumentFixture::TearDown()
{
    for (ImageFile *document : app().documents())
        document->close();
    // Lets the closing finish before the handlers it might still call are removed.
    QCoreApplication::processEvents();
    app().setQuestionHandler(nullptr);
    app().setPanelHandler(nullptr);
    appAlerts().clear();
    // The next test starts where a fresh program does: the first tool in
    // front, every tool at its defaults.
    if (QLRadioButton *first = app().toolInspector().radioButton(0))
        first->click();
    for (const auto &tool : app().tools())
        tool->resetInspector();
    BitmapController::setScreenSize(QSize());
}

Vivenza &AppDocumentFixture::app() { return *Vivenza::instance(); }

QString AppDocumentFixture::writeTIFF(const QString &name, const CompactBitmap &picture, int compression, float factor)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(picture.TIFFRepresentationUsingCompression(compression, factor));
    return path;
}

ImageFile *AppDocumentFixture::open(const QString &path)
{
    ImageFile *document = app().loadFile(path);
    EXPECT_TRUE(document) << appAlerts().join(QLatin1Char('\n')).toStdString();
    // ASSERT macros need a void function, so the failure is recorded above and null is returned by
    // hand; callers assert on the result.
    if (!document)
        return nullptr;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(document->window()));
    return document;
}
