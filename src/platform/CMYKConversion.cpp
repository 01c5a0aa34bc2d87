/*
 * Converts a CMYK raster pixel by pixel into a new meshed RGB rep. One lambda reads a sample,
 * whatever its depth and plane layout, and brings it to the output's range; a second writes the
 * result. Because scaling comes first, the ink arithmetic works in output units alone. Size and
 * compression settings are carried over at the end.
 */
#include "CMYKConversion.h"

#include "ByteOrder.h"

#include <cstdint>

std::unique_ptr<BitmapImageRep> rgbFromCMYK(const BitmapImageRep &cmyk)
{
    const int width = cmyk.pixelsWide();
    const int height = cmyk.pixelsHigh();
    const int bits = cmyk.bitsPerSample();
    const int spp = cmyk.samplesPerPixel();
    const bool alpha = cmyk.hasAlpha();
    const bool planar = cmyk.isPlanar();
    const int outBits = bits == 16 ? 16 : 8;
    auto rgb = BitmapImageRep::allocate(width, height, outBits, alpha ? 4 : 3, alpha, false, ColorSpace::CalibratedRGB);
    if (!rgb)
        return nullptr;
    const uint32_t inMax = (1u << bits) - 1;
    const uint32_t outMax = (1u << outBits) - 1;
    const size_t inRow = size_t(cmyk.bytesPerRow());
    const size_t outRow = size_t(rgb->bytesPerRow());
    uint8_t *const *planes = cmyk.getBitmapDataPlanes();
    // Sample s of pixel x in row y, scaled to the output's range.
    auto sample = [&](int y, int x, int s) -> uint32_t {
        // The stride is that of one plane, so a planar sample steps by x alone and a meshed one by
        // x * spp + s.
        const uint8_t *row = planes[planar ? s : 0] + size_t(y) * inRow;
        const uint64_t index = planar ? uint64_t(x) : uint64_t(x) * spp + s;
        uint32_t v;
        if (bits == 8) {
            v = row[index];
        } else if (bits == 16) {
            v = loadBigEndian16(row + 2 * index);
        } else {
            v = 0;
            // Packed samples are gathered highest bit first and may straddle bytes: 12-bit sample
            // 1 starts at bit 12, halfway through byte 1, and ends with byte 2.
            const uint64_t first = index * bits;
            for (int b = 0; b < bits; ++b)
                v = (v << 1) | ((row[(first + b) / 8] >> (7 - (first + b) % 8)) & 1);
        }
        // Adding inMax / 2 rounds to nearest: a 4-bit 5 becomes (5 * 255 + 7) / 15 = 85.
        return inMax == outMax ? v : (v * outMax + inMax / 2) / inMax;
    };
    auto store = [&](uint8_t *at, uint32_t v) {
        if (outBits == 8)
            at[0] = uint8_t(v);
        else
            storeBigEndian16(at, uint16_t(v));
    };
    const int outSamples = alpha ? 4 : 3;
    const int outBytes = outBits / 8;
    for (int y = 0; y < height; ++y) {
        uint8_t *out = rgb->bitmapData() + size_t(y) * outRow;
        for (int x = 0; x < width; ++x) {
            // With premultiplied alpha a, the inks are C * a: what they leave
            // of white is (a - C * a) * (a - K * a) / a, premultiplied too.
            const uint32_t a = alpha ? sample(y, x, 4) : outMax;
            const uint32_t k = sample(y, x, 3);
            uint8_t *pixel = out + size_t(x) * outSamples * outBytes;
            for (int c = 0; c < 3; ++c) {
                const uint32_t ink = sample(y, x, c);
                // The tests keep a zero alpha from dividing and an ink above a from wrapping the
                // unsigned subtraction. Opaque 8-bit example: ink 55 and black 155 leave 200 * 100
                // / 255 = 78.
                const uint64_t left = a == 0 || ink >= a || k >= a ? 0 : uint64_t(a - ink) * (a - k) / a;
                store(pixel + c * outBytes, uint32_t(left));
            }
            if (alpha)
                store(pixel + 3 * outBytes, a);
        }
    }
    rgb->setSize(cmyk.size());
    int compression = 0;
    float factor = 0.0f;
    cmyk.getCompression(&compression, &factor);
    rgb->setCompression(compression, factor);
    return rgb;
}
