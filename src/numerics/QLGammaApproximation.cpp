/*
 * Fits one power law to the samples and evaluates it by key. initializeSpline runs the base's
 * setup, then estimates the exponent from the interior samples; gamma and getVector trigger that
 * setup if needed before they use m_gamma.
 */
#include "QLGammaApproximation.h"

#include <cmath>

QString QLGammaApproximation::className() const { return QStringLiteral("QLGammaApproximation"); }

void QLGammaApproximation::initializeSpline()
{
    QLConstantSpline::initializeSpline();
    m_gamma = 1.0;
    const unsigned n = count();
    if (n <= 2)
        return;
    const double range = key(n - 1) - key(0);
    // Written as a negation so that a NaN range also returns here, with gamma at 1.0.
    if (!(range >= 1e-10))
        return;
    double a = 0.0;
    double b = 0.0;
    for (unsigned j = 1; j + 1 < n; ++j) {
        const double x = (key(j) - key(0)) / range;
        if (!(x > 1e-10))
            continue;
        const double lx = std::log(x);
        // All coordinates add to the same two sums, so they share one exponent.
        for (unsigned c = 1; c < dimension(); ++c) {
            const double span = coordinate(n - 1, c) - coordinate(0, c);
            if (span == 0.0)
                continue;
            double y = (coordinate(j, c) - coordinate(0, c)) / span;
            if (y != y)
                continue;
            // Keeps the logarithm finite for values at or below the first sample's.
            y = y < 1e-10 ? 1e-10 : y > 1.0 ? 1.0 : y;
            a += lx * std::log(y);
            b += lx * lx;
        }
    }
    // The fitted slope of log y over log x is a / b, and gamma is its inverse. One sample at x =
    // 0.5, y = 0.25 gives gamma 0.5, so getVector computes x^2.
    if (a != 0.0 && a == a && b == b)
        m_gamma = b / a;
}

double QLGammaApproximation::gamma()
{
    initializeSplineIfNeeded();
    return m_gamma;
}

void QLGammaApproximation::getVector(double *vector)
{
    initializeSplineIfNeeded();
    const unsigned n = count();
    if (n == 0) {
        for (unsigned c = 1; c < dimension(); ++c)
            vector[c] = 0.0;
        return;
    }
    const double x = vector[0];
    const double first = key(0);
    const double range = key(n - 1) - first;
    if (!(x > first)) {
        constantVectorAt(vector, 0.0);
        return;
    }
    if (x >= key(n - 1) || !(range >= 1e-10)) {
        constantVectorAt(vector, double(n - 1));
        return;
    }
    const double p = std::pow((x - first) / range, 1.0 / m_gamma);
    for (unsigned c = 1; c < dimension(); ++c)
        vector[c] = coordinate(0, c) + p * (coordinate(n - 1, c) - coordinate(0, c));
    replaceNaNs(vector, 1);
}

std::unique_ptr<QLGammaApproximation> QLGammaApproximation::initWithParameterDictionary(const PropertyList &dictionary)
{
    return makeFromDictionary<QLGammaApproximation>(dictionary);
}

std::unique_ptr<QLGammaApproximation> QLGammaApproximation::initWithCoder(QDataStream &stream)
{
    return makeFromCoder<QLGammaApproximation>(stream);
}
