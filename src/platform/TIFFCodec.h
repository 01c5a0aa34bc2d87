#pragma once
// TIFF through libtiff: decoding that keeps the file's own layout, and
// encoding of 8-bit rasters with a compression code and factor.

#include "ImageRep.h"

class BitmapImageRep;
class OutputStream;
struct TIFFMetadata;

bool looksLikeTIFF(const ImageBytes &bytes);
DecodeResult decodeTIFF(const ImageBytes &bytes);
// The whole file in memory; empty with the reason on failure.
QByteArray encodeTIFF(const BitmapImageRep &rep, int compression, float factor, QString *error);
// The same file written into `out` (through memory first when `out` cannot
// seek), with the tags of `metadata` when given. False with the reason on
// failure; when the stream failed, the reason is the stream's.
bool encodeTIFF(const BitmapImageRep &rep, int compression, float factor, OutputStream &out, QString *error,
                const TIFFMetadata *metadata = nullptr);
