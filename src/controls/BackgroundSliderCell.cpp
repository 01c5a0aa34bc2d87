/*
 * Paints a plain fill and then the delegate's picture; the base cell draws the handle over both.
 */
#include "BackgroundSliderCell.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

// The cell implements the delegate interface too, so as its own delegate it would call itself
// without end.
void BackgroundSliderCell::setDelegate(QObject *delegate) { m_delegate = delegate == this ? nullptr : delegate; }

void BackgroundSliderCell::drawBackground(const QRectF &rect, QPainter &painter)
{
    painter.fillRect(rect, scrollBarColor());
    drawBackgroundForCell(*this, rect, painter);
}

void BackgroundSliderCell::drawBackgroundForCell(BackgroundSliderCell &cell, const QRectF &rect, QPainter &painter)
{
    if (auto *delegate = dynamic_cast<BackgroundSliderDelegate *>(m_delegate.data())) {
        // Keeps the delegate's painter changes away from the handle drawn next.
        painter.save();
        delegate->drawBackgroundForCell(cell, rect, painter);
        painter.restore();
    }
}

QColor BackgroundSliderCell::scrollBarColor() { return QGuiApplication::palette().color(QPalette::Mid); }
