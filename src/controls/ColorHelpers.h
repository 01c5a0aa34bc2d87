#pragma once
// Small colour operations shared by the controls and panels.

#include <QColor>

// The colour with d added to each of red, green and blue (in RGB), each
// result limited to 0 ... 1; alpha unchanged.
QColor lighterColor(const QColor &color, double d);
// lighterColor with -d.
QColor darkerColor(const QColor &color, double d);
