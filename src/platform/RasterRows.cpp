#include "RasterRows.h"

#include "DecodeError.h"
#include "ImageRep.h"

#include <cstring>

namespace {

uint32_t bigEndian32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t bigEndian16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }

} // namespace

std::optional<StatedResolution> pngStatedResolution(const uint8_t *data, size_t size)
{
    size_t pos = 8; // signature
    while (size >= 12 && pos <= size - 12) {
        const uint32_t length = bigEndian32(data + pos);
        const uint8_t *type = data + pos + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            return std::nullopt;
        if (length > size - pos - 12)
            return std::nullopt;
        if (std::memcmp(type, "pHYs", 4) == 0 && length == 9) {
            const uint8_t *body = data + pos + 8;
            const uint32_t x = bigEndian32(body);
            const uint32_t y = bigEndian32(body + 4);
            if (body[8] != 1 || x == 0 || y == 0)
                return std::nullopt;
            return StatedResolution{x * 0.0254, y * 0.0254};
        }
        pos += size_t(length) + 12;
    }
    return std::nullopt;
}

std::optional<StatedResolution> jpegStatedResolution(const uint8_t *data, size_t size)
{
    size_t pos = 2; // SOI
    while (pos < size && data[pos] == 0xff) {
        while (pos < size && data[pos] == 0xff)
            ++pos;
        if (pos >= size || size - pos < 3)
            return std::nullopt;
        const uint8_t marker = data[pos++];
        if (marker == 0xda || marker == 0xd9)
            return std::nullopt;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue;
        const size_t length = bigEndian16(data + pos);
        if (length < 2 || length > size - pos)
            return std::nullopt;
        const uint8_t *body = data + pos + 2;
        if (marker == 0xe0 && length >= 2 + 12 && std::memcmp(body, "JFIF\0", 5) == 0) {
            const int units = body[7];
            const double x = bigEndian16(body + 8);
            const double y = bigEndian16(body + 10);
            if (x == 0 || y == 0)
                return std::nullopt;
            if (units == 1)
                return StatedResolution{x, y};
            if (units == 2)
                return StatedResolution{x * 2.54, y * 2.54};
            return std::nullopt;
        }
        pos += length;
    }
    return std::nullopt;
}

int exifOrientation(const uint8_t *body, size_t size)
{
    if (size < 6 + 8 || std::memcmp(body, "Exif\0\0", 6) != 0)
        return 1;
    const uint8_t *tiff = body + 6;
    const size_t length = size - 6;
    bool big;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        big = false;
    else
        return 1;
    auto read16 = [&](size_t at) {
        return big ? uint16_t((tiff[at] << 8) | tiff[at + 1]) : uint16_t(tiff[at] | (tiff[at + 1] << 8));
    };
    auto read32 = [&](size_t at) {
        return big ? bigEndian32(tiff + at)
                   : uint32_t(tiff[at]) | (uint32_t(tiff[at + 1]) << 8) | (uint32_t(tiff[at + 2]) << 16)
                | (uint32_t(tiff[at + 3]) << 24);
    };
    if (read16(2) != 42)
        return 1;
    const size_t ifd = read32(4);
    if (ifd > length || length - ifd < 2)
        return 1;
    const size_t entries = read16(ifd);
    for (size_t i = 0; i < entries; ++i) {
        const size_t entry = ifd + 2 + 12 * i;
        if (entry > length || length - entry < 12)
            return 1;
        if (read16(entry) != 0x0112)
            continue;
        if (read16(entry + 2) != 3) // SHORT
            return 1;
        const int value = read16(entry + 8);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

QString truncatedMessage(const QByteArray &format) { return DecodeError::truncated(format).reason; }

bool exceedsPixelLimit(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width > maximumImagePixels() / height;
}

UprightRows::UprightRows(BitmapImageRep &rep, int storedWidth, int storedHeight, int orientation)
    : m_base(rep.bitmapData()), m_bytesPerRow(size_t(rep.bytesPerRow())), m_bytesPerPixel(rep.bitsPerPixel() / 8),
      m_width(storedWidth), m_height(storedHeight), m_orientation(orientation < 1 || orientation > 8 ? 1 : orientation),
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
    ptrdiff_t x0 = 0, y0 = 0, step = 0;
    switch (m_orientation) {
    case 2: x0 = m_width - 1, y0 = y, step = -pixel; break;
    case 3: x0 = m_width - 1, y0 = m_height - 1 - y, step = -pixel; break;
    case 5: x0 = y, y0 = 0, step = row; break;
    case 6: x0 = m_height - 1 - y, y0 = 0, step = row; break;
    case 7: x0 = m_height - 1 - y, y0 = m_width - 1, step = -row; break;
    case 8: x0 = y, y0 = m_width - 1, step = -row; break;
    default: break;
    }
    uint8_t *out = m_base + y0 * row + x0 * pixel;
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
