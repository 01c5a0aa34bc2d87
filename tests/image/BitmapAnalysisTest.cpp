#include "BitmapImageRep.h"
#include "QLBitmapRectangle.h"
#include "QLColorCounter.h"
#include "QLImageHistogram.h"
#include "QLImageSignature.h"
#include "QLPlaneExtract.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A zero-filled rep of its own.
std::unique_ptr<BitmapImageRep> makeRep(int w, int h, int bits, int samples, bool alpha, bool planar, ColorSpace space)
{
    auto rep = BitmapImageRep::allocate(w, h, bits, samples, alpha, planar, space);
    EXPECT_TRUE(rep);
    return rep;
}

// Copies rows (each of bytesPerRow bytes, top first) into plane p.
void setPlane(BitmapImageRep &rep, int p, const Bytes &bytes)
{
    ASSERT_EQ(bytes.size(), size_t(rep.bytesPerRow() * rep.pixelsHigh()));
    std::memcpy(rep.getBitmapDataPlanes()[p], bytes.data(), bytes.size());
}

Bytes plane(const BitmapImageRep &rep, int p = 0)
{
    const uint8_t *d = rep.getBitmapDataPlanes()[p];
    return Bytes(d, d + size_t(rep.bytesPerRow()) * rep.pixelsHigh());
}

std::unique_ptr<BitmapImageRep> rgb8(int w, int h)
{
    return makeRep(w, h, 8, 3, false, false, ColorSpace::CalibratedRGB);
}

// --- filling ---------------------------------------------------------------

TEST(BitmapRectangle, RowsCountUpFromTheBottomAndClip)
{
    struct Case {
        const char *name;
        int x, y, w, h;
        std::vector<int> filled; // pixel indices (row * 4 + column), top row first
    };
    const Case cases[] = {
        {"bottom row", 1, 0, 2, 1, {9, 10}},
        {"top row", 0, 2, 1, 1, {0}},
        // x -1 ... 1, y 1 ... 5: columns 0 and 1 of the two upper rows
        {"past the top left", -1, 1, 3, 5, {0, 1, 4, 5}},
        {"past the right", 3, 0, 9, 2, {7, 11}},
        {"whole", -10, -10, 40, 40, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"right of the bitmap", 4, 0, 2, 2, {}},
        {"left of the bitmap", -5, 0, 3, 2, {}},
        {"empty width", 1, 1, 0, 1, {}},
        {"below the bitmap", 0, -3, 4, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto rep = rgb8(4, 3);
        clearRectangle(*rep, c.x, c.y, c.w, c.h, QColor(10, 20, 30));
        Bytes expected(size_t(rep->bytesPerRow()) * 3, 0);
        for (int i : c.filled) {
            uint8_t *p = expected.data() + (i / 4) * rep->bytesPerRow() + 3 * (i % 4);
            p[0] = 10;
            p[1] = 20;
            p[2] = 30;
        }
        EXPECT_EQ(plane(*rep), expected);
    }
}

TEST(BitmapRectangle, SubBytePixelsAndOtherLayouts)
{
    // 1-bit grey, 10 pixels (2 bytes) a row: pixels 1 ... 9 of the bottom row.
    auto bits = makeRep(10, 2, 1, 1, false, false, ColorSpace::CalibratedWhite);
    clearRectangle(*bits, 1, 0, 9, 1, QColor(Qt::white));
    EXPECT_EQ(plane(*bits), (Bytes{0x00, 0x00, 0x7F, 0xC0}));

    // 4-bit grey: the neighbour in the same byte keeps its value.
    auto nibbles = makeRep(3, 1, 4, 1, false, false, ColorSpace::CalibratedWhite);
    setPlane(*nibbles, 0, {0x12, 0x30});
    clearRectangle(*nibbles, 1, 0, 2, 1, QColor(Qt::white));
    EXPECT_EQ(plane(*nibbles), (Bytes{0x1F, 0xF0}));

    auto cmyk = makeRep(3, 2, 8, 4, false, false, ColorSpace::DeviceCMYK);
    clearWithColor(*cmyk, QColor::fromCmykF(0.2f, 0.4f, 0.6f, 0.8f));
    Bytes inks;
    for (int i = 0; i < 6; ++i)
        inks.insert(inks.end(), {51, 102, 153, 204});
    EXPECT_EQ(plane(*cmyk), inks);

    // Half-transparent white into meshed RGBA is stored premultiplied:
    // 255 * 129 >> 8 = 128.
    auto rgba = makeRep(2, 1, 8, 4, true, false, ColorSpace::DeviceRGB);
    clearWithColor(*rgba, QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.5f));
    EXPECT_EQ(plane(*rgba), (Bytes{128, 128, 128, 128, 128, 128, 128, 128}));

    // Planar RGB: every plane gets its own sample.
    auto planar = makeRep(2, 2, 8, 3, false, true, ColorSpace::CalibratedRGB);
    clearRectangle(*planar, 1, 1, 1, 1, QColor(7, 8, 9));
    EXPECT_EQ(plane(*planar, 0), (Bytes{0, 7, 0, 0}));
    EXPECT_EQ(plane(*planar, 2), (Bytes{0, 9, 0, 0}));
}

// --- colour counting -------------------------------------------------------

TEST(ColorCounter, BitCountTable)
{
    EXPECT_EQ(bitCount[0x00], 0u);
    EXPECT_EQ(bitCount[0x01], 1u);
    EXPECT_EQ(bitCount[0x80], 1u);
    EXPECT_EQ(bitCount[0xA5], 4u);
    EXPECT_EQ(bitCount[0xFF], 8u);
    EXPECT_EQ(std::accumulate(bitCount.begin(), bitCount.end(), 0u), 1024u); // 8 * 128
}

TEST(ColorCounter, CountsDistinctTriples)
{
    auto one = rgb8(5, 4);
    clearWithColor(*one, QColor(10, 20, 30));
    EXPECT_EQ(numberOfColors(*one), 1);

    // A 256-level ramp through the row reader (grey) and the raw path (RGB).
    auto grey = makeRep(256, 1, 8, 1, false, false, ColorSpace::CalibratedWhite);
    auto ramp = rgb8(256, 1);
    Bytes greyBytes(256), rampBytes(size_t(ramp->bytesPerRow()));
    for (int i = 0; i < 256; ++i) {
        greyBytes[size_t(i)] = uint8_t(i);
        std::fill_n(rampBytes.begin() + 3 * i, 3, uint8_t(i));
    }
    setPlane(*grey, 0, greyBytes);
    setPlane(*ramp, 0, rampBytes);
    EXPECT_EQ(numberOfColors(*grey), 256);
    EXPECT_EQ(numberOfColors(*ramp), 256);

    // Colours that differ only in alpha are one colour.
    auto rgba = makeRep(3, 1, 8, 4, true, false, ColorSpace::DeviceRGB);
    setPlane(*rgba, 0, {10, 20, 30, 255, 10, 20, 30, 128, 10, 20, 30, 40});
    EXPECT_EQ(numberOfColors(*rgba), 1);

    // Device CMYK counts by the RGB view: white, black twice, two others.
    auto cmyk = makeRep(5, 1, 8, 4, false, false, ColorSpace::DeviceCMYK);
    setPlane(*cmyk, 0, {0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 100, 0, 0, 100, 0, 100, 0, 100});
    EXPECT_EQ(numberOfColors(*cmyk), 4);
}

TEST(ColorCounter, RowPaddingIsNotCounted)
{
    // 2 x 2 meshed RGB with 8 bytes a row; the two padding bytes of each
    // row hold other values.
    std::array<uint8_t, 16> memory = {1, 2, 3, 1, 2, 3, 99, 98, 1, 2, 3, 4, 5, 6, 97, 96};
    uint8_t *planes[] = {memory.data()};
    BitmapImageRep rep(planes, 2, 2, 8, 3, false, false, ColorSpace::DeviceRGB, 8, 24);
    EXPECT_EQ(numberOfColors(rep), 2);
    std::vector<uint8_t> map(kColorMapBytes, 0);
    buildRGB8MeshedColorMap(rep, map.data());
    // (1, 2, 3) is bit 1 + 512 + 196608 = 197121: byte 24640, bit 1.
    EXPECT_EQ(map[24640], 0x02);
    // (4, 5, 6) is bit 4 + 1280 + 393216 = 394500: byte 49312, bit 4.
    EXPECT_EQ(map[49312], 0x10);
}

// --- histograms ------------------------------------------------------------

using Histogram = std::array<uint32_t, kHistogramCounters>;

uint32_t blockSum(const Histogram &h, int k)
{
    return std::accumulate(h.begin() + 256 * k, h.begin() + 256 * (k + 1), 0u);
}

TEST(ImageHistogram, MeshedRGBTenByTen)
{
    auto rep = rgb8(10, 10);
    Bytes bytes(size_t(rep->bytesPerRow()) * 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            uint8_t *p = bytes.data() + y * rep->bytesPerRow() + 3 * x;
            p[0] = uint8_t(10 * x);
            p[1] = uint8_t(y);
            p[2] = 5;
        }
    setPlane(*rep, 0, bytes);
    Histogram h;
    h.fill(7); // every counter must be reset
    imageHistogram(*rep, h);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(blockSum(h, k), 100u) << k;
    EXPECT_EQ(blockSum(h, 4), 0u);
    EXPECT_EQ(h[3 * 256 + 255], 100u);
    for (int v = 0; v < 10; ++v) {
        EXPECT_EQ(h[size_t(10 * v)], 10u);
        EXPECT_EQ(h[size_t(256 + v)], 10u);
    }
    EXPECT_EQ(h[512 + 5], 100u);
}

TEST(ImageHistogram, PlanarGreyAndCMYK)
{
    Histogram h;

    auto planar = makeRep(2, 1, 8, 3, false, true, ColorSpace::CalibratedRGB);
    setPlane(*planar, 0, {1, 2});
    setPlane(*planar, 1, {3, 3});
    setPlane(*planar, 2, {4, 5});
    imageHistogram(*planar, h);
    EXPECT_EQ(h[1], 1u);
    EXPECT_EQ(h[2], 1u);
    EXPECT_EQ(h[256 + 3], 2u);
    EXPECT_EQ(h[512 + 4], 1u);
    EXPECT_EQ(h[512 + 5], 1u);
    EXPECT_EQ(h[768 + 255], 2u);
    EXPECT_EQ(blockSum(h, 0) + blockSum(h, 1) + blockSum(h, 2) + blockSum(h, 3), 8u);

    // Grey through RGBA8 rows: three equal colour blocks.
    auto grey = makeRep(3, 1, 8, 1, false, false, ColorSpace::CalibratedWhite);
    setPlane(*grey, 0, {0, 100, 100});
    imageHistogram(*grey, h);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(h[size_t(256 * k)], 1u) << k;
        EXPECT_EQ(h[size_t(256 * k + 100)], 2u) << k;
    }
    EXPECT_EQ(h[768 + 255], 3u);

    auto cmyk = makeRep(1, 1, 8, 4, false, false, ColorSpace::DeviceCMYK);
    setPlane(*cmyk, 0, {1, 2, 3, 4});
    imageHistogram(*cmyk, h);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(h[size_t(256 * k + k + 1)], 1u) << k;
    EXPECT_EQ(h[1024 + 255], 1u);
    EXPECT_EQ(std::accumulate(h.begin(), h.end(), 0u), 5u);
}

// --- signatures ------------------------------------------------------------

TEST(ImageSignature, BlackAndWhite)
{
    auto black = rgb8(6, 5);
    EXPECT_EQ(imageSignature(*black), QString(34, QLatin1Char('0')));
    auto white = rgb8(6, 5);
    clearWithColor(*white, QColor(Qt::white));
    EXPECT_EQ(imageSignature(*white), QString(34, QLatin1Char('o')));
    EXPECT_EQ(signatureWithResolution(*white, 0), QString());
    EXPECT_EQ(signatureWithResolution(*white, -2), QString());
}

TEST(ImageSignature, AreasAndDigits)
{
    // Left half red, right half blue: the one area of resolution 1 covers
    // the whole image, means 127, 0, 127: '0' + 4 + 1.
    auto halves = rgb8(4, 2);
    clearRectangle(*halves, 0, 0, 2, 2, QColor(255, 0, 0));
    clearRectangle(*halves, 2, 0, 2, 2, QColor(0, 0, 255));
    EXPECT_EQ(signatureWithResolution(*halves, 1), QStringLiteral("5"));

    // One white line across a 4 x 4 image. At resolution 2 the areas are
    // columns (and rows) 0 ... 2 and 1 ... 3, half a band beyond their own,
    // so lines 1 and 2 both lie in every area: 3 white pixels of 9, mean 85,
    // top bits 1 each, '0' + 4 + 16 + 1 = 'E'.
    struct Line {
        int x, y, w, h; // y up from the bottom
    };
    for (const Line l : {Line{1, 0, 1, 4}, Line{2, 0, 1, 4}, Line{0, 2, 4, 1}, Line{0, 1, 4, 1}}) {
        auto lined = rgb8(4, 4);
        clearRectangle(*lined, l.x, l.y, l.w, l.h, QColor(Qt::white));
        EXPECT_EQ(signatureWithResolution(*lined, 2), QStringLiteral("EEEE")) << l.x << "," << l.y;
    }

    auto pair = rgb8(2, 1);
    clearRectangle(*pair, 0, 0, 1, 1, QColor(Qt::white));
    EXPECT_EQ(digitForArea(*pair, 0, 1, 0, 1), 'o');
    EXPECT_EQ(digitForArea(*pair, 1, 2, 0, 1), '0');
    EXPECT_EQ(digitForArea(*pair, -3, 9, -1, 5), 'E'); // clipped to both: mean 127
    EXPECT_EQ(digitForArea(*pair, 1, 1, 0, 1), '0');   // empty

    // CMYK sums 255 - ink - k unclamped: (255, 0, 0, 255) adds -255 to red
    // and 0 to green and blue, white paper 255 to each: means 0, 127, 127.
    auto cmyk = makeRep(2, 1, 8, 4, false, false, ColorSpace::DeviceCMYK);
    setPlane(*cmyk, 0, {255, 0, 0, 255, 0, 0, 0, 0});
    EXPECT_EQ(digitForArea(*cmyk, 0, 2, 0, 1), 'A');
}

// --- plane extraction ------------------------------------------------------

void expectGreyPlane(const std::unique_ptr<BitmapImageRep> &p, const Bytes &expected)
{
    ASSERT_TRUE(p);
    EXPECT_EQ(p->bitsPerSample(), 8);
    EXPECT_EQ(p->samplesPerPixel(), 1);
    EXPECT_FALSE(p->hasAlpha());
    EXPECT_EQ(p->colorSpaceName(), ColorSpace::CalibratedWhite);
    Bytes packed;
    for (int y = 0; y < p->pixelsHigh(); ++y)
        for (int x = 0; x < p->pixelsWide(); ++x)
            packed.push_back(p->bitmapData()[y * p->bytesPerRow() + x]);
    EXPECT_EQ(packed, expected);
}

TEST(PlaneExtract, OneChannelAsGrey)
{
    auto rgb = rgb8(2, 2);
    setPlane(*rgb, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    expectGreyPlane(extractPlane(*rgb, 1), {2, 5, 8, 11});
    expectGreyPlane(extractPlaneKeepBitmapType(*rgb, 2, false), {3, 6, 9, 12});
    EXPECT_FALSE(extractPlane(*rgb, 3)); // no alpha sample
    EXPECT_FALSE(extractPlane(*rgb, -1));

    auto planar = makeRep(2, 1, 8, 3, false, true, ColorSpace::CalibratedRGB);
    setPlane(*planar, 2, {40, 41});
    expectGreyPlane(extractPlane(*planar, 2), {40, 41});

    // With alpha the colour is read straight: 50 * 256 / 100 = 128 in the
    // meshed reader, 100 * 256 / 100 = 256 limited to 255.
    auto rgba = makeRep(1, 1, 8, 4, true, false, ColorSpace::DeviceRGB);
    setPlane(*rgba, 0, {100, 50, 0, 100});
    expectGreyPlane(extractPlane(*rgba, 0), {255});
    expectGreyPlane(extractPlane(*rgba, 1), {128});
    expectGreyPlane(extractPlane(*rgba, 3), {100});

    // Grey with alpha: sample 1 is the alpha, sample 0 the straight grey
    // 64 * 255 / 128 = 127.
    auto greyAlpha = makeRep(1, 1, 8, 2, true, false, ColorSpace::CalibratedWhite);
    setPlane(*greyAlpha, 0, {64, 128});
    expectGreyPlane(extractPlane(*greyAlpha, 0), {127});
    expectGreyPlane(extractPlane(*greyAlpha, 1), {128});

    auto cmyk = makeRep(2, 1, 4, 4, false, false, ColorSpace::DeviceCMYK);
    setPlane(*cmyk, 0, {0x12, 0x34, 0x56, 0x78});
    expectGreyPlane(extractPlane(*cmyk, 3), {4 * 17, 8 * 17});
}

TEST(PlaneExtract, KeepingTheLayout)
{
    auto rgb = rgb8(2, 1);
    setPlane(*rgb, 0, {10, 20, 30, 40, 50, 60});
    auto kept = extractPlaneKeepBitmapType(*rgb, 1, true);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->samplesPerPixel(), 3);
    EXPECT_EQ(kept->colorSpaceName(), ColorSpace::CalibratedRGB);
    EXPECT_EQ(plane(*kept), (Bytes{0, 20, 0, 0, 50, 0}));

    // Through canonical pixels: (100, 50, 0, 100) reads as (255, 128, 0, 100).
    auto rgba = makeRep(1, 1, 8, 4, true, false, ColorSpace::DeviceRGB);
    setPlane(*rgba, 0, {100, 50, 0, 100});
    auto red = extractPlaneKeepBitmapType(*rgba, 0, true);
    ASSERT_TRUE(red);
    EXPECT_EQ(plane(*red), (Bytes{255, 0, 0, 255}));
    auto alpha = extractPlaneKeepBitmapType(*rgba, 3, true);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(plane(*alpha), (Bytes{0, 0, 0, 100}));

    // The one colour sample of a grey bitmap is kept as it is.
    auto grey = makeRep(2, 1, 4, 1, false, false, ColorSpace::DeviceWhite);
    setPlane(*grey, 0, {0xA5});
    auto sameGrey = extractPlaneKeepBitmapType(*grey, 0, true);
    ASSERT_TRUE(sameGrey);
    EXPECT_EQ(sameGrey->bitsPerSample(), 4);
    EXPECT_EQ(plane(*sameGrey), (Bytes{0xA5}));

    auto cmyka = makeRep(1, 1, 8, 5, true, true, ColorSpace::DeviceCMYK);
    for (int p = 0; p < 5; ++p)
        setPlane(*cmyka, p, {uint8_t(p == 4 ? 255 : 10 * (p + 1))});
    auto magenta = extractPlaneKeepBitmapType(*cmyka, 1, true);
    ASSERT_TRUE(magenta);
    EXPECT_TRUE(magenta->isPlanar());
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(plane(*magenta, p), (Bytes{uint8_t(p == 1 ? 20 : p == 4 ? 255 : 0)})) << p;

    EXPECT_FALSE(extractPlaneKeepBitmapType(*rgb, 3, true));
}

} // namespace
