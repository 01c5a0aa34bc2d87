#include "BrightnessPane.h"

#include "BackgroundSlider.h"
#include "BrightnessModule.h"
#include "FieldValue.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

// The 2-D slider shows -50 ... 50 percent on both axes.
constexpr Rect kPointRange{-50.0f, -50.0f, 100.0f, 100.0f};

// A small dark cross, 9 pixels across, on a light outline so that it shows
// on the wedge and the background alike.
QImage makeCross()
{
    QImage image(9, 9, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(3, 0, 3, 9), QColor(255, 255, 255, 160));
    painter.fillRect(QRect(0, 3, 9, 3), QColor(255, 255, 255, 160));
    painter.fillRect(QRect(4, 0, 1, 9), Qt::black);
    painter.fillRect(QRect(0, 4, 9, 1), Qt::black);
    return image;
}

const QImage &cross()
{
    static const QImage image = makeCross();
    return image;
}

// The scroll-bar colour a tenth of the way to white.
const QColor &cutColor()
{
    static const QColor colour = [] {
        const QColor c = BackgroundSliderCell::scrollBarColor();
        return QColor::fromRgbF(float(c.redF() * 0.9 + 0.1), float(c.greenF() * 0.9 + 0.1),
                                float(c.blueF() * 0.9 + 0.1));
    }();
    return colour;
}

// What the 2-D slider takes from a field: the number, or 0 when it is not
// finite.
double pointValue(double value) { return std::isfinite(value) ? value : 0.0; }

} // namespace

BrightnessPane::BrightnessPane(BrightnessModule &engine, QWidget *parent) : QWidget(parent), m_engine(engine)
{
    auto *layout = new QGridLayout(this);
    const QString names[3] = {tr("Brightness"), tr("Contrast"), tr("Midtone")};
    for (int row = 0; row < 3; ++row) {
        layout->addWidget(new QLabel(names[row], this), row, 0);
        auto *slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(-10000, 10000);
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
    m_pointSlider->setFixedSize(150, 150);
    m_pointSlider->setRange(kPointRange);
    m_pointSlider->backgroundCell()->setDelegate(this);
    layout->addWidget(m_pointSlider, 3, 0, 1, 3, Qt::AlignHCenter);

    showEngineFields();
    for (int row = 0; row < 3; ++row) {
        connect(m_fields[size_t(row)], &QLineEdit::textEdited, this,
                [this, row](const QString &text) { textDidChange(row, text); });
        // Programmatic moves block the slider's signals, so this sees user moves only.
        connect(m_sliders[size_t(row)], &QSlider::valueChanged, this,
                [this, row](int value) { sliderChanged(row, value); });
    }
    connect(m_pointSlider, &QL2DSlider::action, this, &BrightnessPane::pointChanged);
    connect(&m_engine, &Module::fieldsReset, this, &BrightnessPane::showEngineFields);
    connect(&m_engine, &BrightnessModule::cutoffChanged, m_pointSlider, qOverload<>(&QWidget::update));
}

QSlider *BrightnessPane::slider(int row) const
{
    return row >= 0 && row < int(m_sliders.size()) ? m_sliders[size_t(row)] : nullptr;
}

QLineEdit *BrightnessPane::field(int row) const
{
    return row >= 0 && row < int(m_fields.size()) ? m_fields[size_t(row)] : nullptr;
}

void BrightnessPane::suspendFlushing() { setUpdatesEnabled(false); }

void BrightnessPane::resumeFlushing()
{
    setUpdatesEnabled(true);
    update();
}

void BrightnessPane::placeSlider(int row) { placeSliderAt(row, m_engine.fieldValue(row)); }

// The slider position nearest to the value, within the slider's range (NaN
// gives the middle).
void BrightnessPane::placeSliderAt(int row, double value)
{
    QSlider *slider = m_sliders[size_t(row)];
    const QSignalBlocker blocker(slider);
    slider->setValue(std::clamp(roundToInt32(value * kSliderScale), slider->minimum(), slider->maximum()));
}

void BrightnessPane::placePoint()
{
    m_pointSlider->setXValueYValue(pointValue(m_engine.fieldValue(BrightnessModule::Contrast)),
                                   pointValue(m_engine.fieldValue(BrightnessModule::Brightness)));
}

void BrightnessPane::setField(int row, double value)
{
    const QString text = QString::asprintf("%.1f", value);
    m_fields[size_t(row)]->setText(text);
    m_engine.setFieldText(row, text);
}

void BrightnessPane::textDidChange(int row, const QString &text)
{
    m_engine.setFieldText(row, text);
    suspendFlushing();
    placeSlider(row);
    placePoint();
    resumeFlushing();
    m_engine.parametersChanged(this);
}

void BrightnessPane::sliderChanged(int row, int value)
{
    suspendFlushing();
    setField(row, value / kSliderScale);
    // From the fields' texts, so already rounded to one decimal.
    placePoint();
    resumeFlushing();
    m_engine.parametersChanged(this);
}

void BrightnessPane::pointChanged()
{
    const double y = m_pointSlider->yValue();
    const double x = m_pointSlider->xValue();
    suspendFlushing();
    placeSliderAt(BrightnessModule::Brightness, y);
    setField(BrightnessModule::Brightness, y);
    placeSliderAt(BrightnessModule::Contrast, x);
    setField(BrightnessModule::Contrast, x);
    resumeFlushing();
    m_engine.parametersChanged(this);
}

void BrightnessPane::showEngineFields()
{
    for (int row = 0; row < 3; ++row) {
        m_fields[size_t(row)]->setText(m_engine.fieldText(row));
        placeSlider(row);
    }
    placePoint();
}

void BrightnessPane::drawBackgroundForCell(BackgroundSliderCell &, const QRectF &, QPainter &painter)
{
    const QSizeF size = m_pointSlider->convertSizeFromWindow(QSizeF(cross().size()));
    // While the image is still being counted the guide comes later.
    if (!m_engine.currentBitmap() || m_engine.isCountingCutoff())
        return;
    const auto &points = m_engine.cutoff();
    const QPointF p0(points[0].x, points[0].y);

    QPainterPath wedge;
    wedge.moveTo(p0);
    wedge.lineTo(p0 + QPointF(-100, 100));
    wedge.lineTo(p0 + QPointF(-100, -100));
    wedge.closeSubpath();
    painter.fillPath(wedge, cutColor());

    QPolygonF line;
    for (const auto &p : points)
        line << QPointF(p.x, p.y);
    painter.setPen(QPen(QColor(Qt::lightGray), 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);

    for (int j : {0, 5, 10}) {
        const QPointF lowerLeft(points[size_t(j)].x - size.width() / 2, points[size_t(j)].y - size.height() / 2);
        QL2DSliderCell::compositeImage(painter, cross(), lowerLeft);
    }
}
