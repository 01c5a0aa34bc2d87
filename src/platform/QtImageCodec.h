#pragma once
// Every raster format Qt's image readers know (GIF, PNG, JPEG, BMP, PBM, PGM,
// PPM, and WebP where the plugin is installed), decoded into 8-bit reps:
// colour as meshed RGB, grey as 8-bit white; alpha kept and premultiplied.

#include "ImageRep.h"

#include <QStringList>

struct ImageReader;

// The reader of last resort: it takes whatever the plugins recognise.
const ImageReader &qtReader();
// Through Qt's reader alone, whatever the format.
DecodeResult decodeWithQt(const ImageBytes &bytes);
// Lower-case extensions of the formats Qt can read here (with "pnm" for
// the Netpbm family).
QStringList qtImageFileTypes();
// Lower-case MIME types of the formats Qt can read here.
QStringList qtImageMimeTypes();
