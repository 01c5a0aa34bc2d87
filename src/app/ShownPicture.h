#pragma once
// What the screen takes of a picture: 8-bit opaque RGB. A deep picture's
// samples are rounded to 8 bits (when no colour transform takes them from
// their full depth), and a picture with transparency is composited over a
// checkerboard, as image editors show it, after its colours are converted:
// the alpha is unassociated, so the colour converts on its own.

#include <cstdint>
#include <memory>

class CompactBitmap;

namespace ShownPicture {

// The side of a square of the checkerboard, in screen pixels whatever the
// zoom, and its two greys.
constexpr int kCheckPixels = 8;
constexpr uint8_t kLightCheck = 153;
constexpr uint8_t kDarkCheck = 102;

// The grey under the screen pixel (x, y) of the view (y up).
inline uint8_t checkAt(int x, int y)
{
    // Floor division keeps squares whole on either side of 0.
    const auto square = [](int v) { return v >= 0 ? v / kCheckPixels : -((-v - 1) / kCheckPixels) - 1; };
    return ((square(x) + square(y)) & 1) ? kDarkCheck : kLightCheck;
}

// The picture's colour, rounded to 8 bits when deep, without its alpha; the
// frame goes along.
std::unique_ptr<CompactBitmap> eightBitColourOf(const CompactBitmap &picture);

// The grey of a bitmap that a line and labels are painted on to learn which
// pixels they cover (a pixel they leave alone keeps it exactly).
constexpr uint8_t kOverlayGround = 128;
// An 8-bit bitmap of that grey.
std::unique_ptr<CompactBitmap> overlayGround(int wide, int high);

// Blends `shown` (8-bit, opaque, the colours already as the display takes
// them) over the checkerboard by the alpha of `alphaOf` (same size, 8 or 16
// bits), in place. The bottom-left pixel of `shown` is the view's pixel
// (left, bottom), so the squares stay where they are as the picture is
// drawn in pieces. Pixels where `overlay` (an overlayGround with a line and
// labels painted on, same size) is not its grey carry those and stay as
// they are, so that a tool's line and labels show over transparent parts
// too. Nothing happens when `alphaOf` has no alpha.
void compositeOverChecks(CompactBitmap &shown, const CompactBitmap &alphaOf, int left, int bottom,
                         const CompactBitmap *overlay = nullptr);

} // namespace ShownPicture
