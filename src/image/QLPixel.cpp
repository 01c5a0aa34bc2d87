/*
 * Reads and changes the intensity, hue, saturation and brightness of single pixels and converts
 * pixels between RGBA, CMYKA and QColor. Both pixel forms share integer helpers that work on three
 * components. For CMYKA, intensity and brightness use the RGB view, which folds black in, while
 * hue and saturation use the three inks and leave black alone. The setters that fold black in read
 * the black ratio first, write the inks with black 0 and let QLSetCMYKAPixelKRatio share out the
 * grey again.
 */
#include "QLPixel.h"

#include "RowAccess.h"

#include <algorithm>

namespace {

int clampByte(int v) { return std::clamp(v, 0, 255); }

int luminance(int r, int g, int b) { return (QLWeightR * r + QLWeightG * g + QLWeightB * b) >> 8; }

// Colour components in single precision, alpha in double, halves up.
uint8_t componentByte(float component) { return uint8_t(clampByte(int(component * 255.0f + 0.5f))); }
uint8_t alphaByte(double alpha) { return uint8_t(clampByte(int(alpha * 255.0 + 0.5))); }

float byteComponent(uint8_t byte) { return float(double(byte) / 255.0); }

void rgbView(const uint8_t *cmyka, int rgb[3])
{
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::max(0, 255 - cmyka[3] - cmyka[i]);
}

// The intensity rule on three components, in place.
void setIntensity(int c[3], int v)
{
    // Luminance rounds down, so a very dark colour such as (1, 0, 0) also counts as black and
    // turns into a neutral grey of value v.
    const int I = luminance(c[0], c[1], c[2]);
    if (I == 0) {
        c[0] = c[1] = c[2] = clampByte(v);
        return;
    }
    const int M = std::max({c[0], c[1], c[2]});
    if (v * M > I * 255) {
        // Scaling would push the largest component past 255: make the
        // maximum 255 and blend toward white.
        const int J = 255 - I * 255 / M;
        // J is 0 only for a grey with v above 255; the test in the loop then avoids a division by
        // zero.
        for (int i = 0; i < 3; ++i) {
            const int c1 = c[i] * 255 / M;
            c[i] = J > 0 ? clampByte(255 - (255 - c1) * (255 - v) / J) : 255;
        }
    } else {
        for (int i = 0; i < 3; ++i)
            c[i] = clampByte(c[i] * v / I);
    }
}

int hueOf(int r, int g, int b)
{
    const int M = std::max({r, g, b});
    const int m0 = std::min({r, g, b});
    const int d = M - m0;
    if (d == 0)
        return 0;
    // Each primary has its own centre (red 0 or 3600, blue 2400, green 1200), and the middle
    // component moves the hue up to 600 to either side. Orange (255, 128, 0) gives 128 * 600 / 255
    // = 301. On a tie the earlier test decides: yellow counts as red and gives 600.
    if (r == M)
        return g != m0 ? (g - m0) * 600 / d : 3600 - (b - m0) * 600 / d;
    if (b == M)
        return g != m0 ? 2400 - (g - m0) * 600 / d : 2400 + (r - m0) * 600 / d;
    return r != m0 ? 1200 - (r - m0) * 600 / d : 1200 + (b - m0) * 600 / d;
}

// Share of the span d that a component gets at hue distance t from its
// primary, for red, green and blue in turn.
void hueShares(int hue, int d, int share[3])
{
    // Hue 3600, which hueOf returns for pure red, wraps to 0.
    hue %= 3600;
    const int offsets[3] = {0, 2400, 1200};
    for (int i = 0; i < 3; ++i) {
        int t = hue + offsets[i];
        if (t > 3599)
            t -= 3600;
        if (t > 1799)
            t = 3600 - t;
        // Full share up to 600 away, falling to nothing at 1200. Hue 300 gives red d, green d / 2
        // and blue 0.
        share[i] = t <= 600 ? d : t < 1200 ? (1200 - t) * d / 600 : 0;
    }
}

int saturationOf(int r, int g, int b)
{
    const int M = std::max({r, g, b});
    if (M == 0)
        return 0;
    return (M - std::min({r, g, b})) * 255 / M;
}

void setSaturation(int c[3], int s)
{
    const int M = std::max({c[0], c[1], c[2]});
    const int D = M - std::min({c[0], c[1], c[2]});
    // Black and grey have no spread to scale, and D is a divisor below.
    if (M <= 0 || D <= 0)
        return;
    // 32640 is 255 * 128, so F carries 7 extra bits of precision. (200, 150, 100) at s 255 has F
    // 65280, which doubles each distance from 200 and gives (200, 100, 0).
    const int64_t F = int64_t(M) * (int64_t(s) * 128) / D;
    for (int i = 0; i < 3; ++i)
        c[i] = int(std::clamp<int64_t>(M - (M - c[i]) * F / 32640, 0, 255));
}

} // namespace

QColor QLColorFromRGBAPixel(const uint8_t *rgba)
{
    return QColor::fromRgbF(byteComponent(rgba[0]), byteComponent(rgba[1]), byteComponent(rgba[2]),
                            byteComponent(rgba[3]));
}

QColor QLColorFromCMYKAPixel(const uint8_t *cmyka)
{
    return QColor::fromCmykF(byteComponent(cmyka[0]), byteComponent(cmyka[1]), byteComponent(cmyka[2]),
                             byteComponent(cmyka[3]), byteComponent(cmyka[4]));
}

void QLRGBAPixelFromColor(const QColor &color, uint8_t *rgba)
{
    if (!color.isValid()) {
        std::fill(rgba, rgba + 4, 0);
        return;
    }
    const double alpha = color.alphaF();
    const QColor rgb = color.toRgb();
    rgba[0] = componentByte(rgb.redF());
    rgba[1] = componentByte(rgb.greenF());
    rgba[2] = componentByte(rgb.blueF());
    rgba[3] = alphaByte(alpha);
}

void QLCMYKAPixelFromColor(const QColor &color, uint8_t *cmyka)
{
    if (!color.isValid()) {
        std::fill(cmyka, cmyka + 5, 0);
        return;
    }
    const double alpha = color.alphaF();
    const QColor cmyk = color.toCmyk();
    cmyka[0] = componentByte(cmyk.cyanF());
    cmyka[1] = componentByte(cmyk.magentaF());
    cmyka[2] = componentByte(cmyk.yellowF());
    cmyka[3] = componentByte(cmyk.blackF());
    cmyka[4] = alphaByte(alpha);
}

uint16_t QLCMYKAPixelKRatio(const uint8_t *cmyka)
{
    // Inks 100, 120, 140 with black 50 have total 150 and ratio 85. The total is also 0 for one
    // ink alone, such as pure cyan.
    const int total = std::min({cmyka[0], cmyka[1], cmyka[2]}) + cmyka[3];
    return total == 0 ? 0 : uint16_t(cmyka[3] * 255 / total);
}

void QLSetCMYKAPixelKRatio(uint8_t *cmyka, uint16_t ratio)
{
    const int k = cmyka[3];
    const int total = std::min({cmyka[0], cmyka[1], cmyka[2]}) + k; // 0 ... 510
    // Capped because the total can reach 510. Inks 100, 120, 140 with black 50 at ratio 255 become
    // 0, 20, 40 with black 150: each ink plus black keeps its sum, so the RGB view does not
    // change.
    const int k1 = std::min(255, total * ratio / 255);
    for (int i = 0; i < 3; ++i)
        cmyka[i] = uint8_t(clampByte(cmyka[i] + k - k1));
    cmyka[3] = uint8_t(k1);
}

void QLConvertCMYKAToRGBAPixel(const uint8_t *cmyka, uint8_t *rgba)
{
    int rgb[3];
    rgbView(cmyka, rgb);
    for (int i = 0; i < 3; ++i)
        rgba[i] = uint8_t(rgb[i]);
}

void QLConvertRGBAToCMYKAPixel(const uint8_t *rgba, uint8_t *cmyka, uint16_t ratio)
{
    for (int i = 0; i < 3; ++i)
        cmyka[i] = uint8_t(255 - rgba[i]);
    cmyka[3] = 0;
    QLSetCMYKAPixelKRatio(cmyka, ratio);
}

uint16_t QLRGBAPixelIntensity(const uint8_t *rgba) { return uint16_t(luminance(rgba[0], rgba[1], rgba[2])); }

uint16_t QLCMYKAPixelIntensity(const uint8_t *cmyka)
{
    int rgb[3];
    rgbView(cmyka, rgb);
    return uint16_t(luminance(rgb[0], rgb[1], rgb[2]));
}

void QLSetRGBAPixelIntensity(uint8_t *rgba, uint16_t intensity)
{
    int c[3] = {rgba[0], rgba[1], rgba[2]};
    setIntensity(c, intensity);
    for (int i = 0; i < 3; ++i)
        rgba[i] = uint8_t(c[i]);
}

void QLSetCMYKAPixelIntensity(uint8_t *cmyka, uint16_t intensity)
{
    // Has to be read before the inks and black are overwritten below.
    const uint16_t ratio = QLCMYKAPixelKRatio(cmyka);
    int c[3];
    rgbView(cmyka, c);
    setIntensity(c, intensity);
    for (int i = 0; i < 3; ++i)
        cmyka[i] = uint8_t(clampByte(255 - c[i]));
    cmyka[3] = 0;
    QLSetCMYKAPixelKRatio(cmyka, ratio);
}

uint16_t QLRGBAPixelHue(const uint8_t *rgba) { return uint16_t(hueOf(rgba[0], rgba[1], rgba[2])); }

uint16_t QLCMYKAPixelHue(const uint8_t *cmyka)
{
    return uint16_t(hueOf(255 - cmyka[0], 255 - cmyka[1], 255 - cmyka[2]));
}

void QLSetRGBAPixelHue(uint8_t *rgba, uint16_t hue)
{
    const int m0 = std::min({rgba[0], rgba[1], rgba[2]});
    const int d = std::max({rgba[0], rgba[1], rgba[2]}) - m0;
    if (d == 0)
        return;
    int share[3];
    hueShares(hue, d, share);
    // One share is d and another 0 at every hue, which is what keeps the maximum and minimum.
    for (int i = 0; i < 3; ++i)
        rgba[i] = uint8_t(m0 + share[i]);
}

void QLSetCMYKAPixelHue(uint8_t *cmyka, uint16_t hue)
{
    const int M = std::max({cmyka[0], cmyka[1], cmyka[2]});
    const int d = M - std::min({cmyka[0], cmyka[1], cmyka[2]});
    if (d == 0)
        return;
    int share[3];
    hueShares(hue, d, share);
    // Ink takes light away, so the share is subtracted from the maximum: a red hue leaves cyan as
    // the lowest ink.
    for (int i = 0; i < 3; ++i)
        cmyka[i] = uint8_t(M - share[i]);
}

uint16_t QLRGBAPixelSaturation(const uint8_t *rgba) { return uint16_t(saturationOf(rgba[0], rgba[1], rgba[2])); }

uint16_t QLCMYKAPixelSaturation(const uint8_t *cmyka)
{
    return uint16_t(saturationOf(255 - cmyka[0], 255 - cmyka[1], 255 - cmyka[2]));
}

void QLSetRGBAPixelSaturation(uint8_t *rgba, uint16_t saturation)
{
    int c[3] = {rgba[0], rgba[1], rgba[2]};
    setSaturation(c, saturation);
    for (int i = 0; i < 3; ++i)
        rgba[i] = uint8_t(c[i]);
}

void QLSetCMYKAPixelSaturation(uint8_t *cmyka, uint16_t saturation)
{
    int c[3] = {255 - cmyka[0], 255 - cmyka[1], 255 - cmyka[2]};
    setSaturation(c, saturation);
    for (int i = 0; i < 3; ++i)
        cmyka[i] = uint8_t(255 - c[i]);
}

uint16_t QLRGBAPixelBrightness(const uint8_t *rgba) { return std::max({rgba[0], rgba[1], rgba[2]}); }

uint16_t QLCMYKAPixelBrightness(const uint8_t *cmyka)
{
    return uint16_t(std::max(0, 255 - cmyka[3] - std::min({cmyka[0], cmyka[1], cmyka[2]})));
}

void QLSetRGBAPixelBrightness(uint8_t *rgba, uint16_t brightness)
{
    const int M = std::max({rgba[0], rgba[1], rgba[2]});
    // (100, 50, 0) at 200 gives (200, 100, 0). Black has nothing to scale and becomes a grey of
    // that brightness.
    for (int i = 0; i < 3; ++i)
        rgba[i] = uint8_t(M > 0 ? clampByte(rgba[i] * brightness / M) : clampByte(brightness));
}

void QLSetCMYKAPixelBrightness(uint8_t *cmyka, uint16_t brightness)
{
    const uint16_t ratio = QLCMYKAPixelKRatio(cmyka);
    int c[3];
    rgbView(cmyka, c);
    const int M = std::max({c[0], c[1], c[2]});
    for (int i = 0; i < 3; ++i)
        cmyka[i] = uint8_t(M > 0 ? clampByte(255 - c[i] * brightness / M) : clampByte(255 - brightness));
    cmyka[3] = 0;
    QLSetCMYKAPixelKRatio(cmyka, ratio);
}
