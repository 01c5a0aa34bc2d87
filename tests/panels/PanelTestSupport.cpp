#include "PanelTestSupport.h"

#include "Defaults.h"
#include "QLDefaults.h"

#include <QApplication>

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
    static char name[] = "test_panels";
    static char *argv[] = {name, nullptr};
    madeApplication = new QApplication(argc, argv);
}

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
