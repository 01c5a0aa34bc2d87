#pragma once
// Netpbm P1 ... P6 (bitmap, grey and colour, plain and raw), maxval up to
// 65535, read by hand: raw 8-bit rows go straight into the final bitmap.
// From a file the rows are read as they are needed rather than after a
// copy of the whole file, so the peak stays near the pixel bytes, and a file
// that shrinks meanwhile is refused with its reason.

#include "ImageRep.h"

bool looksLikePNM(const uint8_t *data, size_t size);
DecodeResult decodePNM(const ImageBytes &bytes);
// `fd` open for reading at offset 0, `size` its size when opened.
DecodeResult decodePNMFile(int fd, size_t size);
