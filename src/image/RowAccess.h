#pragma once
// Conversion between a bitmap's own layout and the two canonical rows:
// RGBA8 (red, green, blue, alpha; straight colour, alpha 255 opaque) and
// CMYKA8 (cyan, magenta, yellow, black, alpha; 0 = no ink). Also bit-exact
// copies between bitmaps of one layout.
//
// The bitmap is described by its plane pointers and layout numbers, never by
// an object, so these run without any framework. Positions are not checked:
// callers keep x >= 0, x + count within the row and y within the bitmap.
// A count of 0 or less does nothing.
// A colour space a function does not accept is a programming error: the
// function prints a line to standard output and ends the process with exit
// status 100.

#include "ColorSpace.h"

#include <cstdint>
#include <string_view>

// Luminance weights (sum 256): luminance = (77 r + 151 g + 28 b) >> 8.
extern int32_t QLWeightR;
extern int32_t QLWeightG;
extern int32_t QLWeightB;

// Reads count pixels from (x, y) of a grey or RGB bitmap into an RGBA8 row.
void QLGetRowRGBA(const uint8_t *const *planes, uint8_t *rgba, int32_t x, int32_t y, int32_t count, int32_t bytesPerRow,
                  int32_t bitsPerSample, int32_t samplesPerPixel, ColorSpace colorSpaceName, bool isPlanar,
                  bool hasAlpha);

// Reads count pixels from (x, y) of a device CMYK bitmap into a CMYKA8 row.
void QLGetRowCMYKA(const uint8_t *const *planes, uint8_t *cmyka, int32_t x, int32_t y, int32_t count,
                   int32_t bytesPerRow, int32_t bitsPerSample, int32_t samplesPerPixel, ColorSpace colorSpaceName,
                   bool isPlanar, bool hasAlpha);

// Writes count RGBA8 pixels to (x, y) of a grey or RGB bitmap.
void QLPutRowRGBA(uint8_t *const *planes, const uint8_t *rgba, int32_t x, int32_t y, int32_t count, int32_t bytesPerRow,
                  int32_t bitsPerSample, int32_t samplesPerPixel, ColorSpace colorSpaceName, bool isPlanar,
                  bool hasAlpha);

// Writes count CMYKA8 pixels to (x, y) of a device CMYK bitmap.
void QLPutRowCMYKA(uint8_t *const *planes, const uint8_t *cmyka, int32_t x, int32_t y, int32_t count,
                   int32_t bytesPerRow, int32_t bitsPerSample, int32_t samplesPerPixel, ColorSpace colorSpaceName,
                   bool isPlanar);

// Copies count pixels bit for bit between two bitmaps of the same layout.
// The spans must not overlap.
void QLBlitRow(const uint8_t *const *sourcePlanes, int32_t sourceBytesPerRow, int32_t sourceX, int32_t sourceY,
               int32_t count, uint8_t *const *destinationPlanes, int32_t destinationBytesPerRow, int32_t destinationX,
               int32_t destinationY, int32_t bitsPerSample, int32_t samplesPerPixel, bool isPlanar);

// QLBlitRow for height consecutive rows.
void QLBlitRect(const uint8_t *const *sourcePlanes, int32_t sourceBytesPerRow, int32_t sourceX, int32_t sourceY,
                int32_t width, int32_t height, uint8_t *const *destinationPlanes, int32_t destinationBytesPerRow,
                int32_t destinationX, int32_t destinationY, int32_t bitsPerSample, int32_t samplesPerPixel,
                bool isPlanar);

// 0 white, 1 black, 2 calibrated RGB, 3 device RGB, 4 device CMYK, 5 other;
// compares the platform's colour space names as strings.
int32_t QLColorSpaceFromNamedSpace(std::string_view name);
