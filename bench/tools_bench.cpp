// Tool speed beside memcpy of the same bytes, measured in the same run:
// committing the tools over a 24-megapixel image (run under `taskset -c N`
// for one thread), one 1920 x 1080 preview frame (rows, divider line and
// labels); for the tools over a blurred copy, the blur itself and
// activation (copy and blur) on the same image; for Levels, a drag step
// (table rebuilt, frame redrawn) and the histogram pass; and the whole
// apply (runTool) of Brightness and Sharpness on a 16-bit picture beside
// the same on the 8-bit one.

#include "BalanceModule.h"
#include "BrightnessModule.h"
#include "CompactBitmap.h"
#include "Divider.h"
#include "HeadlessEdit.h"
#include "LevelsModule.h"
#include "ModuleHost.h"
#include "SaturationModule.h"
#include "SharpnessModule.h"
#include "ToneModule.h"
#include "ToolCatalog.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

class BenchHost : public ModuleHost, public Divider::Owner {
    Q_OBJECT
public:
    BenchHost() : divider(*this) {}
    std::shared_ptr<CompactBitmap> activeBitmap() override { return bitmap; }
    Divider *activeImageFile() override { return &divider; }
    void drawMainWindow() override {}
    void markMainDocumentEdited() override {}
    QSizeF visibleSize() const override { return visible; }
    bool preferenceShowDivider() const override { return true; }
    bool preferenceShowsLabels() const override { return true; }

    std::shared_ptr<CompactBitmap> bitmap;
    QSizeF visible{1920, 1080};
    Divider divider;
};

std::shared_ptr<CompactBitmap> photo(int width, int height)
{
    auto image = std::make_shared<CompactBitmap>(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = image->bitmapData() + size_t(y) * image->bytesPerRow();
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uint8_t(x * 7 + y);
            row[3 * x + 1] = uint8_t(x + y * 3);
            row[3 * x + 2] = uint8_t(x ^ y);
        }
    }
    return image;
}

void memcpyBytes(benchmark::State &state, size_t bytes)
{
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}

void BM_MemcpyImage(benchmark::State &state)
{
    memcpyBytes(state, size_t(CompactBitmap::bytesPerRowForWidth(6000)) * 4000);
}
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond);

template <class Tool>
void commitBench(benchmark::State &state, const std::vector<std::pair<int, const char *>> &fields)
{
    BenchHost host;
    host.bitmap = photo(6000, 4000);
    Tool tool(host);
    tool.inspectorDidChangeTo(nullptr, nullptr);
    for (auto _ : state) {
        for (const auto &[row, text] : fields)
            tool.setFieldText(row, QString::fromLatin1(text));
        tool.parametersChanged(nullptr);
        tool.commit(nullptr);
        benchmark::ClobberMemory();
    }
}

void BM_SaturationCommit(benchmark::State &state) { commitBench<SaturationModule>(state, {{0, "40"}}); }
BENCHMARK(BM_SaturationCommit)->Unit(benchmark::kMillisecond);

void BM_BrightnessCommit(benchmark::State &state)
{
    commitBench<BrightnessModule>(state, {{0, "20"}, {1, "10"}, {2, "-5"}});
}
BENCHMARK(BM_BrightnessCommit)->Unit(benchmark::kMillisecond);

void BM_BalanceCommit(benchmark::State &state) { commitBench<BalanceModule>(state, {{0, "30"}, {1, "200"}}); }
BENCHMARK(BM_BalanceCommit)->Unit(benchmark::kMillisecond);

void BM_ToneCommit(benchmark::State &state)
{
    commitBench<ToneModule>(state, {{0, "30"}, {1, "-20"}, {2, "10"}, {3, "5"}, {4, "-40"}, {5, "60"}});
}
BENCHMARK(BM_ToneCommit)->Unit(benchmark::kMillisecond);

// Sharpness whose commit leaves the blurred copy as it is: what remains is
// the table work over every row.
class SharpnessTableWork : public SharpnessModule {
public:
    using SharpnessModule::SharpnessModule;
    void currentBitmapChanged(QObject *sender) override
    {
        if (!keepCopy)
            SharpnessModule::currentBitmapChanged(sender);
    }
    bool keepCopy = false;
};

void BM_SharpnessCommit(benchmark::State &state)
{
    BenchHost host;
    host.bitmap = photo(6000, 4000);
    SharpnessTableWork tool(host);
    tool.inspectorDidChangeTo(nullptr, nullptr);
    tool.keepCopy = true;
    for (auto _ : state) {
        tool.setFieldText(SharpnessModule::Strength, QStringLiteral("60"));
        tool.parametersChanged(nullptr);
        tool.commit(nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SharpnessCommit)->Unit(benchmark::kMillisecond);

// One 1 4 6 4 1 pass along the rows and one along the columns, in place.
void BM_BlurImage(benchmark::State &state)
{
    auto image = photo(6000, 4000);
    for (auto _ : state) {
        image->performGaussianBlur(2);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlurImage)->Unit(benchmark::kMillisecond);

// Picking the tool: the blurred copy of the whole image is made.
void BM_SharpnessActivate(benchmark::State &state)
{
    BenchHost host;
    host.bitmap = photo(6000, 4000);
    SharpnessModule tool(host);
    for (auto _ : state) {
        tool.inspectorDidChangeTo(nullptr, nullptr);
        benchmark::DoNotOptimize(tool.blurBitmap()->bitmapData());
        tool.inspectorWillEnd(nullptr, nullptr);
    }
}
BENCHMARK(BM_SharpnessActivate)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State &state) { memcpyBytes(state, size_t(1920) * 1080 * 3); }
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

template <class Tool>
void previewBench(benchmark::State &state)
{
    BenchHost host;
    host.bitmap = photo(6000, 4000);
    Tool tool(host);
    tool.inspectorDidChangeTo(nullptr, nullptr);
    tool.setFieldText(0, QStringLiteral("40"));
    tool.parametersChanged(nullptr);
    tool.setPixelsWide(1920);
    tool.setPixelsHigh(1080);
    tool.setFrame({1000, 1000, 1920, 1080});
    tool.draw(); // the source is cut once
    for (auto _ : state) {
        tool.draw();
        benchmark::DoNotOptimize(tool.destination()->bitmapData());
    }
}

void BM_SaturationPreviewFrame(benchmark::State &state) { previewBench<SaturationModule>(state); }
BENCHMARK(BM_SaturationPreviewFrame)->Unit(benchmark::kMicrosecond);

void BM_TonePreviewFrame(benchmark::State &state) { previewBench<ToneModule>(state); }
BENCHMARK(BM_TonePreviewFrame)->Unit(benchmark::kMicrosecond);

void BM_LevelsTableRebuild(benchmark::State &state)
{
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
    BenchHost host;
    host.bitmap = photo(6000, 4000);
    LevelsModule tool(host);
    tool.inspectorDidChangeTo(nullptr, nullptr);
    tool.setPixelsWide(1920);
    tool.setPixelsHigh(1080);
    tool.setFrame({1000, 1000, 1920, 1080});
    tool.draw(); // the source is cut once
    int step = 0;
    for (auto _ : state) {
        tool.setMarkPoint(2, 0.4 + 0.001 * (step++ % 100));
        tool.levelValuesUpdated(nullptr);
        tool.draw();
        benchmark::DoNotOptimize(tool.destination()->bitmapData());
    }
}
BENCHMARK(BM_LevelsDragStepFrame)->Unit(benchmark::kMicrosecond);

void BM_LevelsHistogram(benchmark::State &state)
{
    auto image = photo(6000, 4000);
    LevelsModule::Histogram histogram{};
    for (auto _ : state) {
        LevelsModule::countHistogram(image->bitmapData(), image->pixelsWide(), image->pixelsHigh(),
                                     image->bytesPerRow(), histogram);
        benchmark::DoNotOptimize(histogram.data());
    }
}
BENCHMARK(BM_LevelsHistogram)->Unit(benchmark::kMillisecond);

// 16 bits beside 8: the whole apply as the batch command and the history
// make it (runTool: a fresh engine takes the bitmap, then commits), over the
// 24-megapixel photo at 8 bits (argument 8) and as a 16-bit picture whose
// low bytes carry detail of their own (argument 16). The ratio of the two
// is the figure: 16-bit work should cost at most twice the 8-bit work.
std::shared_ptr<CompactBitmap> photoAtDepth(int bits)
{
    std::shared_ptr<CompactBitmap> eight = photo(6000, 4000);
    if (bits != 16)
        return eight;
    auto deep = std::make_shared<CompactBitmap>(6000, 4000, 16, false);
    for (int y = 0; y < 4000; ++y) {
        const uint8_t *in = eight->bytesAt(0, y);
        uint16_t *out = deep->samplesAt(0, y);
        for (int i = 0; i < 3 * 6000; ++i)
            out[i] = uint16_t(in[i] * 256 + ((i * 37 + y * 11) & 255));
    }
    return deep;
}

void runToolBench(benchmark::State &state, const char *name, const ToolFieldTexts &fields)
{
    const std::shared_ptr<CompactBitmap> image = photoAtDepth(int(state.range(0)));
    const ToolDescription &tool = *findTool(QString::fromLatin1(name));
    for (auto _ : state) {
        QString error;
        runTool(tool, nullptr, fields, image, &error);
        benchmark::DoNotOptimize(image->bitmapData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image->pixelBytes()));
}

void BM_BrightnessApplyAtDepth(benchmark::State &state)
{
    runToolBench(state, "brightness", {{0, QStringLiteral("10")}, {1, QStringLiteral("20")}});
}
BENCHMARK(BM_BrightnessApplyAtDepth)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// With the blurred copy, which runTool makes for the fresh engine.
void BM_SharpnessApplyAtDepth(benchmark::State &state)
{
    runToolBench(state, "sharpness", {{0, QStringLiteral("60")}});
}
BENCHMARK(BM_SharpnessApplyAtDepth)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

#include "tools_bench.moc"
