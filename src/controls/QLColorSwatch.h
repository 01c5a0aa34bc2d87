#pragma once
// Small square images showing a colour, and a cache of them shared by the
// whole program.

#include <QColor>
#include <QImage>
#include <QSize>

// 12 x 12.
QSize colorSwatchSize();
// A new swatch: black, with the colour (alpha included) in the square
// inset by 1 pixel on every side. A null image for an invalid colour.
QImage colorSwatchImage(const QColor &color);
// The swatch kept for the colour's key string, made on first request and
// kept for the life of the program.
QImage sharedColorSwatchImage(const QColor &color);
