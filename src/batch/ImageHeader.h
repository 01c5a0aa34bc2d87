#pragma once
// The pixel size an image file's header states, read without decoding it.

#include <QString>
#include <QtGlobal>

struct HeaderSize {
    qint64 width = 0;
    qint64 height = 0;
    qint64 bytesPerPixel = 4; // what the decoder holds a pixel in
};

// TIFF (the first image of a classic file), JPEG and PNG are read here,
// without their libraries, whose messages about a damaged file would reach
// standard error; other formats are asked through Qt's readers. False when
// the header does not say (or for PostScript, which states points).
bool readHeaderSize(const QString &path, HeaderSize *size);
