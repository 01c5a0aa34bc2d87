// The deep (16-bit) variant of the blur.

#include "CompactBitmap.h"

#include "Parallel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kRowsPerTask = 64;

// One pass of a kernel along a line of n samples `stride` elements apart,
// replicating the end samples outward; `line` holds the values from before
// the pass.
template <int Taps>
void blurLine(uint16_t *data, size_t stride, int n, std::vector<uint32_t> &line)
{
    constexpr int half = Taps / 2;
    // As at 8 bits: too short a line is left as it is.
    if (n < (Taps == 5 ? 3 : 2))
        return;
    line.resize(size_t(n) + 2 * half);
    for (int i = 0; i < n; ++i)
        line[size_t(i + half)] = data[size_t(i) * stride];
    for (int i = 0; i < half; ++i) {
        line[size_t(i)] = line[size_t(half)];
        line[size_t(n + half + i)] = line[size_t(n + half - 1)];
    }
    const uint32_t *t = line.data();
    for (int i = 0; i < n; ++i) {
        if constexpr (Taps == 5)
            data[size_t(i) * stride] = uint16_t((t[i] + 4 * t[i + 1] + 6 * t[i + 2] + 4 * t[i + 3] + t[i + 4]) >> 4);
        else
            data[size_t(i) * stride] = uint16_t((t[i] + 2 * t[i + 1] + t[i + 2]) >> 2);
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
    uint16_t *data = reinterpret_cast<uint16_t *>(bitmapData());
    parallelFor(height, kRowsPerTask, [=](int begin, int end) {
        std::vector<uint32_t> line;
        for (int y = begin; y < end; ++y) {
            for (int c = 0; c < 3; ++c) {
                uint16_t *start = data + size_t(y) * samplesPerRow + size_t(c);
                for (int k = 0; k < fivePasses; ++k)
                    blurLine<5>(start, 3, width, line);
                for (int k = 0; k < threePasses; ++k)
                    blurLine<3>(start, 3, width, line);
            }
        }
    });
    parallelFor(3 * width, kRowsPerTask, [=](int begin, int end) {
        std::vector<uint32_t> line;
        for (int k = begin; k < end; ++k) {
            uint16_t *start = data + size_t(k);
            for (int p = 0; p < fivePasses; ++p)
                blurLine<5>(start, samplesPerRow, height, line);
            for (int p = 0; p < threePasses; ++p)
                blurLine<3>(start, samplesPerRow, height, line);
        }
    });
}
