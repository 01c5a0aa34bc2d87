#pragma once
// Small DNG files written through libtiff, for the camera raw reader's
// tests and fuzz seeds: a Bayer mosaic of a chart of flat patches (four
// columns, two rows) in 16-bit samples, with black and white levels, a
// colour matrix, an as-shot neutral, the camera's make and model and an
// orientation.

#include <QString>

#include <array>
#include <cstdint>

struct SyntheticDNG {
    // The colours of the mosaic's top-left 2 x 2 cell, left to right, top
    // to bottom ("RGGB", "GRBG", "GBRG", "BGGR").
    const char *layout = "RGGB";
    int width = 64; // even; each patch is a quarter of it wide
    int height = 32; // even; each patch is half of it high
    int orientation = 1;
    uint16_t blackLevel = 512;
    uint16_t whiteLevel = 60000;
    std::array<float, 3> asShotNeutral{0.5f, 1.0f, 0.7f};
    const char *make = "Vivenza";
    const char *model = "Chart Camera 1";
};

// The camera's linear response (0 ... 1 of the range between the black and
// the white level) of chart patch `patch` (0 ... 7, row by row). Patch 0
// is grey: its response is the as-shot neutral, scaled.
std::array<double, 3> syntheticPatchResponse(const SyntheticDNG &dng, int patch);

// Writes the file; false (with nothing reliable at the path) on failure.
bool writeSyntheticDNG(const QString &path, const SyntheticDNG &dng);
