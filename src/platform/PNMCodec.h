#pragma once
// Netpbm P1 ... P6 (bitmap, grey and colour, plain and raw), maxval up to
// 65535, read by hand: raw 8-bit rows go straight into the final bitmap;
// a maxval above 255 is kept at 16 bits (v * 65535 / maxval, rounded).
// From a file the rows are read as they are needed rather than after a
// copy of the whole file, so the peak stays near the pixel bytes, and a file
// that shrinks meanwhile is refused with its reason.

#include "DecodeError.h"
#include "ImageRep.h"

class ImageSource;
struct ImageReader;

const ImageReader &pnmReader();
bool looksLikePNM(const uint8_t *data, size_t size);
// Through the reader alone, as imageRepWithData reads Netpbm bytes.
DecodeResult decodePNM(const ImageBytes &bytes);

struct PNMHeader {
    int kind = 0; // 1 ... 6
    qint64 width = 0;
    qint64 height = 0;
    qint64 maxval = 1;
    QByteArray format; // "PBM", "PGM" or "PPM"
};
// The header, read from the source's position up to the first sample, or
// the reason there is none (damaged, or truncated when the data ends).
DecodeError readPNMHeader(ImageSource &source, PNMHeader &header);
