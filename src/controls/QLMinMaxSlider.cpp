/*
 * Lets the user drag either end of a span, with a cell that holds values and geometry and a widget
 * that feeds it events. A press picks the handle, and moves convert the pointer's position to a
 * value and write it, pushing the other handle along when they meet. That conversion uses the
 * frame remembered by the latest drawing, so the cell has to be drawn before it can track. The
 * widget emits its action after the cell has changed, so receivers read the new values.
 */
#include "QLMinMaxSlider.h"

#include "ControlAccessibility.h"

#include <QAbstractSlider>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>
#include <QVariant>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr int kDefaultHandleWidth = 16;

// Truncation toward zero that stays defined for any double (NaN gives 0).
int truncateToInt(double x)
{
    if (!(x == x))
        return 0;
    // The range is tested first because converting an out-of-range double to int is undefined.
    if (x >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (x <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(x);
}

// The leading decimal number of a text, read in the "C" locale.
double leadingNumber(const QString &text)
{
    // Created once and kept for the life of the process. Text such as "2.5 mm" gives 2.5 whatever
    // the user's locale, and "1,5" gives 1; only if the locale cannot be created does the current
    // one decide.
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    const QByteArray bytes = text.toUtf8();
    char *end = nullptr;
    const double value = c ? strtod_l(bytes.constData(), &end, c) : std::strtod(bytes.constData(), &end);
    return end == bytes.constData() ? 0.0 : value;
}

double requestDoubleValue(const QObject *sender)
{
    if (!sender)
        return 0.0;
    if (auto *slider = qobject_cast<const QAbstractSlider *>(sender))
        return slider->value();
    if (auto *spin = qobject_cast<const QDoubleSpinBox *>(sender))
        return spin->value();
    if (auto *spin = qobject_cast<const QSpinBox *>(sender))
        return spin->value();
    if (auto *field = qobject_cast<const QLineEdit *>(sender))
        return leadingNumber(field->text());
    // QLMinMaxSlider declares this property, so one such slider can drive another.
    const QVariant value = sender->property("doubleValue");
    return value.isValid() ? value.toDouble() : 0.0;
}

} // namespace

// With limits 3 and 10 and the upper handle at 5, setting 7 moves both handles to 7, and setting
// 12 moves both to 10. Clamping comes first, so the pushed handle gets the clamped value too.
void QLMinMaxSliderCell::setMinValue(double value)
{
    value = value < m_low ? m_low : (value > m_high ? m_high : value);
    if (value > m_max)
        m_max = value;
    m_min = value;
}

void QLMinMaxSliderCell::setMaxValue(double value)
{
    value = value < m_low ? m_low : (value > m_high ? m_high : value);
    if (value < m_min)
        m_min = value;
    m_max = value;
}

void QLMinMaxSliderCell::takeMinValueByRequestingDoubleFrom(const QObject *sender)
{
    setMinValue(requestDoubleValue(sender));
}

void QLMinMaxSliderCell::takeMaxValueByRequestingDoubleFrom(const QObject *sender)
{
    setMaxValue(requestDoubleValue(sender));
}

void QLMinMaxSliderCell::takeLowerLimitByRequestingDoubleFrom(const QObject *sender)
{
    setLowerLimit(requestDoubleValue(sender));
}

void QLMinMaxSliderCell::takeUpperLimitByRequestingDoubleFrom(const QObject *sender)
{
    setUpperLimit(requestDoubleValue(sender));
}

double QLMinMaxSliderCell::doubleValue() const
{
    if (m_lastDragged < 0)
        return m_min;
    if (m_lastDragged > 0)
        return m_max;
    return 0.0;
}

int QLMinMaxSliderCell::intValue() const { return truncateToInt(doubleValue()); }

// The image is requested anew on each call, so a subclass that changes its width also changes the
// track geometry at once.
int QLMinMaxSliderCell::handleWidth() const
{
    const QImage image = leftHandleImage();
    return image.isNull() ? kDefaultHandleWidth : image.width();
}

int QLMinMaxSliderCell::handlePosition(double value, const Rect &frame) const
{
    const int hw = handleWidth();
    double offset = hw;
    if (m_high != m_low)
        offset += (value - m_low) * (double(frame.width) - 2.0 * hw) / (m_high - m_low);
    return truncateToInt(double(frame.x) + truncateToInt(offset));
}

int QLMinMaxSliderCell::minHandlePosition(const Rect &frame) const { return handlePosition(m_min, frame); }

int QLMinMaxSliderCell::maxHandlePosition(const Rect &frame) const { return handlePosition(m_max, frame); }

// The inverse of handlePosition, but without its truncation: in the same example 66 gives back
// 6.5, while 44 gives 4.96 and not 5. Positions over the end margins give the limits themselves.
double QLMinMaxSliderCell::valueForLocation(double position) const
{
    const double x = m_lastCellFrame.x;
    const double w = m_lastCellFrame.width;
    const int hw = handleWidth();
    if (position < x + hw)
        return m_low;
    if (position > x + w - hw)
        return m_high;
    // A track without length (or equal limits) has only the lower limit.
    const double span = w - 2.0 * hw;
    if (span <= 0.0 || m_high == m_low)
        return m_low;
    return m_low + (position - x - hw) / (span / (m_high - m_low));
}

bool QLMinMaxSliderCell::startTracking(QPointF at, QWidget *view)
{
    // Zero makes the next step choose a handle; the choice then holds until another press.
    m_lastDragged = 0;
    return continueTracking(QPointF(0, 0), at, view);
}

bool QLMinMaxSliderCell::continueTracking(QPointF, QPointF current, QWidget *view)
{
    const double v = valueForLocation(current.x());
    if (m_lastDragged == 0) {
        // The nearer handle wins and a tie goes to the lower one: with handles at 4 and 8, 5 and 6
        // take the lower, 7 the upper. When both share a value, a press above it takes the upper
        // handle, any other the lower.
        if (v <= m_min)
            m_lastDragged = -1;
        else if (v >= m_max)
            m_lastDragged = 1;
        else
            m_lastDragged = (m_max - v) < (v - m_min) ? 1 : -1;
    }
    if (m_lastDragged < 0) {
        m_min = v;
        if (m_max < v)
            m_max = v;
    } else {
        m_max = v;
        if (m_min > v)
            m_min = v;
    }
    if (view)
        view->update();
    return true;
}

void QLMinMaxSliderCell::stopTracking(QPointF last, QPointF stop, QWidget *view, bool)
{
    // The release therefore leaves the value that the last press or move gave.
    continueTracking(stop, last, view);
}

void QLMinMaxSliderCell::drawWithFrame(QPainter &painter, const Rect &frame, const QPalette &palette)
{
    // Stored before drawing, as valueForLocation depends on it for the next press.
    m_lastCellFrame = frame;
    drawBackground(painter, frame, palette);
    drawHandles(painter, frame, palette);
}

void QLMinMaxSliderCell::drawBackground(QPainter &painter, const Rect &frame, const QPalette &palette)
{
    const double x = frame.x, y = frame.y, w = frame.width, h = frame.height;
    const double pmin = minHandlePosition(frame);
    const double pmax = maxHandlePosition(frame);
    const QColor shadow = palette.color(QPalette::Dark);
    painter.save();
    painter.fillRect(QRectF(x, y, w, h), palette.color(QPalette::Button));
    painter.setPen(QPen(shadow, 0));
    painter.setBrush(Qt::NoBrush);
    // One less each way, because the outline pen draws its right and bottom lines just past the
    // rectangle.
    painter.drawRect(QRectF(x, y, w - 1, h - 1));
    painter.fillRect(QRectF(x, y, pmin - x, h), shadow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    // A wedge that is full height at the lower handle and falls to nothing at the upper one.
    const QPointF ramp[] = {{pmin, y}, {pmax, y + h}, {pmin, y + h}};
    painter.drawPolygon(ramp, 3);
    painter.restore();
}

void QLMinMaxSliderCell::drawHandles(QPainter &painter, const Rect &frame, const QPalette &palette)
{
    const double y = frame.y, h = frame.height;
    const double hw = handleWidth();
    const double pmin = minHandlePosition(frame);
    const double pmax = maxHandlePosition(frame);
    painter.save();
    painter.setPen(QPen(palette.color(QPalette::Shadow), 0));
    painter.setBrush(palette.color(QPalette::Shadow));
    // The upright edge marks the value and the tip points outward by one handle width. At the
    // limits the tips just reach the frame's ends, which is why the track is inset by that width.
    const QPointF lower[] = {{pmin, y}, {pmin, y + h}, {pmin - hw, y + h / 2}};
    const QPointF upper[] = {{pmax, y}, {pmax, y + h}, {pmax + hw, y + h / 2}};
    painter.drawPolygon(lower, 3);
    painter.drawPolygon(upper, 3);
    painter.restore();
}

QLMinMaxSlider::QLMinMaxSlider(QWidget *parent) : QWidget(parent), m_cell(new QLMinMaxSliderCell)
{
    // Clicks never take the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    installControlAccessibility();
}

QLMinMaxSlider::~QLMinMaxSlider() { delete m_cell; }

void QLMinMaxSlider::setCell(QLMinMaxSliderCell *cell)
{
    // Setting the current cell again must do nothing, since the delete below would destroy it. A
    // new cell brings its own values and limits; none are carried over.
    if (!cell || cell == m_cell)
        return;
    delete m_cell;
    m_cell = cell;
    update();
}

void QLMinMaxSlider::setMinValue(double value)
{
    m_cell->setMinValue(value);
    update();
}

void QLMinMaxSlider::setMaxValue(double value)
{
    m_cell->setMaxValue(value);
    update();
}

void QLMinMaxSlider::setLowerLimit(double value)
{
    m_cell->setLowerLimit(value);
    update();
}

void QLMinMaxSlider::setUpperLimit(double value)
{
    m_cell->setUpperLimit(value);
    update();
}

void QLMinMaxSlider::takeMinValueByRequestingDoubleFrom(const QObject *sender)
{
    m_cell->takeMinValueByRequestingDoubleFrom(sender);
    update();
}

void QLMinMaxSlider::takeMaxValueByRequestingDoubleFrom(const QObject *sender)
{
    m_cell->takeMaxValueByRequestingDoubleFrom(sender);
    update();
}

void QLMinMaxSlider::takeLowerLimitByRequestingDoubleFrom(const QObject *sender)
{
    m_cell->takeLowerLimitByRequestingDoubleFrom(sender);
    update();
}

void QLMinMaxSlider::takeUpperLimitByRequestingDoubleFrom(const QObject *sender)
{
    m_cell->takeUpperLimitByRequestingDoubleFrom(sender);
    update();
}

void QLMinMaxSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_cell->drawWithFrame(painter, Rect::fromQRectF(QRectF(rect())), palette());
}

void QLMinMaxSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_tracking = true;
    m_lastPoint = event->position();
    m_cell->startTracking(m_lastPoint, this);
    if (m_cell->isContinuous())
        Q_EMIT action(this);
}

void QLMinMaxSlider::mouseMoveEvent(QMouseEvent *event)
{
    // Moves count only after a left press has begun a drag.
    if (!m_tracking)
        return;
    const QPointF point = event->position();
    m_cell->continueTracking(m_lastPoint, point, this);
    m_lastPoint = point;
    if (m_cell->isContinuous())
        Q_EMIT action(this);
}

void QLMinMaxSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    m_cell->stopTracking(m_lastPoint, event->position(), this, true);
    // Sent whatever isContinuous says, so a cell that is not continuous reports once per drag, and
    // a plain click on a continuous one reports twice.
    Q_EMIT action(this);
}
