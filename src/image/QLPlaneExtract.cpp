/*
 * Copies one sample of each pixel into a new bitmap, either 8-bit grey or of the source's own
 * layout. Both functions check the sample number before they allocate, and the caller owns the
 * result. Where the layout allows it, stored bytes are copied directly; otherwise getRow converts
 * a run of pixels and canonicalIndex tells which byte of each holds the sample.
 */
#include "QLPlaneExtract.h"

#include "RepRows.h"

#include <algorithm>

namespace {

// The canonical byte (RGBA8 or CMYKA8) that holds sample n. A grey pixel
// has its one colour sample in each of r, g, b and its alpha sample last.
int canonicalIndex(const BitmapImageRep &rep, int n)
{
    // Without this case, sample 1 of a grey pixel would read g, a second copy of the grey, instead
    // of its alpha.
    const ColorSpace s = rep.colorSpaceName();
    if ((isWhiteSpace(s) || isBlackSpace(s)) && n == 1)
        return 3;
    return n;
}

bool validPlane(const BitmapImageRep &rep, int n)
{
    return n >= 0 && n < rep.samplesPerPixel() && rep_rows::hasRows(rep);
}

bool meshed8WithoutAlpha(const BitmapImageRep &rep)
{
    return !rep.isPlanar() && rep.bitsPerSample() == 8 && !rep.hasAlpha();
}

} // namespace

std::unique_ptr<BitmapImageRep> extractPlane(const BitmapImageRep &rep, int n)
{
    if (!validPlane(rep, n))
        return nullptr;
    const int W = rep.pixelsWide();
    const int H = rep.pixelsHigh();
    auto plane = BitmapImageRep::allocate(W, H, 8, 1, false, false, ColorSpace::CalibratedWhite);
    if (!plane)
        return nullptr;
    const auto destinationRow = [&](int y) { return plane->bitmapData() + ptrdiff_t(y) * plane->bytesPerRow(); };

    // Stored bytes serve as they are only without alpha; colours stored with alpha are
    // premultiplied, and the getRow branch reads them straight.
    if (rep.isPlanar() && rep.bitsPerSample() == 8 && !rep.hasAlpha()) {
        for (int y = 0; y < H; ++y)
            std::copy_n(rep.getBitmapDataPlanes()[n] + ptrdiff_t(y) * rep.bytesPerRow(), W, destinationRow(y));
    } else if (meshed8WithoutAlpha(rep)) {
        // A pixel may be wider than its samples: at 32 bits per pixel, sample 2 sits at bytes 2,
        // 6, 10 and so on.
        const int step = std::max(1, rep.bitsPerPixel() / 8);
        for (int y = 0; y < H; ++y) {
            const uint8_t *p = rep.bitmapData() + ptrdiff_t(y) * rep.bytesPerRow() + n;
            uint8_t *d = destinationRow(y);
            for (int x = 0; x < W; ++x, p += step)
                d[x] = *p;
        }
    } else {
        // Converted rows hold 5 bytes per CMYK pixel and 4 otherwise; the buffer is sized for the
        // larger.
        const int stride = rep_rows::isCMYK(rep) ? 5 : 4;
        const int index = canonicalIndex(rep, n);
        uint8_t row[rep_rows::kRun * 5];
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; x += rep_rows::kRun) {
                const int count = std::min(rep_rows::kRun, W - x);
                rep_rows::getRow(rep, row, x, y, count);
                uint8_t *d = destinationRow(y) + x;
                for (int i = 0; i < count; ++i)
                    d[i] = row[stride * i + index];
            }
    }
    return plane;
}

std::unique_ptr<BitmapImageRep> extractPlaneKeepBitmapType(const BitmapImageRep &rep, int n, bool keepBitmapType)
{
    if (!keepBitmapType)
        return extractPlane(rep, n);
    if (!validPlane(rep, n))
        return nullptr;
    const int W = rep.pixelsWide();
    const int H = rep.pixelsHigh();
    auto result = BitmapImageRep::allocate(W, H, rep.bitsPerSample(), rep.samplesPerPixel(), rep.hasAlpha(),
                                           rep.isPlanar(), rep.colorSpaceName());
    if (!result)
        return nullptr;

    // Only sample n is written here, and there is no alpha that would have to be made opaque.
    if (meshed8WithoutAlpha(rep)) {
        // The new rows start zero-filled.
        const int sourceStep = std::max(1, rep.bitsPerPixel() / 8);
        // Taken from the result itself, whose pixel width need not match the source's.
        const int destinationStep = std::max(1, result->bitsPerPixel() / 8);
        for (int y = 0; y < H; ++y) {
            const uint8_t *p = rep.bitmapData() + ptrdiff_t(y) * rep.bytesPerRow() + n;
            uint8_t *d = result->bitmapData() + ptrdiff_t(y) * result->bytesPerRow() + n;
            for (int x = 0; x < W; ++x, p += sourceStep, d += destinationStep)
                *d = *p;
        }
        return result;
    }

    const ColorSpace s = rep.colorSpaceName();
    const bool grey = isWhiteSpace(s) || isBlackSpace(s);
    const int stride = rep_rows::isCMYK(rep) ? 5 : 4;
    const int alpha = stride - 1;
    const int index = canonicalIndex(rep, n);
    uint8_t row[rep_rows::kRun * 5];
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; x += rep_rows::kRun) {
            const int count = std::min(rep_rows::kRun, W - x);
            rep_rows::getRow(rep, row, x, y, count);
            for (int i = 0; i < count; ++i) {
                uint8_t *p = row + stride * i;
                // With n 3 the CMYKA pixel (10, 20, 30, 40, 200) becomes (0, 0, 0, 40, 255); with
                // n 4 it becomes (0, 0, 0, 0, 200).
                for (int k = 0; k < alpha; ++k) {
                    // A grey pixel's one colour sample fills r, g and b.
                    const bool kept = grey ? index != alpha : k == index;
                    if (!kept)
                        p[k] = 0;
                }
                // Opaque alpha also means that premultiplied storage leaves the kept sample at its
                // full value.
                if (index != alpha)
                    p[alpha] = 255;
            }
            rep_rows::putRow(*result, row, x, y, count);
        }
    return result;
}
