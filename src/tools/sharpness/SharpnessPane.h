#pragma once
// The Sharpness tool's pane: Strength, Noise level and Max change, each a
// slider mirroring a text field in percent (rows as SharpnessModule::Row).
// The fields' texts are the values that count.

#include "SliderFieldPane.h"

class SharpnessModule;

class SharpnessPane : public SliderFieldPane {
    Q_OBJECT
public:
    explicit SharpnessPane(SharpnessModule &engine, QWidget *parent = nullptr);
};
