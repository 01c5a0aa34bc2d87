#pragma once

#include "TestSupport.h"
// Helpers for the document and window tests: an application object for
// widget tests, bitmaps whose frame in points differs from their pixels, and
// the fixtures that open windows and documents.

#include "BitmapController.h"
#include "CompactBitmap.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class BitmapScroll;
class BitmapView;
class BitmapWindow;
class ImageFile;
class Vivenza;

// The alerts the application object showed (recorded, not shown). The
// object itself is made once for the whole test program, its settings in a
// temporary folder.
QStringList &appAlerts();

// A black bitmap of width x height pixels and as many points.
std::shared_ptr<CompactBitmap> bitmapOfPoints(int width, int height);
// An 8-bit picture of colour, light and dark, and detail for the sharpening.
std::shared_ptr<CompactBitmap> testPicture(int width, int height);
// The pixel bytes of an 8-bit picture, row by row, without the rows' padding.
QByteArray pixels(const CompactBitmap &bitmap);

// A document window opened the way the image document opens one (bitmap,
// initial zoom with force, shown), on a screen of a chosen size.
class WindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens an image of width x height points and waits until it is shown.
    void open(int width, int height);
    // The window's extent around the scroll area's viewport (border, scroll
    // bars, the row below), measured on a shown window.
    QSize chrome() const;
    // The room both scroll bars take.
    QSize bars() const;
    // Enlarges the window by the room the scroll bars took when a zoom
    // brought them, as a user would, so that the viewport is as large as
    // before they came.
    void growByBars();
    BitmapWindow *window() const { return controller.window(); }
    BitmapScroll *scroll() const { return controller.scroll(); }
    BitmapView *view() const { return controller.view(); }

    BitmapController controller;
};

// Documents opened through the application object, on a screen large enough
// that no window is cut to it, with a folder for the files a test writes.
// TearDown closes every document and puts back what a test may have set: the
// question and file panel handlers, the alerts and the screen size.
class AppDocumentFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static Vivenza &app();

    // Writes the picture as a TIFF file of that name in the folder.
    QString writeTIFF(const QString &name, const CompactBitmap &picture, int compression = 1, float factor = 0.0f);
    // Opens the file and waits until its window is shown; null (and a
    // failure naming the alerts) when it does not open.
    ImageFile *open(const QString &path);

    QTemporaryDir dir;
};
