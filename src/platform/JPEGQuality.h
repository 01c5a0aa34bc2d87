#pragma once
// JPEG quality and the TIFF JPEG factor. A factor f is written with libjpeg
// quality q = 100 - 2.5 f (rounded, limited to 1 ... 100): factor 10 is
// quality 75. Reading estimates q from the stream's quantisation tables.

#include <cstddef>
#include <cstdint>

int jpegQualityForFactor(float factor);
float jpegFactorForQuality(int quality);

// The libjpeg quality (1 ... 100) whose standard tables best match the
// quantisation tables (DQT segments) of a JPEG stream or of a TIFF
// JPEGTables field; 0 when the bytes hold no quantisation table.
int estimateJPEGQuality(const uint8_t *bytes, size_t size);
