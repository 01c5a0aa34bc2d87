#include "SaturationPane.h"

#include "SaturationModule.h"

// Saturation repaints once after a typed value moved the slider.
SaturationPane::SaturationPane(SaturationModule &engine, QWidget *parent) : SliderFieldPane(engine, true, parent) {}
