#pragma once
// PNG through libpng, lossless: 8 or 16 bits a sample as the picture has
// them, grey when every pixel is (and no colour profile says otherwise),
// alpha when the picture has it. The ICC profile goes into iCCP, the
// corrected EXIF block into eXIf, the XMP packet into an iTXt chunk and the
// size in points into pHYs. The file is written into the stream as it is
// compressed (zlib level 6); nothing needs to seek.

#include "EncoderCatalog.h"

#include <QByteArray>
#include <QString>

class BitmapImageRep;
class OutputStream;
struct ImageMetadata;

// The encoder catalogue's writer for the PNG type: the program's own pixel
// store (compact layout, 8 or 16 bits, with its unassociated alpha) as it
// is, and any grey or RGB bitmap the row readers take, at 8 bits. False
// with the reason (the stream's own when the stream failed).
bool writePNGFile(const BitmapImageRep &rep, const ImageMetadata &metadata, const EncodeSettings &settings,
                  OutputStream &out, QString *error);
QByteArray PNGFileData(const BitmapImageRep &rep, const ImageMetadata &metadata, const EncodeSettings &settings,
                       QString *error);
