/*
 * Shifts red, green and blue by one common offset; the result is always in RGB form, even for a
 * CMYK colour.
 */
#include "QLColorAdjustment.h"

namespace {

float adjusted(float component, double d)
{
    // A component of 0.9 with d = 0.2 sums to 1.1 and becomes 1.
    const double sum = double(component) + d;
    if (!(sum > 0)) // also a NaN
        return 0.0f;
    if (sum > 1)
        return 1.0f;
    return float(sum);
}

} // namespace

QColor lighterColor(const QColor &color, double d)
{
    if (!color.isValid())
        return QColor();
    const QColor rgb = color.toRgb();
    return QColor::fromRgbF(adjusted(rgb.redF(), d), adjusted(rgb.greenF(), d), adjusted(rgb.blueF(), d),
                            color.alphaF());
}

QColor darkerColor(const QColor &color, double d) { return lighterColor(color, -d); }
