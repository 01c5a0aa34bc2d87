#pragma once
// How many channel samples of a packed-RGB bitmap (red, green and blue
// alike) have each value 0 ... 255; every pixel adds one count to each of
// the three bins of its three samples.

#include <cstdint>

class CompactBitmap;

// counts[v] for every v, over `rows` rows of `width` pixels, spread over
// threads; exact for any image size.
void countChannelSamples(const uint8_t *pixels, int width, int rows, int bytesPerRow, int64_t counts[256]);
void countChannelSamples(const CompactBitmap &image, int64_t counts[256]);
