// vivenza-batch runs the very code of the window: `apply` over the sample
// image gives, byte for byte, what activating the tool, typing its fields
// and committing gives in process.

#include "CompactBitmap.h"
#include "Module.h"
#include "ToolCatalog.h"
#include "ToolTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

TEST(BatchApply, EqualsTheCommitForEveryTool)
{
    // Tool, then each field's key and typed text (texts as a user might
    // type them: "3e1" reads as 30).
    const struct {
        const char *tool;
        std::vector<std::pair<const char *, const char *>> fields;
    } cases[] = {
        {"brightness", {{"brightness", "12.5"}, {"contrast", "-20"}, {"midtone", "3e1"}}},
        {"levels", {{"mark0", "10"}, {"mark1", "25"}, {"mark3", "75"}, {"mark4", "90"}}},
        {"balance", {{"amount", "35.5"}, {"hue", "-100"}}},
        {"saturation", {{"saturation", "-40"}}},
        {"tone", {{"red", "30"}, {"cyan", "-20"}, {"blue", "45"}}},
        {"sharpness", {{"strength", "80"}, {"noise-level", "1.5"}, {"max-change", "3e1"}}},
        {"noise-reduction", {{"noise-level", "8"}, {"reduction", "90"}}},
    };
    // Shared by the whole loop and removed with its contents at the end; naming each output after
    // its tool keeps the results apart.
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tool);
        const QString name = QString::fromLatin1(c.tool);
        const QString output = dir.filePath(name + QStringLiteral(".tiff"));
        QStringList arguments{QStringLiteral("apply"), QStringLiteral("--tool"), name};
        // Each field becomes its own pair of arguments, such as --set amount=35.5 followed by
        // --set hue=-100.
        for (const auto &[key, text] : c.fields)
            arguments << QStringLiteral("--set") << QStringLiteral("%1=%2").arg(QLatin1String(key), QLatin1String(text));
        arguments << sampleImage() << QStringLiteral("-o") << output;
        QProcess batch;
        batch.start(batchExecutable(), arguments);
        // The limit is two minutes in milliseconds. The wait also fails if the program could not
        // be started.
        ASSERT_TRUE(batch.waitForFinished(120000)) << "vivenza-batch did not finish";
        ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
        const auto written = CompactBitmap::initWithContentsOfFile(output);
        ASSERT_TRUE(written);

        // The same in process: the image in front, the tool activated, the
        // fields typed, Commit.
        std::shared_ptr<CompactBitmap> image = CompactBitmap::initWithContentsOfFile(sampleImage());
        ASSERT_TRUE(image);
        // A copy taken before the commit, which overwrites the image in place; the check for a
        // visible change needs the old pixels.
        const CompactBitmap original(*image);
        FakeHost host;
        host.hasDocument = false;
        // Has to be set before the tool is activated, because activation picks up the host's
        // bitmap.
        host.bitmap = image;
        const ToolDescription *entry = findTool(name);
        ASSERT_TRUE(entry);
        std::unique_ptr<Module> tool = entry->make(host);
        tool->inspectorDidChangeTo(nullptr, nullptr);
        for (const auto &[key, text] : c.fields) {
            // indexOf gives -1 for a key the tool does not know, and that must not reach
            // setFieldText as a row.
            const int row = int(tool->fieldKeys().indexOf(QLatin1String(key)));
            ASSERT_GE(row, 0) << key;
            tool->setFieldText(row, QString::fromLatin1(text));
        }
        // Brings the tool up to date with the typed texts before commit applies them.
        tool->parametersChanged(nullptr);
        tool->commit(nullptr);

        ASSERT_EQ(written->pixelsWide(), image->pixelsWide());
        ASSERT_EQ(written->pixelsHigh(), image->pixelsHigh());
        bool changed = false;
        // Three bytes for each pixel: the comparison stops at the last pixel and leaves out any
        // padding that fills up the row.
        const size_t bytes = size_t(3) * size_t(image->pixelsWide());
        for (int y = 0; y < image->pixelsHigh(); ++y) {
            const size_t row = size_t(y) * size_t(image->bytesPerRow());
            ASSERT_EQ(std::memcmp(written->bitmapData() + row, image->bitmapData() + row, bytes), 0) << "row " << y;
            // One differing row is enough, since a tool may leave parts of the picture as they
            // were.
            changed = changed || std::memcmp(original.bitmapData() + row, image->bitmapData() + row, bytes) != 0;
        }
        // Without this, two runs that both ignored their settings would match and pass.
        EXPECT_TRUE(changed) << "the tool changed nothing";
    }
}

} // namespace
