#pragma once
// Colour spaces a bitmap can report. The row functions switch on the value;
// the names are the platform's, so that code reading a colour space from
// text (QLColorSpaceFromNamedSpace) can compare names as strings.

#include <cstdint>

enum class ColorSpace : uint8_t {
    CalibratedWhite, // grey, 0 = black
    DeviceWhite,     // grey, 0 = black
    CalibratedBlack, // grey, 0 = white (ink)
    DeviceBlack,     // grey, 0 = white (ink)
    CalibratedRGB,
    DeviceRGB,
    DeviceCMYK,
    Named, // spaces no row function accepts
    Pattern,
    Custom,
};

// "NSCalibratedWhiteColorSpace" and so on; never null.
const char *colorSpaceName(ColorSpace space);

inline bool isWhiteSpace(ColorSpace s) { return s == ColorSpace::CalibratedWhite || s == ColorSpace::DeviceWhite; }
inline bool isBlackSpace(ColorSpace s) { return s == ColorSpace::CalibratedBlack || s == ColorSpace::DeviceBlack; }
inline bool isRGBSpace(ColorSpace s) { return s == ColorSpace::CalibratedRGB || s == ColorSpace::DeviceRGB; }
