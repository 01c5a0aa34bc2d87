#pragma once
// TIFF through libtiff: 8-bit rasters, and the program's own pixels
// (compact-layout reps) at 8 or 16 bits a sample with their alpha as an
// unassociated extra sample, encoded with a compression code and factor,
// and with the tags of what the picture carries. JPEG data is 8-bit and
// opaque: a rep with 16-bit samples or alpha asked for it is written with
// LZW instead (the savers round and flatten it first, see BitmapWriting.h).
// Rows go to libtiff one at a time (uncompressed: a strip at a time), so a
// file needs no second copy of the picture.

#include <QByteArray>
#include <QString>

class BitmapImageRep;
class OutputStream;
struct TIFFMetadata;

// The whole file in memory; empty with the reason on failure.
QByteArray encodeTIFF(const BitmapImageRep &rep, int compression, float factor, QString *error);
// The same file written into `out` (through memory first when `out` cannot
// seek), with the tags of `metadata` when given. False with the reason on
// failure; when the stream failed, the reason is the stream's.
bool encodeTIFF(const BitmapImageRep &rep, int compression, float factor, OutputStream &out, QString *error,
                const TIFFMetadata *metadata = nullptr);
