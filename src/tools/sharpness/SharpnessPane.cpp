#include "SharpnessPane.h"

#include "SharpnessModule.h"

// Sharpness repaints once after a typed value moved its slider.
SharpnessPane::SharpnessPane(SharpnessModule &engine, QWidget *parent) : SliderFieldPane(engine, true, parent) {}
