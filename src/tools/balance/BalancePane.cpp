/*
 * Converts between two polar fields, Amount and Hue, and the Cartesian position of a handle on a
 * hue ring. A field change reaches fieldsChanged, which moves the handle; a handle move reaches
 * pointChanged, which writes both fields and then tells the engine once. The setting itself stays
 * in the engine's fields, so the pane has no copy to keep in step.
 */
#include "BalancePane.h"

#include "BackgroundSlider.h"
#include "BalanceModule.h"
#include "BundleImage.h"
#include "FieldValue.h"

#include <QGridLayout>

#include <algorithm>
#include <cmath>

namespace {

// The 2-D slider shows Amounts up to 25 in every direction.
constexpr Rect kPointRange{-25.0f, -25.0f, 50.0f, 50.0f};
constexpr int kPointSize = 150;

const double kPi = 4.0 * std::atan(1.0);

const QImage &hueRing()
{
    static const QImage image = bundleImage(QStringLiteral("HueRing"));
    return image;
}

} // namespace

BalancePane::BalancePane(BalanceModule &engine, QWidget *parent)
    : SliderFieldPane(engine, true, parent), m_engine(engine)
{
    m_pointSlider = new BackgroundSlider(this);
    m_pointSlider->setFixedSize(kPointSize, kPointSize);
    m_pointSlider->setAccessibleName(tr("Amount and hue"));
    m_pointSlider->setAccessibleDescription(tr("The distance from the centre is the amount, the direction the hue"));
    m_pointSlider->setRange(kPointRange);
    m_pointSlider->backgroundCell()->setDelegate(this);
    grid()->addWidget(m_pointSlider, rowCount(), 0, 1, 3, Qt::AlignHCenter);
    showEngineFields();
    // Connected last, so nothing the slider does while the fields are first shown can reach
    // pointChanged.
    connect(m_pointSlider, &QL2DSlider::action, this, &BalancePane::pointChanged);
}

void BalancePane::fieldsChanged()
{
    // The slider is null until the constructor body has created it.
    if (!m_pointSlider)
        return;
    double amount = m_engine.fieldValue(BalanceModule::Amount);
    double hue = m_engine.fieldValue(BalanceModule::Hue);
    // A value that is not finite acts as 0, as in the tables.
    if (!std::isfinite(amount))
        amount = 0.0;
    if (!std::isfinite(hue))
        hue = 0.0;
    const double theta = hue * kPi / 180.0;
    // Amount 10 at Hue 90 puts the handle at (0, 10).
    m_pointSlider->setXValueYValue(amount * std::cos(theta), amount * std::sin(theta));
}

void BalancePane::pointChanged()
{
    // Both coordinates are read before the first field is written, so Amount and Hue come from the
    // same handle position.
    const double x = m_pointSlider->xValue();
    const double y = m_pointSlider->yValue();
    suspendFlushing();
    const double amount = std::sqrt(x * x + y * y);
    // atan2 gives -180 to 180 degrees, so (0, -10) becomes Amount 10, Hue -90. The exact centre
    // (0, 0) has no direction and gives Hue 0.
    const double hue = std::atan2(y, x) * 180.0 / kPi;
    placeSliderAt(BalanceModule::Amount, amount);
    setField(BalanceModule::Amount, amount);
    placeSliderAt(BalanceModule::Hue, hue);
    setField(BalanceModule::Hue, hue);
    resumeFlushing();
    m_engine.parametersChanged(this);
}

void BalancePane::drawBackgroundForCell(BackgroundSliderCell &, const QRectF &, QPainter &painter)
{
    const QImage &ring = hueRing();
    const QSizeF size = m_pointSlider->convertSizeFromWindow(QSizeF(ring.size()));
    // Half the size to the left and below puts the ring's centre on the value (0, 0).
    QL2DSliderCell::compositeImage(painter, ring, QPointF(-size.width() / 2, -size.height() / 2));
}
