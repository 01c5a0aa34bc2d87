/*
 * Prepares pixels for an 8-bit opaque display: one step reduces the colour, another blends it in
 * place over the checkerboard by the alpha of the source picture. Tool marks are told from
 * untouched ground by comparing with one exact grey, so the ground must be filled before anything
 * is painted on it.
 */
#include "ShownPicture.h"

#include "CompactBitmap.h"
#include "Parallel.h"

#include <algorithm>
#include <cstring>

namespace ShownPicture {

std::unique_ptr<CompactBitmap> eightBitColourOf(const CompactBitmap &picture)
{
    const int wide = picture.pixelsWide();
    const int high = picture.pixelsHigh();
    auto shown = std::make_unique<CompactBitmap>(wide, high);
    shown->setFrame(picture.frame());
    shown->setCompression(picture.compression(), picture.factor());
    // A negative width counts as 0 here; converted straight to size_t it would become an enormous
    // row length.
    const size_t row = size_t(std::max(wide, 0)) * 3;
    // Each range writes only its own rows of the new bitmap, so the ranges need no locking.
    parallelFor(high, 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t *out = shown->bytesAt(0, y);
            if (!picture.isDeep()) {
                std::memcpy(out, picture.bytesAt(0, y), row);
                continue;
            }
            const uint16_t *in = picture.samplesAt(0, y);
            for (size_t k = 0; k < row; ++k)
                out[k] = CompactBitmap::eightBitsOf(in[k]);
        }
    });
    return shown;
}

std::unique_ptr<CompactBitmap> overlayGround(int wide, int high)
{
    auto ground = std::make_unique<CompactBitmap>(wide, high);
    for (int y = 0; y < ground->pixelsHigh(); ++y)
        std::memset(ground->bytesAt(0, y), kOverlayGround, size_t(3) * size_t(ground->pixelsWide()));
    return ground;
}

void compositeOverChecks(CompactBitmap &shown, const CompactBitmap &alphaOf, int left, int bottom,
                         const CompactBitmap *overlay)
{
    if (!alphaOf.hasAlpha() || shown.isDeep())
        return;
    // An overlay that is deep or smaller than the picture is ignored, since the loop below reads
    // three bytes for each shown pixel from it.
    if (overlay
        && (overlay->isDeep() || overlay->pixelsWide() < shown.pixelsWide()
            || overlay->pixelsHigh() < shown.pixelsHigh()))
        overlay = nullptr;
    const int wide = std::min(shown.pixelsWide(), alphaOf.pixelsWide());
    const int high = std::min(shown.pixelsHigh(), alphaOf.pixelsHigh());
    const bool deep = alphaOf.isDeep();
    parallelFor(high, 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // Rows run from the top; the view's y from the bottom.
            const int viewY = bottom + shown.pixelsHigh() - 1 - y;
            uint8_t *pixel = shown.bytesAt(0, y);
            const uint8_t *alpha = alphaOf.alphaAt(0, y);
            const auto *deepAlpha = reinterpret_cast<const uint16_t *>(alpha);
            const uint8_t *marks = overlay ? overlay->bytesAt(0, y) : nullptr;
            for (int x = 0; x < wide; ++x, pixel += 3) {
                if (marks
                    && (marks[3 * x] != kOverlayGround || marks[3 * x + 1] != kOverlayGround
                        || marks[3 * x + 2] != kOverlayGround))
                    continue;
                // Rounded to the nearest: c a + g (1 - a), a in 0 ... 1.
                const uint32_t a = deep ? deepAlpha[x] : alpha[x];
                const uint32_t full = deep ? 65535u : 255u;
                // A fully opaque pixel would come out unchanged, so the blend is skipped.
                if (a == full)
                    continue;
                const uint32_t grey = checkAt(left + x, viewY);
                // With colour 200, alpha 128 of 255 and grey 153: (25600 + 19431 + 127) / 255 =
                // 177. Adding full / 2 does the rounding, and even at 16-bit alpha the sum stays
                // far below the 32-bit limit.
                for (int k = 0; k < 3; ++k)
                    pixel[k] = uint8_t((pixel[k] * a + grey * (full - a) + full / 2) / full);
            }
        }
    });
}

} // namespace ShownPicture
