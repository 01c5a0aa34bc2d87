#include "Module.h"
#include "ToolTestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The base tool (which shows the negative), counting its hooks.
class RecordingModule : public Module {
public:
    using Module::Module;
    void currentBitmapChanged(QObject *sender) override
    {
        ++bitmapChanges;
        Module::currentBitmapChanged(sender);
    }
    void sourceChanged(QObject *sender) override
    {
        ++sourceChanges;
        sourceWasPresent = bool(source());
        Module::sourceChanged(sender);
    }
    void processRowAt(int x, int y, int count) override
    {
        ++processedRuns;
        processedPixels += count;
        Module::processRowAt(x, y, count);
    }
    void resetInspector() override
    {
        ++resets;
        Module::resetInspector();
    }
    int bitmapChanges = 0;
    int sourceChanges = 0;
    bool sourceWasPresent = false;
    int processedRuns = 0;
    long processedPixels = 0;
    int resets = 0;
};

std::shared_ptr<CompactBitmap> uniform(int w, int h, uint8_t value)
{
    auto b = std::make_shared<CompactBitmap>(w, h);
    for (int y = 0; y < h; ++y)
        std::memset(b->bitmapData() + y * b->bytesPerRow(), value, size_t(3 * w));
    return b;
}

uint8_t red(const CompactBitmap &b, int x, int y) { return b.bitmapData()[y * b.bytesPerRow() + 3 * x]; }

struct ModuleFixture : testing::Test {
    FakeHost host;
    RecordingModule tool{host};

    // A preview of the whole bitmap at its own size.
    void preview(int w, int h)
    {
        host.visible = QSizeF(w, h);
        tool.setPixelsWide(w);
        tool.setPixelsHigh(h);
        tool.setFrame({0, 0, float(w), float(h)});
        tool.draw();
    }
    // For every row, how many columns are processed (value 255 - 10).
    std::vector<int> processedColumns(int row) const
    {
        std::vector<int> columns;
        const CompactBitmap &d = *tool.destination();
        for (int x = 0; x < d.pixelsWide(); ++x)
            if (red(d, x, row) == 245)
                columns.push_back(x);
        return columns;
    }
};

TEST_F(ModuleFixture, VerticalDividerSplitsAtTheCentre)
{
    host.bitmap = uniform(400, 20, 10);
    tool.inspectorDidChangeTo(nullptr, nullptr);
    // A new document's line: the vertical through the centre, normal (1, 0).
    preview(400, 20);
    for (int y : {0, 10, 19}) {
        const std::vector<int> columns = processedColumns(y);
        ASSERT_EQ(columns.size(), 200u);
        EXPECT_EQ(columns.front(), 200);
        EXPECT_EQ(columns.back(), 399);
    }
    // Normal (-1, 0) with d = -200 in preview pixels (0 about the centre):
    // the sides swap.
    host.divider.setLine(-1, 0, 0);
    EXPECT_DOUBLE_EQ(host.divider.dividerD(), -200.0);
    tool.draw();
    const std::vector<int> columns = processedColumns(5);
    ASSERT_EQ(columns.size(), 200u);
    EXPECT_EQ(columns.front(), 0);
    EXPECT_EQ(columns.back(), 199);
}

TEST_F(ModuleFixture, HorizontalAndOutsideDividers)
{
    host.bitmap = uniform(50, 40, 10);
    tool.inspectorDidChangeTo(nullptr, nullptr);
    // Normal (0, 1) through the centre: the row split is at y = 20; rows
    // above are copied whole, rows from 20 down processed whole.
    host.divider.setLine(0, 1, 0);
    preview(50, 40);
    EXPECT_TRUE(processedColumns(0).empty());
    EXPECT_TRUE(processedColumns(19).empty());
    EXPECT_EQ(processedColumns(20).size(), 50u);
    EXPECT_EQ(processedColumns(39).size(), 50u);

    host.divider.setLine(1, 0, 1000); // far right: nothing processed
    tool.draw();
    for (int y = 0; y < 40; ++y)
        ASSERT_TRUE(processedColumns(y).empty());
    host.divider.setLine(1, 0, -1000); // far left: everything processed
    tool.draw();
    for (int y = 0; y < 40; ++y)
        ASSERT_EQ(processedColumns(y).size(), 50u);
}

TEST_F(ModuleFixture, ScrollingRefillsAndResizingRebuilds)
{
    auto image = uniform(100, 100, 10);
    // A marker in the image: column 60 is red 200.
    for (int y = 0; y < 100; ++y)
        image->bitmapData()[y * image->bytesPerRow() + 3 * 60] = 200;
    host.bitmap = image;
    tool.inspectorDidChangeTo(nullptr, nullptr);
    host.divider.setLine(1, 0, 1000); // show the untouched image
    preview(40, 30);
    const CompactBitmap *source = tool.source().get();
    const CompactBitmap *destination = tool.destination().get();
    EXPECT_EQ(tool.sourceChanges, 1);

    // Scroll by 30 points: the same objects, refilled; the marker moves in.
    tool.setFrame({30, 0, 40, 30});
    tool.draw();
    EXPECT_EQ(tool.source().get(), source);
    EXPECT_EQ(tool.destination().get(), destination);
    EXPECT_EQ(tool.sourceChanges, 2);
    EXPECT_EQ(tool.sourceFrame(), (Rect{30, 0, 40, 30}));
    EXPECT_EQ(red(*tool.destination(), 30, 0), 200);

    // Redrawing the same frame touches neither.
    tool.draw();
    EXPECT_EQ(tool.sourceChanges, 2);

    // Resizing: both rebuilt at the new size.
    tool.setPixelsWide(41);
    tool.draw();
    EXPECT_EQ(tool.sourceChanges, 3);
    EXPECT_EQ(tool.source()->pixelsWide(), 41);
    EXPECT_EQ(tool.destination()->pixelsWide(), 41);
    EXPECT_NE(tool.source(), tool.destination());
}

TEST_F(ModuleFixture, CommitProcessesEveryRowInPlace)
{
    auto image = uniform(30, 20, 10);
    host.bitmap = image;
    tool.inspectorDidChangeTo(nullptr, nullptr);
    preview(15, 10);
    tool.bitmapChanges = tool.sourceChanges = tool.processedRuns = tool.processedPixels = 0;
    const int resetsBefore = tool.resets;

    tool.commit(nullptr);
    EXPECT_EQ(tool.processedRuns, 20);
    EXPECT_EQ(tool.processedPixels, 600);
    EXPECT_EQ(host.edits, 1);
    // Start and end of commit; the source is there at the start only.
    EXPECT_EQ(tool.sourceChanges, 2);
    EXPECT_FALSE(tool.sourceWasPresent);
    EXPECT_EQ(tool.bitmapChanges, 1);
    EXPECT_EQ(tool.resets, resetsBefore + 1);
    EXPECT_EQ(tool.currentBitmap(), image);
    // Whole image inverted, the preview geometry back as it was.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(red(*image, x, y), 245);
    EXPECT_EQ(tool.pixelsWide(), 15);
    EXPECT_EQ(tool.frame(), (Rect{0, 0, 15, 10}));
    EXPECT_FALSE(tool.source());
}

TEST_F(ModuleFixture, FollowsTheDocumentInFront)
{
    auto first = uniform(10, 10, 1);
    host.bitmap = first;
    tool.inspectorDidChangeTo(nullptr, nullptr);
    EXPECT_EQ(tool.bitmapChanges, 1);
    preview(10, 10);
    ASSERT_TRUE(tool.source());
    const int redraws = host.redraws;

    // The same bitmap in front again: previews dropped, no hook.
    host.switchTo(first);
    EXPECT_FALSE(tool.source());
    EXPECT_FALSE(tool.destination());
    EXPECT_EQ(tool.bitmapChanges, 1);
    EXPECT_EQ(host.redraws, redraws + 1);

    // Another document: the hook.
    auto second = uniform(10, 10, 2);
    host.switchTo(second);
    EXPECT_EQ(tool.currentBitmap(), second);
    EXPECT_EQ(tool.bitmapChanges, 2);

    // A tool that was left no longer follows, and holds nothing.
    tool.inspectorWillEnd(nullptr, nullptr);
    EXPECT_FALSE(tool.currentBitmap());
    host.switchTo(first);
    EXPECT_FALSE(tool.currentBitmap());
    EXPECT_EQ(tool.bitmapChanges, 2);
}

TEST_F(ModuleFixture, NoDocumentDrawsNothing)
{
    tool.inspectorDidChangeTo(nullptr, nullptr);
    preview(20, 20);
    EXPECT_FALSE(tool.source());
    EXPECT_FALSE(tool.destination());
    tool.commit(nullptr); // nothing to commit to
    EXPECT_EQ(host.edits, 0);
}

TEST_F(ModuleFixture, DrawsThePreviewAtThePoint)
{
    host.bitmap = uniform(4, 4, 10);
    tool.inspectorDidChangeTo(nullptr, nullptr);
    host.visible = QSizeF(4, 4);
    tool.setPixelsWide(4);
    tool.setPixelsHigh(4);
    tool.setFrame({0, 0, 4, 4});
    host.divider.setLine(1, 0, -1000); // all processed: the negative, 245
    QImage canvas(6, 6, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        painter.translate(0, 6);
        painter.scale(1, -1);
        tool.drawAt(QPointF(1, 1), &painter);
    }
    EXPECT_EQ(tool.destination()->frame(), (Rect{1, 1, 4, 4}));
    EXPECT_EQ(qRed(canvas.pixel(1, 1)), 245);
    EXPECT_EQ(qRed(canvas.pixel(4, 4)), 245);
    EXPECT_EQ(qRed(canvas.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(canvas.pixel(5, 5)), 0);
}

TEST(ModuleLabels, AreLoadedFromTheResources)
{
    const CompactBitmap *current = Module::currentLabel();
    const CompactBitmap *original = Module::originalLabel();
    ASSERT_TRUE(current);
    ASSERT_TRUE(original);
    EXPECT_EQ(current, Module::currentLabel());
    // Small images with a bluish ground (blended) and other pixels.
    for (const CompactBitmap *label : {current, original}) {
        EXPECT_LT(label->pixelsWide(), 200);
        EXPECT_LT(label->pixelsHigh(), 60);
        int bluish = 0, other = 0;
        for (int y = 0; y < label->pixelsHigh(); ++y)
            for (int x = 0; x < label->pixelsWide(); ++x) {
                const uint8_t *p = label->bitmapData() + y * label->bytesPerRow() + 3 * x;
                (p[2] > p[0] && p[2] > p[1] ? bluish : other)++;
            }
        EXPECT_GT(bluish, other);
        EXPECT_GT(other, 0);
    }
    EXPECT_GT(original->pixelsWide(), current->pixelsWide()); // "Original" is one letter longer
}

} // namespace
