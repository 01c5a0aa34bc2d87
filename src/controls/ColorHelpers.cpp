/*
 * Shifts red, green and blue by one amount; darkening is the same path with the sign turned.
 */
#include "ColorHelpers.h"

namespace {
double shifted(double component, double d)
{
    // 0.9 + 0.2 ends at 1.0, 0.1 - 0.2 at 0.0.
    const double v = component + d;
    if (v <= 0.0)
        return 0.0;
    return v > 1.0 ? 1.0 : v;
}
} // namespace

QColor lighterColor(const QColor &color, double d)
{
    const QColor rgb = color.toRgb();
    return QColor::fromRgbF(float(shifted(rgb.redF(), d)), float(shifted(rgb.greenF(), d)),
                            float(shifted(rgb.blueF(), d)), rgb.alphaF());
}

QColor darkerColor(const QColor &color, double d) { return lighterColor(color, -d); }
