// Image input and pixel store speed, each figure beside a reference measured
// in the same run: plain libtiff scanline reading of the same file, and
// memcpy of the same number of bytes.

#include "BitmapImageRep.h"
#include "BenchImage.h"
#include "CompactBitmap.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = kBenchWidth;
constexpr int kHeight = kBenchHeight;

void BM_LibtiffReadScanlines(benchmark::State &state)
{
    // Fetched before the loop, so that creating the file on a first call is not timed.
    const QByteArray path = QFile::encodeName(benchImage());
    for (auto _ : state) {
        TIFF *tif = TIFFOpen(path.constData(), "r");
        // Sized from the file's own tags. The buffer is made anew in each pass, so its allocation
        // counts towards the reference time.
        std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
        for (uint32_t y = 0; y < uint32_t(kHeight); ++y)
            TIFFReadScanline(tif, row.data(), y, 0);
        benchmark::DoNotOptimize(row.data());
        TIFFClose(tif);
    }
}
BENCHMARK(BM_LibtiffReadScanlines)->Unit(benchmark::kMillisecond);

void BM_CompactBitmapFromFile(benchmark::State &state)
{
    const QString path = benchImage();
    for (auto _ : state) {
        auto bitmap = CompactBitmap::initWithContentsOfFile(path);
        // SkipWithError marks the run as failed but does not leave the loop body, so the line
        // below may be handed a null pointer, which it does not dereference.
        if (!bitmap)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bitmap.get());
    }
}
BENCHMARK(BM_CompactBitmapFromFile)->Unit(benchmark::kMillisecond);

void BM_MemcpyScreenPiece(benchmark::State &state)
{
    const size_t bytes = size_t(1920) * 1080 * 3;
    // Both buffers are filled here, so their pages are already touched when timing starts.
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        // Makes the compiler treat the copied bytes as observed, otherwise it could drop the
        // memcpy.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyScreenPiece)->Unit(benchmark::kMicrosecond);

void BM_CutFromRect(benchmark::State &state)
{
    CompactBitmap image(kWidth, kHeight);
    // Rows are bytesPerRow() apart, so the fill covers any padding as well as the pixels.
    std::memset(image.bitmapData(), 0x5a, size_t(image.bytesPerRow()) * kHeight);
    // Spans 1000 to 2920 across and 1000 to 2080 down, inside the image. The output asked for
    // below has the same size, so nothing is scaled.
    const Rect piece{1000, 1000, 1920, 1080};
    for (auto _ : state) {
        auto cut = image.cutFromRect(piece, 1920, 1080);
        benchmark::DoNotOptimize(cut->bitmapData());
    }
}
BENCHMARK(BM_CutFromRect)->Unit(benchmark::kMicrosecond);

// The same screen piece shown at half size: every other pixel of a
// 3840 x 2160 region.
void BM_CutFromRectHalfScale(benchmark::State &state)
{
    CompactBitmap image(kWidth, kHeight);
    std::memset(image.bitmapData(), 0x5a, size_t(image.bytesPerRow()) * kHeight);
    // Ends at 4840 across and 3160 down, still inside 6000 x 4000; 3840 to 1920 and 2160 to 1080
    // are both a factor of two.
    const Rect region{1000, 1000, 3840, 2160};
    for (auto _ : state) {
        auto cut = image.cutFromRect(region, 1920, 1080);
        benchmark::DoNotOptimize(cut->bitmapData());
    }
}
BENCHMARK(BM_CutFromRectHalfScale)->Unit(benchmark::kMicrosecond);

void BM_MemcpyImage(benchmark::State &state)
{
    // Takes the row length from CompactBitmap, so the reference copies as many bytes as a bitmap
    // of this size holds, padding included.
    const size_t bytes = size_t(CompactBitmap::bytesPerRowForWidth(kWidth)) * kHeight;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond);

void BM_GaussianBlur2(benchmark::State &state)
{
    CompactBitmap image(kWidth, kHeight);
    // Neighbouring bytes differ by 7 modulo 256 (byte 37 is 259, stored as 3), so the blur does
    // not start from a flat picture.
    for (size_t i = 0; i < size_t(image.bytesPerRow()) * kHeight; ++i)
        image.bitmapData()[i] = uint8_t(i * 7);
    for (auto _ : state) {
        // The same bitmap is used throughout, since refilling it here would add to the measured
        // time.
        image.performGaussianBlur(2);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GaussianBlur2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
