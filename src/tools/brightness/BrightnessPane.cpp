/*
 * Shows Contrast and Brightness as one handle over a guide taken from the current image. Field
 * changes place the handle through fieldsChanged; handle moves come back through pointChanged,
 * which writes both fields before it tells the engine once. The engine counts the guide's points
 * on its own and signals when they are there, which repaints the slider; until then
 * drawBackgroundForCell leaves the background empty.
 */
#include "BrightnessPane.h"

#include "BackgroundSlider.h"
#include "BrightnessModule.h"
#include "BundleImage.h"
#include "FieldValue.h"

#include <QGridLayout>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The 2-D slider shows -50 ... 50 percent on both axes.
constexpr Rect kPointRange{-50.0f, -50.0f, 100.0f, 100.0f};

const QImage &cross()
{
    static const QImage image = bundleImage(QStringLiteral("Cross"));
    return image;
}

// The scroll-bar colour a tenth of the way to white.
const QColor &cutColor()
{
    static const QColor colour = [] {
        const QColor c = BackgroundSliderCell::scrollBarColor();
        // Each component goes to 0.9 of itself plus 0.1, so 0.5 becomes 0.55 and 1 stays 1.
        return QColor::fromRgbF(float(c.redF() * 0.9 + 0.1), float(c.greenF() * 0.9 + 0.1),
                                float(c.blueF() * 0.9 + 0.1));
    }();
    return colour;
}

// What the 2-D slider takes from a field: the number, or 0 when it is not
// finite.
double pointValue(double value) { return std::isfinite(value) ? value : 0.0; }

} // namespace

BrightnessPane::BrightnessPane(BrightnessModule &engine, QWidget *parent)
    : SliderFieldPane(engine, true, parent), m_engine(engine)
{
    m_pointSlider = new BackgroundSlider(this);
    m_pointSlider->setFixedSize(150, 150);
    m_pointSlider->setAccessibleName(tr("Contrast and brightness"));
    m_pointSlider->setAccessibleDescription(tr("Contrast across, brightness up"));
    m_pointSlider->setRange(kPointRange);
    m_pointSlider->backgroundCell()->setDelegate(this);
    grid()->addWidget(m_pointSlider, rowCount(), 0, 1, 3, Qt::AlignHCenter);
    showEngineFields();
    connect(m_pointSlider, &QL2DSlider::action, this, &BrightnessPane::pointChanged);
    // The guide is skipped while a count runs, so this repaint is what makes it appear once the
    // points are in.
    connect(&m_engine, &BrightnessModule::cutoffChanged, m_pointSlider, qOverload<>(&QWidget::update));
}

void BrightnessPane::fieldsChanged()
{
    if (m_pointSlider)
        m_pointSlider->setXValueYValue(pointValue(m_engine.fieldValue(BrightnessModule::Contrast)),
                                       pointValue(m_engine.fieldValue(BrightnessModule::Brightness)));
}

void BrightnessPane::pointChanged()
{
    // Both values are read before any field is written, so the two fields come from one handle
    // position.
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

void BrightnessPane::drawBackgroundForCell(BackgroundSliderCell &, const QRectF &, QPainter &painter)
{
    const QSizeF size = m_pointSlider->convertSizeFromWindow(QSizeF(cross().size()));
    // While the image is still being counted the guide comes later.
    if (!m_engine.currentBitmap() || m_engine.isCountingCutoff())
        return;
    // cutoff() waits for a running count; the check above keeps painting from blocking on it.
    const auto &points = m_engine.cutoff();
    const QPointF p0(points[0].x, points[0].y);

    QPainterPath wedge;
    // The wedge opens to the left at 45 degrees up and down. Samples reaching from 0.2 to 0.8 give
    // p0 = (40, 0) and the far corners (-60, 100) and (-60, -100).
    wedge.moveTo(p0);
    wedge.lineTo(p0 + QPointF(-100, 100));
    wedge.lineTo(p0 + QPointF(-100, -100));
    wedge.closeSubpath();
    painter.fillPath(wedge, cutColor());

    QPolygonF line;
    for (const auto &p : points)
        line << QPointF(p.x, p.y);
    // Width 0 is Qt's cosmetic pen, one pixel wide at any scale; the painter works in percent
    // here, so a width of 1 would be a whole percent thick.
    painter.setPen(QPen(QColor(Qt::lightGray), 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);

    // Crosses mark the settings that clip 0, 5 and 10 percent, each centred on its point.
    for (int j : {0, 5, 10}) {
        const QPointF lowerLeft(points[size_t(j)].x - size.width() / 2, points[size_t(j)].y - size.height() / 2);
        QL2DSliderCell::compositeImage(painter, cross(), lowerLeft);
    }
}
