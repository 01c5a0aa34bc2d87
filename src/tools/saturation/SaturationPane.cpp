#include "SaturationPane.h"

#include "FieldValue.h"
#include "SaturationModule.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

namespace {

// The slider counts hundredths of a percent: -10000 .. 10000 is -100 .. 100.
constexpr int kSliderLimit = 10000;
constexpr double kSliderScale = 100.0;

// The slider position nearest to a field's value, within the slider's range
// (NaN gives the middle).
int sliderPosition(const QSlider &slider, double value)
{
    return std::clamp(roundToInt32(value * kSliderScale), slider.minimum(), slider.maximum());
}

} // namespace

SaturationPane::SaturationPane(SaturationModule &engine, QWidget *parent)
    : QWidget(parent), m_engine(engine)
{
    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Saturation"), this), 0, 0);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(-kSliderLimit, kSliderLimit);
    m_slider->setSingleStep(10);
    m_slider->setPageStep(1000);
    layout->addWidget(m_slider, 0, 1);
    m_field = new QLineEdit(this);
    m_field->setMaximumWidth(m_field->fontMetrics().horizontalAdvance(QStringLiteral("-000.00")) + 16);
    layout->addWidget(m_field, 0, 2);
    layout->setColumnStretch(1, 1);

    showEngineFields();
    connect(m_field, &QLineEdit::textEdited, this, &SaturationPane::textDidChange);
    // Programmatic moves block the slider's signals, so this sees user moves only.
    connect(m_slider, &QSlider::valueChanged, this, &SaturationPane::sliderChanged);
    connect(&m_engine, &Module::fieldsReset, this, &SaturationPane::showEngineFields);
}

QSlider *SaturationPane::slider(int row) const { return row == 0 ? m_slider : nullptr; }

QLineEdit *SaturationPane::field(int row) const { return row == 0 ? m_field : nullptr; }

void SaturationPane::textDidChange(const QString &text)
{
    m_engine.setFieldText(0, text);
    // One repaint for the slider's move rather than one per step.
    setUpdatesEnabled(false);
    {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(sliderPosition(*m_slider, m_engine.fieldValue(0)));
    }
    setUpdatesEnabled(true);
    update();
    m_engine.parametersChanged(this);
}

void SaturationPane::sliderChanged(int value)
{
    const QString text = QString::asprintf("%.1f", value / kSliderScale);
    m_field->setText(text);
    m_engine.setFieldText(0, text);
    m_engine.parametersChanged(this);
}

void SaturationPane::showEngineFields()
{
    m_field->setText(m_engine.fieldText(0));
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(sliderPosition(*m_slider, m_engine.fieldValue(0)));
}
