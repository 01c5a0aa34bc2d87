#pragma once
// TIFF through libtiff: decoding that keeps the file's own layout (the
// writer is TIFFWriter.h).

#include "ImageRep.h"

#include <optional>

bool looksLikeTIFF(const ImageBytes &bytes);
DecodeResult decodeTIFF(const ImageBytes &bytes);
// From a file: an uncompressed, upright 8-bit RGB strip image has its rows
// read from the file straight into the compact layout, and only the rest of
// the file into memory, so the peak stays near the pixel bytes. Empty for
// every other layout (and for a file libtiff cannot open): the caller reads
// the whole file and calls decodeTIFF. *rest receives the file without its
// rows, which holds every directory (for the metadata).
std::optional<DecodeResult> decodeTIFFFile(int fd, size_t size, ImageBytes *rest);
