#pragma once
// CMYK pixels turned into RGB the way Qt's JPEG reader (and libtiff's RGBA
// reader) turn a CMYK JPEG into RGB: each of red, green and blue is what
// its ink and black leave of white, (max - C) * (max - K) / max, rounded
// down. No colour profile takes part.

#include "BitmapImageRep.h"

#include <memory>

// The RGB picture of a CMYK bitmap of 1 ... 16 bits per sample, meshed or
// planar, with or without (premultiplied) alpha after the four inks: 16-bit
// samples (most significant byte first) stay 16-bit, the others become
// 8-bit. Empty when the memory cannot be had.
std::unique_ptr<BitmapImageRep> rgbFromCMYK(const BitmapImageRep &cmyk);
