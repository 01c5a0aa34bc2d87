#pragma once
// The Balance tool's pane: Amount (percent) and Hue (degrees), each a
// slider mirroring a text field (rows as BalanceModule::Row), and a 2-D
// slider over a hue ring that shows the same setting in polar form: the
// handle's distance from the centre is the Amount, its direction the Hue.
// The fields' texts are the values that count.

#include "BackgroundSliderCell.h"
#include "SliderFieldPane.h"

#include <QImage>
#include <QImage>

class BackgroundSlider;
class BalanceModule;

class BalancePane : public SliderFieldPane, public BackgroundSliderDelegate {
    Q_OBJECT
public:
    explicit BalancePane(BalanceModule &engine, QWidget *parent = nullptr);

    BackgroundSlider *pointSlider() const { return m_pointSlider; }

    // The hue ring centred on the value (0, 0), in the 2-D slider's units.
    void drawBackgroundForCell(BackgroundSliderCell &cell, const QRectF &rect, QPainter &painter) override;

protected:
    // The handle at Amount and Hue in polar form, unclamped.
    void fieldsChanged() override;

private:
    void pointChanged();

    BalanceModule &m_engine;
    BackgroundSlider *m_pointSlider = nullptr;
};
