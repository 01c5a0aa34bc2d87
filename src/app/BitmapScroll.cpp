/*
 * Hosts the image view in a scroll area and decides whether scroll bars may show. A resize of the
 * area arrives through resizeEvent and a resize of the view through eventFilter; both end in
 * updateScrollBarPolicies, which compares the view with the area as it is without bars. The first
 * show compares the same two sizes to announce the room bars will need.
 */
#include "BitmapScroll.h"

#include "BitmapView.h"

#include <QEvent>
#include <QScrollBar>

BitmapScroll::BitmapScroll(BitmapView *view, QWidget *parent)
    : QScrollArea(parent), m_image(view ? view : new BitmapView)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setWidgetResizable(false);
    setAlignment(Qt::AlignCenter);
    // The scroll area takes ownership of the view here and installs itself as its event filter,
    // which eventFilter depends on.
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

void BitmapScroll::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    updateScrollBarPolicies();
}

void BitmapScroll::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    const QSize area = maximumViewportSize();
    const QSize picture = m_image->size();
    // The axes cross: a picture too tall needs the vertical bar, which costs width. An 800 x 1200
    // picture in a 1000 x 900 area gives a bar's width and no height.
    const QSize room(picture.height() > area.height() ? verticalScrollBar()->sizeHint().width() : 0,
                     picture.width() > area.width() ? horizontalScrollBar()->sizeHint().height() : 0);
    if (room != QSize(0, 0))
        Q_EMIT barsTookRoom(room);
}

bool BitmapScroll::eventFilter(QObject *watched, QEvent *event)
{
    const bool handled = QScrollArea::eventFilter(watched, event);
    // A zoom changes the view, not the window: bars that come take their
    // room from the viewport.
    if (watched == m_image && event->type() == QEvent::Resize)
        updateScrollBarPolicies();
    return handled;
}

void BitmapScroll::updateScrollBarPolicies()
{
    // Without bars, the viewport takes the whole area inside the border.
    const QSize area = maximumViewportSize();
    const QSize picture = m_image->size();
    const Qt::ScrollBarPolicy policy = picture.width() <= area.width() && picture.height() <= area.height()
        ? Qt::ScrollBarAlwaysOff
        : Qt::ScrollBarAsNeeded;
    // Setting a policy can lay the area out again and lead back here through resizeEvent; the
    // comparison ends that once the policy has settled.
    if (horizontalScrollBarPolicy() != policy)
        setHorizontalScrollBarPolicy(policy);
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
}
