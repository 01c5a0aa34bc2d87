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

    explicit SharpnessModule(ModuleHost &host, QObject *parent = nullptr);

    QString nibName() const override; // "Sharpness"
    QStringList fieldKeys() const override; // {"strength", "noise-level", "max-change"}
    void resetInspector() override;
    void parametersChanged(QObject *sender) override;
    // The tool's settings as an action record.
    QString quillaryActionRepresentation() const override;
};
