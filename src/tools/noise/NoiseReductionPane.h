#pragma once
// The Noise reduction tool's pane: Noise level and Reduction, each a slider
// mirroring a text field in percent (rows as NoiseReductionModule::Row). The
// fields' texts are the values that count.

#include "SliderFieldPane.h"

class NoiseReductionModule;

class NoiseReductionPane : public SliderFieldPane {
    Q_OBJECT
public:
    explicit NoiseReductionPane(NoiseReductionModule &engine, QWidget *parent = nullptr);
};
