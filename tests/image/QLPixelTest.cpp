/*
 * Checks the integer arithmetic that reads and sets hue, saturation, brightness, black ratio and
 * intensity of single pixels, and the conversions between RGBA bytes, CMYKA bytes and QColor. Most
 * tests walk a table: a setter changes a copy of the pixel in place and the whole pixel is
 * compared, so a change to alpha shows too. CMYKA cases are often the ink form of an RGB case, a
 * view component being 255 minus the ink and, where black counts, minus black. Expected values
 * include the truncation of integer division, so a rounding change makes them fail.
 */
#include "QLPixel.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using RGB = std::array<uint8_t, 4>;  // r, g, b, a
using CMYK = std::array<uint8_t, 5>; // c, m, y, k, a

// Joins the first n bytes with commas, for failure messages and for comparing whole pixels as
// strings. The caller must supply at least n bytes.
std::string text(const uint8_t *p, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? "," : "") + std::to_string(p[i]);
    return s;
}

TEST(QLPixel, HueReadsTenthsOfADegree)
{
    struct Case {
        RGB pixel;
        uint16_t hue;
    };
    // Greys give 0 while pure red gives 3600, so the two can be told apart. The step from a
    // primary is middle * 600 / 255 for these full-range pixels: 128 * 600 / 255 = 301, taken from
    // or added to the hue of the largest component.
    const Case cases[] = {
        {{255, 0, 0, 255}, 3600}, // red is tested first and gives 3600, not 0
        {{0, 255, 0, 255}, 1200},   {{0, 0, 255, 255}, 2400}, {{255, 255, 0, 255}, 600},
        {{128, 128, 128, 255}, 0},  {{0, 0, 0, 255}, 0},      {{255, 0, 128, 255}, 3299}, // 3600 - 128 * 600 / 255
        {{0, 128, 255, 255}, 2099},                                                       // 2400 - 301
        {{128, 255, 0, 255}, 899},                                                        // 1200 - 301
        {{0, 255, 128, 255}, 1501},                                                       // 1200 + 301
        {{200, 50, 50, 255}, 3600},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QLRGBAPixelHue(c.pixel.data()), c.hue) << text(c.pixel.data(), 3);

    // The inverted inks of a CMYK pixel; black plays no part.
    const CMYK red{0, 255, 255, 90, 255};
    EXPECT_EQ(QLCMYKAPixelHue(red.data()), 3600);
    const CMYK blueish{255, 127, 0, 200, 255}; // view (0, 128, 255)
    EXPECT_EQ(QLCMYKAPixelHue(blueish.data()), 2099);
}

TEST(QLPixel, SettingHueKeepsMinimumAndMaximum)
{
    struct Case {
        RGB before;
        uint16_t hue;
        RGB after;
    };
    // The largest and smallest values stay 200 and 50, and only their places and the middle value
    // change. At 600, halfway between red and green, both of these reach 200.
    const Case cases[] = {
        {{200, 50, 50, 7}, 1200, {50, 200, 50, 7}}, {{200, 50, 50, 7}, 600, {200, 200, 50, 7}},
        {{200, 50, 50, 7}, 300, {200, 125, 50, 7}}, // green (1200 - 900) * 150 / 600 above 50
        {{200, 50, 50, 7}, 3600, {200, 50, 50, 7}}, {{200, 50, 50, 7}, 2400, {50, 50, 200, 7}},
        {{90, 90, 90, 7}, 1200, {90, 90, 90, 7}}, // grey stays
    };
    for (const Case &c : cases) {
        RGB p = c.before;
        QLSetRGBAPixelHue(p.data(), c.hue);
        EXPECT_EQ(p, c.after) << c.hue << " on " << text(c.before.data(), 3);
    }

    // On the inks: (55, 205, 205) is the ink form of (200, 50, 50).
    CMYK inks{55, 205, 205, 30, 9};
    // The view turns from (200, 50, 50) to (50, 200, 50), which is (205, 55, 205) in inks. Black
    // 30 and alpha 9 stay.
    QLSetCMYKAPixelHue(inks.data(), 1200);
    EXPECT_EQ(inks, (CMYK{205, 55, 205, 30, 9}));
}

TEST(QLPixel, Saturation)
{
    struct Case {
        RGB pixel;
        uint16_t saturation;
    };
    // Saturation is (max - min) * 255 / max, truncated: 100 * 255 / 200 = 127. Black, with a
    // maximum of 0, gives 0.
    const Case cases[] = {
        {{0, 0, 0, 255}, 0}, {{255, 0, 0, 255}, 255}, {{200, 100, 100, 255}, 127}, {{40, 40, 40, 255}, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(QLRGBAPixelSaturation(c.pixel.data()), c.saturation) << text(c.pixel.data(), 3);
    const CMYK inks{55, 155, 155, 250, 255}; // view (200, 100, 100); black ignored
    EXPECT_EQ(QLCMYKAPixelSaturation(inks.data()), 127);

    struct SetCase {
        RGB before;
        uint16_t saturation;
        RGB after;
    };
    // The maximum stays put and the others move away from it: saturation 0 lifts them to 200, 255
    // drops the smallest to 0. Pixels without a hue stay as they are, since max - min is 0 and
    // could not be divided by.
    const SetCase sets[] = {
        {{200, 100, 100, 1}, 0, {200, 200, 200, 1}},
        {{200, 100, 100, 1}, 255, {200, 0, 0, 1}},
        // F = 200 * 8192 / 100 = 16384; 200 - 100 * 16384 / 32640 = 150
        {{200, 100, 100, 1}, 64, {200, 150, 150, 1}},
        {{0, 0, 0, 1}, 100, {0, 0, 0, 1}},
        {{70, 70, 70, 1}, 100, {70, 70, 70, 1}},
    };
    for (const SetCase &c : sets) {
        RGB p = c.before;
        QLSetRGBAPixelSaturation(p.data(), c.saturation);
        EXPECT_EQ(p, c.after) << c.saturation << " on " << text(c.before.data(), 3);
    }
    CMYK p{55, 155, 155, 40, 3};
    QLSetCMYKAPixelSaturation(p.data(), 255);
    EXPECT_EQ(p, (CMYK{55, 255, 255, 40, 3}));
}

TEST(QLPixel, Brightness)
{
    const RGB rgb{10, 200, 30, 255};
    // Brightness is the largest component.
    EXPECT_EQ(QLRGBAPixelBrightness(rgb.data()), 200);
    const CMYK heavy{100, 100, 100, 200, 255};
    // 255 - 100 - 200 is below zero and is held at 0.
    EXPECT_EQ(QLCMYKAPixelBrightness(heavy.data()), 0);
    const CMYK light{10, 20, 30, 40, 255};
    // The lightest ink decides: 255 - 10 - 40 = 205.
    EXPECT_EQ(QLCMYKAPixelBrightness(light.data()), 205);

    RGB p{200, 100, 50, 4};
    QLSetRGBAPixelBrightness(p.data(), 100);
    EXPECT_EQ(p, (RGB{100, 50, 25, 4}));
    RGB black{0, 0, 0, 4};
    QLSetRGBAPixelBrightness(black.data(), 77);
    // Black has no proportions to scale, so it becomes a grey of the wanted brightness.
    EXPECT_EQ(black, (RGB{77, 77, 77, 4}));

    // View (255, 205, 155) scaled to 128: (128, 102, 77); ratio 0 stays.
    CMYK inks{0, 50, 100, 0, 6};
    QLSetCMYKAPixelBrightness(inks.data(), 128);
    EXPECT_EQ(inks, (CMYK{127, 153, 178, 0, 6}));
    // Ratio 100 * 255 / 200 = 127 is kept: view (55, 35, 15) becomes
    // (110, 70, 30), inks (145, 185, 225); then k = 145 * 127 / 255 = 72.
    CMYK grey{100, 120, 140, 100, 6};
    QLSetCMYKAPixelBrightness(grey.data(), 110);
    // The 72 of black is taken off the inks again: 145 - 72 = 73, 185 - 72 = 113, 225 - 72 = 153.
    EXPECT_EQ(grey, (CMYK{73, 113, 153, 72, 6}));
    EXPECT_EQ(QLCMYKAPixelBrightness(grey.data()), 110);
}

TEST(QLPixel, BlackRatio)
{
    struct Case {
        CMYK pixel;
        uint16_t ratio;
    };
    // The ratio is the share of black in the grey part, k * 255 / (k + smallest ink): 100 * 255 /
    // 200 = 127. Without ink or black the sum is 0, and so is the ratio.
    const Case reads[] = {{{0, 0, 0, 0, 255}, 0},
                          {{100, 100, 100, 100, 255}, 127},
                          {{0, 0, 0, 200, 255}, 255},
                          {{50, 60, 70, 0, 255}, 0}};
    for (const Case &c : reads)
        EXPECT_EQ(QLCMYKAPixelKRatio(c.pixel.data()), c.ratio) << text(c.pixel.data(), 4);

    struct SetCase {
        CMYK before;
        uint16_t ratio;
        CMYK after;
    };
    // The grey part, smallest ink plus black, is shared out anew. In the last row it is 10 + 40 =
    // 50: 25 goes to black, and the other 25 is added to what the inks have above the smallest, 0,
    // 10 and 20.
    const SetCase sets[] = {
        {{100, 120, 140, 0, 5}, 255, {0, 20, 40, 100, 5}},
        {{0, 20, 40, 100, 5}, 0, {100, 120, 140, 0, 5}},
        {{255, 255, 255, 255, 5}, 255, {255, 255, 255, 255, 5}}, // 510 capped at 255
        {{10, 20, 30, 40, 5}, 128, {25, 35, 45, 25, 5}},         // k = 50 * 128 / 255
    };
    for (const SetCase &c : sets) {
        CMYK p = c.before;
        QLSetCMYKAPixelKRatio(p.data(), c.ratio);
        EXPECT_EQ(p, c.after) << c.ratio << " on " << text(c.before.data(), 4);
    }
}

TEST(QLPixel, ConversionsLeaveAlphaAlone)
{
    struct ToRGB {
        CMYK inks;
        RGB rgb;
    };
    // The input alpha is 0 and the output starts with 77, so copying alpha would show. In the
    // second case 255 - 200 - 100 is held at 0.
    const ToRGB toRGB[] = {{{10, 20, 30, 40, 0}, {205, 195, 185, 77}}, {{200, 0, 0, 100, 0}, {0, 155, 155, 77}}};
    for (const ToRGB &c : toRGB) {
        RGB out{1, 2, 3, 77};
        QLConvertCMYKAToRGBAPixel(c.inks.data(), out.data());
        EXPECT_EQ(out, c.rgb) << text(c.inks.data(), 4);
    }

    struct ToCMYK {
        RGB rgb;
        uint16_t ratio;
        CMYK inks;
    };
    // Ratio 255 moves the whole smallest ink into black: (155, 105, 55) becomes (100, 50, 0) with
    // k 55. Ratio 0 leaves the plain inverse.
    const ToCMYK toCMYK[] = {{{255, 128, 0, 0}, 255, {0, 127, 255, 0, 9}},
                             {{100, 150, 200, 0}, 255, {100, 50, 0, 55, 9}},
                             {{100, 150, 200, 0}, 0, {155, 105, 55, 0, 9}},
                             {{0, 0, 0, 0}, 255, {0, 0, 0, 255, 9}}};
    for (const ToCMYK &c : toCMYK) {
        CMYK out{1, 2, 3, 4, 9};
        QLConvertRGBAToCMYKAPixel(c.rgb.data(), out.data(), c.ratio);
        EXPECT_EQ(out, c.inks) << text(c.rgb.data(), 3) << " ratio " << c.ratio;
    }
}

TEST(QLPixel, Intensity)
{
    const RGB red{255, 0, 0, 255};
    // Red weighs 77 of 256: 77 * 255 >> 8 = 76.
    EXPECT_EQ(QLRGBAPixelIntensity(red.data()), 76);
    const RGB green{0, 255, 0, 255};
    EXPECT_EQ(QLRGBAPixelIntensity(green.data()), 150);
    const CMYK paper{0, 0, 0, 0, 255};
    EXPECT_EQ(QLCMYKAPixelIntensity(paper.data()), 255);
    const CMYK inks{0, 255, 255, 55, 255}; // view (200, 0, 0): 15400 >> 8
    EXPECT_EQ(QLCMYKAPixelIntensity(inks.data()), 60);

    struct Case {
        RGB before;
        uint16_t intensity;
        RGB after;
    };
    const Case cases[] = {
        {{100, 100, 100, 8}, 200, {200, 200, 200, 8}},
        // Scaling red to 200 would need 671: blend toward white instead,
        // J = 255 - 76 = 179, 255 - 255 * 55 / 179 = 177.
        {{255, 0, 0, 8}, 200, {255, 177, 177, 8}},
        {{0, 0, 0, 8}, 90, {90, 90, 90, 8}},
        // I = 119; 200 * 50 / 119 = 84, 100 * 50 / 119 = 42
        {{200, 100, 0, 8}, 50, {84, 42, 0, 8}},
    };
    for (const Case &c : cases) {
        RGB p = c.before;
        QLSetRGBAPixelIntensity(p.data(), c.intensity);
        EXPECT_EQ(p, c.after) << c.intensity << " on " << text(c.before.data(), 3);
        // The setter has to hit the intensity exactly in spite of truncation: (84, 42, 0) gives
        // (77 * 84 + 151 * 42) >> 8 = 50.
        EXPECT_EQ(QLRGBAPixelIntensity(p.data()), c.intensity);
    }

    // White paper darkened: view 255 scaled to 100, ratio 0 kept.
    CMYK white{0, 0, 0, 0, 3};
    QLSetCMYKAPixelIntensity(white.data(), 100);
    EXPECT_EQ(white, (CMYK{155, 155, 155, 0, 3}));
    // Full black (ratio 255) lightened: the grey goes back into black.
    CMYK black{0, 0, 0, 255, 3};
    QLSetCMYKAPixelIntensity(black.data(), 100);
    EXPECT_EQ(black, (CMYK{0, 0, 0, 155, 3}));
}

TEST(QLPixel, ColourObjects)
{
    uint8_t rgba[4];
    QLRGBAPixelFromColor(QColor::fromRgbF(0.5f, 0.25f, 1.0f, 0.5f), rgba);
    // 0.5 * 255 + 0.5 = 128 and 0.25 * 255 + 0.5 = 64.25, truncated to 64.
    EXPECT_EQ(text(rgba, 4), "128,64,255,128");
    QLRGBAPixelFromColor(QColor::fromRgbF(0.498f, 0.0f, 0.0f), rgba);
    EXPECT_EQ(rgba[0], 127); // 126.99 + 0.5 truncated
    QLRGBAPixelFromColor(QColor::fromCmykF(0.0f, 1.0f, 1.0f, 0.0f, 0.2f), rgba);
    EXPECT_EQ(text(rgba, 4), "255,0,0,51");
    // A default-constructed QColor is invalid and has to give four zeros, alpha included.
    QLRGBAPixelFromColor(QColor(), rgba);
    EXPECT_EQ(text(rgba, 4), "0,0,0,0");

    uint8_t cmyka[5];
    QLCMYKAPixelFromColor(QColor::fromCmykF(0.2f, 0.4f, 0.6f, 0.8f), cmyka);
    EXPECT_EQ(text(cmyka, 5), "51,102,153,204,255");
    QLCMYKAPixelFromColor(QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.0f), cmyka);
    EXPECT_EQ(text(cmyka, 5), "0,255,255,0,0");

    const uint8_t pixel[4] = {51, 102, 255, 0};
    const QColor c = QLColorFromRGBAPixel(pixel);
    EXPECT_EQ(c, c.toRgb()); // in RGB form already
    EXPECT_NEAR(c.redF(), 0.2, 1e-4);
    EXPECT_NEAR(c.greenF(), 0.4, 1e-4);
    EXPECT_EQ(c.blueF(), 1.0f);
    EXPECT_EQ(c.alphaF(), 0.0f);
    const uint8_t inks[5] = {0, 255, 51, 102, 255};
    const QColor k = QLColorFromCMYKAPixel(inks);
    EXPECT_EQ(k, k.toCmyk()); // in CMYK form already
    EXPECT_NEAR(k.yellowF(), 0.2, 1e-4);
    EXPECT_NEAR(k.blackF(), 0.4, 1e-4);

    // Every byte survives the way through a colour and back.
    for (int v = 0; v < 256; ++v) {
        // One array serves both forms, RGBA reading the first four bytes. At v = 0 alpha is 0
        // while green is 255, so colour must survive full transparency.
        const uint8_t in[5] = {uint8_t(v), uint8_t(255 - v), uint8_t(v / 2), uint8_t(v), uint8_t(v)};
        uint8_t outRGB[4];
        QLRGBAPixelFromColor(QLColorFromRGBAPixel(in), outRGB);
        ASSERT_EQ(text(outRGB, 4), text(in, 4));
        uint8_t outCMYK[5];
        QLCMYKAPixelFromColor(QLColorFromCMYKAPixel(in), outCMYK);
        ASSERT_EQ(text(outCMYK, 5), text(in, 5));
    }
}

} // namespace
