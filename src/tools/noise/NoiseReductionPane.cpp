#include "NoiseReductionPane.h"

#include "NoiseReductionModule.h"

// Noise reduction repaints once after a typed value moved its slider.
NoiseReductionPane::NoiseReductionPane(NoiseReductionModule &engine, QWidget *parent)
    : SliderFieldPane(engine, true, parent)
{}
