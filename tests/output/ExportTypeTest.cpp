// Which format a file name asks for: the rules the window's Save and
// vivenza-batch share.

#include "ExportType.h"

#include <gtest/gtest.h>

namespace {

TEST(ExportType, TheFileNameChoosesTheFormat)
{
    const struct {
        const char *name;
        std::optional<ExportType> format;
    } cases[] = {
        {"photo.tiff", ExportType::TIFF},
        {"photo.tif", ExportType::TIFF},
        {"PHOTO.TIF", ExportType::TIFF},
        {"photo.Tiff", ExportType::TIFF},
        {"photo", ExportType::TIFF},
        {"/some/folder.jpg/photo", ExportType::TIFF},
        {"photo.eps", ExportType::EPS},
        {"photo.EPSF", ExportType::EPS},
        {"photo.jpg", ExportType::JPEG},
        {"photo.JPEG", ExportType::JPEG},
        {"archive.tar.jpg", ExportType::JPEG},
        {"/some/folder.tiff/photo.jpg", ExportType::JPEG},
        {"photo.png", ExportType::PNG},
        {"photo.jpg.PNG", ExportType::PNG},
        // Readable, but not written under these names.
        {"photo.epsi", std::nullopt},
        {"photo.gif", std::nullopt},
        {"photo.png.gif", std::nullopt},
        {"photo.tiffx", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(exportTypeForFileName(QLatin1String(c.name)), c.format) << c.name;
}

} // namespace
