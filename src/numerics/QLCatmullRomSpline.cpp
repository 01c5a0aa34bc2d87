/*
 * Evaluates a curve through the samples by building one polynomial for the segment that t falls in
 * and applying it to coordinates 1 and up. Storage and key search come from QLConstantSpline,
 * whose getVector turns a key into t and calls getVectorAt here. Tangents are worked out from the
 * neighbouring samples at each call, so no fitted data is kept.
 */
#include "QLCatmullRomSpline.h"

#include "SplineSegments.h"

QString QLCatmullRomSpline::className() const { return QStringLiteral("QLCatmullRomSpline"); }

void QLCatmullRomSpline::getVectorAt(double *vector, double t)
{
    initializeSplineIfNeeded();
    const unsigned n = count();
    const unsigned d = dimension();
    if (vectorWithoutSegment(vector))
        return;
    if (t != t)
        t = 0.0;
    const unsigned i = truncatedSegment(t, n);
    const double s = t - double(i);
    const bool hasLeft = i > 0;
    const bool hasRight = i + 1 < n - 1;
    // The segment's key width scales the tangents from key units to
    // parameter units.
    const double w = key(i + 1) - key(i);
    const double leftSpan = hasLeft ? key(i + 1) - key(i - 1) : 0.0;
    const double rightSpan = hasRight ? key(i + 2) - key(i) : 0.0;
    for (unsigned c = 1; c < d; ++c) {
        const double p0 = coordinate(i, c);
        const double p1 = coordinate(i + 1, c);
        const double delta = p1 - p0;
        // Keys 0, 1, 3 with values 0, 1, 3 give at i = 1 w = 2 and m0 = 2 * 3 / 3 = 2 = delta, so
        // the squared term vanishes and the line stays straight. A span of 1e-10 or less, as with
        // equal keys, gets a zero tangent instead of a division by zero.
        const double m0 = hasLeft && leftSpan > 1e-10 ? w * (p1 - coordinate(i - 1, c)) / leftSpan : 0.0;
        const double m1 = hasRight && rightSpan > 1e-10 ? w * (coordinate(i + 2, c) - p0) / rightSpan : 0.0;
        double v;
        // Each form yields p0 at s = 0 and p1 at s = 1, so adjoining segments meet at the sample.
        if (hasLeft && hasRight)
            v = p0 + m0 * s + (3.0 * delta - 2.0 * m0 - m1) * s * s + (m0 + m1 - 2.0 * delta) * s * s * s;
        else if (hasLeft)
            v = p0 + m0 * s + (delta - m0) * s * s;
        else if (hasRight)
            v = p0 + (2.0 * delta - m1) * s + (m1 - delta) * s * s;
        else
            v = (1.0 - s) * p0 + s * p1;
        vector[c] = v;
    }
    replaceNaNs(vector, 1);
}

std::unique_ptr<QLCatmullRomSpline> QLCatmullRomSpline::initWithParameterDictionary(const PropertyList &dictionary)
{
    return makeFromDictionary<QLCatmullRomSpline>(dictionary);
}

std::unique_ptr<QLCatmullRomSpline> QLCatmullRomSpline::initWithCoder(QDataStream &stream)
{
    return makeFromCoder<QLCatmullRomSpline>(stream);
}
