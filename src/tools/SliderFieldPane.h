#pragma once
// A tool pane of rows, each a label, a slider and a text field for one of
// the engine's fields, as the tool's description gives them (label, slider
// range). The field's text is the value that counts: typing sets the
// slider to the field's number; moving the slider writes its value into the
// field with "%.1f". Both send the engine's parametersChanged. Each slider
// is at least kMinimumSliderLength long; Shift+drag moves it at a tenth of
// the rate and a wheel notch by a hundredth of its range. The pane is
// titled, and its rows labelled, in the user's language; a row's label is
// its field's buddy and its words the slider's accessible name. Subclasses
// may add controls below the rows that follow the fields (fieldsChanged)
// and write them (setField).

#include "QLFineSlider.h"

#include <QWidget>

#include <vector>

class Module;
class QGridLayout;
class QLineEdit;

class SliderFieldPane : public QWidget {
    Q_OBJECT
public:
    // One row per field of the engine's description. When `suspendRepaint`
    // is set, the pane repaints once after a typed value or a slider move
    // has updated the other controls rather than along the way.
    SliderFieldPane(Module &engine, bool suspendRepaint, QWidget *parent = nullptr);

    // The controls of a row, for tests and the panel; null outside.
    QLFineSlider *slider(int row = 0) const;
    QLineEdit *field(int row = 0) const;

    // Sliders count hundredths of the field's unit: a range of -100 ... 100
    // is -10000 ... 10000.
    static constexpr double kSliderScale = 100.0;
    // The shortest a slider is drawn, in pixels: long enough for fine
    // settings by hand.
    static constexpr int kMinimumSliderLength = 240;

protected:
    Module &engine() const { return m_engine; }
    // The grid of rows (label, slider, field in columns 0 to 2), for
    // controls added below them.
    QGridLayout *grid() const { return m_grid; }
    int rowCount() const { return int(m_fields.size()); }
    // After a field's text changed (typed, slider moved, shown anew), before
    // the engine hears of it; nothing here.
    virtual void fieldsChanged() {}
    // Shows the engine's texts and puts each slider at its field's value.
    void showEngineFields();
    // The slider of a row at its field's value, or at `value`, within its
    // range (NaN gives the middle).
    void placeSlider(int row);
    void placeSliderAt(int row, double value);
    // Writes `value` into the row's field with "%.1f", for the engine too.
    void setField(int row, double value);
    // Repaints once after several controls changed.
    void suspendFlushing();
    void resumeFlushing();

private:
    void textDidChange(int row, const QString &text);
    void sliderChanged(int row, int value);

    Module &m_engine;
    QGridLayout *m_grid = nullptr;
    bool m_suspendRepaint;
    std::vector<QLFineSlider *> m_sliders;
    std::vector<QLineEdit *> m_fields;
};
