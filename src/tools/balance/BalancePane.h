#pragma once
// The Balance tool's pane: Amount (percent) and Hue (degrees), each a
// slider mirroring a text field (rows as BalanceModule::Row), and a 2-D
// slider over a hue ring that shows the same setting in polar form: the
// handle's distance from the centre is the Amount, its direction the Hue.
// The fields' texts are the values that count.

#include "BackgroundSliderCell.h"

#include <QImage>
#include <QWidget>

#include <vector>

class BackgroundSlider;
class BalanceModule;
class QLineEdit;
class QSlider;

class BalancePane : public QWidget, public BackgroundSliderDelegate {
    Q_OBJECT
public:
    explicit BalancePane(BalanceModule &engine, QWidget *parent = nullptr);

    // The controls of a row, for tests and the panel; null outside.
    QSlider *slider(int row) const;
    QLineEdit *field(int row) const;
    BackgroundSlider *pointSlider() const { return m_pointSlider; }

    // The hue ring centred on the value (0, 0), in the 2-D slider's units.
    void drawBackgroundForCell(BackgroundSliderCell &cell, const QRectF &rect, QPainter &painter) override;

    // The "HueRing" image: hues around a ring `diameter` pixels across,
    // red to the right, green at 120 degrees and blue at 240,
    // counter-clockwise, as the tool's cast colours them.
    static QImage makeHueRing(int diameter);

    // Sliders count hundredths.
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
    // The handle at Amount and Hue in polar form, unclamped.
    void placePoint();
    void setField(int row, double value);
    // Repaints once after several controls changed.
    void suspendFlushing();
    void resumeFlushing();

    BalanceModule &m_engine;
    std::vector<QSlider *> m_sliders;
    std::vector<QLineEdit *> m_fields;
    BackgroundSlider *m_pointSlider = nullptr;
};
