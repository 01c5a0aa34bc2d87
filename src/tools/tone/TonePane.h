#pragma once
// The Tone tool's pane: six sliders, each mirroring a text field, one pair
// per tone in percent (rows as ToneModule::Row). The fields' texts are the
// values that count; the sliders follow them.

#include <QWidget>

#include <array>

class QLineEdit;
class QSlider;
class ToneModule;

class TonePane : public QWidget {
    Q_OBJECT
public:
    explicit TonePane(ToneModule &engine, QWidget *parent = nullptr);

    // The controls of row 0..5, for tests and the panel; null outside.
    QSlider *slider(int row) const;
    QLineEdit *field(int row) const;

private:
    void textDidChange(int row, const QString &text);
    void sliderChanged(int row, int value);
    // Shows the engine's texts and puts each slider at its field's value.
    void showEngineFields();

    ToneModule &m_engine;
    std::array<QSlider *, 6> m_sliders{};
    std::array<QLineEdit *, 6> m_fields{};
};
