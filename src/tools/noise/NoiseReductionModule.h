#pragma once
// Noise reduction: each channel value o is blended toward its blurred value
// b with a weight that is Reduction (percent) where |o - b| is small, falls
// linearly over a ramp below the noise level (percent of the channel range
// 0 ... 255) and is 0 beyond it, so that edges and detail stay.

#include "BlurredModule.h"

class NoiseReductionModule : public BlurredModule {
    Q_OBJECT
public:
    // Field rows.
    enum Row { NoiseLevel, Reduction };

    // The tool's names, fields (rows as Row) and record words.
    static const ToolDescription &toolDescription();

    explicit NoiseReductionModule(ModuleHost &host, QObject *parent = nullptr);

    void parametersChanged(QObject *sender) override;

    // Weight (0 ... 256) of the blurred value for the signed difference
    // d = o - b at index d + 255, from the last table build.
    const std::array<int, 511> &weights() const { return m_weights; }

private:
    std::array<int, 511> m_weights{};
};
