#include "PNMCodec.h"

#include "BitmapImageRep.h"
#include "RasterRows.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

// Bytes from memory or from a file descriptor, through a small buffer;
// large reads go straight to their destination.
class Source {
public:
    explicit Source(const ImageBytes &bytes) : m_memory(bytes.data), m_size(bytes.size) {}
    Source(int fd, size_t size) : m_fd(fd), m_size(size), m_buffer(size_t(1) << 16) {}

    // The next byte, or -1 at the end.
    int get()
    {
        if (m_memory)
            return m_position < m_size ? m_memory[m_position++] : -1;
        if (m_next == m_end && !refill())
            return -1;
        return m_buffer[m_next++];
    }
    int peek()
    {
        const int c = get();
        if (c >= 0)
            unget();
        return c;
    }
    void unget()
    {
        if (m_memory)
            --m_position;
        else
            --m_next;
    }
    // Exactly n bytes, or false at the end (or on a read error).
    bool read(uint8_t *out, size_t n)
    {
        if (m_memory) {
            if (n > m_size - m_position)
                return false;
            std::memcpy(out, m_memory + m_position, n);
            m_position += n;
            return true;
        }
        const size_t buffered = std::min(n, m_end - m_next);
        std::memcpy(out, m_buffer.data() + m_next, buffered);
        m_next += buffered;
        out += buffered;
        n -= buffered;
        if (n >= m_buffer.size())
            return readFully(out, n);
        while (n > 0) {
            if (!refill())
                return false;
            const size_t part = std::min(n, m_end - m_next);
            std::memcpy(out, m_buffer.data() + m_next, part);
            m_next += part;
            out += part;
            n -= part;
        }
        return true;
    }
    // Why the last read came up short: the file is shorter than it was
    // when it was opened, or a read failed.
    QString shortReason(const QByteArray &format) const
    {
        if (m_error != 0)
            return QString::fromLocal8Bit(strerror(m_error));
        if (!m_memory && m_offset < m_size)
            return QStringLiteral("the file got shorter while it was read");
        return truncatedMessage(format);
    }

private:
    bool refill()
    {
        m_next = 0;
        m_end = 0;
        const ssize_t got = readSome(m_buffer.data(), m_buffer.size());
        if (got <= 0)
            return false;
        m_end = size_t(got);
        return true;
    }
    ssize_t readSome(uint8_t *out, size_t n)
    {
        while (true) {
            const ssize_t got = pread(m_fd, out, n, off_t(m_offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                m_error = errno;
            else
                m_offset += size_t(got);
            return got;
        }
    }
    bool readFully(uint8_t *out, size_t n)
    {
        while (n > 0) {
            const ssize_t got = readSome(out, n);
            if (got <= 0)
                return false;
            out += got;
            n -= size_t(got);
        }
        return true;
    }

    const uint8_t *m_memory = nullptr;
    size_t m_position = 0;
    int m_fd = -1;
    size_t m_size = 0;
    size_t m_offset = 0; // of the file, past what has been read
    int m_error = 0;
    std::vector<uint8_t> m_buffer;
    size_t m_next = 0;
    size_t m_end = 0;
};

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Whitespace and comments (from '#' to the end of the line).
void skipSpace(Source &in)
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
qint64 number(Source &in)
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

struct Header {
    int kind = 0; // 1 ... 6
    qint64 width = 0;
    qint64 height = 0;
    qint64 maxval = 1;
    QByteArray format; // "PBM", "PGM" or "PPM"
};

// The header, or the reason there is none.
QString readHeader(Source &in, Header &h)
{
    if (in.get() != 'P')
        return QStringLiteral("unknown image format");
    const int kind = in.get() - '0';
    if (kind < 1 || kind > 6)
        return QStringLiteral("unknown image format");
    h.kind = kind;
    h.format = kind == 1 || kind == 4 ? "PBM" : kind == 2 || kind == 5 ? "PGM" : "PPM";
    auto damaged = [&](const QString &what) { return QStringLiteral("damaged %1 header: %2").arg(h.format, what); };
    h.width = number(in);
    h.height = number(in);
    if (h.width == -2 || h.height == -2)
        return damaged(QStringLiteral("the size is out of range"));
    if (h.width < 0 || h.height < 0)
        return in.peek() < 0 ? truncatedMessage(h.format) : damaged(QStringLiteral("no size"));
    if (h.width == 0 || h.height == 0)
        return damaged(QStringLiteral("the size is zero"));
    if (kind != 1 && kind != 4) {
        h.maxval = number(in);
        if (h.maxval == -1)
            return in.peek() < 0 ? truncatedMessage(h.format) : damaged(QStringLiteral("no maximum value"));
        if (h.maxval < 1 || h.maxval > 65535)
            return damaged(QStringLiteral("the maximum value %1 is out of range (1 to 65535)").arg(h.maxval));
    }
    // One whitespace character ends the header of the raw kinds, or the
    // line end of a comment right after the last number.
    int c = in.get();
    if (c == '#')
        while ((c = in.get()) >= 0 && c != '\n' && c != '\r') {
        }
    if (c < 0)
        return truncatedMessage(h.format);
    if (!isSpace(c))
        return damaged(QStringLiteral("no space after the header"));
    return {};
}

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

// Fills the rep (1 or 3 samples a pixel, rows of its own stride) from the
// raster, or says why not.
QString readRaster(Source &in, const Header &h, BitmapImageRep &rep)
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
            if (!in.read(packed.data(), packed.size()))
                return in.shortReason(h.format);
            uint8_t *out = base + size_t(y) * stride;
            for (int x = 0; x < width; ++x)
                out[x] = (packed[size_t(x) >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
        }
        return {};
    }
    if (h.kind == 5 || h.kind == 6) {
        if (h.maxval < 256) {
            for (int y = 0; y < height; ++y) {
                uint8_t *out = base + size_t(y) * stride;
                if (!in.read(out, rowSamples))
                    return in.shortReason(h.format);
                if (h.maxval != 255)
                    for (size_t i = 0; i < rowSamples; ++i)
                        out[i] = scale(out[i]);
            }
            return {};
        }
        std::vector<uint8_t> wide(rowSamples * 2);
        for (int y = 0; y < height; ++y) {
            if (!in.read(wide.data(), wide.size()))
                return in.shortReason(h.format);
            uint8_t *out = base + size_t(y) * stride;
            for (size_t i = 0; i < rowSamples; ++i)
                out[i] = scale((uint32_t(wide[2 * i]) << 8) | wide[2 * i + 1]);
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
                    return c < 0 ? in.shortReason(h.format)
                                 : QStringLiteral("damaged PBM data: a pixel is neither 0 nor 1");
                out[i] = c == '1' ? 0 : 255;
                continue;
            }
            const qint64 v = number(in);
            if (v == -1)
                return in.peek() < 0
                    ? in.shortReason(h.format)
                    : QStringLiteral("damaged %1 data: a sample is not a number").arg(QString::fromLatin1(h.format));
            if (v < 0 || v > h.maxval)
                return QStringLiteral("damaged %1 data: a sample is above the maximum value")
                    .arg(QString::fromLatin1(h.format));
            out[i] = scale(uint32_t(v));
        }
    }
    return {};
}

DecodeResult decode(Source &in)
{
    Header h;
    const QString headerFault = readHeader(in, h);
    if (!headerFault.isEmpty())
        return DecodeResult::failure(headerFault);
    const bool colour = h.kind == 3 || h.kind == 6;
    QString refusal;
    // Colour rows go straight into the bitmap that is kept; grey ones are
    // copied into it once.
    if (!exceedsPixelLimit(h.width, h.height) && !checkImageMemory(h.width, h.height, colour ? 0 : 1, &refusal))
        return DecodeResult::failure(refusal);
    if (exceedsPixelLimit(h.width, h.height))
        return DecodeResult::failure(tooLargeMessage(h.width, h.height));
    std::unique_ptr<BitmapImageRep> rep = colour
        ? BitmapImageRep::allocateCompactRGB(int(h.width), int(h.height))
        : BitmapImageRep::allocate(int(h.width), int(h.height), 8, 1, false, false, ColorSpace::CalibratedWhite);
    if (!rep)
        return DecodeResult::failure(
            QStringLiteral("not enough memory for a %1 x %2 image").arg(h.width).arg(h.height));
    const QString fault = readRaster(in, h, *rep);
    if (!fault.isEmpty())
        return DecodeResult::failure(fault);
    if (colour && allPixelsGrey(*rep))
        rep = greyInPlace(std::move(rep));
    rep->setCompression(TIFFCompression::None, 0.0f);
    ImageMetadata metadata;
    metadata.bitsPerSample = 8;
    return {std::move(rep), {}, std::move(metadata)};
}

} // namespace

bool looksLikePNM(const uint8_t *data, size_t size)
{
    return size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' && (isSpace(data[2]) || data[2] == '#');
}

DecodeResult decodePNM(const ImageBytes &bytes)
{
    Source in(bytes);
    return decode(in);
}

DecodeResult decodePNMFile(int fd, size_t size)
{
    Source in(fd, size);
    return decode(in);
}
