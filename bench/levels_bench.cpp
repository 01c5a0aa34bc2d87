// Levels beside memcpy of the same bytes, measured in the same run: the
// table rebuilt on a drag step (256 curve evaluations) with the repaint of
// a 1920 x 1080 preview frame, and the histogram pass over 24 megapixels.

#include "CompactBitmap.h"
#include "Divider.h"
#include "LevelsModule.h"
#include "ModuleHost.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Gives the tool a bitmap, a divider and a fixed visible size without a window. The redraw and
// edited notifications do nothing, so the timings hold the tool's own work.
class LevelsBenchHost : public ModuleHost, public Divider::Owner {
    Q_OBJECT
public:
    LevelsBenchHost() : divider(*this) {}
    std::shared_ptr<CompactBitmap> activeBitmap() override { return bitmap; }
    Divider *activeImageFile() override { return &divider; }
    void drawMainWindow() override {}
    void markMainDocumentEdited() override {}
    QSizeF visibleSize() const override { return visible; }
    bool preferenceShowDivider() const override { return true; }
    bool preferenceShowsLabels() const override { return true; }

    std::shared_ptr<CompactBitmap> bitmap;
    QSizeF visible{1920, 1080};
    // Declared last, so bitmap and visible are already initialised when the divider's constructor
    // receives the host as its owner.
    Divider divider;
};

// Fills a bitmap with a repeatable pattern in which the channels vary differently. The casts wrap
// modulo 256: x = 100, y = 10 gives 198, 130 and 110.
std::shared_ptr<CompactBitmap> photo(int width, int height)
{
    auto image = std::make_shared<CompactBitmap>(width, height);
    for (int y = 0; y < height; ++y) {
        // Steps by bytesPerRow() rather than three times the width, so padded rows are addressed
        // correctly.
        uint8_t *row = image->bitmapData() + size_t(y) * image->bytesPerRow();
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uint8_t(x * 7 + y);
            row[3 * x + 1] = uint8_t(x + y * 3);
            row[3 * x + 2] = uint8_t(x ^ y);
        }
    }
    return image;
}

// Shared by the frame and image references; the buffers are allocated and filled before the timed
// loop.
void memcpyBytes(benchmark::State &state, size_t bytes)
{
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}

void BM_LevelsMemcpyFrame(benchmark::State &state) { memcpyBytes(state, size_t(1920) * 1080 * 3); }
BENCHMARK(BM_LevelsMemcpyFrame)->Unit(benchmark::kMicrosecond);

void BM_LevelsTableRebuild(benchmark::State &state)
{
    // Five rising positions between 0 and 1, the same for each pass, so the passes repeat equal
    // work.
    LevelsModule::Marks marks = {0.1, 0.3, 0.45, 0.7, 0.95};
    std::array<uint8_t, 256> table{};
    for (auto _ : state) {
        LevelsModule::buildTransfer(marks, table);
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_LevelsTableRebuild)->Unit(benchmark::kMicrosecond);

// One drag step: a mark moves, the table is rebuilt, the frame redrawn.
void BM_LevelsDragStepFrame(benchmark::State &state)
{
    // Declared before the tool, which is built on a reference to it, so the host is destroyed
    // after the tool.
    LevelsBenchHost host;
    // Set before the tool is made, since activeBitmap() returns a null pointer until then.
    host.bitmap = photo(6000, 4000);
    LevelsModule tool(host);
    tool.inspectorDidChangeTo(nullptr, nullptr);
    tool.setPixelsWide(1920);
    tool.setPixelsHigh(1080);
    // The frame has the same 1920 x 1080 size as the pixel counts set above, so the preview is
    // shown at one to one.
    tool.setFrame({1000, 1000, 1920, 1080});
    tool.draw(); // the source is cut once
    int step = 0;
    for (auto _ : state) {
        // Sweeps from 0.4 to 0.499 in steps of 0.001 and then jumps back: step 37 and step 137
        // both give 0.437. Consecutive passes therefore differ, and no drag step repeats the
        // position before it.
        tool.setMarkPoint(2, 0.4 + 0.001 * (step++ % 100));
        // Called after the mark has moved and before draw(), so that the frame is drawn from the
        // new setting.
        tool.levelValuesUpdated(nullptr);
        tool.draw();
        benchmark::DoNotOptimize(tool.destination()->bitmapData());
    }
}
BENCHMARK(BM_LevelsDragStepFrame)->Unit(benchmark::kMicrosecond);

void BM_LevelsMemcpyImage(benchmark::State &state)
{
    // Uses the bitmap's own row length, so the reference matches the storage that the histogram
    // benchmark's image occupies.
    memcpyBytes(state, size_t(CompactBitmap::bytesPerRowForWidth(6000)) * 4000);
}
BENCHMARK(BM_LevelsMemcpyImage)->Unit(benchmark::kMillisecond);

void BM_LevelsHistogram(benchmark::State &state)
{
    // Built outside the loop, so generating 24 million pixels is not part of the histogram's time.
    auto image = photo(6000, 4000);
    LevelsModule::Histogram histogram{};
    for (auto _ : state) {
        LevelsModule::countHistogram(image->bitmapData(), image->pixelsWide(), image->pixelsHigh(),
                                     image->bytesPerRow(), histogram);
        benchmark::DoNotOptimize(histogram.data());
    }
}
BENCHMARK(BM_LevelsHistogram)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

#include "levels_bench.moc"
