#pragma once
// One channel of a platform bitmap as a picture of its own.

#include <memory>

class BitmapImageRep;

// Sample n (0 ... samples per pixel - 1, in sample order, alpha last) as a
// new 8-bit grey bitmap of the same pixel size, calibrated white, no alpha.
// Bitmaps with alpha are read straight (not premultiplied). Empty for n out
// of range, a colour space no row function accepts, or without memory.
std::unique_ptr<BitmapImageRep> extractPlane(const BitmapImageRep &rep, int n);
// With keepBitmapType false, extractPlane(rep, n). With true, a new bitmap
// of the source's own layout and colour space that keeps sample n and sets
// every other colour sample to 0 and alpha to opaque (unless n is alpha).
std::unique_ptr<BitmapImageRep> extractPlaneKeepBitmapType(const BitmapImageRep &rep, int n, bool keepBitmapType);
