/*
 * Turns mouse positions and typed text into an angle and draws that angle as a knob on a ring. A
 * drag runs through trackTo, which converts the point to degrees, lets setDoubleValue wrap and
 * limit it, and then invokes the action. Typed text is parsed straight into the angle, and the
 * action follows when editing finishes. Painting uses the inverse of the drag's conversion, with
 * the same centre and radius, so the two must change together.
 */
#include "QLCircularSlider.h"

#include "BundleImage.h"
#include "ControlAccessibility.h"

#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

const double kPi = 4.0 * std::atan(1.0);

// Side of the ring image and of the knob image, in pixels.
constexpr int kOutlineSide = 96;
constexpr int kKnobSide = 12;

// The field in the centre: 44 x 16 units.
constexpr int kFieldWidth = 44;
constexpr int kFieldHeight = 16;

// A typed angle: the leading decimal number of the text in the "C" locale;
// a value that is not finite counts as 0.
double typedValue(const QString &text)
{
    // The "C" locale is created once and keeps the decimal point a full stop whatever locale the
    // program runs in, so "12,5" reads as 12. Should it not be available, plain strtod follows the
    // current locale.
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    const QByteArray bytes = text.toUtf8();
    char *end = nullptr;
    const double value = c ? strtod_l(bytes.constData(), &end, c) : std::strtod(bytes.constData(), &end);
    // An end pointer that has not moved means no number was found. "45 deg" gives 45, while "abc"
    // and "inf" give 0.
    return (end == bytes.constData() || !std::isfinite(value)) ? 0.0 : value;
}

// A bundled image, or a transparent square of the given side when it is
// missing, so that the slider keeps its geometry.
QImage loadedImage(const QString &name, int side)
{
    QImage image = bundleImage(name);
    if (image.isNull()) {
        image = QImage(side, side, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
    }
    return image;
}

} // namespace

QImage QLCircularSlider::outlineImage()
{
    static const QImage image = loadedImage(QStringLiteral("CircularSliderOutline"), kOutlineSide);
    return image;
}

QImage QLCircularSlider::knobImage()
{
    static const QImage image = loadedImage(QStringLiteral("CircularSliderKnob"), kKnobSide);
    return image;
}

QLCircularSlider::QLCircularSlider(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    setUp();
}

QLCircularSlider::QLCircularSlider(QWidget *parent) : QWidget(parent)
{
    // The size is set before setUp, which places the field from the current width and height.
    resize(outlineImage().size());
    setUp();
}

void QLCircularSlider::setUp()
{
    installControlAccessibility();
    const QImage outline = outlineImage();
    // Three quarters of half the mean side: a 96 x 96 ring gives 192 * 0.75 / 4 = 36. It comes
    // from the image, so resizing the widget moves the ring without scaling it.
    m_radius = (outline.width() + outline.height()) * 0.75 / 4.0;
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    placeField();
    // Needs the field to exist already, since setDoubleValue writes the text into it.
    setDoubleValue(m_angle);
    // textEdited reports only the user's edits, so the setText in setDoubleValue does not come
    // back here.
    connect(m_field, &QLineEdit::textEdited, this, [this] { textDidChange(); });
    connect(m_field, &QLineEdit::editingFinished, this, [this] { textDidEndEditing(); });
}

void QLCircularSlider::placeField()
{
    m_center = QPointF(float(width() / 2.0f), float(height() / 2.0f));
    // Rounded down to whole pixels: in a 96 x 96 widget the field starts at (26, 40).
    m_field->setGeometry(int(std::floor(m_center.x() - kFieldWidth / 2.0)),
                         int(std::floor(m_center.y() - kFieldHeight / 2.0)), kFieldWidth, kFieldHeight);
}

QSize QLCircularSlider::sizeHint() const { return outlineImage().size(); }

void QLCircularSlider::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeField();
}

void QLCircularSlider::setMinValue(double value)
{
    m_minValue = value;
    setDoubleValue(m_angle);
}

void QLCircularSlider::setMaxValue(double value)
{
    m_maxValue = value;
    setDoubleValue(m_angle);
}

void QLCircularSlider::setDoubleValue(double value)
{
    if (!std::isfinite(value))
        value = 0.0;
    // fmod keeps the sign of its first argument, so a negative remainder needs one turn added.
    // With minValue 0, -30 becomes 330, and 360 becomes 0.
    const double d = std::fmod(value - m_minValue, 360.0);
    double v = d < 0.0 ? m_minValue + d + 360.0 : m_minValue + d;
    // An arc longer than a turn: while v' >= maxValue + 360, one turn back.
    // Done by division first; at magnitudes where a turn is below the
    // precision of a double a step changes nothing, and the loop stops.
    if (v >= m_maxValue + 360.0)
        v -= 360.0 * std::floor((v - m_maxValue) / 360.0);
    while (v >= m_maxValue + 360.0) {
        const double back = v - 360.0;
        if (back == v)
            break;
        v = back;
    }
    if (v < m_minValue || v > m_maxValue) {
        // The distance to an arc end, the short way round the circle. For the arc 0 ... 90, a
        // value of 350 is 10 from 0 and 100 from 90, so it snaps to 0; 225 is 135 from both and
        // goes to 90.
        auto distance = [v](double end) {
            const double a = std::fabs(v - end);
            return a > 180.0 ? 360.0 - a : a;
        };
        v = distance(m_minValue) < distance(m_maxValue) ? m_minValue : m_maxValue;
    }
    m_angle = v;
    // Only the text is rounded; the angle keeps its full precision.
    m_field->setText(QString::asprintf("%.1f", v));
    update();
}

int QLCircularSlider::intValue() const
{
    const double r = std::floor(m_angle + 0.5);
    // True only for NaN. This and the limit checks come before the cast because converting a
    // double outside the int range is undefined.
    if (!(r == r))
        return 0;
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(r);
}

void QLCircularSlider::textDidChange()
{
    // Stored directly, because setDoubleValue would rewrite the field's text while the user is
    // still typing in it.
    m_angle = typedValue(m_field->text());
    update();
}

void QLCircularSlider::textDidEndEditing()
{
    m_angle = typedValue(m_field->text());
    sendAction();
    update();
}

void QLCircularSlider::sendAction()
{
    if (!m_target || m_action.isEmpty())
        return;
    // The lookup compares whole normalized signatures, so "angleChanged" has to become
    // "angleChanged(QLCircularSlider*)". Only methods known to the meta-object, such as slots, can
    // be found.
    const QByteArray signature = QMetaObject::normalizedSignature(m_action + "(QLCircularSlider*)");
    const int index = m_target->metaObject()->indexOfMethod(signature.constData());
    if (index < 0)
        return;
    // A direct call: the target's method has finished before sendAction returns, so the angle must
    // be stored beforehand.
    m_target->metaObject()->method(index).invoke(m_target.data(), Qt::DirectConnection,
                                                 Q_ARG(QLCircularSlider *, this));
}

void QLCircularSlider::trackTo(QPointF point)
{
    // View y runs down; angles are measured with y up.
    double a = std::atan2(m_center.y() - point.y(), point.x() - m_center.x()) * 180.0 / kPi;
    // atan2 gives -180 ... 180; a point straight below the centre comes out as -90 and becomes
    // 270.
    if (a < 0.0)
        a += 360.0;
    setDoubleValue(a);
    sendAction();
}

void QLCircularSlider::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QImage knob = knobImage();
    // The knob's diagonal is the tolerance on both sides of the ring. With a 12 x 12 knob it is
    // about 17, so at radius 36 a press starts a drag between about 19 and 53 units from the
    // centre.
    const double k = std::sqrt(double(knob.width()) * knob.width() + double(knob.height()) * knob.height());
    const QPointF p = event->position();
    const double r = std::hypot(p.x() - m_center.x(), p.y() - m_center.y());
    if (r < m_radius - k || r > m_radius + k) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    // The press already moves the knob and sends the action, before any mouse movement.
    trackTo(p);
}

void QLCircularSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        trackTo(event->position());
    else
        QWidget::mouseMoveEvent(event);
}

void QLCircularSlider::mouseReleaseEvent(QMouseEvent *event)
{
    // The release ends the drag; its position is not applied.
    if (m_dragging && event->button() == Qt::LeftButton)
        m_dragging = false;
    else
        QWidget::mouseReleaseEvent(event);
}

void QLCircularSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    const QImage outline = outlineImage();
    const QImage knob = knobImage();
    painter.drawImage(QPointF(m_center.x() - outline.width() / 2.0, m_center.y() - outline.height() / 2.0), outline);
    const double theta = m_angle * kPi / 180.0;
    // The sine is subtracted because view y runs down: 90 degrees puts the knob straight above the
    // centre.
    const QPointF at(m_center.x() + m_radius * std::cos(theta), m_center.y() - m_radius * std::sin(theta));
    painter.drawImage(QPointF(at.x() - knob.width() / 2.0, at.y() - knob.height() / 2.0), knob);
}
