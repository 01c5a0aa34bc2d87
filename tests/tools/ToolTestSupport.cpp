/*
 * Packs RGB triples into three-byte-per-pixel bitmaps, reads them back, generates repeatable test
 * colours and runs a tool's draw over a whole bitmap.
 */
#include "ToolTestSupport.h"

#include "Module.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>

// Row-major order; pixels needs at least width * height entries, as the index is unchecked.
std::shared_ptr<CompactBitmap> bitmapOf(int width, int height, const std::vector<Pixel> &pixels)
{
    auto bitmap = std::make_shared<CompactBitmap>(width, height);
    for (int i = 0; i < width * height; ++i) {
        // Stepping by bytesPerRow tolerates row padding: at width 2, pixel 3 goes to row 1, byte
        // 3.
        uint8_t *p = bitmap->bitmapData() + size_t(i / width) * bitmap->bytesPerRow() + 3 * (i % width);
        std::memcpy(p, pixels[size_t(i)].data(), 3);
    }
    return bitmap;
}

Pixel pixelAt(const CompactBitmap &bitmap, int x, int y)
{
    const uint8_t *p = bitmap.bitmapData() + size_t(y) * bitmap.bytesPerRow() + 3 * x;
    return {p[0], p[1], p[2]};
}

std::vector<Pixel> assortedPixels(int count, uint32_t seed)
{
    std::vector<Pixel> pixels;
    for (int i = 0; i < count; ++i) {
        // Unsigned wraparound keeps the sequence repeatable; the low byte, which cycles fastest,
        // is left out of the colours.
        seed = seed * 1103515245u + 12345u;
        pixels.push_back({uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24)});
    }
    return pixels;
}

// The bitmap must not be null, since its frame and size are read here.
void preview(Module &tool, const std::shared_ptr<CompactBitmap> &bitmap)
{
    tool.setCurrentBitmap(bitmap);
    tool.setFrame(bitmap->frame());
    tool.setPixelsWide(bitmap->pixelsWide());
    tool.setPixelsHigh(bitmap->pixelsHigh());
    tool.drawAt(QPointF(0, 0));
}

bool isIdentity(const std::array<uint8_t, 65536> &table)
{
    for (int i = 0; i < 65536; ++i)
        if (table[size_t(i)] != (i & 255))
            return false;
    return true;
}
