#pragma once
// JPEG (JFIF) through libjpeg: the compression stage the EPS-with-JPEG
// writer shares, and the JFIF file itself. Every pixel is fetched through
// the row readers (grey, inverted grey, RGB and CMYK bitmaps of any layout
// the readers take; alpha is dropped, colour is the straight value). One
// compression runs per call and no state is kept between calls.

#include "BitmapImageRep.h"
#include "EncoderCatalog.h"
#include "QLNullEncodeFilter.h"

#include <QByteArray>
#include <QString>

class OutputStream;
struct ImageMetadata;

// Compresses the bitmap with libjpeg at quality qFactor (limited to
// 1 ... 100) into a JFIF stream and hands every byte to the filter; does not
// end the filter. False with the reason in *error when the bitmap cannot be
// compressed (wider or higher than 65,500 pixels, a layout the writer does
// not take, a library error); no byte is written when the image is refused
// before compression starts. Library warnings go to standard error.
bool writeJPGimageData(const BitmapImageRep &rep, QLNullEncodeFilter &filter, int qFactor, QString *error = nullptr);

// A JFIF file of quality qFactor: the whole file, empty with the reason on
// failure; or written into `out`, false with the reason (the stream's own,
// when it failed).
QByteArray writeJFIFJpgQFactor(const BitmapImageRep &rep, int qFactor, QString *error = nullptr);
bool writeJFIFJpgQFactor(const BitmapImageRep &rep, int qFactor, OutputStream &out, QString *error = nullptr);

// The JFIF file at the settings' quality with what the picture carries: the
// ICC profile, the EXIF, XMP and IPTC blocks and the stated resolution as
// the JFIF density. The encoder catalogue's writer for the JPEG type.
bool writeJFIFFile(const BitmapImageRep &rep, const ImageMetadata &metadata, const EncodeSettings &settings,
                   OutputStream &out, QString *error);
QByteArray JFIFFileData(const BitmapImageRep &rep, const ImageMetadata &metadata, const EncodeSettings &settings,
                        QString *error);
