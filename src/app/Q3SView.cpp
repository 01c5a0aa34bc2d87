/*
 * Turns mouse, key and wheel input on a picture into changes of the document that owns the window,
 * and offers the picture to the clipboard. The document is looked up through the window when
 * needed and not stored, so a view without one has no divider and no zoom. A left press fixes the
 * origin, the anchor and the move-or-turn mode, which later moves and the release reuse through
 * applyDrag. View space is y up while Qt events are y down, so positions are flipped by the
 * widget's height. While a frozen pixmap is held, painting shows it in place of the base class's
 * drawing.
 */
#include "Q3SView.h"

#include "BitmapImageRep.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "Divider.h"
#include "ImageFile.h"
#include "Vivenza.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

namespace {

const QString kTIFFType = QStringLiteral("image/tiff");
const QString kPNGType = QStringLiteral("image/png");

// The picture as a QImage at its depth and with its alpha (unassociated),
// for Qt's PNG writer: 16-bit samples stay 16-bit.
QImage imageAtDepth(const CompactBitmap &bitmap)
{
    const int wide = bitmap.pixelsWide();
    const int high = bitmap.pixelsHigh();
    const bool alpha = bitmap.hasAlpha();
    QImage image(wide, high,
                 bitmap.isDeep() ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64) : QImage::Format_RGBA8888);
    // A null image means its memory could not be had; it goes back as it is, before any scan line
    // is touched.
    if (image.isNull())
        return image;
    for (int y = 0; y < high; ++y) {
        if (bitmap.isDeep()) {
            auto *out = reinterpret_cast<uint16_t *>(image.scanLine(y));
            const uint16_t *in = bitmap.samplesAt(0, y);
            const auto *a = alpha ? reinterpret_cast<const uint16_t *>(bitmap.alphaAt(0, y)) : nullptr;
            for (int x = 0; x < wide; ++x) {
                // Three samples per pixel go in and four come out: pixel 2 is read from samples 6
                // to 8 and written to 8 to 10, with its alpha at 11. Without an alpha plane the
                // fourth sample is filled as fully opaque.
                std::copy(in + 3 * x, in + 3 * x + 3, out + 4 * x);
                out[4 * x + 3] = a ? a[x] : 0xffff;
            }
        } else {
            uint8_t *out = image.scanLine(y);
            const uint8_t *in = bitmap.bytesAt(0, y);
            const uint8_t *a = alpha ? bitmap.alphaAt(0, y) : nullptr;
            for (int x = 0; x < wide; ++x) {
                std::copy(in + 3 * x, in + 3 * x + 3, out + 4 * x);
                out[4 * x + 3] = a ? a[x] : 0xff;
            }
        }
    }
    return image;
}

// The clipboard's copy of a picture: TIFF at once, PNG only when some
// program asks for it (it takes a while for a large image). Without a TIFF
// the PNG is offered alone.
class ImageMimeData : public QMimeData {
public:
    // Sharing the bitmap keeps it alive for a later PNG request, even once the view has let go of
    // it.
    ImageMimeData(const QByteArray &tiff, std::shared_ptr<const CompactBitmap> bitmap) : m_bitmap(std::move(bitmap))
    {
        if (!tiff.isEmpty())
            setData(kTIFFType, tiff);
        m_hasTIFF = !tiff.isEmpty();
    }

    QStringList formats() const override
    {
        // PNG is announced though no PNG data has been set, so hasFormat and retrieveData have to
        // be overridden to match.
        return m_hasTIFF ? QStringList{kTIFFType, kPNGType} : QStringList{kPNGType};
    }
    bool hasFormat(const QString &type) const override { return (m_hasTIFF && type == kTIFFType) || type == kPNGType; }

protected:
    QVariant retrieveData(const QString &type, QMetaType kind) const override
    {
        if (type != kPNGType)
            return QMimeData::retrieveData(type, kind);
        // The first request encodes and the result is kept for the next ones, hence the mutable
        // member in a const method. If the encoding yields nothing, m_png stays empty and the next
        // request tries again.
        if (m_png.isEmpty() && m_bitmap) {
            // Declared outside the branch so that the representation outlives the save below,
            // since the image is obtained from it.
            std::unique_ptr<BitmapImageRep> rep;
            QImage image;
            if (m_bitmap->isDeep() || m_bitmap->hasAlpha()) {
                image = imageAtDepth(*m_bitmap);
            } else {
                rep = m_bitmap->nsBitmapRepresentation();
                image = rep->wrappedImage();
            }
            QBuffer buffer(&m_png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        return m_png;
    }

private:
    std::shared_ptr<const CompactBitmap> m_bitmap;
    bool m_hasTIFF = false;
    mutable QByteArray m_png;
};

} // namespace

Q3SView::Q3SView(QWidget *parent) : BitmapView(parent)
{
    // Takes the keyboard (for Tab) when its window becomes active.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Image"));
    setAccessibleDescription(tr("The image, with the tool's effect on one side of the before/after line "
                                "and the original on the other"));
}

void Q3SView::reenableDisplay()
{
    // Surplus calls are ignored, so they cannot cancel a later disableDisplay. Just the count
    // changes; no repaint is requested here.
    if (m_disabled > 0)
        --m_disabled;
}

void Q3SView::freeze()
{
    const QRectF visible = visibleRect();
    // Widget coordinates, y down.
    const QRect shown(int(visible.x()), height() - int(visible.y() + visible.height()), int(visible.width()),
                      int(visible.height()));
    // With a height of 1000 and a visible area from y 200, 300 high, the top in widget coordinates
    // is 1000 - 500 = 500. grab draws through paintEvent, so freezing again before a thaw captures
    // the old pixmap. An empty area leaves the pixmap null, which counts as not frozen.
    m_frozen = shown.isEmpty() ? QPixmap() : grab(shown);
    m_frozenAt = shown.topLeft();
}

void Q3SView::thaw()
{
    m_frozen = QPixmap();
    // The pixmap has to be gone before the repaint comes, or paintEvent would draw it again.
    update();
}

void Q3SView::paintEvent(QPaintEvent *event)
{
    if (m_frozen.isNull()) {
        BitmapView::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // The pixmap covers just the area visible at the freeze; whatever else is exposed, for
    // instance by scrolling, shows the background.
    painter.fillRect(event->rect(), background());
    painter.drawPixmap(m_frozenAt, m_frozen);
}

Divider *Q3SView::divider() const
{
    // Null when the view sits in another kind of window or the owner is not an ImageFile; callers
    // must check.
    const auto *frame = qobject_cast<const BitmapWindow *>(window());
    auto *document = frame ? qobject_cast<ImageFile *>(frame->owner()) : nullptr;
    return document ? &document->divider() : nullptr;
}

// --- copying ---------------------------------------------------------------

QMimeData *Q3SView::pasteboardData() const
{
    // The caller owns the returned object. Null means there is no picture or its TIFF could not be
    // made.
    const std::shared_ptr<CompactBitmap> picture = bitmap();
    if (!picture)
        return nullptr;
    // A deep or transparent picture goes as PNG alone: the clipboard's TIFF
    // (which a paste prefers) is written at 8 bits without alpha.
    if (picture->isDeep() || picture->hasAlpha())
        return new ImageMimeData({}, picture);
    QString error;
    const QByteArray tiff = picture->TIFFRepresentation(&error);
    if (tiff.isEmpty())
        return nullptr;
    return new ImageMimeData(tiff, picture);
}

void Q3SView::copyTo(QClipboard *clipboard) const
{
    if (!clipboard)
        return;
    // setMimeData takes ownership of the data. With nothing to copy, the clipboard keeps its
    // present content.
    if (QMimeData *data = pasteboardData())
        clipboard->setMimeData(data);
}

void Q3SView::copy() const { copyTo(Vivenza::instance()->pasteboard()); }

// --- keys ------------------------------------------------------------------

bool Q3SView::event(QEvent *event)
{
    // Tab belongs to the divider, not to moving the keyboard focus.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // QWidget::event would use Tab to move the focus before keyPressEvent saw it, so the key
        // is delivered here directly. With Ctrl or Alt held it takes the usual way.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return BitmapView::event(event);
}

void Q3SView::keyPressEvent(QKeyEvent *event)
{
    // Every other key is swallowed.
    event->accept();
    // Escape counts without modifiers alone, and is swallowed even when the document is not in
    // full screen.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        const auto *frame = qobject_cast<const BitmapWindow *>(window());
        if (auto *document = frame ? qobject_cast<ImageFile *>(frame->owner()) : nullptr;
            document && document->isFullScreen()) {
            document->setFullScreen(false);
            Vivenza::instance()->validateMenus();
        }
        return;
    }
    if (!event->text().startsWith(QLatin1Char('\t')) && event->key() != Qt::Key_Tab)
        return;
    if (Divider *line = divider()) {
        line->toggleDivider();
        Vivenza::instance()->drawMainWindow();
    }
}

// --- the mouse -------------------------------------------------------------

QPointF Q3SView::dividerPoint(const QMouseEvent *event) const
{
    const QPointF p = event->position();
    // With a height of 600 and an origin of (100, 200), a pointer at (150, 250) becomes (50, 350 -
    // 200) = (50, 150).
    return QPointF(p.x() - m_origin.x(), (height() - p.y()) - m_origin.y());
}

void Q3SView::applyDrag(QPointF p)
{
    Divider *line = divider();
    if (!line)
        return;
    // The mode and the anchor come from the press, so a drag that began as a turn stays one about
    // the same point, wherever the pointer goes.
    if (m_rotating)
        line->rotateDividerTo(p, m_anchor);
    else
        line->moveDividerTo(p);
    // Drawn now, so that the preview follows the mouse step by step.
    repaint();
}

void Q3SView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    Divider *line = divider();
    // m_dragging stays unset here, so the moves and the release that follow do nothing.
    if (!line)
        return;
    // Must be set before dividerPoint, which subtracts it. It then stays fixed, so all steps of
    // the drag are measured from the same corner.
    m_origin = visibleRect().topLeft(); // lower-left corner: view space is y up
    m_dragging = true;
    const QPointF p = dividerPoint(event);
    // The anchor and the mode are read while the line is still where the user saw it; applyDrag
    // then changes it, so even a click without a move has an effect.
    m_anchor = line->rotationAnchor();
    m_rotating = line->isRotationMode(p);
    applyDrag(p);
}

void Q3SView::mouseMoveEvent(QMouseEvent *event)
{
    // A move event names no button of its own, so the held buttons are tested.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        applyDrag(dividerPoint(event));
}

void Q3SView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    // The release point is applied too, as it may differ from the last move. Releasing another
    // button leaves the drag going.
    applyDrag(dividerPoint(event));
    m_dragging = false;
}

// --- zooming with the wheel ---------------------------------------------------

void Q3SView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // A turn without Ctrl drops the partial notch, so an old remainder cannot add to a later
        // zoom.
        m_zoomWheel = 0;
        BitmapView::wheelEvent(event); // the scroll area scrolls
        return;
    }
    event->accept();
    const auto *frame = qobject_cast<const BitmapWindow *>(window());
    auto *document = frame ? qobject_cast<ImageFile *>(frame->owner()) : nullptr;
    if (!document)
        return;
    // A wheel notch is 120; touch pads send it in smaller pieces.
    m_zoomWheel += event->angleDelta().y();
    // Three pieces of 50 add up to 150: one step in, with 30 left for the next event. Turning back
    // first uses up that remainder.
    double z = document->factor();
    for (; m_zoomWheel >= 120; m_zoomWheel -= 120) {
        // A result of zero or less keeps the present factor, but the notch is still used up, so
        // the loop ends and no turns pile up.
        const double next = document->zoomInFactor(z);
        z = next > 0.0 ? next : z;
    }
    for (; m_zoomWheel <= -120; m_zoomWheel += 120) {
        const double next = document->zoomOutFactor(z);
        z = next > 0.0 ? next : z;
    }
    const QPointF p = event->position();
    // The pointer is passed in y-up view coordinates. This runs even when no whole notch was
    // reached, then with the unchanged factor.
    document->zoomToFactorKeeping(z, QPointF(p.x(), height() - p.y()));
}
