#pragma once
// The Brightness tool's pane: Brightness, Contrast and Midtone, each a
// slider mirroring a text field in percent (rows as BrightnessModule::Row),
// and a 2-D slider with Contrast across and Brightness up, over a guide
// drawn from the current image: a wedge of lower contrasts from the
// setting that clips nothing, and the line of settings that clip 0 to 10
// percent of the samples at each end. The fields' texts are the values
// that count.

#include "BackgroundSliderCell.h"
#include "SliderFieldPane.h"

class BackgroundSlider;
class BrightnessModule;

class BrightnessPane : public SliderFieldPane, public BackgroundSliderDelegate {
    Q_OBJECT
public:
    explicit BrightnessPane(BrightnessModule &engine, QWidget *parent = nullptr);

    BackgroundSlider *pointSlider() const { return m_pointSlider; }

    // The guide behind the 2-D slider's handle, in its value units.
    void drawBackgroundForCell(BackgroundSliderCell &cell, const QRectF &rect, QPainter &painter) override;

protected:
    // Contrast across, Brightness up, from the fields, unclamped.
    void fieldsChanged() override;

private:
    void pointChanged();

    BrightnessModule &m_engine;
    BackgroundSlider *m_pointSlider = nullptr;
};
