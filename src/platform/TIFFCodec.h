#pragma once
// TIFF through libtiff: decoding that keeps the file's own layout, and
// encoding of 8-bit rasters with a compression code and factor.

#include "ImageRep.h"

class BitmapImageRep;

bool looksLikeTIFF(const ImageBytes &bytes);
DecodeResult decodeTIFF(const ImageBytes &bytes);
QByteArray encodeTIFF(const BitmapImageRep &rep, int compression, float factor, QString *error);
