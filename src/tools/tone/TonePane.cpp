#include "TonePane.h"

#include "ToneModule.h"

// Tone updates its controls without suspending repaints.
TonePane::TonePane(ToneModule &engine, QWidget *parent) : SliderFieldPane(engine, false, parent) {}
