#pragma once
// The grey level Saturation and Tone work around, at 16 bits a sample.

#include <cstdint>

// (R + 2G + B) / 4 of 16-bit samples, truncated as at 8 bits. The 8-bit
// tools take (r + 2g + b) >> 2 of 8-bit samples, which is up to 3/4 of a
// level below the exact grey; their gain multiplies that. So that a
// picture made from an 8-bit one (every sample v * 257) edits as its
// original did, a sum on that grid (a multiple of 257) is truncated there,
// to a whole 8-bit level x 257, as the 8-bit tools truncate it; any other
// sum keeps its 16-bit precision. A grey pixel (R = G = B) always gets its
// own value.
inline int deepGreyOf(int r, int g, int b)
{
    const uint32_t sum = uint32_t(r + 2 * g + b);
    return int(sum % 257 == 0 ? 257 * ((sum / 257) >> 2) : sum >> 2);
}
