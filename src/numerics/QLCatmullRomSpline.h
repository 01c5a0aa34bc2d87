#pragma once
// Cubic segments through the samples with Catmull-Rom tangents scaled by
// the keys' spacing, so unevenly spaced keys keep the right slopes and
// samples on a straight line give that line. The end segments are
// quadratics, a lone pair a straight segment. Coordinate 0 is never
// written by evaluation by parameter.

#include "QLConstantSpline.h"

class QLCatmullRomSpline : public QLConstantSpline {
public:
    using QLConstantSpline::QLConstantSpline;

    QString className() const override;
    // No samples: coordinates 1 ... become 0; one sample: that sample.
    // Parameters outside 0 ... count - 1 extend the end segment's polynomial.
    void getVectorAt(double *vector, double t) override;

    static std::unique_ptr<QLCatmullRomSpline> initWithParameterDictionary(const PropertyList &dictionary);
    static std::unique_ptr<QLCatmullRomSpline> initWithCoder(QDataStream &stream);
};
