/*
 * Checks CompactBitmap through its life: storage and padding, copies, deep samples with alpha,
 * blur, resampled cuts, import, TIFF output and drawing. Expected results come from numbers worked
 * by hand, from a deliberately plain reimplementation of the blur, or from independent data such
 * as libtiff's own readers and the same picture in another file format. Tests on 8-bit pictures go
 * through one small addressing helper, while 16-bit ones use samplesAt and alphaAt. Pixel rows
 * count from the top, but frames and rectangles have y pointing up, so the cutting and drawing
 * tests also pin that flip. Random input has fixed seeds, which makes a failure repeatable.
 */
#include "BitmapImageRep.h"
#include "CompactBitmap.h"
#include "ImageImport.h"
#include "TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <random>

namespace {

// Steps by bytesPerRow because rows are padded: in a 5 pixel wide bitmap, (4, 3) is at 3 * 16 + 12
// = 60. It assumes three 8-bit samples per pixel and checks no bounds, so deep bitmaps need
// samplesAt instead.
uint8_t *pixel(CompactBitmap &b, int x, int y) { return b.bitmapData() + y * b.bytesPerRow() + 3 * x; }

// Writes pixels only. The padding at the row ends keeps its bytes, which matters to the tests that
// compare whole rows.
void fill(CompactBitmap &b, uint8_t r, uint8_t g, uint8_t bl)
{
    for (int y = 0; y < b.pixelsHigh(); ++y)
        for (int x = 0; x < b.pixelsWide(); ++x) {
            uint8_t *p = pixel(b, x, y);
            p[0] = r;
            p[1] = g;
            p[2] = bl;
        }
}

TEST(CompactBitmap, SizesAndRows)
{
    // A row is 3 * width bytes rounded up to a multiple of 8: widths 1 and 2 need 3 and 6 bytes
    // and get 8, width 3 needs 9 and gets 16, width 8 fills 24 exactly.
    const int expected[] = {8, 8, 16, 16, 16, 24, 24, 24};
    for (int width = 1; width <= 8; ++width)
        EXPECT_EQ(CompactBitmap(width, 1).bytesPerRow(), expected[width - 1]) << width;
    // 300 bytes of pixels, then 4 of padding.
    EXPECT_EQ(CompactBitmap(100, 1).bytesPerRow(), 304);

    // Sizes below 1 are raised to 1 one dimension at a time, so (-5, 3) becomes 1 x 3 and there is
    // always a pixel to address. The initial frame lies at the origin with one unit per pixel.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{-5, 3}, std::pair{2, -1}}) {
        CompactBitmap b(w, h);
        EXPECT_EQ(b.pixelsWide(), std::max(1, w));
        EXPECT_EQ(b.pixelsHigh(), std::max(1, h));
        EXPECT_EQ(b.frame(), (Rect{0, 0, float(b.pixelsWide()), float(b.pixelsHigh())}));
        EXPECT_EQ(b.compression(), 5);
        EXPECT_EQ(b.factor(), 0.0f);
        // Runs over the padding as well, so the whole block has to start out zeroed.
        for (int i = 0; i < b.bytesPerRow() * b.pixelsHigh(); ++i)
            ASSERT_EQ(b.bitmapData()[i], 0);
    }
}

TEST(CompactBitmap, CopiesAreDeepAndTransferTakesEverything)
{
    CompactBitmap a(5, 4);
    fill(a, 1, 2, 3);
    a.setFrame({1, 2, 10, 8});
    a.setCompression(6, 10.0f);
    CompactBitmap copy(a);
    // Changing the original after the copy shows that the two share no pixel memory.
    pixel(a, 0, 0)[0] = 99;
    EXPECT_EQ(pixel(copy, 0, 0)[0], 1);
    EXPECT_EQ(copy.frame(), (Rect{1, 2, 10, 8}));
    EXPECT_EQ(copy.compression(), 6);

    // The target starts smaller than the source, so it has to give up its own size and row length.
    // The source is still read afterwards, so its content has to survive the transfer.
    CompactBitmap small(2, 2);
    small.transferContentFrom(a);
    EXPECT_EQ(small.pixelsWide(), 5);
    EXPECT_EQ(small.pixelsHigh(), 4);
    EXPECT_EQ(small.bytesPerRow(), 16);
    EXPECT_EQ(small.frame(), a.frame());
    EXPECT_EQ(small.compression(), 6);
    EXPECT_EQ(small.factor(), 10.0f);
    // Whole rows are compared, 15 bytes of pixels and 1 of padding in each of the four.
    EXPECT_EQ(0, std::memcmp(small.bitmapData(), a.bitmapData(), 16 * 4));

    // Now the target starts larger. Its last pixel is found only if the row length went from 120
    // to 16 bytes along with the size.
    CompactBitmap large(40, 30);
    large.transferContentFrom(copy);
    EXPECT_EQ(large.pixelsWide(), 5);
    EXPECT_EQ(pixel(large, 4, 3)[2], 3);
}

// A deep picture with alpha, as a decoder leaves it, is taken over and then
// goes through copies, cuts and the reduction for 8-bit writers whole.
TEST(CompactBitmap, DeepPicturesWithAlphaKeepEverySample)
{
    // Colour and alpha are separate planes, each with its own row length: 5 * 6 = 30 bytes round
    // up to 32, and 5 * 2 = 10 round up to 16.
    auto rep = BitmapImageRep::allocateCompact(5, 3, 16, true);
    ASSERT_TRUE(rep);
    ASSERT_EQ(rep->bytesPerRow(), 32);
    ASSERT_EQ(rep->compactAlphaBytesPerRow(), 16);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // The row offset is in bytes, but 3 * x counts 16-bit samples, so it must be added
            // after the cast. The red values differ at every position, so a misplaced pixel shows.
            auto *p = reinterpret_cast<uint16_t *>(rep->bitmapData() + y * 32) + 3 * x;
            p[0] = uint16_t(1000 * x + 7 * y + 1);
            p[1] = uint16_t(40000 + x);
            p[2] = uint16_t(65535 - y);
            // 13107 is a fifth of 65535: alpha climbs in steps of 20 % from fully transparent at x
            // = 0 to 52428, or 80 %, at x = 4.
            reinterpret_cast<uint16_t *>(rep->compactAlpha() + y * 16)[x] = uint16_t(x == 0 ? 0 : 13107 * x);
        }
    // Remembered before the handover, since the rep gives up its pointer there and returns null
    // from then on.
    const uint8_t *block = rep->bitmapData();
    auto taken = CompactBitmap::initTakingBitmap(*rep);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->bitmapData(), block) << "the decoder's block is taken over, not copied";
    EXPECT_EQ(rep->bitmapData(), nullptr);
    ASSERT_TRUE(taken->isDeep());
    ASSERT_TRUE(taken->hasAlpha());
    // Both planes count, padding included: 96 + 48 = 144 bytes.
    EXPECT_EQ(taken->pixelBytes(), size_t(32 * 3 + 16 * 3));
    EXPECT_FALSE(taken->isOpaque());

    const CompactBitmap copy(*taken);
    // Cutting the whole frame at the bitmap's own pixel size must act as a plain copy, for alpha
    // too.
    const auto cut = taken->cutFromRect(taken->frame(), 5, 3);
    for (const CompactBitmap *b : std::initializer_list<const CompactBitmap *>{&copy, cut.get()})
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // Six bytes are the three colour samples of one pixel, two bytes its alpha.
                ASSERT_EQ(0, std::memcmp(b->samplesAt(x, y), taken->samplesAt(x, y), 6)) << x << "," << y;
                ASSERT_EQ(0, std::memcmp(b->alphaAt(x, y), taken->alphaAt(x, y), 2)) << x << "," << y;
            }
    // The first flag allows 16-bit samples to stay, the second alpha. An empty result means the
    // bitmap already fits, so a caller goes on with the one it has.
    EXPECT_FALSE(taken->reducedFor(true, true)) << "nothing to reduce";
    const auto eight = taken->reducedFor(false, false);
    ASSERT_TRUE(eight);
    EXPECT_FALSE(eight->isDeep());
    EXPECT_FALSE(eight->hasAlpha());
    // Pixel (0, y) is fully transparent: white. Pixel (4, 1) is 80 % opaque.
    EXPECT_EQ(eight->bytesAt(0, 1)[0], 255);
    const double a = 52428 / 65535.0;
    for (int k = 0; k < 3; ++k) {
        // Without alpha the colour is blended over white at 16 bits and only then divided by 257.
        // Red is 4008 * 0.8 + 65535 * 0.2 = 16313.4, or 63.48 in 8 bits. The tolerance allows one
        // rounding to the nearest level and a little floating-point error.
        const double flat = taken->samplesAt(4, 1)[k] * a + 65535 * (1 - a);
        EXPECT_NEAR(eight->bytesAt(4, 1)[k], flat / 257.0, 0.51) << k;
    }
    const auto rounded = taken->reducedFor(false, true);
    ASSERT_TRUE(rounded && rounded->hasAlpha() && !rounded->isDeep());
    // 52428 / 257 is exactly 204.
    EXPECT_EQ(rounded->alphaAt(4, 1)[0], 204);
    // While alpha is kept, colour must stay unblended. This pixel is 40 % opaque, and blending
    // over white would lift the sample from about 156 to about 215.
    EXPECT_EQ(rounded->bytesAt(2, 0)[1], CompactBitmap::eightBitsOf(40002));
    // Widening to 16 bits and narrowing again must be lossless for all 256 levels.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(CompactBitmap::eightBitsOf(CompactBitmap::sixteenBitsOf(uint8_t(v))), v);
}

// Straightforward blur, one line at a time from a copy of the line.
void referenceLine(std::vector<int> &v, bool fiveTap)
{
    const int n = int(v.size());
    // A line too short for the kernel stays as it is: under 3 pixels for five taps, under 2 for
    // three.
    if (n < (fiveTap ? 3 : 2))
        return;
    const std::vector<int> old = v;
    // Indices beyond either end are clamped, which repeats the border pixel there.
    auto at = [&](int i) { return old[size_t(std::clamp(i, 0, n - 1))]; };
    // The weights 1 4 6 4 1 add up to 16 and 1 2 1 to 4, so the shifts normalise the sum and round
    // down. Reading from the old line keeps results already written out of their neighbours' sums.
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = fiveTap ? (at(i - 2) + 4 * at(i - 1) + 6 * at(i) + 4 * at(i + 1) + at(i + 2)) >> 4
                               : (at(i - 1) + 2 * at(i) + at(i + 1)) >> 2;
}

// A five-tap run stands for two passes, because 1 2 1 applied twice has the weights 1 4 6 4 1; an
// odd count adds one three-tap run at the end. Three passes are thus one run of each kind. Since
// every run rounds down, the order is part of the expected result: all runs along the rows first,
// then all along the columns.
void referenceBlur(CompactBitmap &b, int passes)
{
    if (passes <= 0)
        return;
    const int w = b.pixelsWide(), h = b.pixelsHigh();
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < h; ++y) {
            std::vector<int> line(static_cast<size_t>(w));
            for (int x = 0; x < w; ++x)
                line[size_t(x)] = pixel(b, x, y)[c];
            for (int k = 0; k < passes / 2; ++k)
                referenceLine(line, true);
            if (passes % 2)
                referenceLine(line, false);
            for (int x = 0; x < w; ++x)
                pixel(b, x, y)[c] = uint8_t(line[size_t(x)]);
        }
        // Columns start from the row results already cut back to 8 bits, so this loop cannot be
        // merged with the one above.
        for (int x = 0; x < w; ++x) {
            std::vector<int> line(static_cast<size_t>(h));
            for (int y = 0; y < h; ++y)
                line[size_t(y)] = pixel(b, x, y)[c];
            for (int k = 0; k < passes / 2; ++k)
                referenceLine(line, true);
            if (passes % 2)
                referenceLine(line, false);
            for (int y = 0; y < h; ++y)
                pixel(b, x, y)[c] = uint8_t(line[size_t(y)]);
        }
    }
}

TEST(CompactBitmapBlur, SingleWhitePixelWithOnePass)
{
    CompactBitmap b(5, 5);
    pixel(b, 2, 2)[0] = 255;
    b.performGaussianBlur(1);
    // The row pass turns 255 into 63, 127, 63. The column pass then gives 127 >> 2 = 31 and 254 >>
    // 2 = 63 in the middle column, and 63 >> 2 = 15 and 126 >> 2 = 31 beside it.
    const int expected[5][5] = {
        {0, 0, 0, 0, 0}, {0, 15, 31, 15, 0}, {0, 31, 63, 31, 0}, {0, 15, 31, 15, 0}, {0, 0, 0, 0, 0}};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(pixel(b, x, y)[0], expected[y][x]) << x << "," << y;
            EXPECT_EQ(pixel(b, x, y)[1], 0);
        }
}

TEST(CompactBitmapBlur, FiveTapPassOnAStep)
{
    // One row 0 0 0 160 160 160 with n = 2, worked by hand:
    // x=1: (0 + 0 + 0 + 4*0 + 160) >> 4 = 10; x=2: (0 + 0 + 0 + 640 + 160) >> 4 = 50;
    // x=3: (0 + 0 + 960 + 640 + 160) >> 4 = 110; x=4: (0 + 640 + 960 + 640 + 160) >> 4 = 150.
    CompactBitmap b(6, 1);
    for (int x = 3; x < 6; ++x)
        pixel(b, x, 0)[1] = 160;
    // The bitmap is one pixel high, so the column direction changes nothing and the row result can
    // be checked alone.
    b.performGaussianBlur(2);
    const int expected[6] = {0, 10, 50, 110, 150, 160};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(pixel(b, x, 0)[1], expected[x]) << x;
}

TEST(CompactBitmapBlur, MatchesALineByLineReference)
{
    std::mt19937 random(7);
    // The sizes include lines of 1, 2 and 3 pixels in one direction or the other, around the
    // limits where a kernel is skipped, besides longer ones.
    for (auto [w, h] :
         {std::pair{1, 1}, std::pair{1, 9}, std::pair{2, 7}, std::pair{3, 2}, std::pair{17, 11}, std::pair{64, 3}}) {
        // Counts of zero and below must leave the picture alone; 1 to 4 cover three taps alone,
        // five taps alone, and both mixed or repeated.
        for (int passes = -1; passes <= 4; ++passes) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " passes " << passes);
            CompactBitmap b(w, h);
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < 3 * w; ++i)
                    b.bitmapData()[y * b.bytesPerRow() + i] = uint8_t(random());
            // Copied before either blur runs, so both start from the same noise.
            CompactBitmap expected(b);
            referenceBlur(expected, passes);
            b.performGaussianBlur(passes);
            // Only the 3 * w pixel bytes are compared, leaving padding out.
            for (int y = 0; y < h; ++y)
                ASSERT_EQ(0,
                          std::memcmp(b.bitmapData() + y * b.bytesPerRow(),
                                      expected.bitmapData() + y * expected.bytesPerRow(), size_t(3 * w)))
                    << "row " << y;
        }
    }
}

TEST(CompactBitmapBlur, UniformImagesAndShortLinesStay)
{
    CompactBitmap uniform(13, 9);
    fill(uniform, 77, 200, 3);
    CompactBitmap before(uniform);
    // The weights add up to exactly 4 or 16, so equal neighbours give their own value back with no
    // rounding loss: 200 * 16 >> 4 = 200.
    uniform.performGaussianBlur(3);
    EXPECT_EQ(0, std::memcmp(uniform.bitmapData(), before.bitmapData(), size_t(uniform.bytesPerRow() * 9)));

    // Two pixels wide: the five-tap pass leaves rows alone; one pixel wide:
    // never blurred along the row.
    CompactBitmap two(2, 1);
    pixel(two, 0, 0)[0] = 200;
    two.performGaussianBlur(2);
    EXPECT_EQ(pixel(two, 0, 0)[0], 200);
    EXPECT_EQ(pixel(two, 1, 0)[0], 0);
    two.performGaussianBlur(1); // the three-tap pass does blur: (200*3 + 0) >> 2 = 150, (200 + 0*3) >> 2 = 50
    EXPECT_EQ(pixel(two, 0, 0)[0], 150);
    EXPECT_EQ(pixel(two, 1, 0)[0], 50);
}

TEST(CompactBitmapBlit, ResamplesThroughDocumentSpace)
{
    // Source 4 x 2 pixels covering (0, 0, 8, 4); pixel values encode column
    // and row so every copy can be traced.
    CompactBitmap source(4, 2);
    // Two units per pixel in both directions, so document coordinates and pixel indices cannot be
    // confused unnoticed.
    source.setFrame({0, 0, 8, 4});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            pixel(source, x, y)[0] = uint8_t(x);
            pixel(source, x, y)[1] = uint8_t(y);
        }

    // Same scale: a 2 x 1 cut of (2, 2, 4, 2) is columns 1..2 of the top row.
    auto cut = source.cutFromRect({2, 2, 4, 2}, 2, 1);
    // A cut is framed by the rectangle that was asked for, so it can be placed back where it came
    // from.
    EXPECT_EQ(cut->frame(), (Rect{2, 2, 4, 2}));
    EXPECT_EQ(pixel(*cut, 0, 0)[0], 1);
    EXPECT_EQ(pixel(*cut, 1, 0)[0], 2);
    EXPECT_EQ(pixel(*cut, 0, 0)[1], 0);

    // Up-sampling 8 x 4 over the whole frame: each source pixel twice.
    auto big = source.cutFromRect({0, 0, 8, 4}, 8, 4);
    // Columns come out as 0 0 1 1 2 2 3 3, and the last of the four rows shows the lower source
    // row.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(pixel(*big, x, 0)[0], x / 2);
        EXPECT_EQ(pixel(*big, x, 3)[1], 1);
    }

    // Beyond the frame on every side: the border pixels repeat.
    auto outside = source.cutFromRect({-8, -4, 24, 12}, 3, 3);
    EXPECT_EQ(pixel(*outside, 0, 0)[0], 0); // left
    EXPECT_EQ(pixel(*outside, 2, 0)[0], 3); // right
    EXPECT_EQ(pixel(*outside, 0, 0)[1], 0); // top row of the source
    EXPECT_EQ(pixel(*outside, 0, 2)[1], 1); // bottom row of the source

    // Zero width: every column samples the same source column.
    auto thin = source.cutFromRect({4, 0, 0, 4}, 3, 2);
    // x = 4 at two units per pixel is column 2.
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(pixel(*thin, x, 0)[0], 2);
}

// A window at 100 % cuts a 300 dpi picture (400 x 300 pixels over 96 x 72
// points) at one pixel per pixel, through a rectangle in points that no
// float holds exactly: every pixel must still come once, in its place. At
// 200 % each comes twice.
TEST(CompactBitmapBlit, OnePixelPerPixelOfAFrameInPointsCopiesEachPixelOnce)
{
    CompactBitmap source(400, 300);
    source.setFrame({0, 0, 96, 72});
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            // 400 columns do not fit in one byte, so the column number is split over red and
            // green. Blue holds the low byte of the row, enough to tell neighbouring rows apart.
            pixel(source, x, y)[0] = uint8_t(x);
            pixel(source, x, y)[1] = uint8_t(x >> 8);
            pixel(source, x, y)[2] = uint8_t(y);
        }
    struct Cut {
        int x, y, wide, high; // view units, y up
        double zoom;          // view units per point
        int per;              // view units per pixel
    } cuts[] = {
        {0, 0, 400, 300, 400.0 / 96.0, 1},
        {37, 11, 250, 190, 400.0 / 96.0, 1},
        {399, 299, 1, 1, 400.0 / 96.0, 1},
        {101, 63, 300, 300, 800.0 / 96.0, 2},
    };
    // The single-pixel cut is the top right corner of the picture. The doubled one starts at 101,
    // halfway through pixel 50, so that column appears once and the following ones twice.
    for (const Cut &c : cuts) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " at " << c.per);
        // Dividing by the zoom and narrowing to float leaves edges slightly off the pixel grid,
        // which the cut has to absorb.
        const Rect rect{float(c.x / c.zoom), float(c.y / c.zoom), float(c.wide / c.zoom), float(c.high / c.zoom)};
        const auto cut = source.cutFromRect(rect, c.wide, c.high);
        int wrong = 0;
        for (int k = 0; k < c.high; ++k)
            for (int i = 0; i < c.wide; ++i) {
                // Rows count from the top; view space from the bottom.
                const int x = (c.x + i) / c.per;
                // For the cut at y = 11 with 190 rows, the first output row is view row 200 and so
                // source row 99; the last is view row 11, source row 288.
                const int y = 299 - (c.y + c.high - 1 - k) / c.per;
                const uint8_t *p = pixel(*cut, i, k);
                // Mismatches are counted, so a shifted cut gives one failure and not thousands.
                wrong += p[0] != uint8_t(x) || p[1] != uint8_t(x >> 8) || p[2] != uint8_t(y);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(CompactBitmapImport, CorpusTIFFsMatchTheirTwins)
{
    struct Pair {
        const char *tiff;
        const char *twin;
    } pairs[] = {
        {"minisblack-1c-8b.tiff", "minisblack-1c-8b.pgm"},
        {"miniswhite-1c-1b.tiff", "miniswhite-1c-1b.pbm"},
        {"palette-1c-8b.tiff", "palette-1c-8b.bmp"},
        {"palette-1c-8b.tiff", "palette-1c-8b.gif"},
        {"rgb-3c-8b.tiff", "rgb-3c-8b.ppm"},
        {"rgb-3c-8b.tiff", "rgb-3c-8b.bmp"},
    };
    for (const Pair &p : pairs) {
        SCOPED_TRACE(std::string(p.tiff) + " / " + p.twin);
        QString error;
        auto a = compactBitmapForFile(corpusFile(QStringLiteral("libtiff/") + p.tiff), &error);
        ASSERT_TRUE(a) << error.toStdString();
        auto b = compactBitmapForFile(corpusFile(QStringLiteral("libtiff/") + p.twin), &error);
        ASSERT_TRUE(b) << error.toStdString();
        // Sizes must agree before the loop, which walks both pictures by the dimensions of the
        // first.
        ASSERT_EQ(a->pixelsWide(), b->pixelsWide());
        ASSERT_EQ(a->pixelsHigh(), b->pixelsHigh());
        int differing = 0;
        // Each picture steps by its own row length, and only pixel bytes are compared.
        for (int y = 0; y < a->pixelsHigh(); ++y)
            differing += std::memcmp(a->bitmapData() + y * a->bytesPerRow(), b->bitmapData() + y * b->bytesPerRow(),
                                     size_t(3 * a->pixelsWide()))
                != 0;
        EXPECT_EQ(differing, 0);
    }
}

// Our import of an opaque file against libtiff's own RGBA reader.
void expectSameAsLibtiff(const QString &path, int tolerance = 0)
{
    SCOPED_TRACE(path.toStdString());
    QString error;
    auto bitmap = CompactBitmap::initWithContentsOfFile(path, &error);
    ASSERT_TRUE(bitmap) << error.toStdString();
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> reference = readWithLibtiffRGBA(path, &w, &h);
    // A failing ASSERT here leaves only this helper, so the calling test still goes on to its next
    // file.
    ASSERT_EQ(int(w), bitmap->pixelsWide());
    ASSERT_EQ(int(h), bitmap->pixelsHigh());
    ASSERT_EQ(reference.size(), size_t(w) * h * 4);
    // The reference is packed RGBA, four bytes per pixel with no row padding; its alpha is
    // skipped.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(
                    std::abs(int(pixel(*bitmap, int(x), int(y))[c]) - int(reference[(y * w + x) * 4 + size_t(c)])),
                    tolerance)
                    << "pixel " << x << "," << y << " sample " << c;
}

TEST(CompactBitmapImport, SixteenBitFilesKeepEverySample)
{
    for (const char *name : {"rgb-3c-16b.tiff", "minisblack-1c-16b.tiff"}) {
        SCOPED_TRACE(name);
        const QString path = corpusFile(QStringLiteral("libtiff/") + name);
        auto bitmap = CompactBitmap::initWithContentsOfFile(path);
        ASSERT_TRUE(bitmap);
        ASSERT_TRUE(bitmap->isDeep());
        TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
        ASSERT_TRUE(tif);
        uint16_t spp = 0;
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        std::vector<uint16_t> row(static_cast<size_t>(bitmap->pixelsWide()) * spp);
        for (int y = 0; y < bitmap->pixelsHigh(); ++y) {
            // Lines are read in ascending order, since compressed strips may not allow jumping
            // about. The call returns 1 on success.
            ASSERT_EQ(TIFFReadScanline(tif, row.data(), uint32_t(y), 0), 1);
            for (int x = 0; x < bitmap->pixelsWide(); ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(bitmap->samplesAt(x, y)[c], row[size_t(x) * spp + (spp == 1 ? 0 : size_t(c))])
                        << x << "," << y;
        }
        TIFFClose(tif);
    }
}

TEST(CompactBitmapImport, OpaqueTIFFsMatchLibtiff)
{
    // libtiff's reader rounds 16-bit samples and scales 16-bit colour maps
    // by v >> 8, so those files are checked against other references above.
    for (const char *name : {"minisblack-1c-8b.tiff", "miniswhite-1c-1b.tiff", "quad-lzw-compat.tiff",
                             "quad-tile.jpg.tiff", "rgb-3c-8b.tiff"})
        expectSameAsLibtiff(corpusFile(QStringLiteral("libtiff/") + name));
    // One level of tolerance covers the two ways to narrow a colour map entry: 511 >> 8 is 1,
    // while 511 / 257 rounds to 2.
    for (const char *name : {"palette-1c-1b.tiff", "palette-1c-4b.tiff", "palette-1c-8b.tiff"})
        expectSameAsLibtiff(corpusFile(QStringLiteral("libtiff/") + name), 1);

    QTemporaryDir dir;
    std::mt19937 random(3);
    // Successive calls continue one random sequence, so the three planes below differ and a
    // swapped plane would show.
    auto noise = [&](size_t n) {
        std::vector<uint8_t> v(n);
        for (auto &b : v)
            b = uint8_t(random());
        return v;
    };
    TIFFFixture planar;
    planar.width = 33;
    planar.height = 7;
    planar.samplesPerPixel = 3;
    planar.photometric = PHOTOMETRIC_RGB;
    // Samples are stored as three planes of 33 * 7 bytes, which the import has to interleave.
    planar.planarConfig = PLANARCONFIG_SEPARATE;
    planar.planes = {noise(33 * 7), noise(33 * 7), noise(33 * 7)};
    ASSERT_TRUE(writeTIFFFixture(dir.filePath("planar.tiff"), planar));
    expectSameAsLibtiff(dir.filePath("planar.tiff"));

    for (uint16_t bits : {2, 4}) {
        TIFFFixture grey;
        grey.width = 13;
        grey.height = 5;
        grey.bitsPerSample = bits;
        // Rows are padded to whole bytes: 13 pixels take 26 bits or 4 bytes at depth 2, and 52
        // bits or 7 bytes at depth 4.
        grey.planes = {noise(size_t((13 * bits + 7) / 8) * 5)};
        const QString path = dir.filePath(QStringLiteral("grey%1.tiff").arg(bits));
        ASSERT_TRUE(writeTIFFFixture(path, grey));
        expectSameAsLibtiff(path);
    }

    TIFFFixture white;
    white.width = 9;
    white.height = 4;
    // Sample 0 means white here, so the import has to invert the values.
    white.photometric = PHOTOMETRIC_MINISWHITE;
    white.planes = {noise(36)};
    ASSERT_TRUE(writeTIFFFixture(dir.filePath("white.tiff"), white));
    expectSameAsLibtiff(dir.filePath("white.tiff"));

    TIFFFixture tiled;
    tiled.width = 50;
    tiled.height = 20;
    tiled.samplesPerPixel = 3;
    tiled.photometric = PHOTOMETRIC_RGB;
    // 50 x 20 pixels need 2 x 2 tiles. The right ones hold 18 useful columns of 32 and the lower
    // ones 4 useful rows of 16, so the unused parts must be dropped.
    tiled.tileWidth = 32;
    tiled.tileHeight = 16;
    tiled.compression = COMPRESSION_ADOBE_DEFLATE;
    tiled.planes = {noise(50 * 20 * 3)};
    ASSERT_TRUE(writeTIFFFixture(dir.filePath("tiled.tiff"), tiled));
    expectSameAsLibtiff(dir.filePath("tiled.tiff"));
}

TEST(CompactBitmapImport, AlphaIsKeptAfterUnpremultiplying)
{
    QTemporaryDir dir;
    // 16-bit RGBA, associated alpha (0x6400, 0x3200, 0, 0x6400): unassociated
    // by c * 65535 / a, rounded, into (65535, 32768, 0).
    TIFFFixture f;
    f.width = 2;
    f.bitsPerSample = 16;
    f.samplesPerPixel = 4;
    f.photometric = PHOTOMETRIC_RGB;
    f.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
    // Half of the alpha gives 32767.5, which rounds up to 32768. The second pixel is opaque, so
    // its samples must pass through unchanged.
    const uint16_t samples[8] = {0x6400, 0x3200, 0x0000, 0x6400, 0xffff, 0x8000, 0x0000, 0xffff};
    std::vector<uint8_t> bytes(16);
    std::memcpy(bytes.data(), samples, 16);
    f.planes = {bytes};
    ASSERT_TRUE(writeTIFFFixture(dir.filePath("rgba16.tiff"), f));
    auto b = CompactBitmap::initWithContentsOfFile(dir.filePath("rgba16.tiff"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->isDeep());
    ASSERT_TRUE(b->hasAlpha());
    const uint16_t expected[2][4] = {{65535, 32768, 0, 0x6400}, {0xffff, 0x8000, 0, 0xffff}};
    for (int x = 0; x < 2; ++x) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(b->samplesAt(x, 0)[c], expected[x][c]) << x << " " << c;
        uint16_t alpha = 0;
        // alphaAt points at bytes whatever the depth, so the 16-bit value is copied out rather
        // than read through a cast.
        std::memcpy(&alpha, b->alphaAt(x, 0), 2);
        EXPECT_EQ(alpha, expected[x][3]) << x;
    }

    // The grey-with-alpha corpus file keeps its alpha at 8 bits.
    auto grey =
        CompactBitmap::initWithContentsOfFile(corpusFile(QStringLiteral("libtiff/minisblack-2c-8b-alpha.tiff")));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->pixelsWide(), 64);
    EXPECT_FALSE(grey->isDeep());
    EXPECT_TRUE(grey->hasAlpha());
}

// A CMYK file opens as RGB, (255 - ink) * (255 - black) / 255 rounded
// down; a CMYK bitmap handed over as it is stays refused.
TEST(CompactBitmapImport, CMYKFilesOpenAsRGB)
{
    QTemporaryDir dir;
    TIFFFixture f;
    f.samplesPerPixel = 4;
    f.photometric = PHOTOMETRIC_SEPARATED;
    f.planes = {{10, 20, 30, 40}};
    ASSERT_TRUE(writeTIFFFixture(dir.filePath("cmyk.tiff"), f));
    QString error;
    const auto opened = CompactBitmap::initWithContentsOfFile(dir.filePath("cmyk.tiff"), &error);
    ASSERT_TRUE(opened) << error.toStdString();
    const uint8_t *pixel = opened->bytesAt(0, 0);
    // 245 * 215 / 255 = 206.57 becomes 206; the next two come to 198 and 189.
    EXPECT_EQ(pixel[0], 245 * 215 / 255);
    EXPECT_EQ(pixel[1], 235 * 215 / 255);
    EXPECT_EQ(pixel[2], 225 * 215 / 255);
    const auto cmyk = BitmapImageRep::allocate(1, 1, 8, 4, false, false, ColorSpace::DeviceCMYK);
    ASSERT_TRUE(cmyk);
    // Refusal is an empty result, the same answer a null bitmap gets.
    EXPECT_FALSE(CompactBitmap::initWithBitmap(cmyk.get()));
    EXPECT_FALSE(CompactBitmap::initWithBitmap(nullptr));
}

TEST(CompactBitmapOutput, FrameFromResolutionSurvivesTIFF)
{
    QTemporaryDir dir;
    TIFFFixture f;
    f.width = 200;
    f.height = 100;
    f.samplesPerPixel = 3;
    f.photometric = PHOTOMETRIC_RGB;
    f.compression = COMPRESSION_LZW;
    f.xResolution = 144;
    f.planes = {std::vector<uint8_t>(200 * 100 * 3, 90)};
    ASSERT_TRUE(writeTIFFFixture(dir.filePath("144.tiff"), f));
    auto b = CompactBitmap::initWithContentsOfFile(dir.filePath("144.tiff"));
    ASSERT_TRUE(b);
    // At 144 pixels per inch a pixel is half a point, so 200 x 100 pixels make a frame of 100 x
    // 50.
    EXPECT_EQ(b->frame(), (Rect{0, 0, 100, 50}));
    EXPECT_EQ(b->compression(), 5);

    const QByteArray tiff = b->TIFFRepresentation();
    ASSERT_FALSE(tiff.isEmpty());
    auto back = CompactBitmap::initWithData(tiff);
    ASSERT_TRUE(back);
    // This holds only if the written data carries the resolution; pixel counts alone would give
    // 200 x 100.
    EXPECT_EQ(back->frame(), (Rect{0, 0, 100, 50}));
    EXPECT_EQ(back->compression(), 5);
    EXPECT_EQ(pixel(*back, 199, 99)[2], 90);

    // The wrapper borrows the pixels.
    auto rep = b->nsBitmapRepresentation();
    // Since the memory is shared, the wrapper must not be used after the bitmap is gone.
    EXPECT_EQ(rep->bitmapData(), b->bitmapData());
    EXPECT_EQ(rep->size(), (Size{100, 50}));
    EXPECT_EQ(rep->bytesPerRow(), b->bytesPerRow());
}

TEST(CompactBitmapOutput, DrawsUprightIntoItsFrame)
{
    // A 2 x 2 bitmap: red top-left, blue bottom-right, framed at (1, 1, 2, 2)
    // on a 4 x 4 canvas whose painter has y pointing up.
    CompactBitmap b(2, 2);
    pixel(b, 0, 0)[0] = 255;
    pixel(b, 1, 1)[2] = 255;
    b.setFrame({1, 1, 2, 2});
    QImage canvas(4, 4, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // Maps y to 4 - y. The frame's upper half, y 2 to 3, lands on canvas row 1, so the
        // bitmap's top row must appear above its bottom row.
        painter.translate(0, 4);
        painter.scale(1, -1);
        b.draw(painter);
    }
    // The painter has to be finished before the canvas is read, hence the inner scope. Canvas
    // pixels count from the top left.
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(2, 2), qRgb(0, 0, 255));
    // An untouched bitmap pixel is black and must cover the white canvas; the corners outside the
    // frame stay white.
    EXPECT_EQ(canvas.pixel(2, 1), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(3, 3), qRgb(255, 255, 255));
}

} // namespace
