/*
 * Blends the two samples that enclose a parameter, weighted by its distance from the lower one.
 */
#include "QLLinearSpline.h"

#include "SplineSegments.h"

QString QLLinearSpline::className() const { return QStringLiteral("QLLinearSpline"); }

void QLLinearSpline::getVectorAt(double *vector, double t)
{
    initializeSplineIfNeeded();
    const unsigned n = count();
    if (n < 2) {
        constantVectorAt(vector, t);
        return;
    }
    // A NaN cannot choose a segment, so it is read as parameter 0.
    if (t != t)
        t = 0.0;
    const unsigned i = truncatedSegment(t, n);
    // With four samples, t = 1.25 gives three quarters of sample 1 and one quarter of sample 2.
    const double s = t - double(i);
    for (unsigned c = 0; c < dimension(); ++c)
        vector[c] = (1.0 - s) * coordinate(i, c) + s * coordinate(i + 1, c);
    replaceNaNs(vector, 0);
}

std::unique_ptr<QLLinearSpline> QLLinearSpline::initWithParameterDictionary(const PropertyList &dictionary)
{
    return makeFromDictionary<QLLinearSpline>(dictionary);
}

std::unique_ptr<QLLinearSpline> QLLinearSpline::initWithCoder(QDataStream &stream)
{
    return makeFromCoder<QLLinearSpline>(stream);
}
