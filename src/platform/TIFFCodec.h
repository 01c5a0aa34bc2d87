#pragma once
// TIFF through libtiff: decoding that keeps the file's own layout, and
// encoding of 8-bit rasters with a compression code and factor.

#include "ImageRep.h"

#include <optional>

class BitmapImageRep;
class OutputStream;
struct TIFFMetadata;

bool looksLikeTIFF(const ImageBytes &bytes);
DecodeResult decodeTIFF(const ImageBytes &bytes);
// From a file: an uncompressed, upright 8-bit RGB strip image has its rows
// read from the file straight into the compact layout, and only the rest of
// the file into memory, so the peak stays near the pixel bytes. Empty for
// every other layout (and for a file libtiff cannot open): the caller reads
// the whole file and calls decodeTIFF. *rest receives the file without its
// rows, which holds every directory (for the metadata).
std::optional<DecodeResult> decodeTIFFFile(int fd, size_t size, ImageBytes *rest);
// The whole file in memory; empty with the reason on failure.
QByteArray encodeTIFF(const BitmapImageRep &rep, int compression, float factor, QString *error);
// The same file written into `out` (through memory first when `out` cannot
// seek), with the tags of `metadata` when given. False with the reason on
// failure; when the stream failed, the reason is the stream's.
bool encodeTIFF(const BitmapImageRep &rep, int compression, float factor, OutputStream &out, QString *error,
                const TIFFMetadata *metadata = nullptr);
