#pragma once
// The Tone tool's pane: six sliders, each mirroring a text field, one pair
// per tone in percent (rows as ToneModule::Row). The fields' texts are the
// values that count.

#include "SliderFieldPane.h"

class ToneModule;

class TonePane : public SliderFieldPane {
    Q_OBJECT
public:
    explicit TonePane(ToneModule &engine, QWidget *parent = nullptr);
};
