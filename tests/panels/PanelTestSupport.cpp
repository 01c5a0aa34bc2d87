#include "PanelTestSupport.h"

#include "Defaults.h"
#include "QLDefaults.h"

#include <QApplication>

#include <gtest/gtest.h>

TemporaryDefaults::TemporaryDefaults()
{
    QLInitDefaultsWithFile(libraryFile());
    useDefaultsFile(applicationFile());
}

TemporaryDefaults::~TemporaryDefaults()
{
    // Stores on files that no longer exist would be written again at exit.
    QLInitDefaultsWithFile(QString());
    useDefaultsFile(QString());
}

std::shared_ptr<CompactBitmap> onePixel(uint8_t r, uint8_t g, uint8_t b)
{
    auto bitmap = std::make_shared<CompactBitmap>(1, 1);
    bitmap->bitmapData()[0] = r;
    bitmap->bitmapData()[1] = g;
    bitmap->bitmapData()[2] = b;
    return bitmap;
}
