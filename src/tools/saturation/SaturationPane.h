#pragma once
// The Saturation tool's pane: one slider mirroring one text field, in
// percent. The field's text is the value that counts; the slider follows it.

#include <QWidget>

class QLineEdit;
class QSlider;
class SaturationModule;

class SaturationPane : public QWidget {
    Q_OBJECT
public:
    explicit SaturationPane(SaturationModule &engine, QWidget *parent = nullptr);

    // The controls of row 0 (the only row), for tests and the panel.
    QSlider *slider(int row = 0) const;
    QLineEdit *field(int row = 0) const;

private:
    void textDidChange(const QString &text);
    void sliderChanged(int value);
    // Shows the engine's text and puts the slider at its value.
    void showEngineFields();

    SaturationModule &m_engine;
    QSlider *m_slider = nullptr;
    QLineEdit *m_field = nullptr;
};
