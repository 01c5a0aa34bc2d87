/*
 * Shows one colour and serves as both source and target of colour drags. A left press is decided
 * inside mousePressEvent, where waitForMouseDrag tells a drag from a click. Dropped colours go
 * through setColor, so they repaint and signal just like colours set by the program.
 */
#include "QLColorWell.h"

#include "ControlAccessibility.h"
#include "NoSlideBackDragging.h"
#include "QLMouseDragged.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

QLColorWell::QLColorWell(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    installControlAccessibility();
}

void QLColorWell::setColor(const QColor &color)
{
    // Returning on an equal colour also ends the loop when a colorChanged handler sets the same
    // colour again.
    if (!color.isValid() || color == m_color)
        return;
    m_color = color;
    update();
    // Emitted last, so handlers already read the new colour from color().
    Q_EMIT colorChanged(m_color);
}

QSize QLColorWell::sizeHint() const { return QSize(44, 24); }

void QLColorWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect frame = rect();
    painter.fillRect(frame, palette().color(QPalette::Mid));
    // A white ground under the colour shows its translucency.
    const QRect inside = frame.adjusted(3, 3, -3, -3);
    painter.fillRect(inside, Qt::white);
    painter.fillRect(inside, m_color);
}

void QLColorWell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The well can be destroyed during the wait, so no member may be used before this pointer is
    // checked.
    const QPointer<QLColorWell> self(this);
    const bool dragged = waitForMouseDrag(this, *event);
    if (!self)
        return; // closed while the button was down
    if (dragged)
        dragColor(m_color, event, this, false);
    else
        Q_EMIT clicked();
}

void QLColorWell::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt delivers the drop only to a widget that accepted the drag on entry.
    if (event->mimeData()->hasColor())
        event->acceptProposedAction();
}

void QLColorWell::dropEvent(QDropEvent *event)
{
    const QColor dropped = qvariant_cast<QColor>(event->mimeData()->colorData());
    if (!dropped.isValid())
        return;
    // Dropping the colour already shown changes nothing here, but the drop is still accepted.
    setColor(dropped);
    event->acceptProposedAction();
}
