#pragma once

#include "TestSupport.h"
// Helpers for the panel tests: an application object for widget tests, a
// stand-in for the application's tool requests, and settings files of
// their own for both copies of the defaults functions.

#include "CompactBitmap.h"
#include "ModuleHost.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// One image in front (or none) and a count of what the tools asked for.
class PanelHost : public ModuleHost {
public:
    std::shared_ptr<CompactBitmap> activeBitmap() override { return bitmap; }
    Divider *activeImageFile() override { return nullptr; }
    void drawMainWindow() override { ++redraws; }
    void markMainDocumentEdited() override { ++edits; }

    // Brings another image to the front (none: no image window).
    void switchTo(std::shared_ptr<CompactBitmap> next)
    {
        bitmap = std::move(next);
        Q_EMIT contextSwitch();
    }

    std::shared_ptr<CompactBitmap> bitmap;
    int redraws = 0;
    int edits = 0;
};

// Points both copies of the defaults functions at files in a folder of its
// own for as long as it lives; the user's settings are never touched.
class TemporaryDefaults {
public:
    TemporaryDefaults();
    ~TemporaryDefaults();
    QString libraryFile() const { return m_dir.filePath(QStringLiteral("library.ini")); }
    QString applicationFile() const { return m_dir.filePath(QStringLiteral("application.ini")); }

private:
    QTemporaryDir m_dir;
};

// A 1 x 1 bitmap of one colour.
std::shared_ptr<CompactBitmap> onePixel(uint8_t r, uint8_t g, uint8_t b);
