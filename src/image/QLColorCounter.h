#pragma once
// Counting the distinct RGB colours of a platform bitmap with a colour map:
// a bit set of 2^24 bits, one per RGB triple, bit number r + 256 g + 65536 b
// in byte (number >> 3) at bit (number & 7), least significant bit first.
// Alpha plays no part.

#include <array>
#include <cstddef>
#include <cstdint>

class BitmapImageRep;

constexpr size_t kColorMapBytes = size_t(1) << 21; // 2,097,152

namespace color_counter_detail {
constexpr std::array<uint32_t, 256> makeBitCount()
{
    std::array<uint32_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i)
        for (unsigned v = i; v; v >>= 1)
            table[i] += v & 1;
    return table;
}
} // namespace color_counter_detail

// The number of set bits of each byte value.
inline constexpr std::array<uint32_t, 256> bitCount = color_counter_detail::makeBitCount();

// The number of distinct RGB triples; device CMYK pixels count by their RGB
// view. 0 for an empty bitmap or a colour space no row function accepts,
// -1 when the colour map cannot be had.
int numberOfColors(const BitmapImageRep &rep);
// Sets the bits of the colours present, read through RGBA8 rows; 8-bit
// meshed layouts with at least three samples are read straight from memory.
void buildRGBColorMap(const BitmapImageRep &rep, uint8_t *colorMap);
// The first three bytes of every pixel of an 8-bit meshed layout as r, g, b.
void buildRGB8MeshedColorMap(const BitmapImageRep &rep, uint8_t *colorMap);
// The RGB view of each pixel of a device CMYK bitmap,
// (max(0, 255 - (c + k)), max(0, 255 - (m + k)), max(0, 255 - (y + k))).
void buildCMYKColorMap(const BitmapImageRep &rep, uint8_t *colorMap);
