/*
 * Carries decoded picture data into bitmaps and adapts finished bitmaps to other layouts. For
 * 8-bit rows a decoder asks UprightRows for a row, fills it and calls put(), which turns it
 * upright where the orientation needs that. Deep 16-bit samples go straight into a compact rep,
 * meshed or plane by plane; unassociateDeepRows then runs over rows whose colour and alpha are
 * both in place. allPixelsGrey decides whether greyInPlace may shrink a rep, and compactFromRep
 * converts a whole rep. The rest reads the density stated in PNG and JPEG headers and tests image
 * size.
 */
#include "RasterRows.h"

#include "ByteOrder.h"
#include "DecodeError.h"
#include "ImageRep.h"
#include "JPEGSegments.h"
#include "PNGChunks.h"

#include <algorithm>
#include <cstring>

std::optional<StatedResolution> pngStatedResolution(const uint8_t *data, size_t size)
{
    // pHYs comes before the image data.
    PNGChunks chunks(data, size);
    PNGChunk chunk;
    // A chunk cut short ends the walk, so the fixed offsets below stay inside the data.
    while (chunks.next(chunk) && chunk.whole && !chunk.is("IDAT") && !chunk.is("IEND")) {
        if (chunk.is("pHYs") && chunk.length == 9) {
            const uint32_t x = loadBigEndian32(chunk.data);
            const uint32_t y = loadBigEndian32(chunk.data + 4);
            // Unit 1 is the metre; with another unit, or a zero density, no resolution is given
            // and no later chunk is tried.
            if (chunk.data[8] != 1 || x == 0 || y == 0)
                return std::nullopt;
            // An inch is 0.0254 m, so 2835 pixels per metre give about 72.01 dots per inch.
            return StatedResolution{x * 0.0254, y * 0.0254};
        }
    }
    return std::nullopt;
}

std::optional<StatedResolution> jpegStatedResolution(const uint8_t *data, size_t size)
{
    JPEGSegments segments(data, size);
    JPEGSegment segment;
    while (segments.next(segment) && segment.marker != JPEGSegment::kSOS && segment.marker != JPEGSegment::kEOI) {
        const uint8_t *body = segment.data;
        // The length test must come first: it covers the five identifier bytes, the unit byte at 7
        // and the two densities, which end at byte 11.
        if (segment.marker == JPEGSegment::kAPP0 && segment.length >= 12 && std::memcmp(body, "JFIF\0", 5) == 0) {
            const int units = body[7];
            const double x = loadBigEndian16(body + 8);
            const double y = loadBigEndian16(body + 10);
            if (x == 0 || y == 0)
                return std::nullopt;
            if (units == 1)
                return StatedResolution{x, y};
            // 118 dots per centimetre become 299.72 per inch.
            if (units == 2)
                return StatedResolution{x * 2.54, y * 2.54};
            // Unit 0 gives only the shape of a pixel, not a density.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString truncatedMessage(const QByteArray &format) { return DecodeError::truncated(format).reason; }

bool exceedsPixelLimit(qint64 width, qint64 height)
{
    // Dividing the limit avoids the overflow that width * height could meet, and rounding down
    // keeps the test exact: with a limit of 100 and height 30 the quotient is 3, so width 3 (90
    // pixels) passes and 4 (120) does not. The height test also guards the division. Sizes of zero
    // or less count as within the limit.
    return width > 0 && height > 0 && width > maximumImagePixels() / height;
}

// Width and height are those of the stored raster, before turning. Only a pointer into the rep's
// memory is kept, so the rep must outlive this object. m_direct is worked out from m_orientation,
// which therefore has to stay declared before it.
UprightRows::UprightRows(BitmapImageRep &rep, int storedWidth, int storedHeight, int orientation)
    : m_base(rep.bitmapData()), m_bytesPerRow(size_t(rep.bytesPerRow())), m_bytesPerPixel(rep.bitsPerPixel() / 8),
      m_width(storedWidth), m_height(storedHeight), m_orientation(orientationFromValue(orientation)),
      m_direct(m_orientation == 1 || m_orientation == 4)
{
    if (!m_direct)
        m_scratch.resize(size_t(kBatch) * size_t(m_width) * size_t(m_bytesPerPixel));
}

uint8_t *UprightRows::rowFor(int y)
{
    if (m_orientation == 1)
        return m_base + size_t(y) * m_bytesPerRow;
    // Flipped top to bottom: of 100 rows, stored row 0 is written to row 99.
    if (m_orientation == 4)
        return m_base + size_t(m_height - 1 - y) * m_bytesPerRow;
    // Row 16 reuses the slot of row 0, so put(0) has to come before row 16 is filled.
    return m_scratch.data() + size_t(y % kBatch) * size_t(m_width) * size_t(m_bytesPerPixel);
}

void UprightRows::put(int y)
{
    // The decoder has already written this row into its final place.
    if (m_direct)
        return;
    const uint8_t *in = rowFor(y);
    const ptrdiff_t row = ptrdiff_t(m_bytesPerRow);
    const ptrdiff_t pixel = m_bytesPerPixel;
    // Where stored pixel 0 of row y goes, and the step to the next one.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Every orientation maps a stored row to a straight line in the rep, so two positions fix the
    // whole walk. Mirrored left to right (2), a 3-byte pixel gives a step of -3; where the sides
    // swap, the step is a whole rep row up or down. For a width of 1 the second position lies
    // outside the raster, but no pixel is written with that step.
    uprightPosition(m_orientation, m_width, m_height, 0, y, &x0, &y0);
    uprightPosition(m_orientation, m_width, m_height, 1, y, &x1, &y1);
    const ptrdiff_t step = (x1 - x0) * pixel + (y1 - y0) * row;
    uint8_t *out = m_base + ptrdiff_t(y0) * row + ptrdiff_t(x0) * pixel;
    switch (m_bytesPerPixel) {
    case 1:
        for (int x = 0; x < m_width; ++x, out += step)
            out[0] = in[x];
        break;
    case 3:
        for (int x = 0; x < m_width; ++x, out += step, in += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
        break;
    default:
        for (int x = 0; x < m_width; ++x, out += step, in += pixel)
            std::memcpy(out, in, size_t(pixel));
        break;
    }
}

// Stops at the first coloured pixel. Alpha is not compared, and a rep in another layout counts as
// not grey.
bool allPixelsGrey(const BitmapImageRep &rep)
{
    if (rep.bitsPerSample() != 8 || rep.isPlanar() || rep.samplesPerPixel() < 3)
        return false;
    const int samples = rep.samplesPerPixel();
    for (int y = 0; y < rep.pixelsHigh(); ++y) {
        const uint8_t *p = rep.bitmapData() + size_t(y) * size_t(rep.bytesPerRow());
        for (int x = 0; x < rep.pixelsWide(); ++x, p += samples)
            if (p[0] != p[1] || p[0] != p[2])
                return false;
    }
    return true;
}

// Expects a rep that allPixelsGrey accepted: the first sample stands for all three colours, and
// alpha is read at index 3.
std::unique_ptr<BitmapImageRep> greyInPlace(std::unique_ptr<BitmapImageRep> rep)
{
    const int width = rep->pixelsWide();
    const int height = rep->pixelsHigh();
    const bool alpha = rep->hasAlpha();
    const int samples = rep->samplesPerPixel();
    const int outSamples = alpha ? 2 : 1;
    uint8_t *base = rep->bitmapData();
    uint8_t *out = base;
    // Each output byte lies at or before the input bytes it comes from.
    for (int y = 0; y < height; ++y) {
        // Reading follows the old row stride while writing runs on without padding. With 5 RGB
        // pixels in 16-byte rows, row 1 is read from byte 16 and written from byte 5, so going
        // forwards never overwrites unread input.
        const uint8_t *in = base + size_t(y) * size_t(rep->bytesPerRow());
        for (int x = 0; x < width; ++x, in += samples) {
            *out++ = in[0];
            if (alpha)
                *out++ = in[3];
        }
    }
    // The new rep takes over the old one's owner with the pointer, because the old rep is
    // destroyed once this call is over.
    auto grey =
        std::make_unique<BitmapImageRep>(&base, width, height, 8, outSamples, alpha, false, ColorSpace::CalibratedWhite,
                                         width * outSamples, 8 * outSamples, rep->owner());
    grey->setSize(rep->size());
    int compression = 0;
    float factor = 0.0f;
    rep->getCompression(&compression, &factor);
    grey->setCompression(compression, factor);
    return grey;
}

std::unique_ptr<BitmapImageRep> compactFromRep(const BitmapImageRep &rep, int bitsPerSample, bool associated)
{
    const int width = rep.pixelsWide();
    const int height = rep.pixelsHigh();
    const bool alpha = rep.hasAlpha();
    auto out = BitmapImageRep::allocateCompact(width, height, bitsPerSample, alpha);
    // The caller has to check for null, which means the allocation failed.
    if (!out)
        return nullptr;
    const int inBits = rep.bitsPerSample();
    const int spp = rep.samplesPerPixel();
    const int colours = spp - (alpha ? 1 : 0);
    const bool planar = rep.isPlanar();
    const bool inverted = rep.colorSpaceName() == ColorSpace::CalibratedBlack;
    const uint32_t inMax = inBits == 16 ? 65535u : 255u;
    const size_t inRow = size_t(rep.bytesPerRow());
    uint8_t *const *planes = rep.getBitmapDataPlanes();
    // One sample at the input's own depth. Planar data has a plane for each sample and is indexed
    // by x; meshed data is all in plane 0, so sample 3 of pixel 2 in RGBA has index 11, which is
    // byte 22 at 16 bits.
    auto sample = [&](int y, int x, int s) -> uint32_t {
        const uint8_t *row = planes[planar ? s : 0] + size_t(y) * inRow;
        const size_t index = planar ? size_t(x) : size_t(x) * size_t(spp) + size_t(s);
        return inBits == 16 ? loadBigEndian16(row + 2 * index) : row[index];
    };
    // To the output's depth: 16 to 8 rounded to nearest, 8 to 16 by 257.
    auto scaled = [&](uint32_t v) -> uint32_t {
        if (bitsPerSample == inBits)
            return v;
        // 32768 becomes 128 and 255 becomes 65535, so full scale stays full scale both ways. The
        // products fit in 32 bits.
        return bitsPerSample == 8 ? (v * 255u + 32767u) / 65535u : v * 257u;
    };
    const size_t outRow = size_t(out->bytesPerRow());
    const size_t alphaRow = size_t(out->compactAlphaBytesPerRow());
    // Meshed RGB (and unassociated alpha) at the output's depth, the
    // common case, is a copy of each sample, without the general loop's
    // per-sample choices.
    if (!planar && !inverted && colours == 3 && inBits == bitsPerSample && (!alpha || !associated)) {
        const size_t bytes = size_t(bitsPerSample / 8);
        for (int y = 0; y < height; ++y) {
            const uint8_t *in = planes[0] + size_t(y) * inRow;
            uint8_t *colour = out->bitmapData() + size_t(y) * outRow;
            uint8_t *alphaOut = alpha ? out->compactAlpha() + size_t(y) * alphaRow : nullptr;
            if (bytes == 1 && !alpha) {
                std::memcpy(colour, in, size_t(width) * 3);
                continue;
            }
            for (int x = 0; x < width; ++x, in += size_t(spp) * bytes) {
                // Only pixels with alpha get here at one byte a sample, since rows without it were
                // copied whole above; alphaOut is therefore set.
                if (bytes == 1) {
                    std::memcpy(colour + 3 * size_t(x), in, 3);
                    alphaOut[x] = in[3];
                    continue;
                }
                // The compact rep holds 16-bit samples in machine order, so they are loaded one by
                // one instead of copied as bytes.
                auto *p = reinterpret_cast<uint16_t *>(colour) + 3 * size_t(x);
                p[0] = loadBigEndian16(in);
                p[1] = loadBigEndian16(in + 2);
                p[2] = loadBigEndian16(in + 4);
                if (alphaOut)
                    reinterpret_cast<uint16_t *>(alphaOut)[x] = loadBigEndian16(in + 6);
            }
        }
    } else {
        for (int y = 0; y < height; ++y) {
            uint8_t *colour = out->bitmapData() + size_t(y) * outRow;
            uint8_t *alphaOut = alpha ? out->compactAlpha() + size_t(y) * alphaRow : nullptr;
            for (int x = 0; x < width; ++x) {
                // Without alpha the pixel counts as opaque, which also keeps the division below
                // from running.
                const uint32_t a = alpha ? sample(y, x, colours) : inMax;
                uint32_t c[3];
                for (int s = 0; s < 3; ++s) {
                    uint32_t v = sample(y, x, colours == 1 ? 0 : s);
                    // Inverting comes before the division by alpha, as it does when
                    // placeDeepPixels is followed by unassociateDeepRows.
                    if (inverted)
                        v = inMax - v;
                    // Done at the input depth, before scaling. At 8 bits, colour 64 with alpha 128
                    // gives (64 * 255 + 64) / 128 = 128; colour 200 with alpha 100 would give 510
                    // and is held at 255. Even at 16 bits the largest sum stays below 2^32.
                    if (alpha && associated && a != inMax)
                        v = a == 0 ? 0 : std::min(inMax, (v * inMax + a / 2) / a);
                    c[s] = scaled(v);
                }
                if (bitsPerSample == 16) {
                    auto *p = reinterpret_cast<uint16_t *>(colour) + 3 * size_t(x);
                    p[0] = uint16_t(c[0]);
                    p[1] = uint16_t(c[1]);
                    p[2] = uint16_t(c[2]);
                    if (alphaOut)
                        reinterpret_cast<uint16_t *>(alphaOut)[x] = uint16_t(scaled(a));
                } else {
                    uint8_t *p = colour + 3 * size_t(x);
                    p[0] = uint8_t(c[0]);
                    p[1] = uint8_t(c[1]);
                    p[2] = uint8_t(c[2]);
                    if (alphaOut)
                        alphaOut[x] = uint8_t(scaled(a));
                }
            }
        }
    }
    out->setSize(rep.size());
    int compression = 0;
    float factor = 0.0f;
    rep.getCompression(&compression, &factor);
    out->setCompression(compression, factor);
    return out;
}

// The caller keeps x + count within the row and y within the rep; nothing is checked here.
// Associated colour is stored as it comes.
void placeDeepPixels(BitmapImageRep &rep, const DeepStoredSamples &stored, int y, int x, int count,
                     const uint16_t *samples)
{
    auto *colour =
        reinterpret_cast<uint16_t *>(rep.bitmapData() + size_t(y) * size_t(rep.bytesPerRow())) + 3 * size_t(x);
    uint16_t *alpha = stored.alpha && rep.compactAlpha()
        ? reinterpret_cast<uint16_t *>(rep.compactAlpha() + size_t(y) * size_t(rep.compactAlphaBytesPerRow())) + x
        : nullptr;
    const size_t n = size_t(count);
    if (stored.colours == 3 && !stored.inverted) {
        if (!stored.alpha) {
            std::memcpy(colour, samples, n * 6);
            return;
        }
        for (size_t i = 0; i < n; ++i, samples += 4, colour += 3) {
            colour[0] = samples[0];
            colour[1] = samples[1];
            colour[2] = samples[2];
            alpha[i] = samples[3];
        }
        return;
    }
    const int spp = stored.samplesPerPixel();
    // Exclusive-or with 0xffff equals 65535 - v (0x1234 becomes 0xedcb), and with 0 it changes
    // nothing, so one loop serves both cases. Alpha is never flipped.
    const uint16_t flip = stored.inverted ? 0xffff : 0;
    for (size_t i = 0; i < n; ++i, samples += spp, colour += 3) {
        if (stored.colours == 1) {
            colour[0] = colour[1] = colour[2] = uint16_t(samples[0] ^ flip);
        } else {
            colour[0] = uint16_t(samples[0] ^ flip);
            colour[1] = uint16_t(samples[1] ^ flip);
            colour[2] = uint16_t(samples[2] ^ flip);
        }
        if (alpha)
            alpha[i] = samples[stored.colours];
    }
}

// Each call fills just its own sample of the pixels, so the planes may arrive in any order.
void placeDeepPlane(BitmapImageRep &rep, const DeepStoredSamples &stored, int sample, int y, int x, int count,
                    const uint16_t *samples)
{
    const size_t n = size_t(count);
    if (sample >= stored.colours) {
        if (!rep.compactAlpha())
            return;
        auto *alpha =
            reinterpret_cast<uint16_t *>(rep.compactAlpha() + size_t(y) * size_t(rep.compactAlphaBytesPerRow())) + x;
        std::memcpy(alpha, samples, n * 2);
        return;
    }
    auto *colour =
        reinterpret_cast<uint16_t *>(rep.bitmapData() + size_t(y) * size_t(rep.bytesPerRow())) + 3 * size_t(x);
    const uint16_t flip = stored.inverted ? 0xffff : 0;
    if (stored.colours == 1) {
        for (size_t i = 0; i < n; ++i, colour += 3)
            colour[0] = colour[1] = colour[2] = uint16_t(samples[i] ^ flip);
        return;
    }
    // Starts at this plane's colour and steps over the other two.
    colour += sample;
    for (size_t i = 0; i < n; ++i, colour += 3)
        *colour = uint16_t(samples[i] ^ flip);
}

// Run it once for each row, after all its samples are placed: a second pass would divide by alpha
// again.
void unassociateDeepRows(BitmapImageRep &rep, int first, int count)
{
    if (!rep.compactAlpha())
        return;
    const uint32_t max = 65535;
    for (int y = first; y < first + count; ++y) {
        auto *colour = reinterpret_cast<uint16_t *>(rep.bitmapData() + size_t(y) * size_t(rep.bytesPerRow()));
        const auto *alpha =
            reinterpret_cast<const uint16_t *>(rep.compactAlpha() + size_t(y) * size_t(rep.compactAlphaBytesPerRow()));
        for (int x = 0; x < rep.pixelsWide(); ++x, colour += 3) {
            const uint32_t a = alpha[x];
            // Opaque pixels would come out unchanged.
            if (a == max)
                continue;
            // Colour 16384 with alpha 32768 becomes 32768. Zero alpha is caught before the
            // division.
            for (int s = 0; s < 3; ++s)
                colour[s] = a == 0 ? 0 : uint16_t(std::min(max, (colour[s] * max + a / 2) / a));
        }
    }
}
