#pragma once
// Sharpness: unsharp masking. Each channel value o is pushed away from its
// blurred value b by the gain k = (1 + s)^2, s = Strength / 100 (toward b
// for negative Strength), except where |o - b| lies within the noise level;
// every change is limited to Max change. Noise level and Max change are in
// percent of the channel range 0 ... 255.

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
};
