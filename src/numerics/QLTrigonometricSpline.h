#pragma once
// A blend of four neighbouring samples with sine and cosine weights that
// add up to 1 and reach the segment's ends exactly. Coordinate 0 is never
// written by evaluation by parameter.

#include "QLConstantSpline.h"

class QLTrigonometricSpline : public QLConstantSpline {
public:
    using QLConstantSpline::QLConstantSpline;

    QString className() const override;
    // No samples: coordinates 1 ... become 0; one sample: that sample.
    void getVectorAt(double *vector, double t) override;

    static std::unique_ptr<QLTrigonometricSpline> initWithParameterDictionary(const PropertyList &dictionary);
    static std::unique_ptr<QLTrigonometricSpline> initWithCoder(QDataStream &stream);
};
