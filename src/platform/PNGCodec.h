#pragma once
// PNG through libpng: every layout reduced to 8 bits a sample (palette and
// low-depth grey expanded, 16-bit scaled), rows decoded straight into the
// final bitmap, alpha premultiplied as the rows arrive.

#include "ImageRep.h"

bool looksLikePNG(const ImageBytes &bytes);
DecodeResult decodePNG(const ImageBytes &bytes);
