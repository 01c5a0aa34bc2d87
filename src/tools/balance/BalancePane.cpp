#include "BalancePane.h"

#include "BackgroundSlider.h"
#include "BalanceModule.h"
#include "FieldValue.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

// The 2-D slider shows Amounts up to 25 in every direction.
constexpr Rect kPointRange{-25.0f, -25.0f, 50.0f, 50.0f};
constexpr int kPointSize = 150;

const double kPi = 4.0 * std::atan(1.0);

const QImage &hueRing()
{
    static const QImage image = BalancePane::makeHueRing(kPointSize);
    return image;
}

// How much of a pixel at distance r from the centre lies between the two
// radii (a soft edge one pixel wide).
double ringCoverage(double r, double inner, double outer)
{
    return std::clamp(outer - r + 0.5, 0.0, 1.0) * std::clamp(r - inner + 0.5, 0.0, 1.0);
}

} // namespace

BalancePane::BalancePane(BalanceModule &engine, QWidget *parent) : QWidget(parent), m_engine(engine)
{
    auto *layout = new QGridLayout(this);
    const QString names[2] = {tr("Amount"), tr("Hue")};
    // Amount 0 ... 100 percent, Hue -180 ... 180 degrees.
    const int limits[2][2] = {{0, 10000}, {-18000, 18000}};
    for (int row = 0; row < 2; ++row) {
        layout->addWidget(new QLabel(names[row], this), row, 0);
        auto *slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(limits[row][0], limits[row][1]);
        slider->setSingleStep(10);
        slider->setPageStep(1000);
        layout->addWidget(slider, row, 1);
        auto *field = new QLineEdit(this);
        field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("-000.00")) + 16);
        layout->addWidget(field, row, 2);
        m_sliders.push_back(slider);
        m_fields.push_back(field);
    }
    layout->setColumnStretch(1, 1);
    m_pointSlider = new BackgroundSlider(this);
    m_pointSlider->setFixedSize(kPointSize, kPointSize);
    m_pointSlider->setRange(kPointRange);
    m_pointSlider->backgroundCell()->setDelegate(this);
    layout->addWidget(m_pointSlider, 2, 0, 1, 3, Qt::AlignHCenter);

    showEngineFields();
    for (int row = 0; row < 2; ++row) {
        connect(m_fields[size_t(row)], &QLineEdit::textEdited, this,
                [this, row](const QString &text) { textDidChange(row, text); });
        // Programmatic moves block the slider's signals, so this sees user moves only.
        connect(m_sliders[size_t(row)], &QSlider::valueChanged, this,
                [this, row](int value) { sliderChanged(row, value); });
    }
    connect(m_pointSlider, &QL2DSlider::action, this, &BalancePane::pointChanged);
    connect(&m_engine, &Module::fieldsReset, this, &BalancePane::showEngineFields);
}

QSlider *BalancePane::slider(int row) const
{
    return row >= 0 && row < int(m_sliders.size()) ? m_sliders[size_t(row)] : nullptr;
}

QLineEdit *BalancePane::field(int row) const
{
    return row >= 0 && row < int(m_fields.size()) ? m_fields[size_t(row)] : nullptr;
}

void BalancePane::suspendFlushing() { setUpdatesEnabled(false); }

void BalancePane::resumeFlushing()
{
    setUpdatesEnabled(true);
    update();
}

void BalancePane::placeSlider(int row) { placeSliderAt(row, m_engine.fieldValue(row)); }

// The slider position nearest to the value, within the slider's range (NaN
// gives the middle).
void BalancePane::placeSliderAt(int row, double value)
{
    QSlider *slider = m_sliders[size_t(row)];
    const QSignalBlocker blocker(slider);
    slider->setValue(std::clamp(roundToInt32(value * kSliderScale), slider->minimum(), slider->maximum()));
}

void BalancePane::placePoint()
{
    double amount = m_engine.fieldValue(BalanceModule::Amount);
    double hue = m_engine.fieldValue(BalanceModule::Hue);
    // A value that is not finite acts as 0, as in the tables.
    if (!std::isfinite(amount))
        amount = 0.0;
    if (!std::isfinite(hue))
        hue = 0.0;
    const double theta = hue * kPi / 180.0;
    m_pointSlider->setXValueYValue(amount * std::cos(theta), amount * std::sin(theta));
}

void BalancePane::setField(int row, double value)
{
    const QString text = QString::asprintf("%.1f", value);
    m_fields[size_t(row)]->setText(text);
    m_engine.setFieldText(row, text);
}

void BalancePane::textDidChange(int row, const QString &text)
{
    m_engine.setFieldText(row, text);
    suspendFlushing();
    placeSlider(row);
    placePoint();
    resumeFlushing();
    m_engine.parametersChanged(this);
}

void BalancePane::sliderChanged(int row, int value)
{
    suspendFlushing();
    setField(row, value / kSliderScale);
    // From the fields' texts, so already rounded to one decimal.
    placePoint();
    resumeFlushing();
    m_engine.parametersChanged(this);
}

void BalancePane::pointChanged()
{
    const double x = m_pointSlider->xValue();
    const double y = m_pointSlider->yValue();
    suspendFlushing();
    const double amount = std::sqrt(x * x + y * y);
    const double hue = std::atan2(y, x) * 180.0 / kPi;
    placeSliderAt(BalanceModule::Amount, amount);
    setField(BalanceModule::Amount, amount);
    placeSliderAt(BalanceModule::Hue, hue);
    setField(BalanceModule::Hue, hue);
    resumeFlushing();
    m_engine.parametersChanged(this);
}

void BalancePane::showEngineFields()
{
    for (int row = 0; row < 2; ++row) {
        m_fields[size_t(row)]->setText(m_engine.fieldText(row));
        placeSlider(row);
    }
    placePoint();
}

void BalancePane::drawBackgroundForCell(BackgroundSliderCell &, const QRectF &, QPainter &painter)
{
    const QImage &ring = hueRing();
    const QSizeF size = m_pointSlider->convertSizeFromWindow(QSizeF(ring.size()));
    QL2DSliderCell::compositeImage(painter, ring, QPointF(-size.width() / 2, -size.height() / 2));
}

QImage BalancePane::makeHueRing(int diameter)
{
    diameter = std::max(diameter, 1);
    QImage image(diameter, diameter, QImage::Format_ARGB32_Premultiplied);
    const double centre = diameter / 2.0;
    const double outer = centre - 1.0;
    const double inner = outer * 0.62;
    for (int row = 0; row < diameter; ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int column = 0; column < diameter; ++column) {
            // Pixel centres; y counts up from the centre, as in the slider.
            const double dx = column + 0.5 - centre;
            const double dy = centre - (row + 0.5);
            const double alpha = ringCoverage(std::sqrt(dx * dx + dy * dy), inner, outer);
            const double hue = std::atan2(dy, dx) * 180.0 / kPi;
            const double level = 255.0 * alpha;
            line[column] = qRgba(int(std::floor(level * BalanceModule::huePulse(hue) + 0.5)),
                                 int(std::floor(level * BalanceModule::huePulse(hue - 120.0) + 0.5)),
                                 int(std::floor(level * BalanceModule::huePulse(hue - 240.0) + 0.5)),
                                 int(std::floor(level + 0.5)));
        }
    }
    return image;
}
