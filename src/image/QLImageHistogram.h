#pragma once
// Per-channel histograms of a platform bitmap.

#include <cstdint>
#include <span>

class BitmapImageRep;

// 5 blocks of 256 counters; block k counts the values of channel k: red,
// green, blue, alpha for grey and RGB bitmaps (a grey bitmap has three equal
// colour blocks), cyan, magenta, yellow, black, alpha for device CMYK.
constexpr int kHistogramCounters = 5 * 256;

// Fills all the counters. 8-bit planar bitmaps with more than two samples
// and 8-bit meshed RGB without alpha are counted from their stored bytes
// (so colours of a planar bitmap with alpha count premultiplied); opaque
// layouts without an alpha sample count every pixel at alpha 255. A colour
// space no row function accepts leaves all counters at 0.
void imageHistogram(const BitmapImageRep &rep, std::span<uint32_t, kHistogramCounters> histogram);
