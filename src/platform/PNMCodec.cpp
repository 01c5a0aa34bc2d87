#include "PNMCodec.h"

#include "ByteOrder.h"
#include "BitmapImageRep.h"
#include "DecoderCatalog.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Whitespace and comments (from '#' to the end of the line).
void skipSpace(ImageSource &in)
{
    while (true) {
        const int c = in.get();
        if (c == '#') {
            int d;
            while ((d = in.get()) >= 0 && d != '\n' && d != '\r') {
            }
            continue;
        }
        if (!isSpace(c)) {
            if (c >= 0)
                in.unget();
            return;
        }
    }
}

// A decimal number after whitespace; -1 when there is none, -2 when it
// does not fit 31 bits.
qint64 number(ImageSource &in)
{
    skipSpace(in);
    int c = in.get();
    if (c < '0' || c > '9') {
        if (c >= 0)
            in.unget();
        return -1;
    }
    qint64 value = 0;
    for (; c >= '0' && c <= '9'; c = in.get()) {
        value = value * 10 + (c - '0');
        if (value > 0x7fffffff)
            return -2;
    }
    if (c >= 0)
        in.unget();
    return value;
}

using Header = PNMHeader;

} // namespace

DecodeError readPNMHeader(ImageSource &in, PNMHeader &h)
{
    if (in.get() != 'P')
        return DecodeError::of(DecodeText::UnknownFormat);
    const int kind = in.get() - '0';
    if (kind < 1 || kind > 6)
        return DecodeError::of(DecodeText::UnknownFormat);
    h.kind = kind;
    h.format = kind == 1 || kind == 4 ? "PBM" : kind == 2 || kind == 5 ? "PGM" : "PPM";
    const QString format = QString::fromLatin1(h.format);
    auto damaged = [&](DecodeText what) { return DecodeError::of(what, {format}); };
    h.width = number(in);
    h.height = number(in);
    if (h.width == -2 || h.height == -2)
        return damaged(DecodeText::PNMSizeOutOfRange);
    if (h.width < 0 || h.height < 0)
        return in.peek() < 0 ? DecodeError::truncated(h.format) : damaged(DecodeText::PNMNoSize);
    if (h.width == 0 || h.height == 0)
        return damaged(DecodeText::PNMZeroSize);
    if (kind != 1 && kind != 4) {
        h.maxval = number(in);
        if (h.maxval == -1)
            return in.peek() < 0 ? DecodeError::truncated(h.format) : damaged(DecodeText::PNMNoMaximum);
        if (h.maxval < 1 || h.maxval > 65535)
            return DecodeError::of(DecodeText::PNMMaximumOutOfRange, {format, QString::number(h.maxval)});
    }
    // One whitespace character ends the header of the raw kinds, or the
    // line end of a comment right after the last number.
    int c = in.get();
    if (c == '#')
        while ((c = in.get()) >= 0 && c != '\n' && c != '\r') {
        }
    if (c < 0)
        return DecodeError::truncated(h.format);
    if (!isSpace(c))
        return damaged(DecodeText::PNMNoSpaceAfterHeader);
    return {};
}

namespace {

// A sample of 0 ... maxval as 0 ... 255, as the program has always read
// them: grey rounded down; colour through 16 bits (rounded down), then
// rounded to 8 with halves going down.
struct Scale {
    Scale(qint64 maxval, bool colour) : m_maxval(uint32_t(maxval)), m_colour(colour) {}
    uint8_t operator()(uint32_t v) const
    {
        if (v >= m_maxval)
            return 255;
        if (!m_colour)
            return uint8_t(v * 255u / m_maxval);
        const uint32_t wide = v * 65535u / m_maxval;
        return uint8_t((wide * 255u + 32767u) / 65535u);
    }
    uint32_t m_maxval;
    bool m_colour;
};

// Fills the rep (1 or 3 samples a pixel, rows of its own stride) from a
// raster whose maxval is at most 255, or says why not.
DecodeError readRaster(ImageSource &in, const Header &h, BitmapImageRep &rep)
{
    const int width = int(h.width);
    const int height = int(h.height);
    const size_t stride = size_t(rep.bytesPerRow());
    const int samples = h.kind == 3 || h.kind == 6 ? 3 : 1;
    const size_t rowSamples = size_t(width) * size_t(samples);
    uint8_t *base = rep.bitmapData();
    const Scale scale(h.maxval, samples == 3);

    if (h.kind == 4) {
        std::vector<uint8_t> packed((size_t(width) + 7) / 8);
        for (int y = 0; y < height; ++y) {
            if (!in.readExactly(packed.data(), packed.size()))
                return in.shortRead(h.format);
            uint8_t *out = base + size_t(y) * stride;
            for (int x = 0; x < width; ++x)
                out[x] = (packed[size_t(x) >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
        }
        return {};
    }
    if (h.kind == 5 || h.kind == 6) {
        for (int y = 0; y < height; ++y) {
            uint8_t *out = base + size_t(y) * stride;
            if (!in.readExactly(out, rowSamples))
                return in.shortRead(h.format);
            if (h.maxval != 255)
                for (size_t i = 0; i < rowSamples; ++i)
                    out[i] = scale(out[i]);
        }
        return {};
    }
    // Plain kinds: numbers in text; P1 digits need no space between them.
    for (int y = 0; y < height; ++y) {
        uint8_t *out = base + size_t(y) * stride;
        for (size_t i = 0; i < rowSamples; ++i) {
            if (h.kind == 1) {
                skipSpace(in);
                const int c = in.get();
                if (c != '0' && c != '1')
                    return c < 0 ? in.shortRead(h.format) : DecodeError::of(DecodeText::PBMPixelNotABit);
                out[i] = c == '1' ? 0 : 255;
                continue;
            }
            const qint64 v = number(in);
            if (v == -1)
                return in.peek() < 0
                    ? in.shortRead(h.format)
                    : DecodeError::damaged(
                        QStringLiteral("damaged %1 data: a sample is not a number").arg(QString::fromLatin1(h.format)));
            if (v < 0 || v > h.maxval)
                return DecodeError::of(DecodeText::PNMSampleAboveMaximum, {QString::fromLatin1(h.format)});
            out[i] = scale(uint32_t(v));
        }
    }
    return {};
}

// Samples of 0 ... maxval (above 255) as 0 ... 65535, rounded to nearest:
// a maxval of 65535 keeps them as they are.
uint16_t deepSample(uint32_t v, uint32_t maxval) { return uint16_t((uint64_t(v) * 65535u + maxval / 2) / maxval); }

// Fills a 16-bit compact rep from a raster whose maxval is above 255; grey
// samples are spread over red, green and blue.
DecodeError readDeepRaster(ImageSource &in, const Header &h, BitmapImageRep &rep)
{
    const int width = int(h.width);
    const int height = int(h.height);
    const size_t stride = size_t(rep.bytesPerRow());
    const int samples = h.kind == 3 || h.kind == 6 ? 3 : 1;
    const size_t rowSamples = size_t(width) * size_t(samples);
    const uint32_t maxval = uint32_t(h.maxval);
    std::vector<uint8_t> wide(rowSamples * 2);
    std::vector<uint16_t> levels(rowSamples);
    for (int y = 0; y < height; ++y) {
        if (h.kind == 5 || h.kind == 6) {
            if (!in.readExactly(wide.data(), wide.size()))
                return in.shortRead(h.format);
            for (size_t i = 0; i < rowSamples; ++i) {
                const uint32_t v = loadBigEndian16(wide.data() + 2 * i);
                // Raw samples above maxval are taken as maxval, as the
                // 8-bit reading takes them.
                levels[i] = deepSample(std::min(v, maxval), maxval);
            }
        } else {
            for (size_t i = 0; i < rowSamples; ++i) {
                const qint64 v = number(in);
                if (v == -1)
                    return in.peek() < 0
                        ? in.shortRead(h.format)
                        : DecodeError::damaged(QStringLiteral("damaged %1 data: a sample is not a number")
                                                   .arg(QString::fromLatin1(h.format)));
                if (v < 0 || v > h.maxval)
                    return DecodeError::of(DecodeText::PNMSampleAboveMaximum, {QString::fromLatin1(h.format)});
                levels[i] = deepSample(uint32_t(v), maxval);
            }
        }
        auto *out = reinterpret_cast<uint16_t *>(rep.bitmapData() + size_t(y) * stride);
        if (samples == 3) {
            std::memcpy(out, levels.data(), rowSamples * 2);
        } else {
            for (int x = 0; x < width; ++x)
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = levels[size_t(x)];
        }
    }
    return {};
}

// The header and where the raster starts, from the probe to the decoding.
struct Probed {
    Header header;
    uint64_t rasterStart = 0;
};

ImageProbe probe(ImageSource &in, ProbeDepth)
{
    auto probed = std::make_shared<Probed>();
    Header &h = probed->header;
    in.seek(0);
    if (const DecodeError fault = readPNMHeader(in, h))
        return ImageProbe::failure(fault);
    probed->rasterStart = in.position();
    const bool colour = h.kind == 3 || h.kind == 6;
    ImageProbe probe;
    probe.width = h.width;
    probe.height = h.height;
    probe.samplesPerPixel = colour ? 3 : 1;
    probe.bitsPerSample = h.maxval == 1 ? 1 : h.maxval > 255 ? 16 : 8;
    // Samples above 8 bits are kept at 16, in the compact layout.
    probe.deep = h.maxval > 255;
    // 8-bit colour rows go straight into the bitmap that is kept, 16-bit
    // ones through one row; 8-bit grey ones are copied into it once.
    probe.bufferBytesPerPixel = colour || probe.deep ? 0 : 1;
    probe.state = probed;
    return probe;
}

Decoded decode(ImageSource &in, const ImageProbe &probe)
{
    const auto &probed = *static_cast<const Probed *>(probe.state.get());
    const Header &h = probed.header;
    const bool colour = h.kind == 3 || h.kind == 6;
    const bool deep = h.maxval > 255;
    std::unique_ptr<BitmapImageRep> rep = deep ? BitmapImageRep::allocateCompact(int(h.width), int(h.height), 16, false)
        : colour
        ? BitmapImageRep::allocateCompactRGB(int(h.width), int(h.height))
        : BitmapImageRep::allocate(int(h.width), int(h.height), 8, 1, false, false, ColorSpace::CalibratedWhite);
    if (!rep)
        return Decoded::failure(DecodeError::outOfMemory(h.width, h.height));
    in.seek(probed.rasterStart);
    if (const DecodeError fault = deep ? readDeepRaster(in, h, *rep) : readRaster(in, h, *rep))
        return Decoded::failure(fault);
    rep->setCompression(TIFFCompression::None, 0.0f);
    Decoded decoded;
    decoded.rep = std::move(rep);
    decoded.mayBeGrey = colour && !deep;
    decoded.metadata.bitsPerSample = deep ? 16 : 8;
    // Read from memory, the file's bytes are at hand for the metadata; from
    // a file, its rows are not kept, and Netpbm carries none.
    if (in.inMemory()) {
        DecodeError ignored;
        decoded.metadataFrom = in.bytes(&ignored);
    }
    return decoded;
}

QStringList extensions()
{
    return {QStringLiteral("pbm"), QStringLiteral("pgm"), QStringLiteral("ppm"), QStringLiteral("pnm")};
}

} // namespace

bool looksLikePNM(const uint8_t *data, size_t size)
{
    return size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' && (isSpace(data[2]) || data[2] == '#');
}

const ImageReader &pnmReader()
{
    static const ImageReader reader{"PNM", extensions, looksLikePNM, probe, decode};
    return reader;
}

DecodeResult decodePNM(const ImageBytes &bytes)
{
    ImageSource source(bytes);
    return decodeImageWith(pnmReader(), source);
}
