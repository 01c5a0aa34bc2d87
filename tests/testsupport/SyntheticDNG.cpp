/*
 * Writes a raw test chart whose sample values can be worked out in advance. writeSyntheticDNG
 * checks the layout and sizes, sets the tags, then fills each mosaic sample from
 * syntheticPatchResponse, which a test can call as well to learn what to expect. The two agree as
 * long as both get the same SyntheticDNG.
 */
#include "SyntheticDNG.h"

#include <tiffio.h>

#include <cstring>
#include <vector>

// The greys are multiples of the neutral, so dividing by it makes their channels equal: by default
// patch 0 is 0.15, 0.3, 0.21. The zero rows in the table just hold the places of these patches.
// `patch` must be 0 to 7, as the index is not checked.
std::array<double, 3> syntheticPatchResponse(const SyntheticDNG &dng, int patch)
{
    // Grey from the neutral, then saturated and mixed colours, a dark and a
    // light grey.
    static const std::array<double, 3> colours[8] = {
        {0, 0, 0}, {0.60, 0.10, 0.08}, {0.08, 0.45, 0.10}, {0.05, 0.12, 0.50},
        {0, 0, 0}, {0.50, 0.35, 0.20}, {0.10, 0.40, 0.45}, {0, 0, 0},
    };
    const auto &n = dng.asShotNeutral;
    if (patch == 0)
        return {0.3 * n[0], 0.3 * n[1], 0.3 * n[2]};
    if (patch == 4)
        return {0.05 * n[0], 0.05 * n[1], 0.05 * n[2]};
    if (patch == 7)
        return {0.8 * n[0], 0.8 * n[1], 0.8 * n[2]};
    return colours[patch];
}

bool writeSyntheticDNG(const QString &path, const SyntheticDNG &dng)
{
    // Each patch is then an even number of samples wide and high, so no 2 x 2 cell straddles two
    // patches.
    if (std::strlen(dng.layout) != 4 || dng.width % 8 || dng.height % 4)
        return false;
    uint8_t pattern[4];
    for (int i = 0; i < 4; ++i) {
        const char c = dng.layout[i];
        // The number serves both as the colour code in the file's pattern and as the index into a
        // patch's response.
        pattern[i] = c == 'R' ? 0 : c == 'G' ? 1 : 2;
    }
    TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif)
        return false;
    const uint8_t version[4] = {1, 4, 0, 0};
    const uint16_t repeat[2] = {2, 2};
    const float black = dng.blackLevel;
    const uint32_t white = dng.whiteLevel;
    // XYZ to camera, as a camera's matrix looks (rows sum to about one).
    const float matrix[9] = {0.8716f, -0.2692f, -0.0817f, -0.4418f, 1.2034f, 0.2567f, -0.0866f, 0.1631f, 0.6528f};
    const float neutral[3] = {dng.asShotNeutral[0], dng.asShotNeutral[1], dng.asShotNeutral[2]};
    // TIFFSetField is variadic and converts nothing to the tag's type, hence the casts on the
    // values below.
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(dng.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(dng.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803); // colour filter array
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(dng.orientation));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(dng.height));
    TIFFSetField(tif, TIFFTAG_MAKE, dng.make);
    TIFFSetField(tif, TIFFTAG_MODEL, dng.model);
    TIFFSetField(tif, TIFFTAG_SOFTWARE, "Vivenza test chart");
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, (QByteArray(dng.make) + ' ' + dng.model).constData());
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    TIFFSetField(tif, TIFFTAG_BLACKLEVEL, 1, &black);
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, uint16_t(21)); // D65
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);

    std::vector<uint16_t> row(size_t(dng.width));
    const double range = double(dng.whiteLevel) - dng.blackLevel;
    bool ok = true;
    for (int y = 0; y < dng.height && ok; ++y) {
        for (int x = 0; x < dng.width; ++x) {
            // At 64 x 32, the sample x = 40, y = 20 gives 1 * 4 + 2, patch 6.
            const int patch = (y * 2 / dng.height) * 4 + x * 4 / dng.width;
            const std::array<double, 3> response = syntheticPatchResponse(dng, patch);
            const int colour = pattern[(y & 1) * 2 + (x & 1)];
            // With the default levels a response of 0.15 gives 512 + 0.15 * 59488 + 0.5, cut to
            // 9435.
            row[size_t(x)] = uint16_t(dng.blackLevel + response[size_t(colour)] * range + 0.5);
        }
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    // Closing also writes out the directory and frees the handle, so it follows a failed row too.
    TIFFClose(tif);
    return ok;
}
