#pragma once
// A ring-shaped progress display: the part of the ring from the top,
// clockwise, up to the fraction is filled with a hue running along the arc
// (or white), the rest black, with soft edges of 0.8 pixel.

#include <QImage>
#include <QSizeF>

// The pie for the fraction (limited to 0 ... 1) at floor(size) pixels, in
// premultiplied ARGB. Pies drawn in at most 255 steps (radius up to about 20
// pixels) are kept for the life of the program, keyed by step, size and colouring, so
// that a slowly advancing display reuses earlier images. A null image for a
// size below 1 pixel.
QImage progressPie(double fraction, QSizeF withSize, bool monochrome);
