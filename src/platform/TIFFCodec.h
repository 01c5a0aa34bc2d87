#pragma once
// TIFF through libtiff: decoding that keeps the file's own layout (the
// writer is TIFFWriter.h). From a file, an uncompressed, upright 8-bit RGB
// strip image has its rows read from the file straight into the compact
// layout, and only the rest of the file into memory, so the peak stays near
// the pixel bytes; every other layout is read from a copy of the file. CMYK
// arrives as RGB (CMYKConversion.h).

#include "ImageRep.h"

struct ImageReader;

const ImageReader &tiffReader();
bool looksLikeTIFF(const ImageBytes &bytes);
// Through the reader alone, as imageRepWithData reads TIFF bytes.
DecodeResult decodeTIFF(const ImageBytes &bytes);
