/*
 * Maps a colour space value to its platform name in one switch; the names are string literals, so
 * callers never free them.
 */
#include "ColorSpace.h"

const char *colorSpaceName(ColorSpace space)
{
    switch (space) {
    case ColorSpace::CalibratedWhite: return "NSCalibratedWhiteColorSpace";
    case ColorSpace::DeviceWhite: return "NSDeviceWhiteColorSpace";
    case ColorSpace::CalibratedBlack: return "NSCalibratedBlackColorSpace";
    case ColorSpace::DeviceBlack: return "NSDeviceBlackColorSpace";
    case ColorSpace::CalibratedRGB: return "NSCalibratedRGBColorSpace";
    case ColorSpace::DeviceRGB: return "NSDeviceRGBColorSpace";
    case ColorSpace::DeviceCMYK: return "NSDeviceCMYKColorSpace";
    case ColorSpace::Named: return "NSNamedColorSpace";
    case ColorSpace::Pattern: return "NSPatternColorSpace";
    case ColorSpace::Custom: return "NSCustomColorSpace";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; it keeps the result
    // non-null.
    return "NSCustomColorSpace";
}
