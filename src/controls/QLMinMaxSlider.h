#pragma once
// A horizontal slider with two handles that select a span [minValue,
// maxValue] inside the limits [lowerLimit, upperLimit]. The cell holds the
// values, picks the handle a press grabs and draws; the control forwards
// mouse tracking and painting to it and sends its action on every step.
//
// Track geometry for a frame (x, y, w, h) and handle width hw: values from
// lowerLimit to upperLimit lie from x + hw to x + w - hw.

#include "Geometry.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <cstdint>

class QPainter;
class QPalette;

class QLMinMaxSliderCell {
public:
    // Limits 3 and 10, handles on them, no handle dragged yet, continuous.
    QLMinMaxSliderCell() = default;
    virtual ~QLMinMaxSliderCell() = default;

    // Tracking goes on while the button is down, even outside the control.
    static bool prefersTrackingUntilMouseUp() { return true; }
    // A continuous cell sends its action on every tracking step.
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool flag) { m_continuous = flag; }

    // Clamped into the limits; pushes the other handle when they would cross.
    void setMinValue(double value);
    void setMaxValue(double value);
    // Stored as given; the handles are not clamped again.
    void setLowerLimit(double value) { m_low = value; }
    void setUpperLimit(double value) { m_high = value; }
    double minValue() const { return m_min; }
    double maxValue() const { return m_max; }
    double lowerLimit() const { return m_low; }
    double upperLimit() const { return m_high; }

    // The matching setter with the sender's numeric value (a slider's or
    // spin box's value, a text field's leading number, or the sender's
    // "doubleValue" property).
    void takeMinValueByRequestingDoubleFrom(const QObject *sender);
    void takeMaxValueByRequestingDoubleFrom(const QObject *sender);
    void takeLowerLimitByRequestingDoubleFrom(const QObject *sender);
    void takeUpperLimitByRequestingDoubleFrom(const QObject *sender);

    // The value of the handle of the current or latest drag: 0.0 before any
    // drag, minValue for the lower handle, maxValue for the upper one.
    double doubleValue() const;
    float floatValue() const { return float(doubleValue()); }
    int intValue() const;
    // 0 none, -1 the lower handle, +1 the upper handle.
    int16_t lastDragged() const { return m_lastDragged; }

    // Hooks for subclasses that draw images; only the left one's width is
    // used, as the handle width (16 without an image).
    virtual QImage leftHandleImage() const { return QImage(); }
    virtual QImage rightHandleImage() const { return QImage(); }
    int handleWidth() const;

    // Handle positions in the frame, whole units (truncated twice: the
    // offset from x, then x plus the offset).
    int minHandlePosition(const Rect &frame) const;
    int maxHandlePosition(const Rect &frame) const;
    // The value at a horizontal position of the latest drawn frame.
    double valueForLocation(double x) const;
    Rect lastCellFrame() const { return m_lastCellFrame; }

    // Remembers the frame for tracking, then draws track and handles.
    void drawWithFrame(QPainter &painter, const Rect &frame, const QPalette &palette);
    void drawInteriorWithFrame(QPainter &painter, const Rect &frame, const QPalette &palette)
    {
        drawWithFrame(painter, frame, palette);
    }
    virtual void drawBackground(QPainter &painter, const Rect &frame, const QPalette &palette);
    virtual void drawHandles(QPainter &painter, const Rect &frame, const QPalette &palette);

    // The drag, in the control's coordinates; each returns true (tracking
    // goes on) and asks the view to redraw. The last step re-applies the
    // previous tracking point, not the release point.
    bool startTracking(QPointF at, QWidget *view);
    bool continueTracking(QPointF last, QPointF current, QWidget *view);
    void stopTracking(QPointF last, QPointF stop, QWidget *view, bool mouseIsUp);

private:
    int handlePosition(double value, const Rect &frame) const;

    double m_min = 3.0;
    double m_max = 10.0;
    double m_low = 3.0;
    double m_high = 10.0;
    Rect m_lastCellFrame;
    int16_t m_lastDragged = 0;
    bool m_continuous = true;
};

class QLMinMaxSlider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double doubleValue READ doubleValue)
public:
    explicit QLMinMaxSlider(QWidget *parent = nullptr);
    ~QLMinMaxSlider() override;

    QLMinMaxSliderCell *cell() const { return m_cell; }
    // Replaces the cell (the control owns it); for cells of subclasses.
    void setCell(QLMinMaxSliderCell *cell);

    // Pass to the cell, then redisplay.
    void setMinValue(double value);
    void setMaxValue(double value);
    void setLowerLimit(double value);
    void setUpperLimit(double value);
    double minValue() const { return m_cell->minValue(); }
    double maxValue() const { return m_cell->maxValue(); }
    double lowerLimit() const { return m_cell->lowerLimit(); }
    double upperLimit() const { return m_cell->upperLimit(); }
    double doubleValue() const { return m_cell->doubleValue(); }
    void takeMinValueByRequestingDoubleFrom(const QObject *sender);
    void takeMaxValueByRequestingDoubleFrom(const QObject *sender);
    void takeLowerLimitByRequestingDoubleFrom(const QObject *sender);
    void takeUpperLimitByRequestingDoubleFrom(const QObject *sender);

    QSize sizeHint() const override { return QSize(132, 20); }

Q_SIGNALS:
    // The control's action: after every tracking step of a continuous cell,
    // and when the drag ends.
    void action(QLMinMaxSlider *sender);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLMinMaxSliderCell *m_cell;
    QPointF m_lastPoint;
    bool m_tracking = false;
};
