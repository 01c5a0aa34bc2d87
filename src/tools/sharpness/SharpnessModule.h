#pragma once
// Sharpness: unsharp masking. Each channel value o is pushed away from its
// blurred value b by the gain k = (1 + s)^2, s = Strength / 100 (toward b
// for negative Strength), except where |o - b| lies within the noise level;
// every change is limited to Max change. Noise level and Max change are in
// percent of the channel range 0 ... 255 (its levels x 257 at 16 bits).

#include "BlurredModule.h"

class SharpnessModule : public BlurredModule {
    Q_OBJECT
public:
    // Field rows.
    enum Row { Strength, NoiseLevel, MaxChange };

    // The tool's names, fields (rows as Row) and record words.
    static const ToolDescription &toolDescription();

    explicit SharpnessModule(ModuleHost &host, QObject *parent = nullptr);

    void parametersChanged(QObject *sender) override;

    // The rule at 16 bits: a sample o whose difference d = o - b from its
    // blurred value is within `threshold` stays; otherwise it becomes
    // o + gain * d with the change limited to +-limit, then to 0 ... 65535.
    struct DeepRule {
        float gain = 0.0f;
        float threshold = 0.0f;
        float limit = 0.0f;
    };
    const DeepRule &deepRule() const { return m_deep; }

protected:
    void processDeepRun(const uint16_t *in, const uint16_t *blurred, uint16_t *out, size_t samples) const override;

private:
    DeepRule m_deep;
};
