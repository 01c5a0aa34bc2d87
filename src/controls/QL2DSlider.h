#pragma once
// A control that sets two numbers with one handle dragged over a
// rectangle: the horizontal position is the x value, the vertical position
// the y value. Its own coordinates are its value range (x right, y up), so
// mouse points, the handle and the background are all in value units;
// only images, which are drawn at device size, are corrected by the ratio
// of the widget's size to the range.

#include "Geometry.h"

#include <QPointF>
#include <QSizeF>
#include <QTransform>
#include <QWidget>

#include <memory>

class QL2DSliderCell;

class QL2DSlider : public QWidget {
    Q_OBJECT
public:
    // A control over a plain QL2DSliderCell.
    explicit QL2DSlider(QWidget *parent = nullptr);
    // A control over the given cell, which it owns.
    QL2DSlider(std::unique_ptr<QL2DSliderCell> cell, QWidget *parent = nullptr);
    ~QL2DSlider() override;

    QL2DSliderCell *cell() const { return m_cell.get(); }

    // The control never takes the keyboard focus.
    bool refusesFirstResponder() const { return true; }
    // A click in an inactive window already moves the handle.
    bool acceptsFirstMouse() const { return true; }

    // Pass the values to the cell unclamped, then redisplay.
    void setXValue(double x);
    void setYValue(double y);
    void setXValueYValue(double x, double y);
    double xValue() const;
    double yValue() const;
    // The cell takes the sender's numeric "value" property; then redisplay.
    void takeDoubleXValueFrom(const QObject *sender);
    void takeDoubleYValueFrom(const QObject *sender);

    // The cell's range (which pulls the values in), and the control's
    // bounds become the same rectangle; then redisplay.
    void setRange(Rect range);
    Rect range() const;

    // The rectangle of value space the widget shows: the range once one was
    // set with a positive size, else the widget's own size in pixels.
    QRectF bounds() const;
    // Value units to widget pixels (y flipped).
    QTransform valueTransform() const;
    // Widget pixels to value units.
    QPointF valuePointAt(QPointF widgetPoint) const;
    // A size in window (device) units in value units.
    QSizeF convertSizeFromWindow(QSizeF size) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The control's action: after every tracking step of a continuous cell,
    // else after the last one.
    void action();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::unique_ptr<QL2DSliderCell> m_cell;
    Rect m_bounds;
    bool m_tracking = false;
    QPointF m_lastPoint;
};
