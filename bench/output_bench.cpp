// File output speed, each figure beside a reference measured in the same
// run, on a 6000 x 4000 (24-megapixel) 8-bit RGB bitmap:
// - JFIF at quality 75 against plain libjpeg compressing the same pixels
//   straight from memory, with the same settings, into a buffer made in
//   advance;
// - Level 2 EPS (ASCII85 over the JPEG data) against the JFIF writer;
// - Level 1 EPS against memcpy of as many bytes as its hexadecimal output.

#include "BitmapImageRep.h"
#include "EPSJPGWrite.h"
#include "JPEGWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Content 0: smooth shapes with a little grain (about 0.4 bits per pixel at
// quality 75). Content 1: the same with strong grain and fine texture, which
// compresses like a detailed photograph (about 1.5 bits per pixel), so the
// JPEG stage spends more time on entropy coding.
const BitmapImageRep &benchBitmap(int content)
{
    static std::unique_ptr<BitmapImageRep> reps[2];
    std::unique_ptr<BitmapImageRep> &rep = reps[content];
    if (!rep) {
        rep = BitmapImageRep::allocate(kWidth, kHeight, 8, 3, false, false, ColorSpace::CalibratedRGB);
        const int grainRange = content == 0 ? 8 : 40;
        const double texture = content == 0 ? 0.0 : 18.0;
        uint32_t noise = 12345;
        for (int y = 0; y < kHeight; ++y) {
            uint8_t *row = rep->bitmapData() + size_t(y) * size_t(rep->bytesPerRow());
            for (int x = 0; x < kWidth; ++x) {
                noise = noise * 1664525u + 1013904223u;
                const int grain = int((noise >> 24) % uint32_t(grainRange)) - grainRange / 2;
                const double fx = x / 180.0, fy = y / 140.0;
                const double fine = texture * std::sin(x * 0.9 + std::sin(y * 0.13) * 4.0);
                const int v[3] = {int(128 + 100 * std::sin(fx) * std::cos(fy) + fine),
                                  int(128 + 90 * std::sin(fx * 0.7 + fy) - fine),
                                  int(128 + 80 * std::cos(fx * 1.3 - fy * 0.5) + fine / 2)};
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = uint8_t(std::clamp(v[c] + grain, 0, 255));
            }
        }
    }
    return *rep;
}

void JFIFWriter(benchmark::State &state)
{
    const BitmapImageRep &rep = benchBitmap(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray out = writeJFIFJpgQFactor(rep, 75);
        bytes = size_t(out.size());
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["output_MB"] = double(bytes) / 1e6;
}

void PlainLibjpegFromMemory(benchmark::State &state)
{
    const BitmapImageRep &rep = benchBitmap(int(state.range(0)));
    std::vector<JSAMPROW> rows(kHeight);
    for (int y = 0; y < kHeight; ++y)
        rows[size_t(y)] = rep.bitmapData() + size_t(y) * size_t(rep.bytesPerRow());
    unsigned long capacity = static_cast<unsigned long>(kWidth) * kHeight * 3;
    unsigned char *buffer = static_cast<unsigned char *>(std::malloc(capacity));
    size_t bytes = 0;
    for (auto _ : state) {
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        unsigned long size = capacity;
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = kWidth;
        cinfo.image_height = kHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 75, FALSE);
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = 0;
        cinfo.X_density = 1;
        cinfo.Y_density = 1;
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height)
            jpeg_write_scanlines(&cinfo, rows.data() + cinfo.next_scanline, cinfo.image_height - cinfo.next_scanline);
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        bytes = size;
        capacity = std::max(capacity, size);
        benchmark::DoNotOptimize(buffer);
    }
    std::free(buffer);
    state.counters["output_MB"] = double(bytes) / 1e6;
}

void EPSLevel2JPEG(benchmark::State &state)
{
    const BitmapImageRep &rep = benchBitmap(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray out = writeEPSJpgQFactor(rep, 75);
        bytes = size_t(out.size());
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["output_MB"] = double(bytes) / 1e6;
}

// Two digits per sample and a line feed per 36 samples.
size_t level1DataSize()
{
    const size_t samples = size_t(kWidth) * kHeight * 3;
    return 2 * samples + samples / 36;
}

void EPSLevel1(benchmark::State &state)
{
    const BitmapImageRep &rep = benchBitmap(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray out = writeLevel1EPS(rep);
        bytes = size_t(out.size());
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["output_MB"] = double(bytes) / 1e6;
}

void MemcpyOfLevel1Size(benchmark::State &state)
{
    const size_t size = level1DataSize();
    std::vector<char> from(size, 'A'), to(size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["output_MB"] = double(size) / 1e6;
}

} // namespace

// The argument is the content (0 smooth, 1 detailed).
BENCHMARK(PlainLibjpegFromMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(JFIFWriter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(EPSLevel2JPEG)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(MemcpyOfLevel1Size)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(EPSLevel1)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

BENCHMARK_MAIN();
