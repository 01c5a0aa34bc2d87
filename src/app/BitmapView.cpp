/*
 * Paints the view by passing its visible part to the drawer in y-up coordinates. visibleRect cuts
 * the view to its parent and flips the result, and paintEvent flips the painter to match. The
 * background fill is skipped when the drawer reports full coverage.
 */
#include "BitmapView.h"

#include "CompactBitmap.h"

#include <QPainter>
#include <QPaintEvent>

BitmapView::BitmapView(QWidget *parent) : QWidget(parent)
{
    // No automatic background: an opaque child is moved by copying pixels
    // when it scrolls, and every scroll must repaint the whole visible area.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

BitmapView::~BitmapView() = default;

void BitmapView::setDrawer(Drawer drawer) { m_drawer = std::move(drawer); }

QRectF BitmapView::visibleRect() const
{
    QRect shown = rect();
    if (const QWidget *clip = parentWidget())
        shown &= QRect(mapFrom(clip, QPoint(0, 0)), clip->size());
    if (shown.isEmpty())
        return QRectF();
    // The rectangle's lower edge becomes its y: in a view 1000 high, showing rows 200 to 499 gives
    // 1000 - 500 = 500.
    return QRectF(shown.x(), height() - (shown.y() + shown.height()), shown.width(), shown.height());
}

void BitmapView::setBitmap(std::shared_ptr<CompactBitmap> bitmap) { m_bitmap = std::move(bitmap); }

std::shared_ptr<CompactBitmap> BitmapView::bitmap() const { return m_bitmap; }

void BitmapView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRectF visible = visibleRect();
    if (canDraw() && m_drawer && !visible.isEmpty()) {
        painter.save();
        // Together the two calls map y to height() - y.
        painter.translate(0, height());
        painter.scale(1, -1);
        const bool covered = m_drawer(painter, visible);
        painter.restore();
        afterDisplay();
        if (covered)
            return;
    }
    painter.fillRect(event->rect(), m_background);
}
