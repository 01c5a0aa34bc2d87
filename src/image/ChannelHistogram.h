#pragma once
// How many channel samples of a packed-RGB bitmap (red, green and blue
// alike) have each value 0 ... 255; every pixel adds one count to each of
// the three bins of its three samples.

#include <cstddef>
#include <cstdint>

class CompactBitmap;

// counts[v] for every v, over `rows` rows of `width` pixels, spread over
// threads; exact for any image size.
void countChannelSamples(const uint8_t *pixels, int width, int rows, int bytesPerRow, int64_t counts[256]);
// The same over 16-bit samples, each counted in the bin of its 8-bit
// rounding (CompactBitmap::eightBitsOf), so that an image at 16 bits whose
// samples are an 8-bit image's x 257 counts exactly as that image.
void countDeepChannelSamples(const uint16_t *samples, int width, int rows, size_t samplesPerRow, int64_t counts[256]);
// Either of the two, as the image's depth asks.
void countChannelSamples(const CompactBitmap &image, int64_t counts[256]);
