#pragma once
// The cell of a two-dimensional slider: it holds the x and y values and the
// range they are dragged within, follows the mouse and draws the background
// and the handle. It draws in value units: the control's painter maps its
// range onto the widget (x right, y up), so the cell frame is the range.

#include "Geometry.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QL2DSlider;
class QPainter;

class QL2DSliderCell : public QObject {
    Q_OBJECT
public:
    // Continuous, at (0, 0), with an empty range.
    explicit QL2DSliderCell(QObject *parent = nullptr);
    ~QL2DSliderCell() override;

    // Tracking goes on while the button is down, also outside the control.
    static bool prefersTrackingUntilMouseUp() { return true; }

    // A continuous cell has its control send the action after every
    // tracking step; otherwise only after the last one.
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    // The setters store the values as given, without clamping.
    void setXValue(double x) { m_currX = x; }
    void setYValue(double y) { m_currY = y; }
    void setXValueYValue(double x, double y)
    {
        m_currX = x;
        m_currY = y;
    }
    double xValue() const { return m_currX; }
    double yValue() const { return m_currY; }
    // The sender's numeric "value" property (0 when it has none).
    void takeDoubleXValueFrom(const QObject *sender);
    void takeDoubleYValueFrom(const QObject *sender);

    // Stores the range, then pulls each value into it.
    void setRange(Rect range);
    Rect range() const { return m_range; }

    // Device units per value unit, horizontally and vertically, as of the
    // last draw ((1, 1) before the first).
    Size zoom() const { return m_zoom; }

    // The handle image ("Knob"), made on first use; null when there is none.
    virtual const QImage *handleImage() const;
    // The rectangle the handle image covers, in value units, centred on
    // the values; empty without an image.
    QRectF handleRect() const;

    // Fills the rectangle with the light grey of the platform.
    virtual void drawBackground(const QRectF &rect, QPainter &painter);
    // The handle image centred on (x, y); without one, a short diagonal
    // stroke from (x, y) in the painter's pen colour.
    void drawHandle(QPainter &painter);
    // Takes the zoom from the view, then draws the background over the
    // cell frame and the handle. The painter works in value units.
    void drawWithFrame(const QRectF &cellFrame, const QL2DSlider &controlView, QPainter &painter);
    void drawInteriorWithFrame(const QRectF &cellFrame, const QL2DSlider &controlView, QPainter &painter);

    // The tracking steps; points are in value units. Each step returns
    // whether tracking goes on.
    bool startTrackingAt(QPointF startPoint, QL2DSlider &controlView);
    bool continueTracking(QPointF lastPoint, QPointF currentPoint, QL2DSlider &controlView);
    // The last step re-applies the point of the step before: the release
    // point only takes the previous-point place.
    void stopTracking(QPointF lastPoint, QPointF stopPoint, QL2DSlider &controlView, bool mouseIsUp);

    // Composites an image at its own device size with its lower-left corner
    // at `lowerLeft` (value units) of a painter whose y axis points up.
    static void compositeImage(QPainter &painter, const QImage &image, QPointF lowerLeft);

private:
    double m_currX = 0.0;
    double m_currY = 0.0;
    Rect m_range;
    Size m_zoom{1.0f, 1.0f};
    bool m_continuous = true;
};
