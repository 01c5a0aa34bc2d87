/*
 * Holds the two values with their range, draws the background and then the handle, and moves the
 * values as the mouse is tracked. setRange() and tracking both limit the values through
 * clampInto(). Drawing starts in drawWithFrame(), which must refresh m_zoom, the widget pixels per
 * value unit, before the handle is drawn, because the handle's size in value units is its pixel
 * size divided by it. The painter arrives with value units set; images are the exception and are
 * drawn in device pixels.
 */
#include "QL2DSliderCell.h"

#include "BundleImage.h"

#include "QL2DSlider.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariant>

#include <cmath>

namespace {

// Device coordinates beyond this are far outside any widget.
constexpr double kFarOff = 1e7;

// Below origin becomes origin, otherwise above origin + size becomes
// origin + size; the limits in single precision.
double clampInto(double value, float origin, float size)
{
    // With origin 0 and size 1, a value of 2 becomes 1. Not-a-number fails both comparisons and
    // passes through, which is why the drawing code checks for it.
    const float low = origin;
    const float high = origin + size;
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

// No sender, no "value" property or one that is not numeric all give 0.
double doubleValueOf(const QObject *sender)
{
    if (!sender)
        return 0.0;
    bool ok = false;
    const double value = sender->property("value").toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

QL2DSliderCell::QL2DSliderCell(QObject *parent) : QObject(parent) {}

QL2DSliderCell::~QL2DSliderCell() = default;

void QL2DSliderCell::takeDoubleXValueFrom(const QObject *sender) { setXValue(doubleValueOf(sender)); }

void QL2DSliderCell::takeDoubleYValueFrom(const QObject *sender) { setYValue(doubleValueOf(sender)); }

void QL2DSliderCell::setRange(Rect range)
{
    m_range = range;
    m_currX = clampInto(m_currX, range.x, range.width);
    m_currY = clampInto(m_currY, range.y, range.height);
}

const QImage *QL2DSliderCell::handleImage() const
{
    // Loaded on the first call and shared by all cells; the pointer stays valid because the image
    // is static.
    static const QImage knob = bundleImage(QStringLiteral("Knob"));
    return knob.isNull() ? nullptr : &knob;
}

QRectF QL2DSliderCell::handleRect() const
{
    const QImage *image = handleImage();
    if (!image || image->isNull())
        return QRectF();
    // A 16-pixel image at 150 pixels per unit is about 0.107 units wide, so it keeps its size on
    // screen whatever the range.
    const double w = image->width() / m_zoom.width;
    const double h = image->height() / m_zoom.height;
    return QRectF(m_currX - w / 2, m_currY - h / 2, w, h);
}

void QL2DSliderCell::drawBackground(const QRectF &rect, QPainter &painter)
{
    painter.fillRect(rect, QColor(Qt::lightGray));
}

void QL2DSliderCell::drawHandle(QPainter &painter)
{
    const QImage *image = handleImage();
    if (image && !image->isNull()) {
        // In value space (y up) the rectangle's origin is its lower-left corner.
        const QRectF rect = handleRect();
        compositeImage(painter, *image, QPointF(rect.x(), rect.y()));
        return;
    }
    const QPointF at = painter.transform().map(QPointF(m_currX, m_currY));
    // Written as a negated "less than" so that not-a-number is turned away too.
    if (!(std::fabs(at.x()) < kFarOff && std::fabs(at.y()) < kFarOff))
        return;
    QPen pen = painter.pen();
    // Dividing by the zoom cancels the painter's scale: the pen is 2 pixels wide, and the line
    // below runs 2 pixels each way.
    pen.setWidthF(2.0 / m_zoom.width);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(m_currX, m_currY), QPointF(m_currX + 2.0 / m_zoom.width, m_currY + 2.0 / m_zoom.height));
}

void QL2DSliderCell::drawWithFrame(const QRectF &cellFrame, const QL2DSlider &controlView, QPainter &painter)
{
    const QRectF bounds = controlView.bounds();
    if (bounds.width() > 0 && bounds.height() > 0)
        m_zoom = {float(controlView.width()) / float(bounds.width()),
                  float(controlView.height()) / float(bounds.height())};
    drawBackground(cellFrame, painter);
    drawHandle(painter);
}

void QL2DSliderCell::drawInteriorWithFrame(const QRectF &cellFrame, const QL2DSlider &controlView, QPainter &painter)
{
    drawWithFrame(cellFrame, controlView, painter);
}

bool QL2DSliderCell::startTrackingAt(QPointF startPoint, QL2DSlider &controlView)
{
    // continueTracking() ignores its first point, so any value would do here.
    return continueTracking(QPointF(0, 0), startPoint, controlView);
}

bool QL2DSliderCell::continueTracking(QPointF, QPointF currentPoint, QL2DSlider &controlView)
{
    // A drag that leaves the widget holds the handle at the nearest edge of the range.
    m_currX = clampInto(currentPoint.x(), m_range.x, m_range.width);
    m_currY = clampInto(currentPoint.y(), m_range.y, m_range.height);
    controlView.update();
    return true;
}

void QL2DSliderCell::stopTracking(QPointF lastPoint, QPointF stopPoint, QL2DSlider &controlView, bool)
{
    // Only the second argument sets the values, so the handle stays at the last tracked point and
    // the release position does not move it.
    continueTracking(stopPoint, lastPoint, controlView);
}

void QL2DSliderCell::compositeImage(QPainter &painter, const QImage &image, QPointF lowerLeft)
{
    // Mapped before the transform is reset below, while value units still apply.
    const QPointF corner = painter.transform().map(lowerLeft);
    // A value far off (or not a number) lies outside any widget: nothing
    // would show, and device coordinates must stay in range.
    if (!(std::fabs(corner.x()) < kFarOff && std::fabs(corner.y()) < kFarOff))
        return;
    painter.save();
    // Under the y-up transform the image would come out scaled and upside down. In device space y
    // runs down, so the top edge is the corner less the height: corner 100.4 and height 16 give
    // floor(84.9) = 84.
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Whole device pixels, so that the image is copied rather than resampled.
    painter.drawImage(QPointF(std::floor(corner.x() + 0.5), std::floor(corner.y() - image.height() + 0.5)), image);
    painter.restore();
}
