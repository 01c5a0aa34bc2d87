/*
 * Checks the functions that read a run of pixels from many bitmap layouts into canonical rows (4
 * bytes a pixel for RGBA, 5 for CMYKA), write such rows back, copy pixels bit for bit between
 * bitmaps and turn colour space names into codes. Reading and writing run from tables: a Bitmap
 * carries the layout and the plane bytes, getRow or putRow passes them on, and the buffers are
 * compared with their surroundings, so stray writes show. Copies are compared with referenceBlit,
 * which moves one bit at a time. Calls with a colour space the function refuses end the process,
 * so they run in a forked child.
 */
#include "RowAccess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Fills output buffers before a read; a byte that no longer holds it was written.
constexpr uint8_t kUntouched = 0xCD;

// One bitmap layout plus its plane contents (all rows of each plane).
struct Bitmap {
    // Decides the polarity of grey: in the black spaces a sample of 0 means white.
    ColorSpace space;
    int bitsPerSample;
    // Counts alpha as well, so grey with alpha has 2 and CMYK with alpha 5. Without the alpha flag
    // a fourth RGB sample is just an extra one.
    int samplesPerPixel;
    // When set, each sample has its own plane, and planes needs samplesPerPixel entries; otherwise
    // planes[0] holds the samples of a pixel side by side.
    bool planar;
    bool alpha;
    // Stride within one plane, so a planar row is counted for a single sample per pixel.
    int bytesPerRow;
    // At most five entries, the size of the pointer arrays below.
    std::vector<Bytes> planes;

    // Entries beyond the last plane stay null. The pointers lead into planes and are good only
    // while its vectors are neither resized nor destroyed, so the Bitmap has to outlive them.
    std::array<const uint8_t *, 5> readPointers() const
    {
        std::array<const uint8_t *, 5> p{};
        for (size_t i = 0; i < planes.size(); ++i)
            p[i] = planes[i].data();
        return p;
    }
    // The writable counterpart of readPointers, with the same limits on lifetime and number of
    // planes.
    std::array<uint8_t *, 5> writePointers()
    {
        std::array<uint8_t *, 5> p{};
        for (size_t i = 0; i < planes.size(); ++i)
            p[i] = planes[i].data();
        return p;
    }
};

// One read: count pixels starting at pixel x of row y. The tables list these after the bitmap in
// the order x, y, count.
struct GetCase {
    const char *name;
    Bitmap bitmap;
    int x, y, count;
    Bytes expected; // canonical row
};

// Reads into a buffer with guard bytes behind the row, so writes past it show.
Bytes getRow(const Bitmap &b, int x, int y, int count, bool cmyk)
{
    const size_t pixelBytes = cmyk ? 5 : 4;
    // A negative count is taken as 0 here, since converting it to size_t would ask for a huge
    // buffer. The 8 bytes added are the guard.
    Bytes out(size_t(count > 0 ? count : 0) * pixelBytes + 8, kUntouched);
    const auto planes = b.readPointers();
    if (cmyk)
        QLGetRowCMYKA(planes.data(), out.data(), x, y, count, b.bytesPerRow, b.bitsPerSample, b.samplesPerPixel,
                      b.space, b.planar, b.alpha);
    else
        QLGetRowRGBA(planes.data(), out.data(), x, y, count, b.bytesPerRow, b.bitsPerSample, b.samplesPerPixel, b.space,
                     b.planar, b.alpha);
    return out;
}

// Splits out where the expected row ends: the front must match and the rest must still hold the
// filler. The size is asserted first because a shorter buffer would put the iterators past its
// end.
void expectRow(const Bytes &out, const Bytes &expected)
{
    ASSERT_GE(out.size(), expected.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + ptrdiff_t(expected.size())), expected);
    EXPECT_EQ(Bytes(out.begin() + ptrdiff_t(expected.size()), out.end()),
              Bytes(out.size() - expected.size(), kUntouched))
        << "wrote past the row";
}

// Writes (grey, alpha) pairs as canonical RGBA pixels, the grey repeated in red, green and blue.
Bytes grey(std::initializer_list<std::pair<int, int>> pixels)
{
    Bytes row;
    for (auto [g, a] : pixels)
        row.insert(row.end(), {uint8_t(g), uint8_t(g), uint8_t(g), uint8_t(a)});
    return row;
}

using CS = ColorSpace;

TEST(RowAccessGetRGBA, GreyLayouts)
{
    // Samples are stretched to 0..255: 0xB0 starts with bits 1 0 1 1, read as 255, 0, 255, 255;
    // 2-bit values are multiplied by 85 and 4-bit values by 17. With alpha, the colour is divided
    // by alpha first and a black space is inverted after that. The order shows in the transparent
    // black pixel (77, 0): its colour becomes 0, and the inversion makes that 255. In a white
    // space a transparent pixel reads as (0, 0).
    const std::vector<GetCase> cases = {
        {"1-bit white",
         {CS::CalibratedWhite, 1, 1, false, false, 1, {{0xB0}}},
         0,
         0,
         4,
         grey({{255, 255}, {0, 255}, {255, 255}, {255, 255}})},
        {"1-bit black inverts",
         {CS::DeviceBlack, 1, 1, false, false, 1, {{0xB0}}},
         0,
         0,
         4,
         grey({{0, 255}, {255, 255}, {0, 255}, {0, 255}})},
        // 0xE8 = 1110 1000: pixels 3 and 4 are bits 3 (0) and 4 (1) of row 1.
        {"1-bit run inside a byte",
         {CS::DeviceWhite, 1, 1, false, false, 1, {{0x00, 0xE8}}},
         3,
         1,
         2,
         grey({{0, 255}, {255, 255}})},
        // 01 00 11 10
        {"2-bit",
         {CS::DeviceWhite, 2, 1, false, false, 1, {{0x4E}}},
         0,
         0,
         4,
         grey({{85, 255}, {0, 255}, {255, 255}, {170, 255}})},
        {"4-bit", {CS::CalibratedWhite, 4, 1, false, false, 1, {{0xA3}}}, 0, 0, 2, grey({{170, 255}, {51, 255}})},
        {"16-bit keeps the first byte",
         {CS::DeviceWhite, 16, 1, false, false, 4, {{0x12, 0x34, 0xFE, 0x01}}},
         0,
         0,
         2,
         grey({{0x12, 255}, {0xFE, 255}})},
        // Pixel 1 starts at bit 4 of byte 1: only its low nibble D counts, as top bits.
        {"12-bit uses the starting byte only",
         {CS::DeviceWhite, 12, 1, false, false, 5, {{0xAB, 0xCD, 0xEF, 0x12, 0x34}}},
         0,
         0,
         3,
         grey({{0xAB, 255}, {0xD0, 255}, {0x12, 255}})},
        {"8-bit black with alpha",
         {CS::CalibratedBlack, 8, 2, false, true, 6, {{255, 255, 128, 255, 77, 0}}},
         0,
         0,
         3,
         grey({{0, 255}, {127, 255}, {255, 0}})},
        // 100 * 255 / 200 = 127; 250 * 255 / 100 = 637 clamps to 255.
        {"8-bit white with alpha",
         {CS::DeviceWhite, 8, 2, false, true, 6, {{100, 200, 250, 100, 0, 0}}},
         0,
         0,
         3,
         grey({{127, 200}, {255, 100}, {0, 0}})},
        {"8-bit planar with alpha reads both planes at one offset",
         {CS::CalibratedWhite, 8, 2, true, true, 3, {{9, 9, 9, 9, 100, 30}, {9, 9, 9, 9, 200, 0}}},
         1,
         1,
         2,
         grey({{127, 200}, {0, 0}})},
        // (8, 15) -> 136 / 255; (4, 8) -> 68 / 136, 68 * 255 / 136 = 127.
        {"4-bit with alpha",
         {CS::DeviceWhite, 4, 2, false, true, 2, {{0x8F, 0x48}}},
         0,
         0,
         2,
         grey({{136, 255}, {127, 136}})},
        {"16-bit black with alpha",
         {CS::DeviceBlack, 16, 2, false, true, 4, {{0x80, 0x11, 0xFF, 0x22}}},
         0,
         0,
         1,
         grey({{127, 255}})},
        {"1-bit planar black with alpha",
         {CS::CalibratedBlack, 1, 2, true, true, 1, {{0x80}, {0xC0}}},
         0,
         0,
         2,
         grey({{0, 255}, {255, 255}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The false asks for the RGBA reader, which also serves the grey spaces.
        expectRow(getRow(c.bitmap, c.x, c.y, c.count, false), c.expected);
    }
}

TEST(RowAccessGetRGBA, RGBLayouts)
{
    // Two rules undo premultiplication here. The 8-bit meshed layout divides c * 256 by a + (a >>
    // 7); at alpha 255 the divisor is 256, so opaque colours come back exactly. The planar layouts
    // divide c * 255 by a. They differ at (50, 100): 128 against 127, so the layouts can't share
    // one formula without changing results. In the first case the run starts at byte 9 + 3 = 12,
    // the second pixel of the second row.
    const std::vector<GetCase> cases = {
        {"8-bit meshed",
         {CS::DeviceRGB, 8, 3, false, false, 9, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}},
         1,
         1,
         2,
         {4, 5, 6, 255, 7, 8, 9, 255}},
        // d = a + (a >> 7); each colour is min(255, c * 256 / d).
        {"8-bit meshed with alpha",
         {CS::CalibratedRGB,
          8,
          4,
          false,
          true,
          24,
          {{100, 50,  0,   100,    // d 100: 256 clamps to 255, 128, 0
            200, 200, 200, 200,    // d 201: 51200 / 201 = 254
            1,   2,   3,   0,      // transparent
            1,   2,   3,   255,    // opaque: unchanged
            64,  128, 0,   128,    // d 129: 16384 / 129 = 127, 32768 / 129 = 254
            127, 63,  0,   127}}}, // d 127: 256 clamps to 255, 16128 / 127 = 126
         0,
         0,
         6,
         {255, 128, 0, 100, 254, 254, 254, 200, 0, 0, 0, 0, 1, 2, 3, 255, 127, 254, 0, 128, 255, 126, 0, 127}},
        // U(c, a) = c * 255 / a: 50 * 255 / 100 = 127 where the meshed rule gives 128.
        {"8-bit planar with alpha",
         {CS::DeviceRGB, 8, 4, true, true, 3, {{100, 200, 7}, {50, 200, 7}, {0, 200, 7}, {100, 200, 0}}},
         0,
         0,
         3,
         {255, 127, 0, 100, 255, 255, 255, 200, 0, 0, 0, 0}},
        {"8-bit planar",
         {CS::CalibratedRGB, 8, 3, true, false, 2, {{0, 0, 0, 11}, {0, 0, 0, 22}, {0, 0, 0, 33}}},
         1,
         1,
         1,
         {11, 22, 33, 255}},
        // An extra sample that is not alpha is stepped over.
        {"8-bit meshed with an extra sample",
         {CS::DeviceRGB, 8, 4, false, false, 8, {{1, 2, 3, 99, 4, 5, 6, 99}}},
         0,
         0,
         2,
         {1, 2, 3, 255, 4, 5, 6, 255}},
        {"4-bit meshed",
         {CS::DeviceRGB, 4, 3, false, false, 3, {{0x12, 0x34, 0x56}}},
         0,
         0,
         2,
         {17, 34, 51, 255, 68, 85, 102, 255}},
        // (4, 8, 15, 8) -> (68, 136, 255) / 136: 127, 255, 478 clamped to 255.
        {"4-bit meshed with alpha",
         {CS::CalibratedRGB, 4, 4, false, true, 4, {{0x48, 0xF8, 0xFF, 0xF0}}},
         0,
         0,
         2,
         {127, 255, 255, 136, 0, 0, 0, 0}},
        {"16-bit meshed",
         {CS::DeviceRGB, 16, 3, false, false, 6, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}},
         0,
         0,
         1,
         {0x12, 0x56, 0x9A, 255}},
        {"16-bit planar with alpha uses U",
         {CS::DeviceRGB, 16, 4, true, true, 2, {{0x64, 0xFF}, {0x32, 0x00}, {0x00, 0x11}, {0x64, 0x99}}},
         0,
         0,
         1,
         {255, 127, 0, 100}},
        // Pixel 2 is bits 4-5 of each plane: 11, 01, 10.
        {"2-bit planar",
         {CS::CalibratedRGB, 2, 3, true, false, 1, {{0x0C}, {0x04}, {0x08}}},
         2,
         0,
         1,
         {255, 85, 170, 255}},
        // Pixel 2 is bits 6, 7 of byte 0 and bit 0 of byte 1.
        {"1-bit meshed across a byte",
         {CS::DeviceRGB, 1, 3, false, false, 2, {{0x02, 0x80}}},
         2,
         0,
         1,
         {255, 0, 255, 255}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectRow(getRow(c.bitmap, c.x, c.y, c.count, false), c.expected);
    }
}

TEST(RowAccessGetCMYKA, Layouts)
{
    // CMYK with alpha follows c * 255 / a in the meshed layout as well: 50 at alpha 100 gives 127,
    // where 8-bit meshed RGB gives 128. The second pixel of that case has inks of 9 but alpha 0,
    // and comes back as five zeros. Without an alpha sample the fifth byte is 255.
    const std::vector<GetCase> cases = {
        {"8-bit meshed",
         {CS::DeviceCMYK, 8, 4, false, false, 8, {{1, 2, 3, 4, 5, 6, 7, 8}}},
         1,
         0,
         1,
         {5, 6, 7, 8, 255}},
        // 50 * 255 / 100 = 127, 25 * 255 / 100 = 63.
        {"8-bit meshed with alpha",
         {CS::DeviceCMYK, 8, 5, false, true, 15, {{100, 50, 0, 25, 100, 9, 9, 9, 9, 0, 1, 2, 3, 4, 255}}},
         0,
         0,
         3,
         {255, 127, 0, 63, 100, 0, 0, 0, 0, 0, 1, 2, 3, 4, 255}},
        {"8-bit planar with alpha",
         {CS::DeviceCMYK, 8, 5, true, true, 2, {{0, 100}, {0, 50}, {0, 0}, {0, 25}, {0, 100}}},
         1,
         0,
         1,
         {255, 127, 0, 63, 100}},
        {"4-bit meshed", {CS::DeviceCMYK, 4, 4, false, false, 2, {{0x12, 0x3F}}}, 0, 0, 1, {17, 34, 51, 255, 255}},
        {"16-bit meshed",
         {CS::DeviceCMYK, 16, 4, false, false, 8, {{0x10, 1, 0x20, 2, 0x30, 3, 0x40, 4}}},
         0,
         0,
         1,
         {0x10, 0x20, 0x30, 0x40, 255}},
        // Pixel 1 of 1-bit planar planes 1010, 0100, ...: c 0, m 255, y 0, k 255, a 255.
        {"1-bit planar with alpha",
         {CS::DeviceCMYK, 1, 5, true, true, 1, {{0xA0}, {0x40}, {0x00}, {0xC0}, {0xC0}}},
         0,
         0,
         2,
         {255, 0, 0, 255, 255, 0, 255, 0, 255, 255}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectRow(getRow(c.bitmap, c.x, c.y, c.count, true), c.expected);
    }
}

// Every (colour, alpha) pair through both un-premultiplying rules, against
// their definitions written out with plain division.
TEST(RowAccessGetRGBA, UnpremultiplyRulesForEveryPair)
{
    // One pixel for each of the 256 * 256 pairs, laid out as a single row with pixel a * 256 + c.
    // The same values go into the meshed buffer and the four planes, so both readers see equal
    // input.
    Bytes meshed(65536 * 4);
    std::vector<Bytes> planes(4, Bytes(65536));
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            const size_t i = size_t(a * 256 + c);
            // The first sample alone runs through the pairs; the other two differ from it so that
            // swapped channels show.
            const uint8_t pixel[4] = {uint8_t(c), uint8_t(255 - c), uint8_t(c / 2), uint8_t(a)};
            for (size_t k = 0; k < 4; ++k) {
                meshed[i * 4 + k] = pixel[k];
                planes[k][i] = pixel[k];
            }
        }
    const Bitmap m{CS::DeviceRGB, 8, 4, false, true, 65536 * 4, {meshed}};
    const Bitmap p{CS::DeviceRGB, 8, 4, true, true, 65536, planes};
    const Bytes fromMeshed = getRow(m, 0, 0, 65536, false);
    const Bytes fromPlanar = getRow(p, 0, 0, 65536, false);

    // Mismatches are counted, because an expectation per byte could print hundreds of thousands of
    // failures.
    int meshedWrong = 0, planarWrong = 0;
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            const size_t i = size_t(a * 256 + c);
            for (size_t k = 0; k < 3; ++k) {
                const int s = meshed[i * 4 + k];
                // Zero stays the expected colour when alpha is 0, where neither formula can
                // divide.
                int wantMeshed = 0, wantPlanar = 0;
                if (a == 255) {
                    wantMeshed = wantPlanar = s;
                } else if (a > 0) {
                    // The test data include colours above their alpha, which need the limit: 200
                    // at alpha 100 gives 512 by this rule and 510 by the planar one.
                    wantMeshed = std::min(255, s * 256 / (a + (a >> 7)));
                    wantPlanar = std::min(255, s * 255 / a);
                }
                meshedWrong += fromMeshed[i * 4 + k] != wantMeshed;
                planarWrong += fromPlanar[i * 4 + k] != wantPlanar;
            }
            // Alpha itself has to come through unchanged in both layouts.
            meshedWrong += fromMeshed[i * 4 + 3] != a;
            planarWrong += fromPlanar[i * 4 + 3] != a;
        }
    EXPECT_EQ(meshedWrong, 0);
    EXPECT_EQ(planarWrong, 0);
}

TEST(RowAccessGet, NonPositiveCountLeavesTheRowAlone)
{
    // Colour without alpha, colour with alpha and samples smaller than a byte, so that the early
    // end is checked for more than one kind of layout.
    const Bitmap layouts[] = {
        {CS::DeviceRGB, 8, 3, false, false, 6, {{1, 2, 3, 4, 5, 6}}},
        {CS::DeviceRGB, 8, 4, false, true, 8, {{1, 2, 3, 4, 5, 6, 7, 8}}},
        {CS::CalibratedWhite, 4, 1, false, false, 1, {{0x12}}},
    };
    for (const auto &b : layouts)
        for (int count : {0, -1}) {
            Bytes out(16, kUntouched);
            const auto planes = b.readPointers();
            QLGetRowRGBA(planes.data(), out.data(), 0, 0, count, b.bytesPerRow, b.bitsPerSample, b.samplesPerPixel,
                         b.space, b.planar, b.alpha);
            // The whole buffer is compared, so even a single pixel written for a count of 0 or -1
            // shows.
            EXPECT_EQ(out, Bytes(16, kUntouched));
        }
    const Bitmap cmyk{CS::DeviceCMYK, 8, 4, false, false, 4, {{1, 2, 3, 4}}};
    Bytes out(16, kUntouched);
    const auto planes = cmyk.readPointers();
    QLGetRowCMYKA(planes.data(), out.data(), 0, 0, 0, 4, 8, 4, CS::DeviceCMYK, false, false);
    EXPECT_EQ(out, Bytes(16, kUntouched));
}

// One write: the canonical row input goes to pixel x of row y. The number of pixels isn't listed,
// since putRow takes it from the length of input.
struct PutCase {
    const char *name;
    Bitmap bitmap; // initial contents
    int x, y;
    Bytes input; // canonical row
    // The complete planes after the write, bytes that had to stay included.
    std::vector<Bytes> expected;
};

// Writes input into b in place. The count is the input length divided by 5 or 4, so a leftover
// part of a pixel would be dropped. The CMYKA writer takes no alpha flag; in the tables below, 5
// samples per pixel mean that alpha is stored.
void putRow(Bitmap &b, int x, int y, const Bytes &input, bool cmyk)
{
    const auto planes = b.writePointers();
    if (cmyk)
        QLPutRowCMYKA(planes.data(), input.data(), x, y, int(input.size() / 5), b.bytesPerRow, b.bitsPerSample,
                      b.samplesPerPixel, b.space, b.planar);
    else
        QLPutRowRGBA(planes.data(), input.data(), x, y, int(input.size() / 4), b.bytesPerRow, b.bitsPerSample,
                     b.samplesPerPixel, b.space, b.planar, b.alpha);
}

constexpr uint8_t E = 0xEE; // filler that a write must not touch

TEST(RowAccessPutRGBA, RGBLayouts)
{
    // Premultiplying depends on the layout. The 8-bit meshed rule uses a factor of 256 at alpha
    // 255, so opaque colours are stored exactly, and a factor of 0 at alpha 0 clears the colour.
    // Without an alpha sample the meshed layout stores 10, 20, 30 as given, but the planar one
    // still multiplies by alpha. Small samples keep their top bits and leave their neighbours: in
    // the 2-bit case, 0xFF with bits 2-3 replaced by 01 is 1101 1111, or 0xDF.
    const std::vector<PutCase> cases = {
        // f = a + (a >> 7), colour (c * f) >> 8: 255 * 129 >> 8 = 128,
        // 200 * 64 >> 8 = 50, 255 * 127 >> 8 = 126.
        {"8-bit meshed with alpha",
         {CS::DeviceRGB, 8, 4, false, true, 28, {Bytes(28, E)}},
         1,
         0,
         {255, 255, 255, 128, 10, 20, 30, 255, 10, 20, 30, 0, 200, 100, 0, 64, 255, 255, 255, 127},
         {{E, E, E,  E,  128, 128, 128, 128, 10,  20,  30, 255, 0, 0,
           0, 0, 50, 25, 0,   64,  126, 126, 126, 127, E,  E,   E, E}}},
        {"8-bit meshed ignores alpha",
         {CS::CalibratedRGB, 8, 3, false, false, 9, {Bytes(9, E)}},
         1,
         0,
         {10, 20, 30, 77},
         {{E, E, E, 10, 20, 30, E, E, E}}},
        // a * c / 255 even without an alpha sample: 12800 / 255 = 50, 25600 / 255 = 100,
        // 6400 / 255 = 25.
        {"8-bit planar premultiplies without alpha",
         {CS::DeviceRGB, 8, 3, true, false, 2, {Bytes(2, E), Bytes(2, E), Bytes(2, E)}},
         1,
         0,
         {100, 200, 50, 128},
         {{E, 50}, {E, 100}, {E, 25}}},
        // 127 * 255 / 255 = 127, where the meshed shift gives 126.
        {"8-bit planar with alpha",
         {CS::CalibratedRGB, 8, 4, true, true, 2, {Bytes(2, E), Bytes(2, E), Bytes(2, E), Bytes(2, E)}},
         0,
         0,
         {255, 255, 255, 127, 10, 20, 30, 255},
         {{127, 10}, {127, 20}, {127, 30}, {127, 255}}},
        // Top nibbles of 255, 136, 200, 255: F, 8, C, F.
        {"4-bit meshed with alpha truncates",
         {CS::DeviceRGB, 4, 4, false, true, 4, {{0x11, 0x22, 0x33, 0x44}}},
         1,
         0,
         {255, 136, 200, 255},
         {{0x11, 0x22, 0xF8, 0xCF}}},
        {"16-bit meshed replaces first bytes only",
         {CS::DeviceRGB, 16, 3, false, false, 6, {Bytes(6, 0xAA)}},
         0,
         0,
         {1, 2, 3, 255},
         {{1, 0xAA, 2, 0xAA, 3, 0xAA}}},
        // Pixel 1 of 2-bit planar: bits 2-3; 170 -> 10, 85 -> 01, 255 -> 11.
        {"2-bit planar",
         {CS::CalibratedRGB, 2, 3, true, false, 1, {{0x00}, {0xFF}, {0x00}}},
         1,
         0,
         {170, 85, 255, 255},
         {{0x20}, {0xDF}, {0x30}}},
    };
    // Taken by value, because putRow changes the bitmap and the table is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        putRow(c.bitmap, c.x, c.y, c.input, false);
        // Compares whole planes, so the filler around the run is checked along with the pixels.
        EXPECT_EQ(c.bitmap.planes, c.expected);
    }
}

TEST(RowAccessPutRGBA, GreyLayouts)
{
    // Colour is reduced to grey first, inverted for the black spaces, and then multiplied by
    // alpha: opaque red gives 76, and 255 - 76 = 179 in black. Packed samples must replace their
    // bits, not just add to them. That is why the 1-bit run is written over both clear and set
    // bits: pixel 3 has mask 0x10 and pixel 4 has 0x08, so white then black turns 0x00 into 0x10
    // and 0xFF into 0xF7. In the 4-bit case 200 >> 4 = 12 goes to the high nibble, and 0xAB
    // becomes 0xCB.
    const std::vector<PutCase> cases = {
        // Luminance (77 r + 151 g + 28 b) >> 8: red 76, white 255, blue 27;
        // a translucent white is premultiplied to 128 though there is no alpha.
        {"8-bit white",
         {CS::CalibratedWhite, 8, 1, false, false, 5, {Bytes(5, E)}},
         0,
         0,
         {255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 255, 255, 255, 255, 255, 128},
         {{76, 255, 27, 128, E}}},
        // Green: 151 * 255 >> 8 = 150.
        {"8-bit white with alpha",
         {CS::DeviceWhite, 8, 2, false, true, 6, {Bytes(6, E)}},
         1,
         0,
         {255, 255, 255, 128, 0, 255, 0, 255},
         {{E, E, 128, 128, 150, 255}}},
        // 255 - luminance, then premultiplied: 100 * 255 / 255 = 100.
        {"8-bit black",
         {CS::DeviceBlack, 8, 1, false, false, 4, {Bytes(4, E)}},
         0,
         0,
         {255, 255, 255, 255, 0, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 100},
         {{0, 255, 179, 100}}},
        {"8-bit planar black with alpha",
         {CS::CalibratedBlack, 8, 2, true, true, 2, {Bytes(2, E), Bytes(2, E)}},
         1,
         0,
         {0, 0, 0, 51},
         {{E, 51}, {E, 51}}},
        // 76 -> nibble 4 in the low half; the high nibble A stays.
        {"4-bit leaves the neighbouring sample",
         {CS::DeviceWhite, 4, 1, false, false, 1, {{0xAB}}},
         1,
         0,
         {255, 0, 0, 255},
         {{0xA4}}},
        {"4-bit truncates 200 to 12",
         {CS::DeviceWhite, 4, 1, false, false, 1, {{0xAB}}},
         0,
         0,
         {200, 200, 200, 255},
         {{0xCB}}},
        {"1-bit into clear bits",
         {CS::CalibratedWhite, 1, 1, false, false, 1, {{0x00}}},
         3,
         0,
         {255, 255, 255, 255, 0, 0, 0, 255},
         {{0x10}}},
        {"1-bit into set bits",
         {CS::CalibratedWhite, 1, 1, false, false, 1, {{0xFF}}},
         3,
         0,
         {255, 255, 255, 255, 0, 0, 0, 255},
         {{0xF7}}},
        {"1-bit row 1", {CS::DeviceBlack, 1, 1, false, false, 1, {{0x00, 0x00}}}, 7, 1, {0, 0, 0, 255}, {{0x00, 0x01}}},
        {"16-bit replaces the first byte only",
         {CS::DeviceWhite, 16, 1, false, false, 2, {{0xAA, 0xBB}}},
         0,
         0,
         {255, 255, 255, 255},
         {{0xFF, 0xBB}}},
        // Black, v = 255 - 0 = 255, premultiplied by 170 -> 170; 2-bit 10 at bits 2-3
        // of plane 0, alpha 170 -> 10 at bits 2-3 of plane 1.
        {"2-bit planar black with alpha",
         {CS::DeviceBlack, 2, 2, true, true, 1, {{0x00}, {0xFF}}},
         1,
         0,
         {0, 0, 0, 170},
         {{0x20}, {0xEF}}},
        // Pixel 1 starts at bit 4 of byte 1: the top nibble of 0xAB goes to its low nibble.
        {"12-bit writes into the starting byte only",
         {CS::CalibratedWhite, 12, 1, false, false, 3, {{0x11, 0x55, 0x66}}},
         1,
         0,
         {171, 171, 171, 255},
         {{0x11, 0x5A, 0x66}}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        putRow(c.bitmap, c.x, c.y, c.input, false);
        EXPECT_EQ(c.bitmap.planes, c.expected);
    }
}

TEST(RowAccessPutCMYKA, Layouts)
{
    // Inks are multiplied by alpha even when the layout has nowhere to store it: 255 at alpha 128
    // is written as 128, unlike 8-bit meshed RGB, which stores the colour as given. In the 4-bit
    // planar case pixel 1 is the low nibble of its byte, so 170 turns 0x56 into 0x5A. The 16-bit
    // case changes the first byte of a sample and keeps the second.
    const std::vector<PutCase> cases = {
        // a * ink / 255 with a = 100: 39, 19, 0, 9.
        {"8-bit meshed with alpha",
         {CS::DeviceCMYK, 8, 5, false, true, 15, {Bytes(15, E)}},
         1,
         0,
         {10, 20, 30, 40, 255, 100, 50, 0, 25, 100},
         {{E, E, E, E, E, 10, 20, 30, 40, 255, 39, 19, 0, 9, 100}}},
        {"8-bit meshed without alpha",
         {CS::DeviceCMYK, 8, 4, false, false, 8, {Bytes(8, E)}},
         0,
         0,
         {255, 255, 255, 255, 128},
         {{128, 128, 128, 128, E, E, E, E}}},
        {"4-bit planar",
         {CS::DeviceCMYK, 4, 4, true, false, 1, {{0x12}, {0x34}, {0x56}, {0x78}}},
         1,
         0,
         {255, 0, 170, 255, 255},
         {{0x1F}, {0x30}, {0x5A}, {0x7F}}},
        {"16-bit meshed",
         {CS::DeviceCMYK, 16, 4, false, false, 8, {Bytes(8, E)}},
         0,
         0,
         {1, 2, 3, 4, 255},
         {{1, E, 2, E, 3, E, 4, E}}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        putRow(c.bitmap, c.x, c.y, c.input, true);
        EXPECT_EQ(c.bitmap.planes, c.expected);
    }
}

TEST(RowAccessPutRGBA, FourBitValueReadsBackScaled)
{
    // Writing keeps the top four bits, 200 >> 4 = 12, and reading stretches them to 12 * 17 = 204,
    // so a value need not survive the way through a small sample.
    Bitmap b{CS::CalibratedWhite, 4, 1, false, false, 1, {{0x00}}};
    putRow(b, 0, 0, {200, 200, 200, 255}, false);
    expectRow(getRow(b, 0, 0, 1, false), grey({{204, 255}}));
}

TEST(RowAccessPut, NonPositiveCountLeavesTheBitmapAlone)
{
    // Five bytes are enough for one pixel in either form, though the counts below ask for none.
    const Bytes pixel = {1, 2, 3, 4, 5};
    Bitmap layouts[] = {
        {CS::DeviceRGB, 8, 4, false, true, 8, {Bytes(8, E)}},
        {CS::DeviceRGB, 8, 3, false, false, 6, {Bytes(6, E)}},
        {CS::DeviceWhite, 1, 1, false, false, 1, {Bytes(1, E)}},
    };
    for (auto &b : layouts)
        for (int count : {0, -2}) {
            const auto planes = b.writePointers();
            QLPutRowRGBA(planes.data(), pixel.data(), 0, 0, count, b.bytesPerRow, b.bitsPerSample, b.samplesPerPixel,
                         b.space, b.planar, b.alpha);
            // The first plane is the whole bitmap, since these layouts are meshed.
            EXPECT_EQ(b.planes[0], Bytes(b.planes[0].size(), E));
        }
    Bytes cmyk(5, E);
    uint8_t *const planes[1] = {cmyk.data()};
    QLPutRowCMYKA(planes, pixel.data(), 0, 0, 0, 5, 8, 5, CS::DeviceCMYK, false);
    EXPECT_EQ(cmyk, Bytes(5, E));
}

// The plain definition: bit i counts from the most significant bit of byte 0.
int bitAt(const Bytes &b, int64_t i) { return (b[size_t(i / 8)] >> (7 - i % 8)) & 1; }

// Sets bit i to v and keeps the other seven bits of its byte, counting as bitAt does. Bit 10, for
// example, is mask 0x20 in byte 1.
void setBit(Bytes &b, int64_t i, int v)
{
    const uint8_t m = uint8_t(0x80 >> (i % 8));
    b[size_t(i / 8)] = uint8_t(v ? b[size_t(i / 8)] | m : b[size_t(i / 8)] & ~m);
}

// Copies count pixels of one row, bit by bit and plane by plane, as the measure for the real copy.
// Bits outside the run stay, so callers pass a copy of the destination and get the complete
// expected contents. Positions are 64-bit bit offsets from the start of the plane: row * stride *
// 8 + x * p. A 4-bit meshed pixel of 3 samples has p = 12, so x = 1 in row 0 starts in the middle
// of byte 1.
void referenceBlit(const std::vector<Bytes> &src, int srcBytesPerRow, int sx, int sy, int count,
                   std::vector<Bytes> &dst, int dstBytesPerRow, int dx, int dy, int bitsPerSample, int samplesPerPixel,
                   bool planar)
{
    // Bits that one pixel takes up within a plane.
    const int p = planar ? bitsPerSample : bitsPerSample * samplesPerPixel;
    for (size_t q = 0; q < (planar ? size_t(samplesPerPixel) : 1); ++q)
        for (int64_t i = 0; i < int64_t(count) * p; ++i)
            setBit(dst[q], int64_t(dy) * dstBytesPerRow * 8 + int64_t(dx) * p + i,
                   bitAt(src[q], int64_t(sy) * srcBytesPerRow * 8 + int64_t(sx) * p + i));
}

// Deterministic filler so that every bit of source and destination differs
// from case to case.
Bytes noise(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (auto &v : b) {
        // The unsigned product wraps at 32 bits, which is well defined, so the same seed gives the
        // same bytes on each platform.
        seed = seed * 1664525u + 1013904223u;
        // Uses the top byte because the low bits of such a generator repeat after a few steps.
        v = uint8_t(seed >> 24);
    }
    return b;
}

// Every start bit, both alignments and all short lengths of a 1-bit row. The
// buffers end with the last byte of each span, so a read or write beyond it
// is caught by the address sanitizer build.
TEST(RowAccessBlitRow, OneBitEveryOffsetAndLength)
{
    int mismatches = 0;
    for (int sx = 0; sx < 16; ++sx)
        for (int dx = 0; dx < 16; ++dx)
            for (int count = 0; count <= 40; ++count) {
                // Unique for each combination: count stays below 100 and dx * 100 + count below
                // 10000. The destination gets the complement, so its contents start from another
                // seed than the source.
                const uint32_t seed = uint32_t(sx * 10000 + dx * 100 + count);
                // Rounded up to whole bytes: sx 15 and count 40 end at bit 55 and need 7 bytes. At
                // least one byte is kept, so that offset 0 with count 0 still has a real buffer.
                const std::vector<Bytes> src = {noise(size_t(std::max(1, (sx + count + 7) / 8)), seed)};
                std::vector<Bytes> dst = {noise(size_t(std::max(1, (dx + count + 7) / 8)), ~seed)};
                std::vector<Bytes> want = dst;
                // The stride can be 0 because only row 0 is used.
                referenceBlit(src, 0, sx, 0, count, want, 0, dx, 0, 1, 1, false);
                const uint8_t *const sp[1] = {src[0].data()};
                uint8_t *const dp[1] = {dst[0].data()};
                QLBlitRow(sp, 0, sx, 0, count, dp, 0, dx, 0, 1, 1, false);
                // The message is built only on a mismatch; with 16 * 16 * 41 = 10,496 combinations
                // a trace for each one would be wasted work.
                if (dst != want) {
                    ++mismatches;
                    ADD_FAILURE() << "sx " << sx << " dx " << dx << " count " << count;
                }
            }
    EXPECT_EQ(mismatches, 0);
}

TEST(RowAccessBlitRow, LayoutsAndRows)
{
    struct Layout {
        int bitsPerSample, samplesPerPixel;
        bool planar;
    };
    // Mixes pixels of whole bytes with pixels that begin inside a byte, in both arrangements. With
    // 12 bits a pixel, for instance, x = 1 begins at bit 12 and x = 2 at bit 24.
    const Layout layouts[] = {{2, 1, false},  {4, 3, false}, {8, 3, false}, {8, 4, true}, {16, 3, false},
                              {12, 1, false}, {1, 4, true},  {4, 2, true},  {1, 3, false}};
    for (const auto &l : layouts)
        for (int sx = 0; sx < 4; ++sx)
            for (int dx = 0; dx < 4; ++dx)
                for (int count : {1, 2, 3, 7, 13}) {
                    SCOPED_TRACE(testing::Message()
                                 << l.bitsPerSample << "x" << l.samplesPerPixel << (l.planar ? " planar" : " meshed")
                                 << " sx " << sx << " dx " << dx << " count " << count);
                    const int planes = l.planar ? l.samplesPerPixel : 1;
                    // Bits per pixel within one plane, needed here to size the rows.
                    const int p = l.planar ? l.bitsPerSample : l.bitsPerSample * l.samplesPerPixel;
                    // The source row has one spare byte and the destination row three. With
                    // different strides, using one in place of the other reaches the wrong row.
                    const int srcRow = ((sx + count) * p + 7) / 8 + 1;
                    const int dstRow = ((dx + count) * p + 7) / 8 + 3;
                    std::vector<Bytes> src, dst;
                    for (int q = 0; q < planes; ++q) {
                        // Source row 1 of 3 is copied to destination row 2 of 4, so there are rows
                        // before and after the run that must stay as they are.
                        src.push_back(noise(size_t(srcRow * 3), uint32_t(q + 7 * sx + count)));
                        dst.push_back(noise(size_t(dstRow * 4), uint32_t(q + 5 * dx + 3 * count)));
                    }
                    std::vector<Bytes> want = dst;
                    referenceBlit(src, srcRow, sx, 1, count, want, dstRow, dx, 2, l.bitsPerSample, l.samplesPerPixel,
                                  l.planar);
                    // Sized for the largest number of samples; the entries of unused planes stay
                    // null.
                    std::array<const uint8_t *, 5> sp{};
                    std::array<uint8_t *, 5> dp{};
                    for (int q = 0; q < planes; ++q) {
                        sp[size_t(q)] = src[size_t(q)].data();
                        dp[size_t(q)] = dst[size_t(q)].data();
                    }
                    QLBlitRow(sp.data(), srcRow, sx, 1, count, dp.data(), dstRow, dx, 2, l.bitsPerSample,
                              l.samplesPerPixel, l.planar);
                    EXPECT_EQ(dst, want);
                }
}

TEST(RowAccessBlitRow, NonPositiveCountCopiesNothing)
{
    // Ones over zeros, so a single copied bit would show.
    const Bytes src(4, 0xFF);
    Bytes dst(4, 0x00);
    const uint8_t *const sp[1] = {src.data()};
    uint8_t *const dp[1] = {dst.data()};
    for (int count : {0, -1, -100})
        QLBlitRow(sp, 4, 1, 0, count, dp, 4, 3, 0, 1, 1, false);
    EXPECT_EQ(dst, Bytes(4, 0x00));
}

TEST(RowAccessBlitRect, CopiesEachRowAndNothingElse)
{
    struct Case {
        int bitsPerSample, samplesPerPixel;
        bool planar;
        int sx, sy, width, height, dx, dy;
    };
    // The columns after planar are sx, sy, width, height, dx, dy. In the first case the source
    // starts at bit 4 and the destination at bit 8 of their rows. In the second both start at bit
    // 3 and the 30 bits reach into the fifth byte, so partial bytes at both ends and whole bytes
    // between them are covered.
    const Case cases[] = {
        {4, 1, false, 1, 1, 3, 2, 2, 2},  // shifted by a nibble
        {1, 1, false, 3, 0, 30, 4, 3, 1}, // aligned bits, several bytes
        {2, 3, true, 0, 2, 5, 2, 1, 0},
        {8, 3, false, 2, 1, 2, 3, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitsPerSample << "x" << c.samplesPerPixel << " at " << c.sx << "," << c.sy
                                        << " to " << c.dx << "," << c.dy);
        // Wide enough for the cases above, the widest being (2 + 2) * 3 = 12 bytes, and unequal so
        // that mixed-up strides show.
        const int srcRow = 16, dstRow = 20;
        const int planes = c.planar ? c.samplesPerPixel : 1;
        std::vector<Bytes> src, dst;
        for (int q = 0; q < planes; ++q) {
            // The source ends with the last row to be copied, while the destination has one row
            // more, which catches a copy that runs a row too far.
            src.push_back(noise(size_t(srcRow * (c.sy + c.height)), uint32_t(31 + q)));
            dst.push_back(noise(size_t(dstRow * (c.dy + c.height + 1)), uint32_t(77 + q)));
        }
        std::vector<Bytes> want = dst;
        // A rectangle is defined here as height single-row copies with both row numbers moving
        // together.
        for (int r = 0; r < c.height; ++r)
            referenceBlit(src, srcRow, c.sx, c.sy + r, c.width, want, dstRow, c.dx, c.dy + r, c.bitsPerSample,
                          c.samplesPerPixel, c.planar);
        std::array<const uint8_t *, 5> sp{};
        std::array<uint8_t *, 5> dp{};
        for (int q = 0; q < planes; ++q) {
            sp[size_t(q)] = src[size_t(q)].data();
            dp[size_t(q)] = dst[size_t(q)].data();
        }
        QLBlitRect(sp.data(), srcRow, c.sx, c.sy, c.width, c.height, dp.data(), dstRow, c.dx, c.dy, c.bitsPerSample,
                   c.samplesPerPixel, c.planar);
        EXPECT_EQ(dst, want);
    }
}

TEST(RowAccessColorSpace, CodesByName)
{
    // Calibrated and device spaces share a code for white and for black, but the two RGB spaces
    // have separate ones. Names outside these groups give 5. The match is exact: an added letter,
    // lower case or a shortened name gives 5 as well.
    const std::pair<const char *, int> names[] = {
        {"NSCalibratedWhiteColorSpace", 0},
        {"NSDeviceWhiteColorSpace", 0},
        {"NSCalibratedBlackColorSpace", 1},
        {"NSDeviceBlackColorSpace", 1},
        {"NSCalibratedRGBColorSpace", 2},
        {"NSDeviceRGBColorSpace", 3},
        {"NSDeviceCMYKColorSpace", 4},
        {"NSNamedColorSpace", 5},
        {"NSPatternColorSpace", 5},
        {"NSCustomColorSpace", 5},
        {"", 5},
        {"NSDeviceRGBColorSpaceX", 5},
        {"nsdevicergbcolorspace", 5},
        {"NSDeviceRGB", 5},
    };
    for (auto [name, code] : names)
        EXPECT_EQ(QLColorSpaceFromNamedSpace(name), code) << name;

    // Equal text, different storage.
    const std::string built = std::string("NSDevice") + "RGB" + "ColorSpace";
    EXPECT_EQ(QLColorSpaceFromNamedSpace(built), 3);
}

TEST(RowAccessColorSpace, EveryEnumeratedSpaceByItsName)
{
    // Ties colorSpaceName to the lookup: a misspelled name of a white, black, RGB or CMYK space
    // would fall to 5 and fail. For the last three spaces 5 is the expected code, so their
    // spelling isn't checked here.
    const std::pair<ColorSpace, int> spaces[] = {
        {CS::CalibratedWhite, 0}, {CS::DeviceWhite, 0}, {CS::CalibratedBlack, 1}, {CS::DeviceBlack, 1},
        {CS::CalibratedRGB, 2},   {CS::DeviceRGB, 3},   {CS::DeviceCMYK, 4},      {CS::Named, 5},
        {CS::Pattern, 5},         {CS::Custom, 5},
    };
    for (auto [space, code] : spaces)
        EXPECT_EQ(QLColorSpaceFromNamedSpace(colorSpaceName(space)), code) << colorSpaceName(space);
}

struct Outcome {
    // False when a signal ended the child, or when there was no pipe and no child was started.
    bool exited;
    // The exit code, or -1 when exited is false.
    int status;
    std::string out;
};

// Runs f in a child process and collects its standard output and exit status.
Outcome runInChild(const std::function<void()> &f)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {false, -1, "pipe failed"};
    // Text still in the buffer would be copied into the child by fork and printed a second time,
    // into the pipe.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // From here on, what f prints to standard output goes into the pipe.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        // A refused call ends the child inside f. If f returns instead, the child ends with 0,
        // which the caller can tell from the expected status.
        f();
        // Needed because _exit doesn't flush the stream buffers.
        std::fflush(stdout);
        // Leaves without exit handlers or static destructors, which belong to the test program in
        // the parent.
        _exit(0);
    }
    // The parent has to give up its own write end, or read would wait forever for an end of file
    // after the child is gone.
    close(fds[1]);
    std::string out;
    char buffer[256];
    // Reads until the end of the pipe before waiting for the child. The other way round, a child
    // that filled the pipe would block while the parent waited for it.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    // Collects the exit status and lets the system drop the finished child.
    waitpid(pid, &status, 0);
    return {WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(RowAccessFailure, UnacceptedColourSpaceEndsTheProcess)
{
    // Static storage lets the lambdas below use these arrays without capturing them.
    static const uint8_t bytes[16] = {};
    static uint8_t target[16];
    // The five entries share one buffer, enough for planar and meshed calls alike, as the contents
    // don't matter here.
    static const uint8_t *const in[5] = {bytes, bytes, bytes, bytes, bytes};
    static uint8_t *const out[5] = {target, target, target, target, target};
    static uint8_t row[32];

    struct Case {
        const char *name;
        std::function<void()> call;
        const char *text;
    };
    // The texts must match to the last byte: the RGBA reader names the refused space and ends with
    // one newline, the other functions name no space and end with two. The case with no pixels has
    // count 0 and still has to fail, so the colour space must be checked before an empty run
    // returns.
    const Case cases[] = {
        {"get RGBA from CMYK", [] { QLGetRowRGBA(in, row, 0, 0, 1, 4, 8, 4, CS::DeviceCMYK, false, false); },
         "Illegal colorspace 'NSDeviceCMYKColorSpace' in QLGetRowRGBA\n"},
        {"get RGBA from a named space", [] { QLGetRowRGBA(in, row, 0, 0, 1, 4, 8, 3, CS::Named, true, false); },
         "Illegal colorspace 'NSNamedColorSpace' in QLGetRowRGBA\n"},
        {"get RGBA with no pixels", [] { QLGetRowRGBA(in, row, 0, 0, 0, 4, 8, 3, CS::Pattern, false, false); },
         "Illegal colorspace 'NSPatternColorSpace' in QLGetRowRGBA\n"},
        {"get CMYKA from RGB", [] { QLGetRowCMYKA(in, row, 0, 0, 1, 4, 8, 3, CS::DeviceRGB, false, false); },
         "Illegal colorspace in QLGetRowCMYKA\n\n"},
        {"put RGBA into CMYK", [] { QLPutRowRGBA(out, row, 0, 0, 1, 4, 8, 4, CS::DeviceCMYK, false, false); },
         "Illegal colorspace in QLPutRowRGBA\n\n"},
        {"put RGBA into a custom space", [] { QLPutRowRGBA(out, row, 0, 0, 1, 4, 4, 1, CS::Custom, false, false); },
         "Illegal colorspace in QLPutRowRGBA\n\n"},
        {"put CMYKA into white", [] { QLPutRowCMYKA(out, row, 0, 0, 1, 4, 8, 1, CS::CalibratedWhite, false); },
         "Illegal colorspace in QLPutRowCMYKA\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = runInChild(c.call);
        EXPECT_TRUE(o.exited);
        // The process has to end through a regular exit with this status, not by a signal.
        EXPECT_EQ(o.status, 100);
        EXPECT_EQ(o.out, c.text);
    }
}

} // namespace

namespace {

// Long runs of packed 8-bit RGB at every start and length up to 40, and a
// whole 1,000-pixel row: each pixel's three bytes and alpha 255, nothing
// written past the run.
TEST(RowAccessPackedRGB, LongRunsReadEveryPixel)
{
    std::vector<uint8_t> row(3 * 1000);
    // A fixed seed keeps the row the same from run to run.
    uint32_t state = 7;
    for (uint8_t &b : row) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    const uint8_t *planes[1] = {row.data()};
    for (int x = 0; x < 8; ++x)
        for (int count : {1, 2, 5, 6, 7, 9, 10, 16, 17, 40, 1000 - 8}) {
            SCOPED_TRACE(testing::Message() << "x " << x << " count " << count);
            // One pixel more than the run needs. Its four bytes are the guard checked after the
            // loop.
            std::vector<uint8_t> out(size_t(4 * count + 4), 0xAB);
            QLGetRowRGBA(planes, out.data(), x, 0, count, 3000, 8, 3, ColorSpace::DeviceRGB, false, false);
            for (int i = 0; i < count; ++i) {
                // Expected bytes are taken straight from the packed source, 3 a pixel, so pixel i
                // of the run lies at byte 3 * (x + i).
                const uint8_t *p = row.data() + 3 * (x + i);
                ASSERT_EQ(out[size_t(4 * i)], p[0]);
                ASSERT_EQ(out[size_t(4 * i + 1)], p[1]);
                ASSERT_EQ(out[size_t(4 * i + 2)], p[2]);
                ASSERT_EQ(out[size_t(4 * i + 3)], 255);
            }
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(out[size_t(4 * count + k)], 0xAB);
        }
}

} // namespace
