#pragma once
// Writing the program's pixel store in an export type: the one way the
// window and vivenza-batch save a picture. A type that does not carry
// 16-bit samples gets them rounded to 8 bits; one without alpha gets the
// picture flattened onto white, and says so when that changed a pixel.

#include "ExportType.h"

#include <QByteArray>
#include <QString>

class CompactBitmap;
class OutputStream;
struct ImageMetadata;

// The file of `type` written into `out`, with what the picture carries, at
// the JPEG quality given (1 ... 100; 0: the type's own), as
// writeDataForBitmap writes it. False with the reason. `note`, when given,
// is set to one line when transparency was flattened onto white ("...: JPEG
// has no alpha") and left empty otherwise.
bool writeBitmap(const CompactBitmap &bitmap, ExportType type, const ImageMetadata &metadata, OutputStream &out,
                 QString *error = nullptr, int quality = 0, QString *note = nullptr);
// The same file in memory; empty with the reason.
QByteArray bitmapData(const CompactBitmap &bitmap, ExportType type, const ImageMetadata &metadata,
                      QString *error = nullptr, int quality = 0, QString *note = nullptr);
// A TIFF file of the compression code and factor given (the ones the
// picture was read with), as writeTIFFDataForBitmap writes it: JPEG data
// is 8-bit and without alpha, the other codes keep both.
bool writeBitmapAsTIFF(const CompactBitmap &bitmap, int compression, float factor, const ImageMetadata &metadata,
                       OutputStream &out, QString *error = nullptr, QString *note = nullptr);
// The note writing the bitmap as `type` gives (empty for none), before it
// is written.
QString flatteningNote(const CompactBitmap &bitmap, ExportType type);
