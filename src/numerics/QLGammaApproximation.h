#pragma once
// Not an interpolating curve: one power law y = x^(1/gamma) between the
// first and the last sample, its exponent fitted by least squares on
// logarithmic scales to the interior samples. Evaluation by parameter is
// the base's (nearest sample).

#include "QLConstantSpline.h"

class QLGammaApproximation : public QLConstantSpline {
public:
    using QLConstantSpline::QLConstantSpline;

    QString className() const override;
    // The base's, then the fit. gamma stays 1.0 with at most two samples,
    // when the first and last keys are less than 1e-10 apart, and when no
    // interior sample contributes; a coordinate whose first and last values
    // are equal is left out.
    void initializeSpline() override;
    // Held at sample 0 for keys up to the first key (or a NaN key) and at
    // the last sample from the last key on.
    void getVector(double *vector) override;
    // The fitted exponent.
    double gamma();

    static std::unique_ptr<QLGammaApproximation> initWithParameterDictionary(const PropertyList &dictionary);
    static std::unique_ptr<QLGammaApproximation> initWithCoder(QDataStream &stream);

private:
    double m_gamma = 1.0;
};
