#pragma once
// JPEG through libjpeg-turbo: scanlines decoded straight into the final
// bitmap (colour in the compact layout, grey as 8-bit white), turned upright
// for the Exif orientation on the way. CMYK and YCCK files go to Qt's reader.

#include "ImageRep.h"

struct ImageReader;

const ImageReader &jpegReader();
bool looksLikeJPEG(const ImageBytes &bytes);
// Through the reader (and Qt's, for what it leaves to Qt), as
// imageRepWithData reads JPEG bytes.
DecodeResult decodeJPEG(const ImageBytes &bytes);
// The marker segments up to EOI, through the entropy-coded data of every
// scan: false for a file cut short before its end marker.
bool jpegIsComplete(const uint8_t *data, size_t size);
// The note a JPEG that ends just after its last scanline, without its end
// marker, opens with.
QString jpegEndMarkerMissingNote();
