// The deep (16-bit) variant of the blur: the same kernels, passes and edge
// rule as at 8 bits, over uint16_t samples with 32-bit sums, rows first and
// then columns in slices of whole cache lines walked top to bottom.

#include "CompactBitmap.h"

#include "Parallel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kRowsPerTask = 64;
// Column tasks take whole slices of this many samples (two cache lines).
constexpr int kSliceSamples = 64;

// The 8-bit blur truncates each pass's sum (>> 4), up to 15/16 of a level,
// and the tools over a blurred copy multiply that by their gain. So that a
// deep picture made from an 8-bit one (every sample v * 257) blurs exactly
// as its original did, a sum that lies on that grid (a multiple of 257) is
// truncated there as the 8-bit blur truncates it. Any other sum is rounded
// to the nearest 16-bit level after the 8-bit blur's average loss where the
// taps differ (15/32 of a level: 120.5 16-bit levels, 1928 / 16), and kept
// where they are equal (the 8-bit sum is exact there). A real 16-bit
// picture meets the grid in one sum of 257 and then moves by at most half
// a level against the average; it is not rounded to 8-bit steps.
constexpr uint32_t kGrid = 257;
constexpr int32_t kRounding5 = 8;
constexpr int32_t kTruncation5 = 1928;

inline uint16_t fiveTap(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e)
{
    const uint32_t sum = a + 4 * b + 6 * c + 4 * d + e;
    const bool flat = a == b && b == c && c == d && d == e;
    const int32_t rounded = int32_t(sum) + kRounding5 - (flat ? 0 : kTruncation5);
    const uint32_t smooth = uint32_t(rounded < 0 ? 0 : rounded) >> 4;
    const uint32_t onGrid = kGrid * ((sum / kGrid) >> 4);
    return uint16_t(sum % kGrid == 0 ? onGrid : smooth);
}

// The same for the three-tap pass, whose >> 2 loses 3/8 of a level on
// average at 8 bits (96.4 16-bit levels: 385.5 / 4).
constexpr int32_t kRounding3 = 2;
constexpr int32_t kTruncation3 = 386;

inline uint16_t threeTap(uint32_t a, uint32_t b, uint32_t c)
{
    const uint32_t sum = a + 2 * b + c;
    const bool flat = a == b && b == c;
    const int32_t rounded = int32_t(sum) + kRounding3 - (flat ? 0 : kTruncation3);
    const uint32_t smooth = uint32_t(rounded < 0 ? 0 : rounded) >> 2;
    const uint32_t onGrid = kGrid * ((sum / kGrid) >> 2);
    return uint16_t(sum % kGrid == 0 ? onGrid : smooth);
}

// One pass along a row of `width` pixels; `padded` has room for the row and
// two pixels on each side, where the end pixels are repeated.
void fiveTapRow(uint16_t *row, int width, uint16_t *padded)
{
    if (width < 3)
        return;
    const int samples = 3 * width;
    std::memcpy(padded + 6, row, size_t(samples) * 2);
    for (int c = 0; c < 3; ++c) {
        padded[c] = padded[3 + c] = row[c];
        padded[6 + samples + c] = padded[9 + samples + c] = row[samples - 3 + c];
    }
    const uint16_t *__restrict t = padded;
    uint16_t *__restrict out = row;
    for (int k = 0; k < samples; ++k)
        out[k] = fiveTap(t[k], t[k + 3], t[k + 6], t[k + 9], t[k + 12]);
}

void threeTapRow(uint16_t *row, int width, uint16_t *padded)
{
    if (width < 2)
        return;
    const int samples = 3 * width;
    std::memcpy(padded + 3, row, size_t(samples) * 2);
    for (int c = 0; c < 3; ++c) {
        padded[c] = row[c];
        padded[3 + samples + c] = row[samples - 3 + c];
    }
    const uint16_t *__restrict t = padded;
    uint16_t *__restrict out = row;
    for (int k = 0; k < samples; ++k)
        out[k] = threeTap(t[k], t[k + 3], t[k + 6]);
}

void fiveTapLine(const uint16_t *__restrict a, const uint16_t *__restrict b, const uint16_t *__restrict c,
                 const uint16_t *__restrict d, const uint16_t *__restrict e, uint16_t *__restrict out, int n)
{
    for (int k = 0; k < n; ++k)
        out[k] = fiveTap(a[k], b[k], c[k], d[k], e[k]);
}

void threeTapLine(const uint16_t *__restrict a, const uint16_t *__restrict b, const uint16_t *__restrict c,
                  uint16_t *__restrict out, int n)
{
    for (int k = 0; k < n; ++k)
        out[k] = threeTap(a[k], b[k], c[k]);
}

// Column passes over the samples first ... end - 1 of every row, as at 8
// bits: the rows above the current one, and the current one, are kept as
// they were before the pass; the rows below are untouched yet.
void fiveTapColumns(uint16_t *data, size_t samplesPerRow, int first, int end, int height, uint16_t *window)
{
    if (height < 3)
        return;
    const int n = end - first;
    uint16_t *before2 = window;
    uint16_t *before1 = before2 + n;
    uint16_t *current = before1 + n;
    auto row = [&](int i) { return data + size_t(std::min(i, height - 1)) * samplesPerRow + size_t(first); };
    std::memcpy(before2, row(0), size_t(n) * 2);
    std::memcpy(before1, row(0), size_t(n) * 2);
    for (int i = 0; i < height; ++i) {
        uint16_t *out = row(i);
        std::memcpy(current, out, size_t(n) * 2);
        const uint16_t *next1 = i + 1 < height ? row(i + 1) : current;
        const uint16_t *next2 = i + 2 < height ? row(i + 2) : next1;
        fiveTapLine(before2, before1, current, next1, next2, out, n);
        std::swap(before2, before1);
        std::swap(before1, current);
    }
}

void threeTapColumns(uint16_t *data, size_t samplesPerRow, int first, int end, int height, uint16_t *window)
{
    if (height < 2)
        return;
    const int n = end - first;
    uint16_t *before = window;
    uint16_t *current = before + n;
    auto row = [&](int i) { return data + size_t(i) * samplesPerRow + size_t(first); };
    std::memcpy(before, row(0), size_t(n) * 2);
    for (int i = 0; i < height; ++i) {
        uint16_t *out = row(i);
        std::memcpy(current, out, size_t(n) * 2);
        const uint16_t *next = i + 1 < height ? row(i + 1) : current;
        threeTapLine(before, current, next, out, n);
        std::swap(before, current);
    }
}

} // namespace

void CompactBitmap::performDeepGaussianBlur(int passes)
{
    const int fivePasses = passes / 2;
    const int threePasses = passes % 2;
    const int width = m_pixelsWide;
    const int height = m_pixelsHigh;
    const size_t samplesPerRow = size_t(m_bytesPerRow) / 2;
    uint16_t *data = samplesAt(0, 0);
    parallelFor(height, kRowsPerTask, [=](int begin, int end) {
        std::vector<uint16_t> padded(size_t(3) * size_t(width) + 12);
        for (int y = begin; y < end; ++y) {
            uint16_t *row = data + size_t(y) * samplesPerRow;
            for (int k = 0; k < fivePasses; ++k)
                fiveTapRow(row, width, padded.data());
            for (int k = 0; k < threePasses; ++k)
                threeTapRow(row, width, padded.data());
        }
    });
    const int samples = 3 * width;
    const int slices = (samples + kSliceSamples - 1) / kSliceSamples;
    parallelFor(slices, std::max(1, slices / 8), [=](int begin, int end) {
        const int first = begin * kSliceSamples;
        const int last = std::min(samples, end * kSliceSamples);
        std::vector<uint16_t> window(size_t(3) * size_t(last - first));
        for (int k = 0; k < fivePasses; ++k)
            fiveTapColumns(data, samplesPerRow, first, last, height, window.data());
        for (int k = 0; k < threePasses; ++k)
            threeTapColumns(data, samplesPerRow, first, last, height, window.data());
    });
}
