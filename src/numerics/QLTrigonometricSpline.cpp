/*
 * Evaluates a curve on which sample i lies at t = i, by mixing the two samples around t with one
 * more on either side. The factory functions only bind this class to shared templates.
 */
#include "QLTrigonometricSpline.h"

#include "SplineSegments.h"

#include <cmath>

namespace {

// The curve's own value of pi, kept so that curves stay as they were drawn.
constexpr double kPi = 3.141592654;

} // namespace

QString QLTrigonometricSpline::className() const { return QStringLiteral("QLTrigonometricSpline"); }

void QLTrigonometricSpline::getVectorAt(double *vector, double t)
{
    initializeSplineIfNeeded();
    const unsigned n = count();
    const unsigned d = dimension();
    if (vectorWithoutSegment(vector))
        return;
    // Only a NaN differs from itself; it would pass both limits in truncatedSegment and reach the
    // cast to unsigned.
    if (t != t)
        t = 0.0;
    const unsigned i = truncatedSegment(t, n);
    const double s = t - double(i);
    // At the curve's ends the missing outer neighbour is replaced by the end sample: with n = 4
    // and t = 2.5, i = 2, a = 1 and b = 3, the same sample as i + 1.
    const unsigned a = i > 0 ? i - 1 : 0;
    const unsigned b = i + 1 < n - 1 ? i + 2 : n - 1;
    const double alpha = kPi / 2.0 * (1.0 - s);
    const double sine = std::sin(alpha);
    const double cosine = std::cos(alpha);
    const double wa = cosine * (cosine - 1.0) / 2.0;
    const double wi = sine * (sine + 1.0) / 2.0;
    const double wj = cosine * (cosine + 1.0) / 2.0;
    const double wb = sine * (sine - 1.0) / 2.0;
    for (unsigned c = 1; c < d; ++c)
        vector[c] = wa * coordinate(a, c) + wi * coordinate(i, c) + wj * coordinate(i + 1, c) + wb * coordinate(b, c);
    replaceNaNs(vector, 1);
}

std::unique_ptr<QLTrigonometricSpline> QLTrigonometricSpline::initWithParameterDictionary(
    const PropertyList &dictionary)
{
    return makeFromDictionary<QLTrigonometricSpline>(dictionary);
}

std::unique_ptr<QLTrigonometricSpline> QLTrigonometricSpline::initWithCoder(QDataStream &stream)
{
    return makeFromCoder<QLTrigonometricSpline>(stream);
}
