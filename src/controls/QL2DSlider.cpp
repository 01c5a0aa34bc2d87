/*
 * Leaves values and drawing to the cell and does the widget's share: mapping between pixels and
 * value space, repainting and turning mouse events into tracking steps. Both directions of the
 * mapping rest on bounds(), so what is painted and what is clicked agree. A drag runs from press
 * through moves to release; m_tracking says that a left press began it, and m_lastPoint carries
 * the previous point from one step to the next.
 */
#include "QL2DSlider.h"

#include "ControlAccessibility.h"
#include "QL2DSliderCell.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

QL2DSlider::QL2DSlider(QWidget *parent) : QL2DSlider(std::make_unique<QL2DSliderCell>(), parent) {}

// The cell must not be null: the other methods use it without a check.
QL2DSlider::QL2DSlider(std::unique_ptr<QL2DSliderCell> cell, QWidget *parent) : QWidget(parent), m_cell(std::move(cell))
{
    setFocusPolicy(Qt::NoFocus);
    installControlAccessibility();
}

// Defined here because unique_ptr needs the complete cell type to delete it, and the header only
// declares it.
QL2DSlider::~QL2DSlider() = default;

void QL2DSlider::setXValue(double x)
{
    m_cell->setXValue(x);
    update();
}

void QL2DSlider::setYValue(double y)
{
    m_cell->setYValue(y);
    update();
}

void QL2DSlider::setXValueYValue(double x, double y)
{
    m_cell->setXValueYValue(x, y);
    update();
}

double QL2DSlider::xValue() const { return m_cell->xValue(); }

double QL2DSlider::yValue() const { return m_cell->yValue(); }

void QL2DSlider::takeDoubleXValueFrom(const QObject *sender)
{
    m_cell->takeDoubleXValueFrom(sender);
    update();
}

void QL2DSlider::takeDoubleYValueFrom(const QObject *sender)
{
    m_cell->takeDoubleYValueFrom(sender);
    update();
}

void QL2DSlider::setRange(Rect range)
{
    m_cell->setRange(range);
    m_bounds = range;
    update();
}

Rect QL2DSlider::range() const { return m_cell->range(); }

QRectF QL2DSlider::bounds() const
{
    if (m_bounds.width > 0 && m_bounds.height > 0)
        return m_bounds.toQRectF();
    // At least 1 each way, so that the mappings never divide by zero.
    return QRectF(0, 0, std::max(width(), 1), std::max(height(), 1));
}

QTransform QL2DSlider::valueTransform() const
{
    const QRectF b = bounds();
    const double sx = width() / b.width();
    const double sy = height() / b.height();
    // With a range of 10 ... 20 across 150 pixels, sx is 15 and the offset -150, so 10 lands on
    // pixel 0 and 20 on 150. The negative y scale puts the lowest y value at the bottom edge.
    return QTransform(sx, 0, 0, -sy, -b.x() * sx, height() + b.y() * sy);
}

QPointF QL2DSlider::valuePointAt(QPointF widgetPoint) const
{
    const QRectF b = bounds();
    const double w = std::max(width(), 1);
    const double h = std::max(height(), 1);
    // The inverse of valueTransform(): in a 150 by 150 widget with range 0 ... 1, pixel (75, 30)
    // is (0.5, 0.8).
    return QPointF(b.x() + widgetPoint.x() * b.width() / w, b.y() + (h - widgetPoint.y()) * b.height() / h);
}

QSizeF QL2DSlider::convertSizeFromWindow(QSizeF size) const
{
    const QRectF b = bounds();
    const double w = std::max(width(), 1);
    const double h = std::max(height(), 1);
    // A size has no position, so it is scaled without offset or flip.
    return QSizeF(size.width() * b.width() / w, size.height() * b.height() / h);
}

QSize QL2DSlider::sizeHint() const { return QSize(150, 150); }

void QL2DSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setTransform(valueTransform());
    m_cell->drawWithFrame(bounds(), *this, painter);
}

void QL2DSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_tracking = true;
    m_lastPoint = valuePointAt(event->position());
    m_cell->startTrackingAt(m_lastPoint, *this);
    if (m_cell->isContinuous())
        Q_EMIT action();
}

// While the button is down the widget keeps the mouse, so the drag goes on
// outside it.
void QL2DSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_tracking)
        return;
    const QPointF point = valuePointAt(event->position());
    m_cell->continueTracking(m_lastPoint, point, *this);
    // Only after the cell has had the old point.
    m_lastPoint = point;
    if (m_cell->isContinuous())
        Q_EMIT action();
}

void QL2DSlider::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button does not end the drag.
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    m_cell->stopTracking(m_lastPoint, valuePointAt(event->position()), *this, true);
    // Sent for continuous cells too, so each drag ends with an action.
    Q_EMIT action();
}
