#pragma once
// Fixtures and peers for the writer tests: small synthetic bitmaps in several
// layouts, Ghostscript as the PostScript decoder and renderer, libjpeg as
// the JPEG decoder, and a walker over the segments of a JPEG stream.

#include "BitmapImageRep.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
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
