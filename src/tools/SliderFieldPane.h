#pragma once
// A tool pane of rows, each a label, a slider and a text field for one of
// the engine's fields, in percent. The field's text is the value that
// counts: typing sets the slider to the field's number; moving the slider
// writes its value into the field with "%.1f". Both send the engine's
// parametersChanged.

#include <QStringList>
#include <QWidget>

#include <vector>

class Module;
class QLineEdit;
class QSlider;

class SliderFieldPane : public QWidget {
    Q_OBJECT
public:
    // One row per name, for the engine's fields 0, 1, ... When
    // `suspendRepaint` is set, the pane repaints once after a typed value
    // has moved its slider rather than along the way.
    SliderFieldPane(Module &engine, const QStringList &names, bool suspendRepaint,
                    QWidget *parent = nullptr);

    // The controls of a row, for tests and the panel; null outside.
    QSlider *slider(int row = 0) const;
    QLineEdit *field(int row = 0) const;

    // Sliders count hundredths: -10000 ... 10000 is -100 ... 100.
    static constexpr int kSliderLimit = 10000;
    static constexpr double kSliderScale = 100.0;

private:
    void textDidChange(int row, const QString &text);
    void sliderChanged(int row, int value);
    // Shows the engine's texts and puts each slider at its field's value.
    void showEngineFields();
    void placeSlider(int row);

    Module &m_engine;
    bool m_suspendRepaint;
    std::vector<QSlider *> m_sliders;
    std::vector<QLineEdit *> m_fields;
};
