/*
 * Adds a slower Shift drag and a notch-counting wheel to QSlider. Press, move and release share an
 * anchor, a point with the slider position at that moment, and a relative drag computes its
 * position from it. QSlider handles the drag itself until Shift is seen; from then on the drag
 * stays relative until release, even without Shift.
 */
#include "QLFineSlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// One notch of a common wheel, in eighths of a degree.
constexpr int kNotch = 120;

} // namespace

QLFineSlider::QLFineSlider(Qt::Orientation orientation, QWidget *parent) : QSlider(orientation, parent) {}

void QLFineSlider::setWheelStep(int step) { m_wheelStep = std::max(step, 1); }

// A step that is not positive means none was set, and the slider's single step is used, at least
// 1.
int QLFineSlider::wheelStep() const { return m_wheelStep > 0 ? m_wheelStep : std::max(singleStep(), 1); }

double QLFineSlider::valuesPerPixel() const
{
    // As QSlider maps a position: the groove less the handle is the range.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span =
        orientation() == Qt::Horizontal ? groove.width() - handle.width() : groove.height() - handle.height();
    // A groove of 210 pixels with a handle of 10 leaves 200 of travel, so a range of 0 ... 100
    // gives 0.5 per pixel. Without travel the rate is 0 and a relative drag stays at its anchor.
    return span > 0 ? double(maximum() - minimum()) / span : 0.0;
}

void QLFineSlider::anchorDrag(const QPoint &at, bool fine)
{
    m_relative = true;
    m_fine = fine;
    m_anchor = at;
    // The slider position, not the value: with tracking off the value lags behind during a drag.
    m_anchorValue = sliderPosition();
}

void QLFineSlider::mousePressEvent(QMouseEvent *event)
{
    m_relative = false;
    // Must run first, since QSlider decides here whether the handle was pressed and isSliderDown()
    // depends on it.
    QSlider::mousePressEvent(event);
    // A Shift press on the handle measures from the press itself.
    if (isSliderDown() && event->modifiers().testFlag(Qt::ShiftModifier))
        anchorDrag(event->position().toPoint(), true);
}

void QLFineSlider::mouseMoveEvent(QMouseEvent *event)
{
    const bool fine = event->modifiers().testFlag(Qt::ShiftModifier);
    // A drag that never saw Shift is QSlider's own.
    if (!isSliderDown() || (!m_relative && !fine)) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const QPoint at = event->position().toPoint();
    // Pressing or releasing Shift starts a new anchor, so the new rate applies to later movement
    // only and the handle does not jump.
    if (!m_relative || fine != m_fine)
        anchorDrag(at, fine);
    QStyleOptionSlider option;
    initStyleOption(&option);
    const int moved = orientation() == Qt::Horizontal ? at.x() - m_anchor.x() : at.y() - m_anchor.y();
    const double rate = valuesPerPixel() * (fine ? kFineRate : 1.0) * (option.upsideDown ? -1.0 : 1.0);
    // Computed from the whole distance since the anchor, so slow movement adds up instead of being
    // rounded away at each event. At 0.05 per pixel from 40, 10 pixels give 40.5, which rounds to
    // 41.
    const double value = std::clamp(m_anchorValue + moved * rate, double(minimum()), double(maximum()));
    setSliderPosition(int(std::lround(value)));
}

void QLFineSlider::mouseReleaseEvent(QMouseEvent *event)
{
    QSlider::mouseReleaseEvent(event);
    // Releasing another button can leave the slider down, and the drag then keeps its anchor.
    if (!isSliderDown())
        m_relative = false;
}

void QLFineSlider::wheelEvent(QWheelEvent *event)
{
    // Up and right move towards the maximum, as QSlider's own wheel does.
    const QPoint angle = event->angleDelta();
    int delta = angle.y() != 0 ? angle.y() : -angle.x();
    if (event->inverted())
        delta = -delta;
    if (invertedControls())
        delta = -delta;
    // Small deltas collect until they make a notch: three of 50 give 150, which is one notch with
    // 30 kept. Division truncates towards zero, so -150 gives -1 and keeps -30.
    m_wheelAngle += delta;
    const int notches = m_wheelAngle / kNotch;
    m_wheelAngle -= notches * kNotch;
    // Accepted even below a full notch, so the event does not go on to a parent that might scroll.
    event->accept();
    if (notches == 0)
        return;
    const bool fine = event->modifiers().testFlag(Qt::ShiftModifier);
    // At least 1, so a fine notch still moves the slider when the slowed step rounds to 0.
    const int step = fine ? std::max(int(std::lround(wheelStep() * kFineRate)), 1) : wheelStep();
    // Worked out in 64 bits and limited to the range before narrowing, so large steps cannot
    // overflow an int.
    const qint64 target = qint64(value()) + qint64(notches) * step;
    setValue(int(std::clamp<qint64>(target, minimum(), maximum())));
}
