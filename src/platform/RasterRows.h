#pragma once
// What the direct decoders (JPEG, PNG, PNM) share: the pixel-limit test of
// the admission check (DecoderCatalog.h), the resolution and orientation a
// file states, and the rows they write, turned upright on the way into the
// final bitmap.

#include "BitmapImageRep.h"
#include "Orientation.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct StatedResolution {
    double x = 0.0; // dots per inch
    double y = 0.0;
};

// The pHYs chunk of a PNG, when it gives pixels per metre.
std::optional<StatedResolution> pngStatedResolution(const uint8_t *data, size_t size);
// The JFIF APP0 density of a JPEG, when it is in dots per inch or per centimetre.
std::optional<StatedResolution> jpegStatedResolution(const uint8_t *data, size_t size);

// "truncated PNG data: the file ends before the picture does" and the like
// (DecodeError::truncated's reason).
QString truncatedMessage(const QByteArray &format);
// Whether a width x height image is past the pixel limit: the one test.
bool exceedsPixelLimit(qint64 width, qint64 height);

// Writes stored rows of a width x height raster into `rep`, which holds
// the upright picture for an Exif orientation (1 ... 8; 5 ... 8 swap the
// sides). Where a stored row lands as one row of the rep in order (1 and 4)
// the decoder writes into the rep itself; otherwise into one of kBatch
// scratch rows that put() spreads over the rep. Stored rows are 8-bit
// samples, the rep's bytes a pixel each.
class UprightRows {
public:
    static constexpr int kBatch = 16;
    UprightRows(BitmapImageRep &rep, int storedWidth, int storedHeight, int orientation);
    // Valid for kBatch consecutive rows at a time (until their put()).
    uint8_t *rowFor(int y);
    void put(int y);

private:
    uint8_t *m_base;
    size_t m_bytesPerRow;
    int m_bytesPerPixel;
    int m_width;
    int m_height;
    int m_orientation;
    bool m_direct;
    std::vector<uint8_t> m_scratch;
};

// Whether every pixel of an 8-bit meshed RGB (or RGBA) rep has equal red,
// green and blue: such pictures are kept as grey, as Qt's readers report them.
bool allPixelsGrey(const BitmapImageRep &rep);
// The grey picture of such a rep, made in place in its memory (one sample
// or two with alpha, rows of the smallest size); the rep's own is dropped.
std::unique_ptr<BitmapImageRep> greyInPlace(std::unique_ptr<BitmapImageRep> rep);

// The picture of an 8- or 16-bit grey or RGB rep (meshed or planar, 16-bit
// samples most significant byte first, an alpha sample last) in the compact
// layout at `bitsPerSample` (8 or 16), with an alpha plane at that depth
// when the rep has alpha. Associated alpha is undone (c * max / a, rounded
// and limited to max; colour 0 where a is 0). Empty without the memory.
std::unique_ptr<BitmapImageRep> compactFromRep(const BitmapImageRep &rep, int bitsPerSample, bool associated);

// How stored 16-bit grey or RGB samples (in this machine's byte order, an
// alpha sample after the colour when there is one) go into a compact rep at
// 16 bits: grey is spread over red, green and blue, min-is-white grey is
// inverted, and alpha goes into the rep's plane as it is stored.
struct DeepStoredSamples {
    int colours = 3; // 1 or 3
    bool alpha = false;
    bool inverted = false;
    int samplesPerPixel() const { return colours + (alpha ? 1 : 0); }
};
// Pixels [x, x + count) of row y of the rep from meshed stored samples.
void placeDeepPixels(BitmapImageRep &rep, const DeepStoredSamples &stored, int y, int x, int count,
                     const uint16_t *samples);
// The same from one plane of a planar file: sample `sample` of each pixel
// (0 ... colours - 1 colour, colours the alpha).
void placeDeepPlane(BitmapImageRep &rep, const DeepStoredSamples &stored, int sample, int y, int x, int count,
                    const uint16_t *samples);
// Undoes associated alpha in rows [first, first + count) of a 16-bit compact
// rep, as compactFromRep does: c * max / a rounded and limited, 0 where a is 0.
void unassociateDeepRows(BitmapImageRep &rep, int first, int count);

inline uint8_t premultiplied(int value, int alpha) { return uint8_t((value * alpha + 127) / 255); }
