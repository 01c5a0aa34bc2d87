#pragma once
// Noise reduction: each channel value o is blended toward its blurred value
// b with a weight that is Reduction (percent) where |o - b| is small, falls
// linearly over a ramp below the noise level (percent of the channel range
// 0 ... 255) and is 0 beyond it, so that edges and detail stay.

#include "BlurredModule.h"

#include <vector>

class NoiseReductionModule : public BlurredModule {
    Q_OBJECT
public:
    // Field rows.
    enum Row { NoiseLevel, Reduction };

    // The tool's names, fields (rows as Row) and record words.
    static const ToolDescription &toolDescription();

    explicit NoiseReductionModule(ModuleHost &host, QObject *parent = nullptr);

    void parametersChanged(QObject *sender) override;
    // Builds the 16-bit weights when a deep image arrives without them.
    void currentBitmapChanged(QObject *sender) override;

    // Weight (0 ... 256) of the blurred value for the signed difference
    // d = o - b at index d + 255, from the last table build.
    const std::array<int, 511> &weights() const { return m_weights; }
    // Weight (0 ... 256) at 16 bits for |o - b| = i; built only while the
    // current bitmap is deep, empty before.
    const std::vector<uint16_t> &deepWeights() const { return m_deepWeights; }

protected:
    void processDeepRun(const uint16_t *in, const uint16_t *blurred, uint16_t *out, size_t samples) const override;

private:
    std::array<int, 511> m_weights{};
    std::vector<uint16_t> m_deepWeights;
};
