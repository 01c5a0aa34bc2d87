#pragma once
// Small pieces shared by the bitmap operations that read and write a
// BitmapImageRep through the canonical row functions.

#include "BitmapImageRep.h"
#include "ColorSpace.h"

#include <cstdint>

namespace rep_rows {

// Pixels per run through a stack buffer of canonical pixels.
constexpr int kRun = 256;

inline const uint8_t *const *readPlanes(const BitmapImageRep &rep) { return rep.getBitmapDataPlanes(); }

inline bool isCMYK(const BitmapImageRep &rep) { return rep.colorSpaceName() == ColorSpace::DeviceCMYK; }

// Whether one of the row functions accepts the rep's colour space; the
// others end the process.
inline bool hasRows(const BitmapImageRep &rep)
{
    const ColorSpace s = rep.colorSpaceName();
    return isWhiteSpace(s) || isBlackSpace(s) || isRGBSpace(s) || s == ColorSpace::DeviceCMYK;
}

// Reads count pixels of row y into a canonical row (CMYKA8 for device CMYK,
// RGBA8 otherwise).
void getRow(const BitmapImageRep &rep, uint8_t *row, int x, int y, int count);
// Writes count canonical pixels to row y.
void putRow(BitmapImageRep &rep, const uint8_t *row, int x, int y, int count);
// Copies count pixels of row sy from column sx to column dx of row dy.
void blitRow(BitmapImageRep &rep, int sx, int sy, int count, int dx, int dy);

} // namespace rep_rows
