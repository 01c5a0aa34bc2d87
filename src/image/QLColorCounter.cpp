/*
 * Counts distinct RGB colours by setting one bit per colour in a map and adding up the set bits.
 * numberOfColors owns the map and picks the builder by colour space; the builders walk the pixels
 * and set bits through mark. They never clear a bit, so the map has to be zeroed before the first
 * call.
 */
#include "QLColorCounter.h"

#include "RepRows.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kCountRun = 512;

inline void mark(uint8_t *colorMap, uint32_t r, uint32_t g, uint32_t b)
{
    const uint32_t number = r + (g << 8) + (b << 16);
    // r 3, g 1, b 0 is number 259: byte 32, bit 3.
    colorMap[number >> 3] |= uint8_t(1u << (number & 7));
}

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

} // namespace

int numberOfColors(const BitmapImageRep &rep)
{
    if (!rep_rows::hasRows(rep))
        return 0;
    std::unique_ptr<uint8_t, FreeDeleter> colorMap(static_cast<uint8_t *>(std::calloc(kColorMapBytes, 1)));
    if (!colorMap)
        return -1;
    // CMYK is split off first because buildRGBColorMap would take the first three bytes of an
    // 8-bit meshed CMYK pixel for red, green and blue.
    if (rep_rows::isCMYK(rep))
        buildCMYKColorMap(rep, colorMap.get());
    else
        buildRGBColorMap(rep, colorMap.get());
    uint32_t sum = 0;
    const uint8_t *bytes = colorMap.get();
    for (size_t i = 0; i < kColorMapBytes; ++i)
        sum += bitCount[bytes[i]];
    // At most 2^24 bits can be set, which fits an int.
    return int(sum);
}

void buildRGBColorMap(const BitmapImageRep &rep, uint8_t *colorMap)
{
    if (!rep.isPlanar() && rep.bitsPerSample() == 8 && rep.samplesPerPixel() >= 3) {
        buildRGB8MeshedColorMap(rep, colorMap);
        return;
    }
    if (!rep_rows::hasRows(rep) || rep_rows::isCMYK(rep))
        return;
    uint8_t rgba[kCountRun * 4];
    for (int y = 0; y < rep.pixelsHigh(); ++y)
        for (int x = 0; x < rep.pixelsWide(); x += kCountRun) {
            const int count = std::min(kCountRun, rep.pixelsWide() - x);
            rep_rows::getRow(rep, rgba, x, y, count);
            for (int i = 0; i < count; ++i)
                mark(colorMap, rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
        }
}

void buildRGB8MeshedColorMap(const BitmapImageRep &rep, uint8_t *colorMap)
{
    const int step = rep.bitsPerPixel() / 8;
    // The loop reads p[0] to p[2], so a narrower pixel would run into its neighbour and past the
    // end of the last row.
    if (step < 3)
        return;
    const uint8_t *data = rep.bitmapData();
    for (int y = 0; y < rep.pixelsHigh(); ++y) {
        const uint8_t *p = data + ptrdiff_t(y) * rep.bytesPerRow();
        for (int x = 0; x < rep.pixelsWide(); ++x, p += step)
            mark(colorMap, p[0], p[1], p[2]);
    }
}

void buildCMYKColorMap(const BitmapImageRep &rep, uint8_t *colorMap)
{
    if (!rep_rows::isCMYK(rep))
        return;
    uint8_t cmyka[kCountRun * 5];
    for (int y = 0; y < rep.pixelsHigh(); ++y)
        for (int x = 0; x < rep.pixelsWide(); x += kCountRun) {
            const int count = std::min(kCountRun, rep.pixelsWide() - x);
            rep_rows::getRow(rep, cmyka, x, y, count);
            for (int i = 0; i < count; ++i) {
                const uint8_t *p = cmyka + 5 * i;
                // Cyan 200 with black 100 gives -45; without the floor at 0 the unsigned value
                // would index far outside the map.
                mark(colorMap, uint32_t(std::max(0, 255 - (p[0] + p[3]))), uint32_t(std::max(0, 255 - (p[1] + p[3]))),
                     uint32_t(std::max(0, 255 - (p[2] + p[3]))));
            }
        }
}
