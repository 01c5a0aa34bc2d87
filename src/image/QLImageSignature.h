#pragma once
// A short text signature of an image's colour layout: one character per
// sampled area, from "0" (code 48) to "o" (code 111), encoding the top two
// bits of the mean red, green and blue of the area as 4 qR + 16 qG + qB.

#include <QString>

class BitmapImageRep;

// signatureWithResolution 3 followed by signatureWithResolution 5: 34
// characters.
QString imageSignature(const BitmapImageRep &rep);
// n x n characters, row bands from the top, column bands from the left;
// each area reaches half a band beyond its own on every side. Empty for
// n <= 0.
QString signatureWithResolution(const BitmapImageRep &rep, int n);
// The character of the pixels in columns x0 ... x1 - 1 and rows y0 ... y1 - 1
// (from the top), clipped to the bitmap; "0" for an empty area or a colour
// space no row function accepts.
char digitForArea(const BitmapImageRep &rep, int x0, int x1, int y0, int y1);
