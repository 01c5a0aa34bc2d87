#pragma once
// The Saturation tool's pane: one slider mirroring one text field, in
// percent. The field's text is the value that counts.

#include "SliderFieldPane.h"

class SaturationModule;

class SaturationPane : public SliderFieldPane {
    Q_OBJECT
public:
    explicit SaturationPane(SaturationModule &engine, QWidget *parent = nullptr);
};
