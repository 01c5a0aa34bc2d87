#pragma once
// Lighter and darker variants of a colour.

#include <QColor>

// The colour in RGB with d added to red, green and blue, each limited to
// 0 ... 1; alpha unchanged. An invalid colour stays invalid.
QColor lighterColor(const QColor &color, double d);
// lighterColor with -d.
QColor darkerColor(const QColor &color, double d);
