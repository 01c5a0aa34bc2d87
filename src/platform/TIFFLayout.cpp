/*
 * Works out how a TIFF directory's samples are stored, which way they will be decoded, and how
 * decoded samples are brought to the bitmap's form. describeTIFFDecoding completes a layout with
 * its colour interpretation and extra samples, asks tiffGoesThroughRGBA for the route and sets the
 * probe's depth and alpha from the answer. samplesToBigEndian and premultiply change a bitmap in
 * place; for 16-bit samples the byte swap has to come first, since premultiply loads them most
 * significant byte first.
 */
#include "TIFFLayout.h"

#include "BitmapImageRep.h"
#include "ByteOrder.h"
#include "DecoderCatalog.h"

#include <bit>
#include <utility>

void readTIFFSampleLayout(TIFF *tif, TIFFLayout &layout)
{
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &layout.planarConfig);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &layout.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &layout.fillOrder);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    layout.tiled = TIFFIsTiled(tif);
}

int tiffColourSamples(uint16_t photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_PALETTE: return 1;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR: return 3;
    case PHOTOMETRIC_SEPARATED: return 4;
    default: return 0;
    }
}

// Needs exactly one extra sample and a matching total: 4 samples for RGB, 2 for grey. An extra
// sample whose kind is stated is left as the file states it.
bool tiffExtraIsAlpha(const TIFFLayout &layout)
{
    const bool greyOrRGB = layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE
        || layout.photometric == PHOTOMETRIC_RGB;
    return greyOrRGB && layout.extraCount == 1 && layout.firstExtra == EXTRASAMPLE_UNSPECIFIED
        && layout.samplesPerPixel == (layout.photometric == PHOTOMETRIC_RGB ? 4 : 2);
}

bool tiffGoesThroughRGBA(TIFF *tif, const TIFFLayout &layout)
{
    // JPEG data takes the RGBA route whatever its photometric value says.
    const bool jpeg = layout.compression == COMPRESSION_JPEG || layout.compression == COMPRESSION_OJPEG;
    const bool unassociated = layout.hasAlpha() && layout.firstExtra == EXTRASAMPLE_UNASSALPHA;
    // Only colour plus at most one alpha sample fits the bitmap layout.
    const bool fits = layout.samplesPerPixel == layout.colorSamples + (layout.hasAlpha() ? 1 : 0)
        && layout.samplesPerPixel <= BitmapImageRep::kMaxPlanes;
    // premultiply handles only 8 and 16 bits, so unassociated alpha at other depths has to go
    // through RGBA.
    if (layout.photometric == PHOTOMETRIC_YCBCR || jpeg || !fits
        || (unassociated && layout.bitsPerSample != 8 && layout.bitsPerSample != 16))
        return true;
    if (layout.photometric == PHOTOMETRIC_PALETTE && layout.samplesPerPixel != 1)
        return true;
    if (layout.tiled) {
        uint32_t tileWidth = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        // A tile 20 pixels wide at 1 bit ends 4 bits into a byte, so the next tile's pixels would
        // not start on a byte boundary.
        if ((uint64_t(tileWidth) * layout.bitsPerPixel()) % 8 != 0)
            return true;
    }
    return false;
}

// The layout is taken by value, so what is filled in here does not reach the caller's copy. When
// the photometric tag is missing or not one that is read, the probe is left as it was.
void describeTIFFDecoding(TIFF *tif, TIFFLayout layout, ImageProbe &probe)
{
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric) != 1)
        return;
    layout.colorSamples = tiffColourSamples(layout.photometric);
    if (layout.colorSamples == 0)
        return;
    uint16_t *extraTypes = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &layout.extraCount, &extraTypes) == 1 && layout.extraCount > 0
        && extraTypes)
        layout.firstExtra = extraTypes[0];
    else
        layout.extraCount = 0;
    // This must come before the route is chosen: hasAlpha does not count an unspecified extra
    // sample, so grey or RGB with one would fail the sample count test and be sent through RGBA.
    if (tiffExtraIsAlpha(layout))
        layout.firstExtra = EXTRASAMPLE_UNASSALPHA;
    const bool separated = layout.photometric == PHOTOMETRIC_SEPARATED;
    const bool palette = layout.photometric == PHOTOMETRIC_PALETTE;
    if (tiffGoesThroughRGBA(tif, layout)) {
        // Unlike hasAlpha, this accepts several extra samples as long as the first is alpha. The
        // probe's deep is not touched on this route.
        probe.alpha = layout.extraCount > 0
            && (layout.firstExtra == EXTRASAMPLE_ASSOCALPHA || layout.firstExtra == EXTRASAMPLE_UNASSALPHA);
        return;
    }
    probe.deep = !palette && !separated && layout.bitsPerSample == 16;
    probe.alpha = layout.hasAlpha() && (layout.bitsPerSample == 8 || layout.bitsPerSample == 16 || separated);
}

DeepStoredSamples tiffDeepStoredSamples(const TIFFLayout &layout)
{
    DeepStoredSamples stored;
    stored.colours = layout.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    // RGB with 4 samples has alpha, and so does grey with 2.
    stored.alpha = layout.samplesPerPixel > stored.colours;
    stored.inverted = layout.photometric == PHOTOMETRIC_MINISWHITE;
    return stored;
}

void samplesToBigEndian(BitmapImageRep &rep)
{
    if constexpr (std::endian::native == std::endian::big)
        return;
    // Whole rows are swapped, padding included, so no pixel width is needed. A second call on the
    // same bitmap would undo the first.
    const size_t bytes = size_t(rep.bytesPerRow()) * size_t(rep.pixelsHigh());
    for (int p = 0; p < rep.numberOfPlanes(); ++p) {
        uint8_t *plane = rep.getBitmapDataPlanes()[p];
        for (size_t i = 0; i + 1 < bytes; i += 2)
            std::swap(plane[i], plane[i + 1]);
    }
}

// Works only at 8 or 16 bits per sample, and relies on alpha coming directly after the colour
// samples. Each call scales the colours again, so it must run once per bitmap.
void premultiply(BitmapImageRep &rep, const TIFFLayout &layout)
{
    const int spp = layout.samplesPerPixel;
    const int alphaIndex = layout.colorSamples;
    const int bytesPerSample = layout.bitsPerSample / 8;
    const uint32_t maxValue = (1u << layout.bitsPerSample) - 1;
    auto load = [&](const uint8_t *p) -> uint32_t { return bytesPerSample == 1 ? p[0] : loadBigEndian16(p); };
    auto store = [&](uint8_t *p, uint32_t v) {
        if (bytesPerSample == 1) {
            p[0] = uint8_t(v);
        } else {
            p[0] = uint8_t(v >> 8);
            p[1] = uint8_t(v);
        }
    };
    uint8_t *const *planes = rep.getBitmapDataPlanes();
    const int bpr = rep.bytesPerRow();
    for (int y = 0; y < rep.pixelsHigh(); ++y) {
        for (int x = 0; x < rep.pixelsWide(); ++x) {
            auto sample = [&](int s) -> uint8_t * {
                // Planar samples have a plane each, so x advances by one sample; interleaved ones
                // share plane 0, where x advances by a whole pixel.
                if (layout.planar())
                    return planes[s] + size_t(y) * bpr + size_t(x) * bytesPerSample;
                return planes[0] + size_t(y) * bpr + (size_t(x) * spp + s) * bytesPerSample;
            };
            const uint32_t a = load(sample(alphaIndex));
            // Opaque pixels would come out unchanged, so they are skipped.
            if (a == maxValue)
                continue;
            for (int s = 0; s < alphaIndex; ++s) {
                uint8_t *p = sample(s);
                // Adding half the maximum rounds to nearest: 200 at alpha 128 gives (25600 + 127)
                // / 255 = 100. At 16 bits the largest sum, 65535 * 65535 + 32767, still fits in 32
                // bits.
                store(p, (load(p) * a + maxValue / 2) / maxValue);
            }
        }
    }
}
