/*
 * Counts how often each 8-bit value occurs among the samples of a bitmap, without keeping the
 * colours apart. Rows are split into ranges by parallelFor; each range counts into 32-bit tables
 * of its own, empties them into 64-bit totals and adds these to the caller's array under a lock.
 * The CompactBitmap overload picks the 8-bit or 16-bit counter, which differ in how a sample finds
 * its bin.
 */
#include "ChannelHistogram.h"

#include "CompactBitmap.h"
#include "Parallel.h"

#include <algorithm>
#include <mutex>
#include <array>

void countChannelSamples(const uint8_t *pixels, int width, int rows, int bytesPerRow, int64_t counts[256])
{
    // Cleared before the checks, so empty input yields all zeros.
    std::fill(counts, counts + 256, int64_t(0));
    if (!pixels || width <= 0 || rows <= 0)
        return;
    std::mutex merging;
    const auto count = [&](int begin, int end) {
        // Four interleaved tables keep runs of equal bytes from waiting on
        // each other's increments.
        uint32_t partial[4][256] = {};
        int64_t local[256] = {};
        const size_t rowBytes = size_t(3) * size_t(width);
        // A row adds at most rowBytes / 4 + 3 to a table: they are emptied
        // into 64-bit totals before they could wrap.
        const size_t rowsPerFlush = std::max<size_t>(1, (size_t(1) << 31) / (rowBytes / 4 + 3));
        // For a width of 1000 a row adds at most 753 to a table, so 2851903 rows go by between
        // flushes and no count passes 2^31.
        const auto flush = [&] {
            for (int t = 0; t < 4; ++t)
                for (int v = 0; v < 256; ++v) {
                    local[v] += partial[t][v];
                    partial[t][v] = 0;
                }
        };
        size_t pending = 0;
        for (int y = begin; y < end; ++y) {
            const uint8_t *p = pixels + size_t(y) * size_t(bytesPerRow);
            size_t i = 0;
            // The table follows the byte's position modulo 4, not its colour; flush adds the four
            // together again. The tail loop takes the up to three bytes left over.
            for (; i + 4 <= rowBytes; i += 4) {
                ++partial[0][p[i]];
                ++partial[1][p[i + 1]];
                ++partial[2][p[i + 2]];
                ++partial[3][p[i + 3]];
            }
            for (; i < rowBytes; ++i)
                ++partial[0][p[i]];
            if (++pending == rowsPerFlush) {
                pending = 0;
                flush();
            }
        }
        // Picks up the rows counted since the last full batch.
        flush();
        // One lock for the whole merge, taken once per range, keeps the counting loops free of
        // waiting.
        const std::lock_guard<std::mutex> lock(merging);
        for (int v = 0; v < 256; ++v)
            counts[v] += local[v];
    };
    parallelFor(rows, 64, count);
}

namespace {

// The 8-bit bin of every 16-bit value.
const std::array<uint8_t, 65536> &eightBitBins()
{
    // Built once, on first use; the language makes concurrent first callers wait for it.
    static const std::array<uint8_t, 65536> bins = [] {
        std::array<uint8_t, 65536> table{};
        for (uint32_t v = 0; v < 65536; ++v)
            table[v] = CompactBitmap::eightBitsOf(uint16_t(v));
        return table;
    }();
    return bins;
}

} // namespace

void countDeepChannelSamples(const uint16_t *samples, int width, int rows, size_t samplesPerRow, int64_t counts[256])
{
    std::fill(counts, counts + 256, int64_t(0));
    if (!samples || width <= 0 || rows <= 0)
        return;
    // Fetched before the threads start, so that the inner loops read a plain array.
    const uint8_t *bin = eightBitBins().data();
    std::mutex merging;
    const auto count = [&](int begin, int end) {
        // As at 8 bits, with each sample looked up in its bin first.
        uint32_t partial[4][256] = {};
        int64_t local[256] = {};
        const size_t rowSamples = size_t(3) * size_t(width);
        const size_t rowsPerFlush = std::max<size_t>(1, (size_t(1) << 31) / (rowSamples / 4 + 3));
        const auto flush = [&] {
            for (int t = 0; t < 4; ++t)
                for (int v = 0; v < 256; ++v) {
                    local[v] += partial[t][v];
                    partial[t][v] = 0;
                }
        };
        size_t pending = 0;
        for (int y = begin; y < end; ++y) {
            // samplesPerRow counts 16-bit samples, not bytes.
            const uint16_t *p = samples + size_t(y) * samplesPerRow;
            size_t i = 0;
            for (; i + 4 <= rowSamples; i += 4) {
                ++partial[0][bin[p[i]]];
                ++partial[1][bin[p[i + 1]]];
                ++partial[2][bin[p[i + 2]]];
                ++partial[3][bin[p[i + 3]]];
            }
            for (; i < rowSamples; ++i)
                ++partial[0][bin[p[i]]];
            if (++pending == rowsPerFlush) {
                pending = 0;
                flush();
            }
        }
        flush();
        const std::lock_guard<std::mutex> lock(merging);
        for (int v = 0; v < 256; ++v)
            counts[v] += local[v];
    };
    parallelFor(rows, 64, count);
}

void countChannelSamples(const CompactBitmap &image, int64_t counts[256])
{
    // The deep counter steps in samples, so the byte stride is halved.
    if (image.isDeep())
        countDeepChannelSamples(image.samplesAt(0, 0), image.pixelsWide(), image.pixelsHigh(),
                                size_t(image.bytesPerRow()) / 2, counts);
    else
        countChannelSamples(image.bitmapData(), image.pixelsWide(), image.pixelsHigh(), image.bytesPerRow(), counts);
}
