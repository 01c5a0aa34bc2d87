#pragma once
// The text form of a colour, so that a colour can be a dictionary key or a
// value in the defaults: "CMYK c m y k" for a CMYK colour, "RGB r g b" for
// any other (converted to RGB), each component 0 ... 1 with three decimals,
// followed by " A alpha" only when alpha is not exactly 1.
// Opaque red is "RGB 1.000 0.000 0.000".

#include <QColor>
#include <QString>

// The colour's key string; the null string for an invalid colour.
QString keyString(const QColor &color);
// Parses a key string. Missing numbers read as 0, a missing alpha as 1;
// components are limited to 0 ... 1. An invalid colour for a null string or
// one that begins with neither "CMYK" nor "RGB".
QColor colorFromKeyString(const QString &key);
// Whether the colour is in its CMYK form.
bool isCMYKColor(const QColor &color);
// The opposite of isCMYKColor.
bool isRGBColor(const QColor &color);
