#pragma once
// The EPS writers on the platform bitmap (their JPEG stage is JPEGWriter's).
// Every pixel is fetched through the row readers (grey, inverted grey, RGB
// and CMYK bitmaps of any layout the readers take; alpha is dropped, colour
// is the straight value), and every byte leaves through a chain of encoding
// filters ending in a byte buffer or an output stream (a file being saved).
//
// EPS files draw the image at its size in points: Level 1 with hexadecimal
// samples, Level 2 with ASCII85 text over JPEG data or over raw
// (optionally run-length encoded) samples, and the main file of a
// four-plate separation set.
//
// Whole-file writers return the file's bytes, or an empty array with a
// one-line reason in *error. Their stream forms write the same bytes into
// `out` and answer false with the reason (the stream's own, when it
// failed).

#include "BitmapImageRep.h"
#include "QLNullEncodeFilter.h"

#include <QByteArray>
#include <QString>

class OutputStream;

// Writes the EPS comment header; the same for both values of level2.
void buildHeader(const BitmapImageRep &rep, QLNullEncodeFilter &filter, bool level2);

// Writes the header and the process colour and plate comments of a
// separation set whose plate files are name.C, name.M, name.Y and name.K.
void buildDCSHeader(const BitmapImageRep &rep, QLNullEncodeFilter &filter, const QString &named);

// Writes the 8-bit samples row by row from the top: one per pixel for grey
// (0 = black), three for RGB, four for CMYK; nothing for other colour spaces
// or for a layout the row readers cannot take.
void writeImageData(const BitmapImageRep &rep, QLNullEncodeFilter &filter);

// Level 1 EPS, samples as hexadecimal text read with readhexstring.
QByteArray writeLevel1EPS(const BitmapImageRep &rep, QString *error = nullptr);
bool writeLevel1EPS(const BitmapImageRep &rep, OutputStream &out, QString *error = nullptr);

// Level 2 EPS with a JFIF stream of quality qFactor in ASCII85 text.
QByteArray writeEPSJpgQFactor(const BitmapImageRep &rep, int qFactor, QString *error = nullptr);
bool writeEPSJpgQFactor(const BitmapImageRep &rep, int qFactor, OutputStream &out, QString *error = nullptr);

// Level 2 EPS with the samples in ASCII85 text, run-length encoded first
// when runlength is true.
QByteArray writeEPSRunlength(const BitmapImageRep &rep, bool runlength, QString *error = nullptr);
bool writeEPSRunlength(const BitmapImageRep &rep, bool runlength, OutputStream &out, QString *error = nullptr);

// The main file of a separation set (the plate files are not written).
QByteArray writeMainDCSNamed(const BitmapImageRep &rep, const QString &named, QString *error = nullptr);
bool writeMainDCSNamed(const BitmapImageRep &rep, const QString &named, OutputStream &out, QString *error = nullptr);
