#pragma once
// What the TIFF reader knows of a directory's samples before it reads a
// pixel, and the decisions that follow from it alone: whether the pixels go
// through libtiff's RGBA reader, and what depth and alpha the decoded
// picture keeps (which the probe tells the memory budget). Shared by the
// probe and the decoding so that the two cannot disagree.

#include "RasterRows.h"

#include <tiffio.h>

#include <cstdint>

class BitmapImageRep;
struct ImageProbe;

struct TIFFLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = 0;
    uint16_t planarConfig = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t extraCount = 0;
    uint16_t firstExtra = EXTRASAMPLE_UNSPECIFIED;
    int colorSamples = 1;
    bool tiled = false;

    bool planar() const { return planarConfig == PLANARCONFIG_SEPARATE && samplesPerPixel > 1; }
    int planes() const { return planar() ? samplesPerPixel : 1; }
    uint64_t bitsPerPixel() const { return planar() ? bitsPerSample : uint64_t(bitsPerSample) * samplesPerPixel; }
    uint64_t bytesPerRow() const { return (uint64_t(width) * bitsPerPixel() + 7) / 8; }
    bool hasAlpha() const
    {
        return extraCount == 1 && (firstExtra == EXTRASAMPLE_ASSOCALPHA || firstExtra == EXTRASAMPLE_UNASSALPHA);
    }
};

// The directory's sample layout, with the format's defaults for what it
// leaves out (not the colour interpretation or the extra samples).
void readTIFFSampleLayout(TIFF *tif, TIFFLayout &layout);
// The colour samples of a colour interpretation (0 for one not read).
int tiffColourSamples(uint16_t photometric);
// Whether the one extra sample beside grey or RGB is alpha of no stated
// kind, which is read as unassociated (as libvips reads it).
bool tiffExtraIsAlpha(const TIFFLayout &layout);
// Whether the pixels are read through libtiff's RGBA reader (8-bit RGB,
// alpha associated) rather than in the file's own layout: YCbCr, JPEG
// compression, extra samples beside colour and alpha, unassociated alpha
// below 8 bits, palettes with more than the index, tiles whose width does
// not fill whole bytes. The colour interpretation, colour samples and extra
// samples must be in the layout.
bool tiffGoesThroughRGBA(TIFF *tif, const TIFFLayout &layout);
// Sets the probe's deep and alpha: 16-bit grey and RGB read in the file's
// layout are kept at 16 bits; alpha is kept when libtiff's RGBA reader
// hands it out or when it is 8 or 16 bits (or beside CMYK, which is
// converted at 8 or 16).
void describeTIFFDecoding(TIFF *tif, TIFFLayout layout, ImageProbe &probe);

// How the stored samples of a 16-bit grey or RGB layout (at most one alpha
// sample) go into the compact layout.
DeepStoredSamples tiffDeepStoredSamples(const TIFFLayout &layout);

// Whether a strip of a 16-bit picture decoded into the compact layout is
// decoded a row at a time rather than into a buffer of the strip: one of
// more than 8 MB (a picture stored as one strip), which would otherwise be
// a second copy of much of the picture.
inline bool tiffDecodesStripByRows(uint64_t stripBytes) { return stripBytes > (uint64_t(8) << 20); }

// libtiff delivers 16-bit samples in host order; bitmaps keep them most
// significant byte first.
void samplesToBigEndian(BitmapImageRep &rep);
// Unassociated alpha (8 or 16 bits) becomes associated: colour * alpha / max.
void premultiply(BitmapImageRep &rep, const TIFFLayout &layout);
