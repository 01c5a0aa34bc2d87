#include "BitmapController.h"

#include "BitmapScroll.h"
#include "BitmapView.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QSize screenOverride;

// trunc(v) as a length, within what a widget can be.
int truncLength(double v)
{
    return std::isfinite(v) ? int(std::clamp(std::trunc(v), 0.0, double(QWIDGETSIZE_MAX))) : 0;
}

} // namespace

BitmapController::BitmapController(QObject *parent) : QObject(parent) {}

BitmapController::~BitmapController()
{
    if (m_window) {
        m_window->removeEventFilter(this);
        delete m_window.data();
    }
}

BitmapView *BitmapController::view() const { return m_view; }
BitmapScroll *BitmapController::scroll() const { return m_scroll; }
BitmapWindow *BitmapController::window() const { return m_window; }
QComboBox *BitmapController::zoomPopup() const { return m_zoomPopup; }

void BitmapController::init()
{
    m_zoom = 1.0;
    m_bit.reset();
    if (m_window)
        return;
    m_window = makeWindow();
    m_window->setOwner(this);
    m_scroll = m_window->scroll();
    m_view = m_scroll->image();
    m_zoomPopup = m_window->zoomPopup();
    connect(m_zoomPopup, &QComboBox::activated, this, [this] { zoomChanged(); });
    m_window->installEventFilter(this);
}

BitmapWindow *BitmapController::makeWindow() { return new BitmapWindow; }

void BitmapController::initBitmap(std::shared_ptr<CompactBitmap> bitmap)
{
    init();
    m_bit = std::move(bitmap);
    const QSize minimum = m_window->minimumSize();
    const QSize pixels = m_bit ? QSize(m_bit->pixelsWide(), m_bit->pixelsHigh()) : QSize(0, 0);
    const QSize raised = pixels.expandedTo(minimum);
    m_view->resize(raised);
    m_window->sizeFrameFromDoc(m_window->getFrameSize(QSizeF(raised)));

    const QSize doc(truncLength(raised.width() * m_zoom), truncLength(raised.height() * m_zoom));
    QSize frame = m_window->getFrameSize(QSizeF(doc));
    correctFrameSize(frame);
    m_window->sizeFrameFromDoc(frame);

    setViewSize(doc);
    m_view->setBitmap(m_bit);
    m_window->setWindowTitle(QString());
    m_view->setCursor(docCursor());
    m_window->setLiveScrollers(liveScrollers());
}

void BitmapController::replaceBitmap(std::shared_ptr<CompactBitmap> bitmap)
{
    m_bit = std::move(bitmap);
    if (m_view) {
        m_view->setBitmap(m_bit);
        m_view->update();
    }
}

QSize BitmapController::documentSize() const
{
    if (!m_bit)
        return QSize(0, 0);
    const Rect frame = m_bit->frame();
    return QSize(truncLength(frame.width), truncLength(frame.height));
}

void BitmapController::setViewSize(QSize size)
{
    m_view->resize(size);
    viewDidResize();
}

double BitmapController::autozoomFactor()
{
    if (!m_window)
        return 1.0;
    const QSize doc = documentSize();
    const QSize frame = m_window->getFrameSize(QSizeF(doc));
    const QSize screen = screenSize();
    double r = std::max(double(frame.width()) / std::max(1, screen.width()),
                        double(frame.height()) / std::max(1, screen.height()));
    double z = 1.0;
    while (r > 1.0 && z > 0.125) {
        r /= 2.0;
        z /= 2.0;
    }
    return z;
}

void BitmapController::zoomToFactor(double z, bool force)
{
    if (!m_view || !(m_zoom > 0.0))
        return;
    const QPointF center = m_view->visibleRect().center();
    zoomToFactor(z, force, QPointF(center.x() / m_zoom, center.y() / m_zoom));
}

void BitmapController::zoomToFactor(double z, bool force, QPointF centerAt)
{
    // Only positive, finite factors make an image view.
    if (!m_window || !std::isfinite(z) || !(z > 0.0))
        return;
    const double old = m_zoom;
    const QSize docPoints = documentSize();
    m_zoom = z;
    if (old == z && !force)
        return;

    QComboBox *popup = m_zoomPopup;
    for (int i = 0; i < popup->count(); ++i) {
        if (BitmapWindow::zoomTag(popup, i) == -1) {
            popup->removeItem(i);
            break;
        }
    }
    const int p = int(std::min(std::trunc(z * 1000.0), double(std::numeric_limits<int>::max())));
    const QString title = BitmapWindow::zoomTitle(p);
    const int existing = popup->findText(title, Qt::MatchExactly);
    if (existing >= 0) {
        popup->setCurrentIndex(existing);
    } else {
        for (int i = 0; i < popup->count(); ++i) {
            if (BitmapWindow::zoomTag(popup, i) > p) {
                popup->insertItem(i, title, -1);
                popup->setCurrentIndex(i);
                break;
            }
        }
    }

    const QSize doc(truncLength(docPoints.width() * z + 0.5), truncLength(docPoints.height() * z + 0.5));
    // Setting the maximum size below can already shrink the window.
    m_window->setUpdatesEnabled(false);
    const QSize fs = m_window->getFrameSize(QSizeF(doc));
    const QSize wf = m_window->size();
    if (!m_window->isFullScreen() && (fs.width() < wf.width() || fs.height() < wf.height())) {
        QSize size = fs.boundedTo(wf);
        correctFrameSize(size);
        const QPoint topLeft = m_window->pos();
        m_window->sizeFrameFromDoc(size);
        if (m_window->pos() != topLeft)
            m_window->move(topLeft);
    }
    setViewSize(doc);
    scrollToCenterAt(float(centerAt.x() * z), float(centerAt.y() * z));
    m_view->setCursor(docCursor());
    m_window->setUpdatesEnabled(true);
    m_view->update();
    Q_EMIT zoomed();
}

void BitmapController::zoomChanged()
{
    if (!m_zoomPopup)
        return;
    const int tag = BitmapWindow::zoomTag(m_zoomPopup, m_zoomPopup->currentIndex());
    // The temporary item stands for the current zoom and has no factor.
    if (tag <= 0)
        return;
    zoomToFactor(tag / 1000.0, false);
}

void BitmapController::scrollToCenterAt(float x, float y)
{
    if (!m_view)
        return;
    const QRectF visible = m_view->visibleRect();
    float ox = x - float(visible.width()) / 2.0f;
    float oy = y - float(visible.height()) / 2.0f;
    ox = std::trunc(std::max(ox, 0.0f) + 0.5f);
    oy = std::trunc(std::max(oy, 0.0f) + 0.5f);

    // The scroll bars count from the top; view space from the bottom.
    QScrollBar *horizontal = m_scroll->horizontalScrollBar();
    QScrollBar *vertical = m_scroll->verticalScrollBar();
    const int column = int(std::min(ox, float(horizontal->maximum())));
    const int row = int(std::min(oy, float(vertical->maximum())));
    horizontal->setValue(column);
    vertical->setValue(vertical->maximum() - row);

    m_centerPending = !m_window->isVisible();
    m_pendingCenter = QPointF(x, y);
}

bool BitmapController::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: a window being destroyed still sends child events.
    if (event->type() == QEvent::Show && m_centerPending && watched == m_window.data()) {
        m_centerPending = false;
        scrollToCenterAt(float(m_pendingCenter.x()), float(m_pendingCenter.y()));
    }
    return QObject::eventFilter(watched, event);
}

void BitmapController::correctFrameSize(QSize &size) const
{
    const QSize screen = screenSize();
    if (size.width() >= screen.width() - 72)
        size.setWidth(std::min(size.width(), screen.width() * 7 / 8));
    if (size.height() >= screen.height())
        size.setHeight(std::min(size.height(), screen.height() * 7 / 8));
}

QSize BitmapController::windowWillResize(QWidget *window, QSize proposed) const
{
    if (!window)
        return proposed;
    return proposed.boundedTo(window->maximumSize()).expandedTo(window->minimumSize());
}

void BitmapController::viewDidResize() {}

QSize BitmapController::screenSize()
{
    if (!screenOverride.isEmpty())
        return screenOverride;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->size();
    return QSize(1024, 768);
}

void BitmapController::setScreenSize(QSize size) { screenOverride = size; }

// --- the View menu's zoom commands ---------------------------------------------

QList<double> BitmapController::zoomFactors() const
{
    QList<double> factors;
    if (m_zoomPopup)
        for (int i = 0; i < m_zoomPopup->count(); ++i)
            if (const int tag = BitmapWindow::zoomTag(m_zoomPopup, i); tag > 0)
                factors << tag / 1000.0;
    std::sort(factors.begin(), factors.end());
    return factors;
}

namespace {

// Factors closer than this count as the same zoom.
bool sameZoom(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(a, b); }

} // namespace

double BitmapController::zoomInFactor(double from) const
{
    for (double factor : zoomFactors())
        if (factor > from && !sameZoom(factor, from))
            return factor;
    return 0.0;
}

double BitmapController::zoomOutFactor(double from) const
{
    const QList<double> factors = zoomFactors();
    for (auto it = factors.rbegin(); it != factors.rend(); ++it)
        if (*it < from && !sameZoom(*it, from))
            return *it;
    return 0.0;
}

void BitmapController::zoomIn()
{
    if (const double z = zoomInFactor(m_zoom); z > 0.0)
        zoomToFactor(z, false);
}

void BitmapController::zoomOut()
{
    if (const double z = zoomOutFactor(m_zoom); z > 0.0)
        zoomToFactor(z, false);
}

double BitmapController::fitFactor() const
{
    const QSize doc = documentSize();
    if (!m_scroll || doc.isEmpty())
        return 0.0;
    // Both scroll bars are always shown, so the viewport does not change
    // with the zoom.
    const QSize area = m_scroll->viewport()->size();
    return std::min(double(area.width()) / doc.width(), double(area.height()) / doc.height());
}

void BitmapController::fitInWindow()
{
    const double z = fitFactor();
    const QSize doc = documentSize();
    if (z > 0.0)
        zoomToFactor(z, false, QPointF(doc.width() / 2.0, doc.height() / 2.0));
}

double BitmapController::actualPixelsFactor(double devicePixelRatio) const
{
    if (!m_bit || !(m_bit->frame().width > 0.0f) || !(devicePixelRatio > 0.0))
        return 1.0;
    return m_bit->pixelsWide() / double(m_bit->frame().width) / devicePixelRatio;
}

void BitmapController::actualPixels()
{
    if (m_window)
        zoomToFactor(actualPixelsFactor(m_window->devicePixelRatioF()), false);
}

void BitmapController::zoomToFactorKeeping(double z, QPointF viewPoint)
{
    if (!m_view || !(m_zoom > 0.0) || !std::isfinite(z) || !(z > 0.0) || z == m_zoom)
        return;
    // Where the point is in the visible area, from its left and top edges
    // (the window keeps its top-left corner when it shrinks).
    const QRectF before = m_view->visibleRect();
    const double fromLeft = viewPoint.x() - before.x();
    const double fromTop = before.y() + before.height() - viewPoint.y();
    const QPointF image(viewPoint.x() / m_zoom, viewPoint.y() / m_zoom);
    zoomToFactor(z, false);
    const QRectF after = m_view->visibleRect();
    scrollToCenterAt(float(image.x() * z - fromLeft + after.width() / 2.0),
                     float(image.y() * z + fromTop - after.height() / 2.0));
}

void BitmapController::setFullScreen(bool on)
{
    if (!m_window || on == m_window->isFullScreen())
        return;
    if (on) {
        m_normalFrame = m_window->geometry();
        m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_scroll->setAlignment(Qt::AlignCenter);
        m_window->showFullScreen();
    } else {
        m_window->showNormal();
        m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        // Back in its place, no larger than the image at the zoom now (the
        // window system may still report the full screen's size).
        m_window->getFrameSize(QSizeF(m_view->size()));
        m_window->setGeometry(
            QRect(m_normalFrame.topLeft(),
                  m_normalFrame.size().boundedTo(m_window->maximumSize()).expandedTo(m_window->minimumSize())));
    }
}

bool BitmapController::isFullScreen() const { return m_window && m_window->isFullScreen(); }
