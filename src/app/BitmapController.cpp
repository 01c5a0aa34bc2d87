/*
 * Keeps a bitmap's view, scroll area, window and zoom box in step with one zoom factor. m_factor
 * is what the box shows; m_zoom is derived from it by scaleFor and sizes the view, so the two have
 * to change together. The zoom commands end in the zoomToFactor overload that takes a centre,
 * which updates the box, the window's limit, the view and the scroll position, then emits zoomed.
 * The widgets exist only after init, which initBitmap runs first, and commands called earlier
 * return without effect.
 */
#include "BitmapController.h"

#include "BitmapScroll.h"
#include "BitmapView.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "ZoomFactor.h"

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Shared by all controllers of the process. A default QSize is empty, which stands for no
// override; for the ratio below, zero or less does.
QSize screenOverride;
double ratioOverride = 0.0;

// trunc(v) as a length, within what a widget can be.
int truncLength(double v)
{
    // The clamp comes before the cast because converting a double outside int's range is
    // undefined. NaN and infinities give 0.
    return std::isfinite(v) ? int(std::clamp(std::trunc(v), 0.0, double(QWIDGETSIZE_MAX))) : 0;
}

} // namespace

BitmapController::BitmapController(QObject *parent) : QObject(parent) {}

BitmapController::~BitmapController()
{
    // The window may already be gone, which the QPointer shows as null. The filter goes first so
    // that events sent while the window is destroyed no longer reach this object.
    if (m_window) {
        m_window->removeEventFilter(this);
        delete m_window.data();
    }
}

// These are QPointers: null until init has run, and null again once the widget is destroyed.
BitmapView *BitmapController::view() const { return m_view; }
BitmapScroll *BitmapController::scroll() const { return m_scroll; }
BitmapWindow *BitmapController::window() const { return m_window; }
QComboBox *BitmapController::zoomPopup() const { return m_zoomPopup; }

void BitmapController::init()
{
    m_zoom = 1.0;
    m_factor = 1.0;
    // A later call resets only the bitmap and the zoom. Running the rest again would make a second
    // window.
    m_bit.reset();
    if (m_window)
        return;
    m_window = makeWindow();
    m_window->setOwner(this);
    m_scroll = m_window->scroll();
    m_view = m_scroll->image();
    m_zoomPopup = m_window->zoomPopup();
    // A box one can type a factor into; what is typed is never kept as an
    // item.
    m_zoomPopup->setEditable(true);
    m_zoomPopup->setInsertPolicy(QComboBox::NoInsert);
    // No completion from the items: "20" is 20 %, not "200%".
    m_zoomPopup->setCompleter(nullptr);
    // The items are worded by the same function that showFactor searches with, so its exact match
    // finds them. A tag is the factor in thousandths: 500 stands for 0.5.
    for (int i = 0; i < m_zoomPopup->count(); ++i)
        m_zoomPopup->setItemText(i, ZoomFactor::text(BitmapWindow::zoomTag(m_zoomPopup, i) / 1000.0));
    m_zoomPopup->setEditText(ZoomFactor::text(m_factor));
    // activated comes only from the user's choice, not from setCurrentIndex, so showFactor can
    // select an item without starting another zoom.
    connect(m_zoomPopup, &QComboBox::activated, this, [this] { zoomChanged(); });
    QLineEdit *edit = m_zoomPopup->lineEdit();
    // Screen readers name the field apart from the pop-up's label.
    edit->setAccessibleName(tr("Zoom factor"));
    // Return emits returnPressed before editingFinished, so zoomTyped reads the typed text before
    // the next connection overwrites it.
    connect(edit, &QLineEdit::returnPressed, this, [this] { zoomTyped(); });
    // Leaving the box without Return leaves the zoom as it is.
    connect(edit, &QLineEdit::editingFinished, this, [this] { m_zoomPopup->setEditText(ZoomFactor::text(m_factor)); });
    m_window->installEventFilter(this);
}

BitmapWindow *BitmapController::makeWindow() { return new BitmapWindow; }

void BitmapController::initBitmap(std::shared_ptr<CompactBitmap> bitmap)
{
    init();
    // Set after init, which clears it, and before autozoomFactor, which would otherwise measure an
    // empty image and accept the first step.
    m_bit = std::move(bitmap);
    m_factor = autozoomFactor();
    m_zoom = scaleFor(m_factor);
    const QSize doc = zoomedSize(m_zoom);
    QSize frame = m_window->getFrameSize(QSizeF(doc));
    correctFrameSize(frame);
    m_window->sizeFrameFromDoc(frame);

    setViewSize(doc);
    showFactor();
    m_view->setBitmap(m_bit);
    m_window->setWindowTitle(QString());
    m_view->setCursor(docCursor());
    m_window->setLiveScrollers(liveScrollers());
}

void BitmapController::replaceBitmap(std::shared_ptr<CompactBitmap> bitmap)
{
    // Neither m_zoom nor the view's size is worked out again, so the new bitmap needs the same
    // resolution as well as the same size.
    m_bit = std::move(bitmap);
    if (m_view) {
        m_view->setBitmap(m_bit);
        m_view->update();
    }
}

double BitmapController::pixelsPerPoint() const
{
    // The negated comparison also turns away a NaN width. A picture 1200 pixels wide on a frame of
    // 288 points gives 4.1667, which is 300 dpi.
    if (!m_bit || !(m_bit->frame().width > 0.0f) || m_bit->pixelsWide() <= 0)
        return 1.0;
    return m_bit->pixelsWide() / double(m_bit->frame().width);
}

// At 4.1667 pixels per point and a device ratio of 2, factor 1.0 gives 2.083 view units per point:
// 288 points become 600 units, or 1200 device pixels, one for each image pixel. factorForScale is
// the exact inverse, so a change to one needs the other.
double BitmapController::scaleFor(double factor) const { return factor * pixelsPerPoint() / devicePixelRatio(); }

double BitmapController::factorForScale(double scale) const { return scale * devicePixelRatio() / pixelsPerPoint(); }

QSize BitmapController::zoomedSize(double scale) const
{
    if (!m_bit)
        return QSize(0, 0);
    const Rect frame = m_bit->frame();
    // Adding 0.5 before truncating rounds to the nearest unit: 99.6 becomes 100. An extent under
    // half a unit becomes 0.
    return QSize(truncLength(frame.width * scale + 0.5), truncLength(frame.height * scale + 0.5));
}

double BitmapController::devicePixelRatio() const
{
    if (ratioOverride > 0.0)
        return ratioOverride;
    // Before the window exists the application's ratio stands in. The result is kept above zero
    // because scaleFor divides by it.
    const double ratio = m_window ? m_window->devicePixelRatioF() : qApp->devicePixelRatio();
    return ratio > 0.0 ? ratio : 1.0;
}

void BitmapController::setDevicePixelRatio(double ratio) { ratioOverride = ratio; }

void BitmapController::setViewSize(QSize size)
{
    // Resize the view through here only, so that a subclass's viewDidResize runs each time.
    m_view->resize(size);
    viewDidResize();
}

double BitmapController::autozoomFactor()
{
    if (!m_window)
        return 1.0;
    const QSize area = availableScreenSize();
    double last = ZoomFactor::kMinimum;
    // The steps end at the first one that is not positive. For a 4000 x 3000 image, ratio 1 and an
    // area of 1920 x 1080, 1/2 gives 2000 x 1500, which is too large; 1/3 gives 1333 x 1000, which
    // fits if the window's own parts add no more than 80 units to the height.
    for (int n = 0; ZoomFactor::openingStep(n) > 0.0; ++n) {
        last = ZoomFactor::openingStep(n);
        const QSize frame = m_window->frameSizeFor(QSizeF(zoomedSize(scaleFor(last))));
        if (frame.width() <= area.width() && frame.height() <= area.height())
            return last;
    }
    return last;
}

void BitmapController::zoomToFactor(double z, bool force)
{
    if (!m_view || !(m_zoom > 0.0))
        return;
    // Taken before the other overload changes m_zoom: only the zoom the view was sized with turns
    // its centre back into a document point.
    const QPointF center = m_view->visibleRect().center();
    zoomToFactor(z, force, QPointF(center.x() / m_zoom, center.y() / m_zoom));
}

void BitmapController::showFactor()
{
    QComboBox *popup = m_zoomPopup;
    // The temporary item, tagged -1, belongs to the previous factor. It goes before the search,
    // and since one is added at most per call after this removal, the loop can stop at the first.
    for (int i = 0; i < popup->count(); ++i) {
        if (BitmapWindow::zoomTag(popup, i) == -1) {
            popup->removeItem(i);
            break;
        }
    }
    const QString title = ZoomFactor::text(m_factor);
    const int existing = popup->findText(title, Qt::MatchExactly);
    if (existing >= 0) {
        popup->setCurrentIndex(existing);
    } else {
        // A factor not offered gets an item of its own, in its place among
        // the others.
        const double p = m_factor * 1000.0;
        // Relies on the items being in ascending order. Factor 0.3 gives p = 300 and goes before
        // the first tag above that, such as 500; a factor above all tags goes at the end.
        int at = popup->count();
        for (int i = 0; i < popup->count(); ++i)
            if (BitmapWindow::zoomTag(popup, i) > p) {
                at = i;
                break;
            }
        popup->insertItem(at, title, -1);
        popup->setCurrentIndex(at);
    }
    popup->setEditText(title);
}

void BitmapController::zoomToFactor(double z, bool force, QPointF centerAt)
{
    // Only positive, finite factors make an image view.
    if (!m_window || !std::isfinite(z) || !(z > 0.0))
        return;
    // Clamped before the comparison below, so asking for more at the largest factor counts as no
    // change.
    z = ZoomFactor::clamped(z);
    const double old = m_factor;
    m_factor = z;
    m_zoom = scaleFor(z);
    // force is for an unchanged factor whose scale has changed, as when eventFilter sees the
    // window move to another screen.
    if (old == z && !force)
        return;
    showFactor();

    const QSize doc = zoomedSize(m_zoom);
    // Holds back painting while the limit, the view and the scroll position are out of step, so
    // nothing may return before updates are turned on again. Qt shrinks a widget that exceeds its
    // new maximum, hence expandedTo: an 800 x 600 window around an image needing 500 x 400 keeps a
    // maximum of 800 x 600.
    m_window->setUpdatesEnabled(false);
    // The window stays as it is; it may grow up to the whole zoomed image.
    if (!m_window->isFullScreen())
        m_window->setMaximumSize(m_window->frameSizeFor(QSizeF(doc)).expandedTo(m_window->size()));
    // The view is resized before scrolling because scrollToCenterAt reads the visible area and the
    // scroll bars' maximums.
    setViewSize(doc);
    scrollToCenterAt(float(centerAt.x() * z), float(centerAt.y() * z));
    m_view->setCursor(docCursor());
    m_window->setUpdatesEnabled(true);
    m_view->update();
    // Emitted last, so receivers find the box, the view and m_zoom already updated. The early
    // returns above emit nothing.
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

void BitmapController::zoomTyped()
{
    if (!m_zoomPopup)
        return;
    // Text that gives no factor leaves the zoom and the keyboard focus where they are.
    if (const std::optional<double> typed = ZoomFactor::typed(m_zoomPopup->currentText())) {
        zoomToFactor(*typed, false);
        // Back to the picture, whose keys (Tab, the wheel) work again.
        if (m_view && m_window && m_window->isVisible())
            m_view->setFocus(Qt::OtherFocusReason);
    }
    // Needed after a valid entry too: typing "100" at 100 % makes zoomToFactor return early, and
    // the bare number would stay in the box.
    m_zoomPopup->setEditText(ZoomFactor::text(m_factor));
}

void BitmapController::scrollToCenterAt(float x, float y)
{
    if (!m_view)
        return;
    const QRectF visible = m_view->visibleRect();
    // From the wanted centre to the lower left corner of the visible area. Below, negative corners
    // become 0 and the rest are rounded to whole units, then limited to the scroll bars' maximums.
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
    // With a view 1000 high and 400 visible, the maximum is 600. Centring y = 300 gives row 100
    // from the bottom, so the bar is set to 500 from the top.
    vertical->setValue(vertical->maximum() - row);

    // Each call replaces the remembered point, and a call with the window visible cancels one
    // still waiting. The point is in view space, so it holds only for the zoom it was computed at.
    m_centerPending = !m_window->isVisible();
    m_pendingCenter = QPointF(x, y);
}

bool BitmapController::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: a window being destroyed still sends child events.
    if (event->type() == QEvent::Show && m_centerPending && watched == m_window.data()) {
        // Cleared before the call, because scrollToCenterAt sets it again if the window is still
        // not visible.
        m_centerPending = false;
        scrollToCenterAt(float(m_pendingCenter.x()), float(m_pendingCenter.y()));
    }
    // On a screen of another scale the factor stays and the view follows.
    if (event->type() == QEvent::ScreenChangeInternal && watched == m_window.data() && m_bit
        && scaleFor(m_factor) != m_zoom)
        zoomToFactor(m_factor, true);
    // QObject's filter returns false, so the window goes on to handle the event itself.
    return QObject::eventFilter(watched, event);
}

void BitmapController::correctFrameSize(QSize &size) const
{
    // On a 1920 x 1080 screen a width of 1848 or more becomes 1680, while 1847 stays; a height of
    // 1080 or more becomes 945. The min matters on narrow screens, where the width threshold lies
    // below seven eighths and the size would otherwise grow.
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
    // The minimum is applied last, so it wins if the two limits conflict.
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

QSize BitmapController::availableScreenSize()
{
    if (!screenOverride.isEmpty())
        return screenOverride;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableSize();
    return QSize(1024, 768);
}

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
    // The list ascends, so the first match is the nearest. sameZoom keeps a computed factor such
    // as 0.4999999999 from stepping to 0.5, which would look like no zoom at all.
    for (double factor : zoomFactors())
        if (factor > from && !sameZoom(factor, from))
            return factor;
    return 0.0;
}

double BitmapController::zoomOutFactor(double from) const
{
    // Walked from the largest down, so the first match is the nearest one below.
    const QList<double> factors = zoomFactors();
    for (auto it = factors.rbegin(); it != factors.rend(); ++it)
        if (*it < from && !sameZoom(*it, from))
            return *it;
    return 0.0;
}

void BitmapController::zoomIn()
{
    if (const double z = zoomInFactor(m_factor); z > 0.0)
        zoomToFactor(z, false);
}

void BitmapController::zoomOut()
{
    if (const double z = zoomOutFactor(m_factor); z > 0.0)
        zoomToFactor(z, false);
}

double BitmapController::fitFactor() const
{
    if (!m_scroll || !m_bit || !(m_bit->frame().width > 0.0f) || !(m_bit->frame().height > 0.0f))
        return 0.0;
    // The whole picture fits, so no scroll bar will show: the area inside
    // the border.
    const QSize area = m_scroll->maximumViewportSize();
    const Rect frame = m_bit->frame();
    // The tighter direction decides. For 1200 x 600 pixels on 288 x 144 points, an area of 800 x
    // 600 and ratio 1, the scales are 2.778 and 4.167; the smaller gives factor 0.667, making the
    // image 800 pixels wide.
    return factorForScale(std::min(area.width() / double(frame.width), area.height() / double(frame.height)));
}

void BitmapController::fitInWindow()
{
    // A positive result also means that the bitmap and the scroll area exist, so they are used
    // below without another check.
    const double z = fitFactor();
    if (!(z > 0.0))
        return;
    const Rect frame = m_bit->frame();
    zoomToFactor(z, false, QPointF(frame.width / 2.0, frame.height / 2.0));
    if (m_window->isFullScreen())
        return;
    // The window shrinks to the image, keeping its top-left corner.
    const QSize fs = m_window->getFrameSize(QSizeF(m_view->size()));
    // boundedTo lets the window shrink but not grow. This part runs even when the factor was
    // already the fitting one and zoomToFactor returned early.
    QSize size = fs.boundedTo(m_window->size());
    correctFrameSize(size);
    const QPoint topLeft = m_window->pos();
    m_window->sizeFrameFromDoc(size);
    if (m_window->pos() != topLeft)
        m_window->move(topLeft);
    // Centred again because resizing the window may have changed the visible area.
    scrollToCenterAt(float(frame.width * m_zoom / 2.0), float(frame.height * m_zoom / 2.0));
}

void BitmapController::actualPixels() { zoomToFactor(1.0, false); }

double BitmapController::printSizeFactor() const { return factorForScale(1.0); }

void BitmapController::printSize() { zoomToFactor(printSizeFactor(), false); }

void BitmapController::zoomToFactorKeeping(double z, QPointF viewPoint)
{
    if (!m_view || !(m_zoom > 0.0) || !std::isfinite(z) || !(z > 0.0) || ZoomFactor::clamped(z) == m_factor)
        return;
    // Where the point is in the visible area, from its left and top edges
    // (the window keeps its top-left corner when it shrinks).
    const QRectF before = m_view->visibleRect();
    // View space has y up, so the visible rectangle's top edge is y plus height and the distance
    // from it is measured downwards.
    const double fromLeft = viewPoint.x() - before.x();
    const double fromTop = before.y() + before.height() - viewPoint.y();
    const QPointF image(viewPoint.x() / m_zoom, viewPoint.y() / m_zoom);
    zoomToFactor(z, false);
    // Read again, since the visible area may differ at the new zoom. With x from 100 to 500
    // visible and the pointer at 200, fromLeft is 100. Doubling the zoom moves the point to 400;
    // centring on 400 - 100 + 200 = 500 puts the left edge at 300, again 100 from the point.
    const QRectF after = m_view->visibleRect();
    scrollToCenterAt(float(image.x() * m_zoom - fromLeft + after.width() / 2.0),
                     float(image.y() * m_zoom + fromTop - after.height() / 2.0));
}

void BitmapController::setFullScreen(bool on)
{
    if (!m_window || on == m_window->isFullScreen())
        return;
    if (on) {
        // Saved before the switch, after which geometry would be the full screen's. The maximum is
        // lifted because it would otherwise limit the window to the zoomed image.
        m_normalFrame = m_window->geometry();
        m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_window->showFullScreen();
    } else {
        m_window->showNormal();
        // Back in its place, no larger than the image at the zoom now (the
        // window system may still report the full screen's size).
        m_window->getFrameSize(QSizeF(m_view->size()));
        m_window->setGeometry(
            QRect(m_normalFrame.topLeft(),
                  m_normalFrame.size().boundedTo(m_window->maximumSize()).expandedTo(m_window->minimumSize())));
    }
}

bool BitmapController::isFullScreen() const { return m_window && m_window->isFullScreen(); }
