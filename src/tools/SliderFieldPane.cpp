/*
 * Builds one row of label, slider and text field per field of the engine's description and keeps
 * the three in step with the engine. A typed text goes to the engine as it stands and then moves
 * the slider; a slider move writes a rounded text to both field and engine. Either way
 * fieldsChanged runs next and the engine's parametersChanged last, when all controls agree. A
 * reset of the engine comes back through fieldsReset, which refills the rows without calling
 * parametersChanged.
 */
#include "SliderFieldPane.h"

#include "FieldValue.h"
#include "Module.h"
#include "QLFineSlider.h"
#include "ToolDescription.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

SliderFieldPane::SliderFieldPane(Module &engine, bool suspendRepaint, QWidget *parent)
    : QWidget(parent), m_engine(engine), m_suspendRepaint(suspendRepaint)
{
    auto *layout = m_grid = new QGridLayout(this);
    // An engine without a description gets a pane with no rows; being static, the empty list
    // outlives the reference taken to it.
    static const std::vector<ToolField> none;
    const ToolDescription *tool = engine.description();
    if (tool)
        setWindowTitle(tool->shownTitle());
    const std::vector<ToolField> &fields = tool ? tool->fields : none;
    for (int row = 0; row < int(fields.size()); ++row) {
        const ToolField &shown = fields[size_t(row)];
        // The label names the field; the slider, which sets the same value,
        // takes the label's words as its name.
        const QString name = shown.shownLabel();
        auto *label = new QLabel(name, this);
        layout->addWidget(label, row, 0);
        auto *slider = new QLFineSlider(Qt::Horizontal, this);
        slider->setRange(roundToInt32(shown.minimum * kSliderScale), roundToInt32(shown.maximum * kSliderScale));
        // In hundredths: a key step is 0.1 of the field's unit, a page step 10 units.
        slider->setSingleStep(10);
        slider->setPageStep(1000);
        // A wheel notch is a hundredth of the range, never less than a key's step.
        slider->setWheelStep(std::max(slider->singleStep(), (slider->maximum() - slider->minimum()) / 100));
        slider->setMinimumWidth(kMinimumSliderLength);
        slider->setAccessibleName(name);
        layout->addWidget(slider, row, 1);
        auto *field = new QLineEdit(this);
        field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("-000.00")) + 16);
        label->setBuddy(field);
        layout->addWidget(field, row, 2);
        m_sliders.push_back(slider);
        m_fields.push_back(field);
    }
    layout->setColumnStretch(1, 1);

    // Runs before the connections below, so filling the rows reports no change. A subclass's
    // fieldsChanged is not reached from this constructor; the subclass has to bring its own
    // controls up to date.
    showEngineFields();
    for (int row = 0; row < int(m_fields.size()); ++row) {
        connect(m_fields[size_t(row)], &QLineEdit::textEdited, this,
                [this, row](const QString &text) { textDidChange(row, text); });
        // Programmatic moves block the slider's signals, so this sees user moves only.
        connect(m_sliders[size_t(row)], &QLFineSlider::valueChanged, this,
                [this, row](int value) { sliderChanged(row, value); });
    }
    connect(&m_engine, &Module::fieldsReset, this, &SliderFieldPane::showEngineFields);
}

QLFineSlider *SliderFieldPane::slider(int row) const
{
    return row >= 0 && row < int(m_sliders.size()) ? m_sliders[size_t(row)] : nullptr;
}

QLineEdit *SliderFieldPane::field(int row) const
{
    return row >= 0 && row < int(m_fields.size()) ? m_fields[size_t(row)] : nullptr;
}

void SliderFieldPane::placeSlider(int row) { placeSliderAt(row, m_engine.fieldValue(row)); }

void SliderFieldPane::placeSliderAt(int row, double value)
{
    QLFineSlider *slider = m_sliders[size_t(row)];
    // Without the blocker, typing 12.34 would move the slider to 1234, and sliderChanged would
    // overwrite the text with "12.3".
    const QSignalBlocker blocker(slider);
    slider->setValue(std::clamp(roundToInt32(value * kSliderScale), slider->minimum(), slider->maximum()));
}

void SliderFieldPane::setField(int row, double value)
{
    const QString text = QString::asprintf("%.1f", value);
    // setText does not emit textEdited, so the engine is given the text separately. The slider
    // stays where it is: at 1234 it keeps that place while the field says "12.3".
    m_fields[size_t(row)]->setText(text);
    m_engine.setFieldText(row, text);
}

void SliderFieldPane::suspendFlushing()
{
    if (m_suspendRepaint)
        setUpdatesEnabled(false);
}

void SliderFieldPane::resumeFlushing()
{
    if (!m_suspendRepaint)
        return;
    setUpdatesEnabled(true);
    update();
}

void SliderFieldPane::textDidChange(int row, const QString &text)
{
    // The engine must have the new text first, since placeSlider reads the number back from it.
    m_engine.setFieldText(row, text);
    suspendFlushing();
    placeSlider(row);
    fieldsChanged();
    resumeFlushing();
    m_engine.parametersChanged(this);
}

void SliderFieldPane::sliderChanged(int row, int value)
{
    suspendFlushing();
    setField(row, value / kSliderScale);
    fieldsChanged();
    resumeFlushing();
    m_engine.parametersChanged(this);
}

void SliderFieldPane::showEngineFields()
{
    for (int row = 0; row < int(m_fields.size()); ++row) {
        m_fields[size_t(row)]->setText(m_engine.fieldText(row));
        placeSlider(row);
    }
    fieldsChanged();
}
