#include "RowAccess.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

int32_t QLWeightR = 77;
int32_t QLWeightG = 151;
int32_t QLWeightB = 28;

namespace {

// Samples kept per pixel (CMYK plus alpha); further samples of a malformed
// layout are stepped over.
constexpr int kMaxSamples = 5;

// kReciprocal[d] = ceil(2^24 / d). For 0 <= n <= 65280 and 1 <= d <= 256,
// (n * kReciprocal[d]) >> 24 equals n / d exactly, because n * (d - 1) < 2^24.
// This keeps the per-pixel divisions of the un-premultiplying out of the loops.
// kReciprocal[0] = 0 turns a transparent pixel into zeros without a branch.
constexpr std::array<uint32_t, 257> makeReciprocals()
{
    std::array<uint32_t, 257> table{};
    table[0] = 0;
    for (uint32_t d = 1; d <= 256; ++d)
        table[d] = ((1u << 24) + d - 1) / d;
    return table;
}
constexpr std::array<uint32_t, 257> kReciprocal = makeReciprocals();

// c * 255 / a clamped to 255, for c in 0..255 and a in 1..255.
inline uint8_t unpremultiply(int c, int a)
{
    const uint64_t q = (uint64_t(uint32_t(c) * 255u) * kReciprocal[a]) >> 24;
    return uint8_t(q > 255 ? 255 : q);
}

// min(255, c * 256 / d) with d = a + (a >> 7), for c in 0..255 and a in 0..254
// (0 for a = 0): the rounding of the meshed 8-bit reader.
inline uint8_t unpremultiplyMeshed(unsigned c, unsigned a)
{
    // c * 256 * r >> 24 == c * r >> 16, and c * r < 2^32 for every c <= 255.
    const uint32_t q = (c * kReciprocal[a + (a >> 7)]) >> 16;
    return uint8_t(q > 255 ? 255 : q);
}

// kScale[n][v]: a sample of n bits (n < 8), held as the top n bits of v, scaled
// to 0..255 as v * 255 / M with M the top-n-bit mask. Row 8 is the identity,
// used for 8 and more bits.
constexpr std::array<std::array<uint8_t, 256>, 9> makeScales()
{
    std::array<std::array<uint8_t, 256>, 9> table{};
    for (int n = 1; n <= 8; ++n) {
        const int mask = ~(255 >> n) & 255;
        for (int v = 0; v < 256; ++v)
            table[n][v] = uint8_t((v & mask) * 255 / mask);
    }
    return table;
}
constexpr auto kScale = makeScales();

// The top bitsPerSample bits of a byte; 255 for 8 and more bits.
inline int sampleMask(int32_t bitsPerSample) { return bitsPerSample >= 8 ? 255 : ~(255 >> bitsPerSample) & 255; }

inline ptrdiff_t rowOffset(int32_t y, int32_t bytesPerRow) { return ptrdiff_t(y) * bytesPerRow; }

// Position of the current sample: a byte offset from the plane base and a bit
// from the most significant bit (0..7). A sample uses only the bits that lie in
// the byte where it starts, as its top bits.
struct BitCursor {
    ptrdiff_t offset;
    int bit;
    int sampleBits;
    int mask;

    BitCursor(int32_t x, int32_t y, int32_t bytesPerRow, int32_t bitsPerSample, int32_t bitsPerPixel)
        : sampleBits(bitsPerSample), mask(sampleMask(bitsPerSample))
    {
        const int64_t start = int64_t(x) * bitsPerPixel;
        offset = rowOffset(y, bytesPerRow) + ptrdiff_t(start >> 3);
        bit = int(start & 7);
    }

    void advance(int64_t bits)
    {
        const int64_t p = bit + bits;
        offset += ptrdiff_t(p >> 3);
        bit = int(p & 7);
    }

    int read(const uint8_t *plane) const
    {
        return kScale[sampleBits >= 8 ? 8 : sampleBits][(plane[offset] << bit) & mask];
    }

    void write(uint8_t *plane, int value) const
    {
        const int keep = mask >> bit;
        uint8_t &byte = plane[offset];
        byte = uint8_t((byte & ~keep) | (((value & mask) >> bit) & keep));
    }
};

// Readers: each call fills s[0 .. min(samplesPerPixel, kMaxSamples) - 1] with
// the next pixel's samples scaled to 0..255 and moves on by one pixel.

struct MeshedByteReader {
    const uint8_t *p;
    ptrdiff_t stride;
    int n;

    MeshedByteReader(const uint8_t *const *planes, int32_t x, int32_t y, int32_t bytesPerRow, int32_t samplesPerPixel)
        : p(planes[0] + rowOffset(y, bytesPerRow) + ptrdiff_t(x) * samplesPerPixel), stride(samplesPerPixel),
          n(samplesPerPixel < kMaxSamples ? samplesPerPixel : kMaxSamples)
    {}

    void operator()(int *s)
    {
        for (int i = 0; i < n; ++i)
            s[i] = p[i];
        p += stride;
    }
};

struct PlanarByteReader {
    const uint8_t *const *planeBases;
    ptrdiff_t offset;
    int n;

    PlanarByteReader(const uint8_t *const *planes, int32_t x, int32_t y, int32_t bytesPerRow, int32_t samplesPerPixel)
        : planeBases(planes), offset(rowOffset(y, bytesPerRow) + x),
          n(samplesPerPixel < kMaxSamples ? samplesPerPixel : kMaxSamples)
    {}

    void operator()(int *s)
    {
        for (int i = 0; i < n; ++i)
            s[i] = planeBases[i][offset];
        ++offset;
    }
};

struct CursorReader {
    const uint8_t *const *planeBases;
    BitCursor cursor;
    int n;
    int64_t skipBits; // meshed samples past kMaxSamples
    bool isPlanar;

    CursorReader(const uint8_t *const *planes, int32_t x, int32_t y, int32_t bytesPerRow, int32_t bitsPerSample,
                 int32_t samplesPerPixel, bool planar)
        : planeBases(planes),
          cursor(x, y, bytesPerRow, bitsPerSample, planar ? bitsPerSample : bitsPerSample * samplesPerPixel),
          n(samplesPerPixel < kMaxSamples ? samplesPerPixel : kMaxSamples),
          skipBits(int64_t(samplesPerPixel - n) * bitsPerSample), isPlanar(planar)
    {}

    void operator()(int *s)
    {
        if (isPlanar) {
            for (int i = 0; i < n; ++i)
                s[i] = cursor.read(planeBases[i]);
            cursor.advance(cursor.sampleBits);
            return;
        }
        for (int i = 0; i < n; ++i) {
            s[i] = cursor.read(planeBases[0]);
            cursor.advance(cursor.sampleBits);
        }
        if (skipBits > 0)
            cursor.advance(skipBits);
    }
};

// Writers: each call stores the first min(samplesPerPixel, n) of the n values
// (0..255) into the next pixel and moves on by one pixel; other samples keep
// their bits.

struct MeshedByteWriter {
    uint8_t *p;
    ptrdiff_t stride;
    int samples;

    MeshedByteWriter(uint8_t *const *planes, int32_t x, int32_t y, int32_t bytesPerRow, int32_t samplesPerPixel)
        : p(planes[0] + rowOffset(y, bytesPerRow) + ptrdiff_t(x) * samplesPerPixel), stride(samplesPerPixel),
          samples(samplesPerPixel)
    {}

    void operator()(const int *v, int n)
    {
        const int m = samples < n ? samples : n;
        for (int i = 0; i < m; ++i)
            p[i] = uint8_t(v[i]);
        p += stride;
    }
};

struct PlanarByteWriter {
    uint8_t *const *planeBases;
    ptrdiff_t offset;
    int samples;

    PlanarByteWriter(uint8_t *const *planes, int32_t x, int32_t y, int32_t bytesPerRow, int32_t samplesPerPixel)
        : planeBases(planes), offset(rowOffset(y, bytesPerRow) + x), samples(samplesPerPixel)
    {}

    void operator()(const int *v, int n)
    {
        const int m = samples < n ? samples : n;
        for (int i = 0; i < m; ++i)
            planeBases[i][offset] = uint8_t(v[i]);
        ++offset;
    }
};

struct CursorWriter {
    uint8_t *const *planeBases;
    BitCursor cursor;
    int samples;
    bool isPlanar;

    CursorWriter(uint8_t *const *planes, int32_t x, int32_t y, int32_t bytesPerRow, int32_t bitsPerSample,
                 int32_t samplesPerPixel, bool planar)
        : planeBases(planes),
          cursor(x, y, bytesPerRow, bitsPerSample, planar ? bitsPerSample : bitsPerSample * samplesPerPixel),
          samples(samplesPerPixel), isPlanar(planar)
    {}

    void operator()(const int *v, int n)
    {
        const int m = samples < n ? samples : n;
        if (isPlanar) {
            for (int i = 0; i < m; ++i)
                cursor.write(planeBases[i], v[i]);
            cursor.advance(cursor.sampleBits);
            return;
        }
        for (int i = 0; i < m; ++i) {
            cursor.write(planeBases[0], v[i]);
            cursor.advance(cursor.sampleBits);
        }
        if (samples > m)
            cursor.advance(int64_t(samples - m) * cursor.sampleBits);
    }
};

template <class Reader>
void readRGB(Reader read, uint8_t *out, int32_t count, bool hasAlpha)
{
    int s[kMaxSamples] = {};
    if (!hasAlpha) {
        for (int32_t i = 0; i < count; ++i, out += 4) {
            read(s);
            out[0] = uint8_t(s[0]);
            out[1] = uint8_t(s[1]);
            out[2] = uint8_t(s[2]);
            out[3] = 255;
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i, out += 4) {
        read(s);
        const int a = s[3];
        if (a == 0) {
            std::memset(out, 0, 4);
            continue;
        }
        out[0] = unpremultiply(s[0], a);
        out[1] = unpremultiply(s[1], a);
        out[2] = unpremultiply(s[2], a);
        out[3] = uint8_t(a);
    }
}

template <class Reader>
void readGrey(Reader read, uint8_t *out, int32_t count, bool hasAlpha, bool inverted)
{
    int s[kMaxSamples] = {};
    for (int32_t i = 0; i < count; ++i, out += 4) {
        read(s);
        int g = s[0];
        int a = 255;
        if (hasAlpha) {
            a = s[1];
            g = a > 0 ? unpremultiply(g, a) : 0;
        }
        if (inverted)
            g = 255 - g;
        out[0] = out[1] = out[2] = uint8_t(g);
        out[3] = uint8_t(a);
    }
}

template <class Reader>
void readCMYK(Reader read, uint8_t *out, int32_t count, bool hasAlpha)
{
    int s[kMaxSamples] = {};
    for (int32_t i = 0; i < count; ++i, out += 5) {
        read(s);
        if (!hasAlpha) {
            for (int k = 0; k < 4; ++k)
                out[k] = uint8_t(s[k]);
            out[4] = 255;
            continue;
        }
        const int a = s[4];
        if (a == 0) {
            std::memset(out, 0, 5);
            continue;
        }
        for (int k = 0; k < 4; ++k)
            out[k] = unpremultiply(s[k], a);
        out[4] = uint8_t(a);
    }
}

// Premultiplies by a / 255 (truncating) and stores (r, g, b, a).
template <class Writer>
void writeRGB(Writer write, const uint8_t *in, int32_t count)
{
    int v[4];
    for (int32_t i = 0; i < count; ++i, in += 4) {
        const int a = in[3];
        v[0] = in[0];
        v[1] = in[1];
        v[2] = in[2];
        v[3] = a;
        if (a < 255) {
            v[0] = a * v[0] / 255;
            v[1] = a * v[1] / 255;
            v[2] = a * v[2] / 255;
        }
        write(v, 4);
    }
}

// Stores (luminance premultiplied by a / 255, a); inverted for ink spaces.
template <class Writer>
void writeGrey(Writer write, const uint8_t *in, int32_t count, bool inverted)
{
    const int wr = QLWeightR, wg = QLWeightG, wb = QLWeightB;
    int v[2];
    for (int32_t i = 0; i < count; ++i, in += 4) {
        const int a = in[3];
        int l = (wr * in[0] + wg * in[1] + wb * in[2]) >> 8;
        if (inverted)
            l = 255 - l;
        if (a < 255)
            l = a * l / 255;
        v[0] = l;
        v[1] = a;
        write(v, 2);
    }
}

template <class Writer>
void writeCMYK(Writer write, const uint8_t *in, int32_t count)
{
    int v[5];
    for (int32_t i = 0; i < count; ++i, in += 5) {
        const int a = in[4];
        for (int k = 0; k < 4; ++k)
            v[k] = a < 255 ? a * in[k] / 255 : in[k];
        v[4] = a;
        write(v, 5);
    }
}

// The 8-bit meshed readers and writers take the pixel stride as a template
// argument where it is the usual 3 or 4, so that the loops compile to fixed
// byte moves; 0 means "stride at run time".
template <int kStride>
void getMeshedRGB(const uint8_t *src, uint8_t *out, int32_t count, ptrdiff_t stride)
{
    const ptrdiff_t step = kStride ? kStride : stride;
    // One 4-byte move per pixel with the alpha byte forced to 255; the fourth
    // byte read belongs to the pixel or its successor, so the last pixel of the
    // run goes byte by byte to stay inside the row.
    constexpr uint32_t opaque = std::endian::native == std::endian::little ? 0xFF000000u : 0xFFu;
    for (int32_t i = 1; i < count; ++i, src += step, out += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, src, 4);
        pixel |= opaque;
        std::memcpy(out, &pixel, 4);
    }
    out[0] = src[0];
    out[1] = src[1];
    out[2] = src[2];
    out[3] = 255;
}

#if defined(__x86_64__) || defined(__i386__)
// Packed RGB to RGBA, four pixels per 16-byte move with SSSE3 (checked at
// run time); the scalar loop takes the rest. Reads stay inside the run:
// a block is loaded only while at least 16 source bytes remain.
__attribute__((target("ssse3"))) void getPackedRGBSSSE3(const uint8_t *src, uint8_t *out, int32_t count)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    int32_t i = 0;
    for (; i + 6 <= count; i += 4, src += 12, out += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_or_si128(_mm_shuffle_epi8(block, spread), opaque));
    }
    getMeshedRGB<3>(src, out, count - i, 3);
}

bool haveSSSE3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

// Packed 8-bit RGB (three bytes a pixel) to RGBA8.
void getPackedRGB(const uint8_t *src, uint8_t *out, int32_t count)
{
#if defined(__x86_64__) || defined(__i386__)
    if (count >= 6 && haveSSSE3()) {
        getPackedRGBSSSE3(src, out, count);
        return;
    }
#endif
    getMeshedRGB<3>(src, out, count, 3);
}

template <int kStride>
void getMeshedRGBA(const uint8_t *src, uint8_t *out, int32_t count, ptrdiff_t stride)
{
    const ptrdiff_t step = kStride ? kStride : stride;
    for (int32_t i = 0; i < count; ++i, src += step, out += 4) {
        const unsigned a = src[3];
        if (a == 255) {
            std::memcpy(out, src, 4);
        } else {
            // Alpha 0 comes out as (0, 0, 0, 0) through kReciprocal[0] = 0.
            out[0] = unpremultiplyMeshed(src[0], a);
            out[1] = unpremultiplyMeshed(src[1], a);
            out[2] = unpremultiplyMeshed(src[2], a);
            out[3] = uint8_t(a);
        }
    }
}

template <int kStride>
void putMeshedRGB(uint8_t *dst, const uint8_t *in, int32_t count, ptrdiff_t stride)
{
    const ptrdiff_t step = kStride ? kStride : stride;
    for (int32_t i = 0; i < count; ++i, dst += step, in += 4) {
        dst[0] = in[0];
        dst[1] = in[1];
        dst[2] = in[2];
    }
}

template <int kStride>
void putMeshedRGBA(uint8_t *dst, const uint8_t *in, int32_t count, ptrdiff_t stride)
{
    const ptrdiff_t step = kStride ? kStride : stride;
    for (int32_t i = 0; i < count; ++i, dst += step, in += 4) {
        const unsigned a = in[3];
        if (a == 255) {
            std::memcpy(dst, in, 4);
        } else {
            // f = 0 for a = 0 stores four zero bytes.
            const unsigned f = a + (a >> 7);
            dst[0] = uint8_t((in[0] * f) >> 8);
            dst[1] = uint8_t((in[1] * f) >> 8);
            dst[2] = uint8_t((in[2] * f) >> 8);
            dst[3] = uint8_t(a);
        }
    }
}

[[noreturn]] void illegalColorSpace(const char *function)
{
    std::printf("Illegal colorspace in %s\n\n", function);
    std::fflush(stdout);
    std::exit(100);
}

// Copies bits bits from bit srcBit of src to bit dstBit of dst (both 0..7,
// counted from the most significant bit of the first byte). Destination bits
// outside the span keep their values; no source byte outside the span is read.
void blitBits(const uint8_t *src, int srcBit, uint8_t *dst, int dstBit, int64_t bits)
{
    const int64_t dstBytes = (dstBit + bits + 7) >> 3;
    const int endBit = int((dstBit + bits) & 7);
    const unsigned firstMask = 0xFFu >> dstBit;
    const unsigned lastMask = endBit ? (0xFFu << (8 - endBit)) & 0xFFu : 0xFFu;
    const auto merge = [](uint8_t &d, unsigned v, unsigned mask) { d = uint8_t((d & ~mask) | (v & mask)); };

    if (srcBit == dstBit) {
        if (dstBytes == 1) {
            merge(dst[0], src[0], firstMask & lastMask);
            return;
        }
        merge(dst[0], src[0], firstMask);
        if (dstBytes > 2)
            std::memmove(dst + 1, src + 1, size_t(dstBytes - 2));
        merge(dst[dstBytes - 1], src[dstBytes - 1], lastMask);
        return;
    }

    // Destination byte j is made of the 8 source bits from bit 8 j + shift on,
    // which start in source byte j + base at bit left.
    const int shift = srcBit - dstBit;
    const int64_t base = shift > 0 ? 0 : -1;
    const int left = shift > 0 ? shift : shift + 8;
    const int right = 8 - left;
    const int64_t lastSrc = (srcBit + bits - 1) >> 3;
    const auto load = [&](int64_t k) -> unsigned { return k >= 0 && k <= lastSrc ? src[k] : 0u; };
    const auto edgeByte = [&](int64_t j) -> unsigned {
        return (load(j + base) << left) | (load(j + base + 1) >> right);
    };

    if (dstBytes == 1) {
        merge(dst[0], edgeByte(0), firstMask & lastMask);
        return;
    }
    merge(dst[0], edgeByte(0), firstMask);
    // Every byte in between lies wholly inside the span, so both of its source
    // bytes do too.
    const uint8_t *s = src + 1 + base;
    for (int64_t j = 1; j < dstBytes - 1; ++j, ++s)
        dst[j] = uint8_t((s[0] << left) | (s[1] >> right));
    merge(dst[dstBytes - 1], edgeByte(dstBytes - 1), lastMask);
}

} // namespace

void QLGetRowRGBA(const uint8_t *const *planes, uint8_t *rgba, int32_t x, int32_t y, int32_t count, int32_t bytesPerRow,
                  int32_t bitsPerSample, int32_t samplesPerPixel, ColorSpace colorSpaceName, bool isPlanar,
                  bool hasAlpha)
{
    const bool rgb = isRGBSpace(colorSpaceName);
    const bool black = isBlackSpace(colorSpaceName);
    if (!rgb && !black && !isWhiteSpace(colorSpaceName)) {
        std::printf("Illegal colorspace '%s' in QLGetRowRGBA\n", ::colorSpaceName(colorSpaceName));
        std::fflush(stdout);
        std::exit(100);
    }
    if (count <= 0 || bitsPerSample <= 0)
        return;

    if (bitsPerSample == 8 && !isPlanar) {
        const MeshedByteReader reader(planes, x, y, bytesPerRow, samplesPerPixel);
        if (!rgb) {
            readGrey(reader, rgba, count, hasAlpha, black);
        } else if (hasAlpha) {
            if (samplesPerPixel == 4)
                getMeshedRGBA<4>(reader.p, rgba, count, 4);
            else
                getMeshedRGBA<0>(reader.p, rgba, count, samplesPerPixel);
        } else {
            if (samplesPerPixel == 3)
                getPackedRGB(reader.p, rgba, count);
            else
                getMeshedRGB<0>(reader.p, rgba, count, samplesPerPixel);
        }
        return;
    }
    if (bitsPerSample == 8) {
        const PlanarByteReader reader(planes, x, y, bytesPerRow, samplesPerPixel);
        if (rgb)
            readRGB(reader, rgba, count, hasAlpha);
        else
            readGrey(reader, rgba, count, hasAlpha, black);
        return;
    }
    const CursorReader reader(planes, x, y, bytesPerRow, bitsPerSample, samplesPerPixel, isPlanar);
    if (rgb)
        readRGB(reader, rgba, count, hasAlpha);
    else
        readGrey(reader, rgba, count, hasAlpha, black);
}

void QLGetRowCMYKA(const uint8_t *const *planes, uint8_t *cmyka, int32_t x, int32_t y, int32_t count,
                   int32_t bytesPerRow, int32_t bitsPerSample, int32_t samplesPerPixel, ColorSpace colorSpaceName,
                   bool isPlanar, bool hasAlpha)
{
    if (colorSpaceName != ColorSpace::DeviceCMYK)
        illegalColorSpace("QLGetRowCMYKA");
    if (count <= 0 || bitsPerSample <= 0)
        return;

    if (bitsPerSample == 8 && !isPlanar)
        readCMYK(MeshedByteReader(planes, x, y, bytesPerRow, samplesPerPixel), cmyka, count, hasAlpha);
    else if (bitsPerSample == 8)
        readCMYK(PlanarByteReader(planes, x, y, bytesPerRow, samplesPerPixel), cmyka, count, hasAlpha);
    else
        readCMYK(CursorReader(planes, x, y, bytesPerRow, bitsPerSample, samplesPerPixel, isPlanar), cmyka, count,
                 hasAlpha);
}

void QLPutRowRGBA(uint8_t *const *planes, const uint8_t *rgba, int32_t x, int32_t y, int32_t count, int32_t bytesPerRow,
                  int32_t bitsPerSample, int32_t samplesPerPixel, ColorSpace colorSpaceName, bool isPlanar,
                  bool hasAlpha)
{
    const bool rgb = isRGBSpace(colorSpaceName);
    const bool black = isBlackSpace(colorSpaceName);
    if (!rgb && !black && !isWhiteSpace(colorSpaceName))
        illegalColorSpace("QLPutRowRGBA");
    if (count <= 0 || bitsPerSample <= 0)
        return;

    if (bitsPerSample == 8 && !isPlanar) {
        const MeshedByteWriter writer(planes, x, y, bytesPerRow, samplesPerPixel);
        if (!rgb) {
            writeGrey(writer, rgba, count, black);
        } else if (hasAlpha) {
            if (samplesPerPixel == 4)
                putMeshedRGBA<4>(writer.p, rgba, count, 4);
            else
                putMeshedRGBA<0>(writer.p, rgba, count, samplesPerPixel);
        } else {
            if (samplesPerPixel == 3)
                putMeshedRGB<3>(writer.p, rgba, count, 3);
            else
                putMeshedRGB<0>(writer.p, rgba, count, samplesPerPixel);
        }
        return;
    }
    // For 8 bits a byte store is exactly what the bit cursor would do.
    if (bitsPerSample == 8) {
        const PlanarByteWriter writer(planes, x, y, bytesPerRow, samplesPerPixel);
        if (rgb)
            writeRGB(writer, rgba, count);
        else
            writeGrey(writer, rgba, count, black);
        return;
    }
    const CursorWriter writer(planes, x, y, bytesPerRow, bitsPerSample, samplesPerPixel, isPlanar);
    if (rgb)
        writeRGB(writer, rgba, count);
    else
        writeGrey(writer, rgba, count, black);
}

void QLPutRowCMYKA(uint8_t *const *planes, const uint8_t *cmyka, int32_t x, int32_t y, int32_t count,
                   int32_t bytesPerRow, int32_t bitsPerSample, int32_t samplesPerPixel, ColorSpace colorSpaceName,
                   bool isPlanar)
{
    if (colorSpaceName != ColorSpace::DeviceCMYK)
        illegalColorSpace("QLPutRowCMYKA");
    if (count <= 0 || bitsPerSample <= 0)
        return;

    if (bitsPerSample == 8 && !isPlanar)
        writeCMYK(MeshedByteWriter(planes, x, y, bytesPerRow, samplesPerPixel), cmyka, count);
    else if (bitsPerSample == 8)
        writeCMYK(PlanarByteWriter(planes, x, y, bytesPerRow, samplesPerPixel), cmyka, count);
    else
        writeCMYK(CursorWriter(planes, x, y, bytesPerRow, bitsPerSample, samplesPerPixel, isPlanar), cmyka, count);
}

void QLBlitRow(const uint8_t *const *sourcePlanes, int32_t sourceBytesPerRow, int32_t sourceX, int32_t sourceY,
               int32_t count, uint8_t *const *destinationPlanes, int32_t destinationBytesPerRow, int32_t destinationX,
               int32_t destinationY, int32_t bitsPerSample, int32_t samplesPerPixel, bool isPlanar)
{
    const int64_t bitsPerPixel = isPlanar ? int64_t(bitsPerSample) : int64_t(bitsPerSample) * samplesPerPixel;
    const int64_t bits = int64_t(count) * bitsPerPixel;
    if (count <= 0 || bits <= 0)
        return;
    const int64_t sourceStart = int64_t(sourceX) * bitsPerPixel;
    const int64_t destinationStart = int64_t(destinationX) * bitsPerPixel;
    const ptrdiff_t sourceOffset = rowOffset(sourceY, sourceBytesPerRow) + ptrdiff_t(sourceStart >> 3);
    const ptrdiff_t destinationOffset =
        rowOffset(destinationY, destinationBytesPerRow) + ptrdiff_t(destinationStart >> 3);
    const int planeCount = isPlanar ? samplesPerPixel : 1;
    for (int q = 0; q < planeCount; ++q)
        blitBits(sourcePlanes[q] + sourceOffset, int(sourceStart & 7), destinationPlanes[q] + destinationOffset,
                 int(destinationStart & 7), bits);
}

void QLBlitRect(const uint8_t *const *sourcePlanes, int32_t sourceBytesPerRow, int32_t sourceX, int32_t sourceY,
                int32_t width, int32_t height, uint8_t *const *destinationPlanes, int32_t destinationBytesPerRow,
                int32_t destinationX, int32_t destinationY, int32_t bitsPerSample, int32_t samplesPerPixel,
                bool isPlanar)
{
    for (int32_t row = 0; row < height; ++row)
        QLBlitRow(sourcePlanes, sourceBytesPerRow, sourceX, sourceY + row, width, destinationPlanes,
                  destinationBytesPerRow, destinationX, destinationY + row, bitsPerSample, samplesPerPixel, isPlanar);
}

int32_t QLColorSpaceFromNamedSpace(std::string_view name)
{
    if (name == "NSCalibratedRGBColorSpace")
        return 2;
    if (name == "NSDeviceRGBColorSpace")
        return 3;
    if (name == "NSCalibratedWhiteColorSpace" || name == "NSDeviceWhiteColorSpace")
        return 0;
    if (name == "NSCalibratedBlackColorSpace" || name == "NSDeviceBlackColorSpace")
        return 1;
    if (name == "NSDeviceCMYKColorSpace")
        return 4;
    return 5;
}
