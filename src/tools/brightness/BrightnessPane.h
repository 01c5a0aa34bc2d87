#pragma once
// The Brightness tool's pane: Brightness, Contrast and Midtone, each a
// slider mirroring a text field in percent (rows as BrightnessModule::Row),
// and a 2-D slider with Contrast across and Brightness up, over a guide
// drawn from the current image: a wedge of lower contrasts from the
// setting that clips nothing, and the line of settings that clip 0 to 10
// percent of the samples at each end. The fields' texts are the values
// that count.

#include "BackgroundSliderCell.h"

#include <QWidget>

#include <vector>

class BackgroundSlider;
class BrightnessModule;
class QLineEdit;
class QSlider;

class BrightnessPane : public QWidget, public BackgroundSliderDelegate {
    Q_OBJECT
public:
    explicit BrightnessPane(BrightnessModule &engine, QWidget *parent = nullptr);

    // The controls of a row, for tests and the panel; null outside.
    QSlider *slider(int row) const;
    QLineEdit *field(int row) const;
    BackgroundSlider *pointSlider() const { return m_pointSlider; }

    // The guide behind the 2-D slider's handle, in its value units.
    void drawBackgroundForCell(BackgroundSliderCell &cell, const QRectF &rect, QPainter &painter) override;

    // Sliders count hundredths of a percent.
    static constexpr double kSliderScale = 100.0;

private:
    void textDidChange(int row, const QString &text);
    void sliderChanged(int row, int value);
    void pointChanged();
    // Shows the engine's texts and puts every control at the fields' values.
    void showEngineFields();
    // The slider of a row at its field's value, or at `value`.
    void placeSlider(int row);
    void placeSliderAt(int row, double value);
    // Contrast across, Brightness up, from the fields, unclamped.
    void placePoint();
    void setField(int row, double value);
    // Repaints once after several controls changed.
    void suspendFlushing();
    void resumeFlushing();

    BrightnessModule &m_engine;
    std::vector<QSlider *> m_sliders;
    std::vector<QLineEdit *> m_fields;
    BackgroundSlider *m_pointSlider = nullptr;
};
