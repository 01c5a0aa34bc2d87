#pragma once
// TIFF through libtiff: 8-bit rasters encoded with a compression code and
// factor, and with the tags of what the picture carries.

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
