#pragma once
// What the writers check before they read a single pixel: that the row
// readers can fetch every pixel of the bitmap without leaving its memory.

#include "BitmapImageRep.h"

#include <QString>

// Colour samples per pixel: samples per pixel without the alpha sample.
int colourSamples(const BitmapImageRep &rep);

// Empty when every row of the bitmap can be read with colourSamples colour
// samples per pixel (0: any number); else a one-line reason.
QString layoutProblem(const BitmapImageRep &rep, int expectedColourSamples);
