#include "TonePane.h"

#include "FieldValue.h"
#include "ToneModule.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

namespace {

// The sliders count hundredths of a percent: -10000 .. 10000 is -100 .. 100.
constexpr int kSliderLimit = 10000;
constexpr double kSliderScale = 100.0;

// The slider position nearest to a field's value, within the slider's range
// (NaN gives the middle).
int sliderPosition(const QSlider &slider, double value)
{
    return std::clamp(roundToInt32(value * kSliderScale), slider.minimum(), slider.maximum());
}

} // namespace

TonePane::TonePane(ToneModule &engine, QWidget *parent) : QWidget(parent), m_engine(engine)
{
    const QString names[6] = {tr("Red"), tr("Yellow"), tr("Green"), tr("Cyan"), tr("Blue"), tr("Magenta")};
    auto *layout = new QGridLayout(this);
    for (int row = 0; row < 6; ++row) {
        layout->addWidget(new QLabel(names[row], this), row, 0);
        QSlider *slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(-kSliderLimit, kSliderLimit);
        slider->setSingleStep(10);
        slider->setPageStep(1000);
        layout->addWidget(slider, row, 1);
        QLineEdit *field = new QLineEdit(this);
        field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("-000.00")) + 16);
        layout->addWidget(field, row, 2);
        m_sliders[size_t(row)] = slider;
        m_fields[size_t(row)] = field;
    }
    layout->setColumnStretch(1, 1);

    showEngineFields();
    for (int row = 0; row < 6; ++row) {
        connect(m_fields[size_t(row)], &QLineEdit::textEdited, this,
                [this, row](const QString &text) { textDidChange(row, text); });
        // Programmatic moves block the slider's signals, so this sees user moves only.
        connect(m_sliders[size_t(row)], &QSlider::valueChanged, this,
                [this, row](int value) { sliderChanged(row, value); });
    }
    connect(&m_engine, &Module::fieldsReset, this, &TonePane::showEngineFields);
}

QSlider *TonePane::slider(int row) const { return row >= 0 && row < 6 ? m_sliders[size_t(row)] : nullptr; }

QLineEdit *TonePane::field(int row) const { return row >= 0 && row < 6 ? m_fields[size_t(row)] : nullptr; }

void TonePane::textDidChange(int row, const QString &text)
{
    m_engine.setFieldText(row, text);
    QSlider *slider = m_sliders[size_t(row)];
    {
        const QSignalBlocker blocker(slider);
        slider->setValue(sliderPosition(*slider, m_engine.fieldValue(row)));
    }
    m_engine.parametersChanged(this);
}

void TonePane::sliderChanged(int row, int value)
{
    const QString text = QString::asprintf("%.1f", value / kSliderScale);
    m_fields[size_t(row)]->setText(text);
    m_engine.setFieldText(row, text);
    m_engine.parametersChanged(this);
}

void TonePane::showEngineFields()
{
    for (int row = 0; row < 6; ++row) {
        m_fields[size_t(row)]->setText(m_engine.fieldText(row));
        QSlider *slider = m_sliders[size_t(row)];
        const QSignalBlocker blocker(slider);
        slider->setValue(sliderPosition(*slider, m_engine.fieldValue(row)));
    }
}
