#pragma once
// Straight segments between neighbouring samples; parameters outside
// 0 ... count - 1 extend the end segments. Every coordinate, the key
// included, is interpolated.

#include "QLConstantSpline.h"

class QLLinearSpline : public QLConstantSpline {
public:
    using QLConstantSpline::QLConstantSpline;

    QString className() const override;
    // With a single sample every parameter gives that sample.
    void getVectorAt(double *vector, double t) override;

    static std::unique_ptr<QLLinearSpline> initWithParameterDictionary(const PropertyList &dictionary);
    static std::unique_ptr<QLLinearSpline> initWithCoder(QDataStream &stream);
};
