#pragma once
// Colour functions on one pixel of a canonical row: an RGBA8 pixel (r, g, b,
// a) or a CMYKA8 pixel (c, m, y, k, a), 0 ... 255, 0 meaning no ink.
//
// Hue is in tenths of a degree, 0 ... 3600 (red 0 or 3600, green 1200, blue
// 2400); saturation, brightness, intensity and the black ratio are 0 ... 255.
// All arithmetic is integer except the conversions to and from colours.
// Only those conversions touch the alpha byte; every other function reads
// and writes the colour bytes alone.
//
// Colours are QColor in its RGB form (the calibrated RGB colour) or its
// CMYK form (the device CMYK colour).

#include <QColor>

#include <cstdint>

// An RGB colour with each component and alpha = byte / 255.
QColor QLColorFromRGBAPixel(const uint8_t *rgba);
// A CMYK colour with each component and alpha = byte / 255.
QColor QLColorFromCMYKAPixel(const uint8_t *cmyka);
// Writes all four bytes: the colour in RGB, each (int)(component * 255 + 0.5).
// An invalid colour writes four zero bytes.
void QLRGBAPixelFromColor(const QColor &color, uint8_t *rgba);
// Writes all five bytes: the colour in CMYK, rounded as above.
void QLCMYKAPixelFromColor(const QColor &color, uint8_t *cmyka);

// The share of the grey component min(c, m, y) + k carried by black:
// k * 255 / (min(c, m, y) + k), 0 for white.
uint16_t QLCMYKAPixelKRatio(const uint8_t *cmyka);
// Moves grey between black and the three inks so that black carries
// ratio / 255 of it (255: as much black as possible, 0: none).
void QLSetCMYKAPixelKRatio(uint8_t *cmyka, uint16_t ratio);

// Writes r, g, b: max(0, 255 - k - ink) for each ink.
void QLConvertCMYKAToRGBAPixel(const uint8_t *cmyka, uint8_t *rgba);
// Writes c, m, y, k: the inverted colour with the given black ratio.
void QLConvertRGBAToCMYKAPixel(const uint8_t *rgba, uint8_t *cmyka, uint16_t ratio);

// Luminance (77 r + 151 g + 28 b) >> 8; of the RGB view for CMYK.
uint16_t QLRGBAPixelIntensity(const uint8_t *rgba);
uint16_t QLCMYKAPixelIntensity(const uint8_t *cmyka);
// Scales the colour to the given luminance; where the largest component
// would pass 255, blends toward white instead.
void QLSetRGBAPixelIntensity(uint8_t *rgba, uint16_t intensity);
// The same on the RGB view; the black ratio is kept.
void QLSetCMYKAPixelIntensity(uint8_t *cmyka, uint16_t intensity);

// Hue in tenths of a degree; 0 for grey. Pure red gives 3600.
uint16_t QLRGBAPixelHue(const uint8_t *rgba);
// The hue of the inverted inks; black is ignored.
uint16_t QLCMYKAPixelHue(const uint8_t *cmyka);
// Gives the colour the hue, keeping its minimum and maximum; grey stays.
void QLSetRGBAPixelHue(uint8_t *rgba, uint16_t hue);
// The same on the inks; black is untouched.
void QLSetCMYKAPixelHue(uint8_t *cmyka, uint16_t hue);

// (max - min) * 255 / max; 0 for black.
uint16_t QLRGBAPixelSaturation(const uint8_t *rgba);
uint16_t QLCMYKAPixelSaturation(const uint8_t *cmyka);
// Moves the components toward or away from the maximum, which stays.
void QLSetRGBAPixelSaturation(uint8_t *rgba, uint16_t saturation);
// The same on the inverted inks; black is untouched.
void QLSetCMYKAPixelSaturation(uint8_t *cmyka, uint16_t saturation);

// max(r, g, b); for CMYK max(0, 255 - k - min(c, m, y)).
uint16_t QLRGBAPixelBrightness(const uint8_t *rgba);
uint16_t QLCMYKAPixelBrightness(const uint8_t *cmyka);
// Scales the colour so that its maximum becomes the brightness.
void QLSetRGBAPixelBrightness(uint8_t *rgba, uint16_t brightness);
// The same on the RGB view; the black ratio is kept.
void QLSetCMYKAPixelBrightness(uint8_t *cmyka, uint16_t brightness);
