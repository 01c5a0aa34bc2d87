/*
 * Zeroes the counters, then tallies the pixels in one of three ways: plane by plane, from packed
 * RGB bytes, or through rows that getRow converts to RGBA or CMYKA. The first two read stored
 * bytes and return early, so they add the counts for a missing alpha themselves. In the third,
 * alpha comes with the converted row.
 */
#include "QLImageHistogram.h"

#include "RepRows.h"

#include <algorithm>

void imageHistogram(const BitmapImageRep &rep, std::span<uint32_t, kHistogramCounters> histogram)
{
    std::fill(histogram.begin(), histogram.end(), 0u);
    if (!rep_rows::hasRows(rep))
        return;
    const int W = rep.pixelsWide();
    const int H = rep.pixelsHigh();
    const int samples = rep.samplesPerPixel();
    const uint32_t pixels = uint32_t(W) * uint32_t(H);
    uint32_t *H0 = histogram.data();

    if (rep.isPlanar() && samples > 2 && rep.bitsPerSample() == 8) {
        for (int k = 0; k < samples; ++k) {
            uint32_t *block = H0 + 256 * k;
            for (int y = 0; y < H; ++y) {
                const uint8_t *p = rep.getBitmapDataPlanes()[k] + ptrdiff_t(y) * rep.bytesPerRow();
                for (int x = 0; x < W; ++x)
                    ++block[p[x]];
            }
        }
        // The block after the last sample takes the alpha counts: block 3 for three samples, block
        // 4 for four. With five samples there is no further block to write to.
        if (!rep.hasAlpha() && samples < 5)
            H0[256 * samples + 255] += pixels;
        return;
    }
    if (!rep.isPlanar() && samples == 3 && rep.bitsPerSample() == 8 && !rep.hasAlpha()) {
        for (int y = 0; y < H; ++y) {
            const uint8_t *p = rep.bitmapData() + ptrdiff_t(y) * rep.bytesPerRow();
            for (int x = 0; x < W; ++x, p += 3) {
                ++H0[p[0]];
                ++H0[256 + p[1]];
                ++H0[512 + p[2]];
            }
        }
        H0[3 * 256 + 255] += pixels;
        return;
    }
    // Converted rows fill 5 blocks for CMYK and 4 otherwise, so block 4 stays 0 for grey and RGB.
    const int channels = rep_rows::isCMYK(rep) ? 5 : 4;
    uint8_t row[rep_rows::kRun * 5];
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; x += rep_rows::kRun) {
            const int count = std::min(rep_rows::kRun, W - x);
            rep_rows::getRow(rep, row, x, y, count);
            const uint8_t *p = row;
            for (int i = 0; i < count; ++i)
                for (int k = 0; k < channels; ++k)
                    ++H0[256 * k + *p++];
        }
}
