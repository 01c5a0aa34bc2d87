// Image input and pixel store speed, each figure beside a reference measured
// in the same run: plain libtiff scanline reading of the same file, and
// memcpy of the same number of bytes.

#include "BitmapImageRep.h"
#include "CompactBitmap.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A 24-megapixel uncompressed RGB TIFF with some structure in it.
const QString &benchImage()
{
    static const QString path = [] {
        const QString dir = QDir::tempPath() + QStringLiteral("/vivenza-bench");
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/rgb-6000x4000.tiff");
        if (!QFile::exists(file)) {
            TIFF *tif = TIFFOpen(QFile::encodeName(file).constData(), "w");
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
            std::vector<uint8_t> row(size_t(kWidth) * 3);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    row[3 * size_t(x)] = uint8_t(x);
                    row[3 * size_t(x) + 1] = uint8_t(y);
                    row[3 * size_t(x) + 2] = uint8_t(x ^ y);
                }
                TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
            }
            TIFFClose(tif);
        }
        return file;
    }();
    return path;
}

void BM_LibtiffReadScanlines(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(benchImage());
    for (auto _ : state) {
        TIFF *tif = TIFFOpen(path.constData(), "r");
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
        if (!bitmap)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bitmap.get());
    }
}
BENCHMARK(BM_CompactBitmapFromFile)->Unit(benchmark::kMillisecond);

void BM_MemcpyScreenPiece(benchmark::State &state)
{
    const size_t bytes = size_t(1920) * 1080 * 3;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyScreenPiece)->Unit(benchmark::kMicrosecond);

void BM_CutFromRect(benchmark::State &state)
{
    CompactBitmap image(kWidth, kHeight);
    std::memset(image.bitmapData(), 0x5a, size_t(image.bytesPerRow()) * kHeight);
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
    const Rect region{1000, 1000, 3840, 2160};
    for (auto _ : state) {
        auto cut = image.cutFromRect(region, 1920, 1080);
        benchmark::DoNotOptimize(cut->bitmapData());
    }
}
BENCHMARK(BM_CutFromRectHalfScale)->Unit(benchmark::kMicrosecond);

void BM_MemcpyImage(benchmark::State &state)
{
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
    for (size_t i = 0; i < size_t(image.bytesPerRow()) * kHeight; ++i)
        image.bitmapData()[i] = uint8_t(i * 7);
    for (auto _ : state) {
        image.performGaussianBlur(2);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GaussianBlur2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
