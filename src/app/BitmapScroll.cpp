#include "BitmapScroll.h"

#include "BitmapView.h"

#include <QScrollBar>

BitmapScroll::BitmapScroll(BitmapView *view, QWidget *parent)
    : QScrollArea(parent), m_image(view ? view : new BitmapView)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    setWidget(m_image);
    // setWidget turns the background on, which would let scrolling copy
    // pixels instead of repainting.
    m_image->setAutoFillBackground(false);
    setScrollsDynamically(true);
}

BitmapScroll::~BitmapScroll() = default;

void BitmapScroll::setScrollsDynamically(bool on)
{
    horizontalScrollBar()->setTracking(on);
    verticalScrollBar()->setTracking(on);
}

bool BitmapScroll::scrollsDynamically() const { return verticalScrollBar()->hasTracking(); }

void BitmapScroll::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    m_image->update();
    Q_EMIT docScrolled();
}
