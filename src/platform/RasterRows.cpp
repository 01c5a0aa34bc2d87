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
    while (chunks.next(chunk) && chunk.whole && !chunk.is("IDAT") && !chunk.is("IEND")) {
        if (chunk.is("pHYs") && chunk.length == 9) {
            const uint32_t x = loadBigEndian32(chunk.data);
            const uint32_t y = loadBigEndian32(chunk.data + 4);
            if (chunk.data[8] != 1 || x == 0 || y == 0)
                return std::nullopt;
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
        if (segment.marker == JPEGSegment::kAPP0 && segment.length >= 12 && std::memcmp(body, "JFIF\0", 5) == 0) {
            const int units = body[7];
            const double x = loadBigEndian16(body + 8);
            const double y = loadBigEndian16(body + 10);
            if (x == 0 || y == 0)
                return std::nullopt;
            if (units == 1)
                return StatedResolution{x, y};
            if (units == 2)
                return StatedResolution{x * 2.54, y * 2.54};
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString truncatedMessage(const QByteArray &format) { return DecodeError::truncated(format).reason; }

bool exceedsPixelLimit(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width > maximumImagePixels() / height;
}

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
    if (m_orientation == 4)
        return m_base + size_t(m_height - 1 - y) * m_bytesPerRow;
    return m_scratch.data() + size_t(y % kBatch) * size_t(m_width) * size_t(m_bytesPerPixel);
}

void UprightRows::put(int y)
{
    if (m_direct)
        return;
    const uint8_t *in = rowFor(y);
    const ptrdiff_t row = ptrdiff_t(m_bytesPerRow);
    const ptrdiff_t pixel = m_bytesPerPixel;
    // Where stored pixel 0 of row y goes, and the step to the next one.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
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
        const uint8_t *in = base + size_t(y) * size_t(rep->bytesPerRow());
        for (int x = 0; x < width; ++x, in += samples) {
            *out++ = in[0];
            if (alpha)
                *out++ = in[3];
        }
    }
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
    auto sample = [&](int y, int x, int s) -> uint32_t {
        const uint8_t *row = planes[planar ? s : 0] + size_t(y) * inRow;
        const size_t index = planar ? size_t(x) : size_t(x) * size_t(spp) + size_t(s);
        return inBits == 16 ? loadBigEndian16(row + 2 * index) : row[index];
    };
    // To the output's depth: 16 to 8 rounded to nearest, 8 to 16 by 257.
    auto scaled = [&](uint32_t v) -> uint32_t {
        if (bitsPerSample == inBits)
            return v;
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
                if (bytes == 1) {
                    std::memcpy(colour + 3 * size_t(x), in, 3);
                    alphaOut[x] = in[3];
                    continue;
                }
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
                const uint32_t a = alpha ? sample(y, x, colours) : inMax;
                uint32_t c[3];
                for (int s = 0; s < 3; ++s) {
                    uint32_t v = sample(y, x, colours == 1 ? 0 : s);
                    if (inverted)
                        v = inMax - v;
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
