#pragma once
// A slider that behaves as desktop users expect of one beside a value
// field: dragging the handle with Shift held moves it at a tenth of the
// normal rate (from where it is, without a jump), and each notch of the
// mouse wheel moves it by one wheel step, a tenth of one with Shift. A
// plain drag, a click on the groove and the keys are QSlider's own, so a
// plain drag gives the value QSlider gives for that position.

#include <QPoint>
#include <QSlider>

class QLFineSlider : public QSlider {
    Q_OBJECT
public:
    // The share of the normal rate a Shift drag moves at.
    static constexpr double kFineRate = 0.1;

    explicit QLFineSlider(Qt::Orientation orientation, QWidget *parent = nullptr);

    // What one wheel notch moves, in the slider's units (at least 1);
    // the single step until set.
    void setWheelStep(int step);
    int wheelStep() const;

    // The values one pixel of a plain drag moves along the groove.
    double valuesPerPixel() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Starts a drag measured from the pointer's place and the handle's
    // value now, at the fine or the normal rate.
    void anchorDrag(const QPoint &at, bool fine);

    int m_wheelStep = 0;     // 0: the single step
    int m_wheelAngle = 0;    // eighths of a degree not yet moved by
    bool m_relative = false; // this drag is measured from an anchor
    bool m_fine = false;
    QPoint m_anchor;
    double m_anchorValue = 0.0;
};
