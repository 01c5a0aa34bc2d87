// The blur at 16 bits a sample: an 8-bit picture x 257 blurs to within a
// fraction of a level of its 8-bit blur x 257, a picture without texture
// stays close to itself, and the 16-bit steps between its levels survive.

#include "CompactBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Gradients with grain of up to +-12 levels and a sharp rectangle.
CompactBitmap grainy(int width, int height)
{
    CompactBitmap picture(width, height);
    uint32_t seed = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1103515245u + 12345u;
                int v = (x * (c + 1) * 3 + y * 2) % 200 + 20 + int((seed >> 16) % 25) - 12;
                if (x > width / 4 && x < width / 2 && y > height / 3)
                    v += 30;
                picture.bytesAt(x, y)[c] = uint8_t(std::clamp(v, 0, 255));
            }
    return picture;
}

CompactBitmap deepOf(const CompactBitmap &picture)
{
    CompactBitmap deep(picture.pixelsWide(), picture.pixelsHigh(), 16, false);
    for (int y = 0; y < picture.pixelsHigh(); ++y)
        for (int x = 0; x < picture.pixelsWide(); ++x)
            for (int c = 0; c < 3; ++c)
                deep.samplesAt(x, y)[c] = CompactBitmap::sixteenBitsOf(picture.bytesAt(x, y)[c]);
    return deep;
}

TEST(DeepBlur, EightBitPictureBlursAsAtEightBits)
{
    // Odd sizes, and both kernels (5 and 3 passes).
    for (const int passes : {2, 3}) {
        SCOPED_TRACE(testing::Message() << passes << " passes");
        CompactBitmap eight = grainy(77, 53);
        CompactBitmap deep = deepOf(eight);
        eight.performGaussianBlur(passes);
        deep.performGaussianBlur(passes);
        double sum = 0.0, worst = 0.0;
        int count = 0;
        for (int y = 0; y < 53; ++y)
            for (int x = 0; x < 77; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double difference = deep.samplesAt(x, y)[c] / 257.0 - eight.bytesAt(x, y)[c];
                    sum += difference;
                    worst = std::max(worst, std::fabs(difference));
                    ++count;
                }
        // The 8-bit blur's truncation, matched on average: no drift either way,
        // and no sample a level and a half away.
        EXPECT_LT(std::fabs(sum / count), 0.1);
        EXPECT_LT(worst, 1.5);
    }
}

TEST(DeepBlur, KeepsSixteenBitSteps)
{
    // A ramp over 3,000 16-bit levels along the rows; the column blur of
    // equal rows leaves it a ramp.
    constexpr int width = 3000, height = 6;
    CompactBitmap ramp(width, height, 16, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                ramp.samplesAt(x, y)[c] = uint16_t(20000 + 3 * x + c);
    ramp.performGaussianBlur(2);
    std::set<uint16_t> levels;
    for (int x = 0; x < width; ++x)
        levels.insert(ramp.samplesAt(x, 3)[0]);
    EXPECT_GT(levels.size(), size_t(2900));
    // Away from the ends a straight ramp only moves by the offsets of the
    // row and the column pass, 15/32 of an 8-bit level each.
    for (int x = 10; x < width - 10; x += 97)
        EXPECT_NEAR(ramp.samplesAt(x, 3)[1], 20000 + 3 * x + 1 - 241.0, 1.0) << "x " << x;

    // Samples near 0 are not pushed below it.
    CompactBitmap dark(9, 9, 16, false);
    dark.samplesAt(4, 4)[2] = 50;
    dark.performGaussianBlur(2);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_LE(dark.samplesAt(x, y)[2], 50);
}

} // namespace
