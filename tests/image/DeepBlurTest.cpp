// The blur at 16 bits a sample: an 8-bit picture x 257 blurs exactly to its
// 8-bit blur x 257, a flat picture stays itself, and a real 16-bit picture
// keeps the steps between its levels.

#include "CompactBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
        const CompactBitmap expected = deepOf(eight);
        EXPECT_EQ(std::memcmp(deep.bitmapData(), expected.bitmapData(), size_t(deep.bytesPerRow()) * 53), 0);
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
    // Away from the ends a straight ramp only moves by the offset of the
    // row pass, 15/32 of an 8-bit level (the columns are flat and stay),
    // but for the sums that fall on the 8-bit grid, one in 257, which move
    // by at most half a level from there.
    int offGrid = 0;
    double furthest = 0.0;
    for (int x = 10; x < width - 10; ++x) {
        const double moved = ramp.samplesAt(x, 3)[1] - (20000 + 3 * x + 1 - 120.5);
        offGrid += std::fabs(moved) > 1.0;
        furthest = std::max(furthest, std::fabs(moved));
    }
    EXPECT_LE(offGrid, width / 100);
    EXPECT_GT(offGrid, 0) << "some sums lie on the grid";
    EXPECT_LE(furthest, 129.0);

    // A flat picture, as at 8 bits, blurs to itself, passes of either kernel.
    for (const int passes : {2, 3}) {
        CompactBitmap flat(13, 11, 16, false);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 13; ++x)
                for (int c = 0; c < 3; ++c)
                    flat.samplesAt(x, y)[c] = uint16_t(12345 + 1000 * c);
        const CompactBitmap before(flat);
        flat.performGaussianBlur(passes);
        EXPECT_EQ(std::memcmp(flat.bitmapData(), before.bitmapData(), size_t(flat.bytesPerRow()) * 11), 0) << passes;
    }

    // Samples near 0 are not pushed below it.
    CompactBitmap dark(9, 9, 16, false);
    dark.samplesAt(4, 4)[2] = 50;
    dark.performGaussianBlur(2);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_LE(dark.samplesAt(x, y)[2], 50);
}

} // namespace
