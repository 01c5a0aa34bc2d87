#pragma once
// Fixtures and peers for the writer tests: small synthetic bitmaps in several
// layouts, Ghostscript as the PostScript decoder and renderer, libjpeg as
// the JPEG decoder, and a walker over the segments of a JPEG stream.

#include "BitmapImageRep.h"
#include "CompactBitmap.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const QByteArray &a);
QByteArray arrayOf(const Bytes &b);

// An image as straight 8-bit colour samples, pixel after pixel from the top
// left, `channels` samples per pixel (1 grey, 3 RGB, 4 CMYK).
struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 0;
    Bytes samples;

    uint8_t at(int x, int y, int c) const
    {
        return samples[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)];
    }
};

// Pseudo-random samples with constant stretches (runs for the run-length
// encoder), the same for the same seed.
Pixels noisyPixels(int width, int height, int channels, uint32_t seed);
// Slowly varying samples, which JPEG keeps close.
Pixels smoothPixels(int width, int height, int channels);

// 8-bit bitmaps holding the pixels; size in points = size in pixels.
// Meshed, optionally with an opaque alpha sample after the colour samples.
std::unique_ptr<BitmapImageRep> meshedBitmap(const Pixels &p, ColorSpace space, bool alpha = false);
// One plane per sample.
std::unique_ptr<BitmapImageRep> planarBitmap(const Pixels &p, ColorSpace space);
// 16-bit samples, most significant byte first; the low byte is noise.
std::unique_ptr<BitmapImageRep> sixteenBitBitmap(const Pixels &p, ColorSpace space);
// The same bitmap with every sample inverted (255 - v), for black spaces.
Pixels inverted(const Pixels &p);

double meanAbsoluteError(const Pixels &a, const Pixels &b);
// Empty when both hold the same samples; else where they first differ.
std::string firstDifference(const Pixels &actual, const Pixels &expected);

// Bound on the mean absolute error per sample of smoothPixels images after
// JPEG at quality 75 (libjpeg gives about 0.5 to 1.2). Swapped channels,
// shifted rows or runs, or a wrong colour transform give tens of levels.
constexpr double kQ75MeanError = 2.0;

// Ghostscript.
bool haveGhostscript();
// Runs gs with the arguments; its standard output, or empty with the reason
// (exit status and what it printed) in *failure.
QByteArray runGhostscript(const QStringList &arguments, QString *failure);
// Decodes PostScript filter data: `filters` is the decode filter chain as
// PostScript text, e.g. "/ASCII85Decode filter /RunLengthDecode filter".
Bytes decodeWithGhostscript(const QByteArray &encoded, const char *filters, QString *failure);

enum class RenderDevice { Grey, RGB, CMYK };
// Renders an EPS file at 72 pixels per inch, cropped to its bounding box,
// as 8-bit grey, RGB (both on ppmraw) or CMYK (tiff32nc).
Pixels renderEPS(const QByteArray &eps, RenderDevice device, QString *failure);

// libjpeg decoding; the colour space of the result is libjpeg's default for
// the stream (grey, RGB from YCbCr, or CMYK). Empty on error.
Pixels decodeJPEG(const QByteArray &jpeg, QString *failure = nullptr);

// One marker segment: the marker byte after FF and the bytes after the
// length field (none for SOI and EOI). For SOS, `scanBytes` counts the
// entropy-coded bytes that follow it.
struct Segment {
    uint8_t marker = 0;
    Bytes payload;
    size_t scanBytes = 0;
};
// The stream's segments in order; empty with the reason when it is not a
// well-formed JPEG stream that ends with EOI exactly at its end.
std::vector<Segment> jpegSegments(const QByteArray &jpeg, QString *failure = nullptr);
std::vector<uint8_t> markersOf(const std::vector<Segment> &segments);

// A little-endian TIFF-structured block of directories, as readImageMetadata
// keeps a photo's EXIF data.
class EXIFBlock {
public:
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        QByteArray value; // little-endian; a directory's index for pointers
    };
    // Directory 0 is the first one; the others are reached by pointer
    // entries (EXIF 0x8769, GPS 0x8825) whose value is the index.
    std::vector<std::vector<Entry>> directories{1};

    static QByteArray text(const char *s) { return QByteArray(s, qsizetype(std::strlen(s) + 1)); }
    static QByteArray rationals(std::initializer_list<std::pair<uint32_t, uint32_t>> values)
    {
        QByteArray b;
        for (const auto &[n, d] : values) {
            put32(b, n);
            put32(b, d);
        }
        return b;
    }

    QByteArray bytes() const
    {
        // Directories one after the other from offset 8, each followed by
        // its values.
        std::vector<uint32_t> at(directories.size());
        uint32_t offset = 8;
        for (size_t i = 0; i < directories.size(); ++i) {
            at[i] = offset;
            offset += 2 + 12 * uint32_t(directories[i].size()) + 4;
            for (const Entry &e : directories[i])
                if (e.value.size() > 4)
                    offset += uint32_t(e.value.size() + 1) & ~1u;
        }
        QByteArray b("II*\0", 4);
        put32(b, 8);
        for (size_t i = 0; i < directories.size(); ++i) {
            const auto &entries = directories[i];
            put16(b, uint16_t(entries.size()));
            uint32_t data = at[i] + 2 + 12 * uint32_t(entries.size()) + 4;
            QByteArray values;
            for (const Entry &e : entries) {
                put16(b, e.tag);
                put16(b, e.type);
                put32(b, e.count);
                if (e.tag == 0x8769 || e.tag == 0x8825) {
                    put32(b, at[size_t(e.value.toInt())]);
                } else if (e.value.size() <= 4) {
                    b += e.value + QByteArray(4 - e.value.size(), '\0');
                } else {
                    put32(b, data + uint32_t(values.size()));
                    values += e.value;
                    if (values.size() % 2)
                        values += '\0';
                }
            }
            put32(b, 0);
            b += values;
        }
        return b;
    }

private:
    static void put16(QByteArray &b, uint16_t v)
    {
        b += char(v & 0xff);
        b += char(v >> 8);
    }
    static void put32(QByteArray &b, uint32_t v)
    {
        put16(b, uint16_t(v & 0xffff));
        put16(b, uint16_t(v >> 16));
    }
};

// A picture of the program's own pixel store, w x h, at 16 bits a sample
// (`deep`) or 8, every sample its own pseudo-random value over the whole
// range (the same for the same seed); grey (R == G == B) when asked, and
// with an alpha plane when asked, whose first pixel is fully transparent,
// the second fully opaque and the rest anything.
std::unique_ptr<CompactBitmap> storedPicture(int width, int height, bool deep, bool alpha, bool grey = false,
                                             uint32_t seed = 1);
// Sample c (0 ... 2) of pixel (x, y), and its alpha (the full value without
// a plane), as stored: 8-bit values for an 8-bit picture.
uint16_t sampleOf(const CompactBitmap &bitmap, int x, int y, int c);
uint16_t alphaOf(const CompactBitmap &bitmap, int x, int y);
