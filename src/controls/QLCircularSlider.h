#pragma once
// A control that sets an angle in degrees by dragging a knob around a ring.
// A small borderless field in the ring's centre shows the angle with one
// decimal and takes typed angles. The angle may be kept to an arc
// [minValue, maxValue]; a value outside it snaps to the nearer end (a tie
// goes to maxValue). Angles run counter-clockwise from the positive x axis,
// as seen on the screen.
//
// The control keeps its own target and action: the action is the name of a
// method of the target taking the control, "angleChanged" for a slot
// angleChanged(QLCircularSlider *), invoked when the target has it.

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QPointF>
#include <QWidget>

class QLineEdit;

class QLCircularSlider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double doubleValue READ doubleValue WRITE setDoubleValue)
public:
    // The ring and knob, drawn on first use; the ring's radius is 3/8 of
    // its image's side, the knob is centred in its image.
    static QImage outlineImage();
    static QImage knobImage();

    // Placed at `frame` in the parent; the arc is 0..360 and the angle 0.
    explicit QLCircularSlider(const QRect &frame, QWidget *parent = nullptr);
    // As large as the ring image.
    explicit QLCircularSlider(QWidget *parent = nullptr);

    // Store the arc end, then bring the angle into the new arc.
    void setMinValue(double value);
    void setMaxValue(double value);
    double minValue() const { return m_minValue; }
    double maxValue() const { return m_maxValue; }

    // Wraps the value into [minValue, minValue + 360), snaps it to the nearer
    // arc end when outside the arc, shows it with one decimal, redisplays.
    // A value that is not finite counts as 0.
    void setDoubleValue(double value);
    void setFloatValue(float value) { setDoubleValue(double(value)); }
    void setIntValue(int value) { setDoubleValue(double(value)); }
    double doubleValue() const { return m_angle; }
    float floatValue() const { return float(m_angle); }
    // floor(angle + 0.5), limited to the int range.
    int intValue() const;

    // Distance of the knob's centre from the ring's centre, view units.
    double radius() const { return m_radius; }
    QPointF center() const { return m_center; }
    QLineEdit *field() const { return m_field; }

    // Not owned: a target that goes away is forgotten.
    void setTarget(QObject *target) { m_target = target; }
    QObject *target() const { return m_target; }
    void setAction(const QByteArray &method) { m_action = method; }
    QByteArray action() const { return m_action; }

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setUp();
    void placeField();
    void textDidChange();
    void textDidEndEditing();
    void trackTo(QPointF point);
    void sendAction();

    double m_angle = 0.0;
    double m_minValue = 0.0;
    double m_maxValue = 360.0;
    double m_radius = 0.0;
    QPointF m_center;
    QLineEdit *m_field = nullptr;
    QPointer<QObject> m_target;
    QByteArray m_action;
    bool m_dragging = false;
};
