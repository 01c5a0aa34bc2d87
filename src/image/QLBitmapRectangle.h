#pragma once
// Filling a platform bitmap, or a rectangle of it, with one colour. Works on
// every layout the row functions accept; a bitmap in any other colour space
// is left alone.

#include <QColor>

class BitmapImageRep;

// Fills the whole bitmap.
void clearWithColor(BitmapImageRep &rep, const QColor &color);
// Fills the rectangle (pixels; y measured upward from the bottom row) as far
// as it lies inside the bitmap. A translucent colour is written as the row
// functions write it (premultiplied where the layout calls for it).
void clearRectangle(BitmapImageRep &rep, int x, int y, int width, int height, const QColor &withColor);
