#pragma once
// The six ways a picture is saved, numbered as the save panel lists them.

#include <QByteArray>
#include <QString>

class BitmapImageRep;

namespace ExportType {
constexpr int TIFF = 0;     // uncompressed
constexpr int TIFFLZW = 1;
constexpr int TIFFJPEG = 2; // factor 10
constexpr int EPS = 3;      // Level 1
constexpr int EPSJPEG = 4;  // Level 2 with JPEG data, quality 75
constexpr int JPEG = 5;     // JFIF, quality 75
} // namespace ExportType

// The whole file for the type; empty with the reason for a failure or a
// type outside 0 ... 5.
QByteArray dataForBitmap(const BitmapImageRep &bitmap, int exportType, QString *error = nullptr);

// "tiff", "eps" or "jpg"; empty outside 0 ... 5.
QString extensionForExportType(int exportType);
