#pragma once
// PNG through libpng: every layout reduced to 8 bits a sample (palette and
// low-depth grey expanded, 16-bit scaled), rows decoded straight into the
// final bitmap, alpha premultiplied as the rows arrive. From a file the
// rows are read as they are needed rather than after a copy of it; a file
// that shrinks meanwhile is refused with its reason.

#include "ImageRep.h"

struct ImageReader;

const ImageReader &pngReader();
bool looksLikePNG(const ImageBytes &bytes);
bool looksLikePNG(const uint8_t *data, size_t size);
// Through the reader alone, as imageRepWithData reads PNG bytes.
DecodeResult decodePNG(const ImageBytes &bytes);

// The file without its image data: the signature and every other chunk up
// to IEND, a PNG that exiv2 reads the metadata from and that states the
// resolution.
QByteArray pngChunksBesideImageData(int fd, size_t size);
