// A commit that reports its progress runs its rows in blocks: the same bytes
// as one run over all rows, and the reports go from 0 to "over" in order,
// also when the commit fails.

#include "CompactBitmap.h"
#include "Module.h"
#include "ToolCatalog.h"
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Report = std::pair<int, int>;

// A tall picture of assorted colours: several blocks of rows and a short
// last one.
std::shared_ptr<CompactBitmap> tallPicture() { return bitmapOf(37, 1000, assortedPixels(37 * 1000, 18)); }

// Walks row by row because rows may end in padding, whose content says nothing about the picture.
// Size and row stride come from `a` alone, so `b` must have the same layout.
bool sameBytes(const CompactBitmap &a, const CompactBitmap &b)
{
    // Three one-byte samples a pixel: 111 bytes a row for the 37-pixel-wide test picture.
    const size_t bytes = size_t(3) * size_t(a.pixelsWide());
    for (int y = 0; y < a.pixelsHigh(); ++y) {
        const size_t row = size_t(y) * size_t(a.bytesPerRow());
        if (std::memcmp(a.bitmapData() + row, b.bitmapData() + row, bytes) != 0)
            return false;
    }
    return true;
}

TEST(CommitProgress, BlocksOfRowsGiveTheSameBytesForEveryTool)
{
    const struct {
        const char *tool;
        std::vector<std::pair<const char *, const char *>> fields;
    } cases[] = {
        {"brightness", {{"brightness", "12.5"}, {"contrast", "-20"}, {"midtone", "30"}}},
        {"levels", {{"mark0", "10"}, {"mark1", "25"}, {"mark3", "75"}, {"mark4", "90"}}},
        {"balance", {{"amount", "35.5"}, {"hue", "-100"}}},
        {"saturation", {{"saturation", "-40"}}},
        {"tone", {{"red", "30"}, {"cyan", "-20"}, {"blue", "45"}}},
        {"sharpness", {{"strength", "80"}, {"noise-level", "1.5"}, {"max-change", "30"}}},
        {"noise-reduction", {{"noise-level", "8"}, {"reduction", "90"}}},
    };
    // A tool added to the catalogue without a case here stops the test at this line.
    ASSERT_EQ(std::size(cases), toolCatalog().size());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tool);
        const std::shared_ptr<CompactBitmap> original = tallPicture();
        std::shared_ptr<CompactBitmap> committed[2];
        std::vector<Report> reports;
        // The first pass commits without a callback and is the reference; the second reports
        // progress.
        for (int withProgress = 0; withProgress < 2; ++withProgress) {
            FakeHost host;
            host.hasDocument = false;
            // Each pass edits its own copy, so the second does not start from the first's result
            // and `original` stays as it was for the check below.
            host.bitmap = std::make_shared<CompactBitmap>(*original);
            const ToolDescription *entry = findTool(QString::fromLatin1(c.tool));
            ASSERT_TRUE(entry);
            std::unique_ptr<Module> tool = entry->make(host);
            tool->inspectorDidChangeTo(nullptr, nullptr);
            for (const auto &[key, text] : c.fields) {
                // indexOf gives -1 for a key the tool lacks; the assertion stops that before it is
                // used as a row.
                const int row = int(tool->fieldKeys().indexOf(QLatin1String(key)));
                ASSERT_GE(row, 0) << key;
                tool->setFieldText(row, QString::fromLatin1(text));
            }
            tool->parametersChanged(nullptr);
            if (withProgress)
                tool->setCommitProgress([&](int done, int rows) { reports.emplace_back(done, rows); });
            tool->commit(nullptr);
            committed[withProgress] = host.bitmap;
        }
        // Without this, two commits that both did nothing would pass the comparison below.
        EXPECT_FALSE(sameBytes(*committed[0], *original)) << "the tool changed nothing";
        EXPECT_TRUE(sameBytes(*committed[1], *committed[0]));
        // Before anything, after each block of 256 rows, and over.
        EXPECT_EQ(reports, (std::vector<Report>{{0, 1000}, {256, 1000}, {512, 1000}, {768, 1000}, {1000, 1000}}));
    }
}

// The base tool (the negative), failing where a commit starts its rows.
class FailingTool : public Module {
public:
    using Module::Module;
    // Throws once the source is the current bitmap itself; the null test keeps two null pointers
    // from counting as a match.
    void sourceChanged(QObject *) override
    {
        if (source() && source() == currentBitmap())
            throw std::runtime_error("no memory for the commit");
    }
};

TEST(CommitProgress, AFailedCommitStillSaysItIsOver)
{
    FakeHost host;
    host.hasDocument = false;
    host.bitmap = tallPicture();
    FailingTool tool(host);
    // Outside EXPECT_THROW, so the source must not yet be the current bitmap here, or the test
    // would fail early.
    tool.inspectorDidChangeTo(nullptr, nullptr);
    std::vector<Report> reports;
    tool.setCommitProgress([&](int done, int rows) { reports.emplace_back(done, rows); });
    EXPECT_THROW(tool.commit(nullptr), std::runtime_error);
    // No block finishes, so no count lies between the opening report and the closing one, which
    // comes despite the exception.
    EXPECT_EQ(reports, (std::vector<Report>{{0, 1000}, {1000, 1000}}));
}

} // namespace
