#pragma once
// Shows a compact bitmap in a scrolling window at a zoom factor: sizes the
// image view to the zoomed image and the window to the image and the
// screen, keeps the zoom pop-up in step and scrolls so that a chosen point
// is centred. The base of the image document.
//
// Document space: points, the bitmap's frame, y up. View space: document
// space x zoom, one unit per screen pixel, y up.

#include <QCursor>
#include <QList>
#include <QRect>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>

#include <memory>

class BitmapScroll;
class BitmapView;
class BitmapWindow;
class CompactBitmap;
class QComboBox;
class QWidget;

class BitmapController : public QObject {
    Q_OBJECT
public:
    explicit BitmapController(QObject *parent = nullptr);
    // Deletes its window.
    ~BitmapController() override;

    // Zoom 1.0, no bitmap; makes the window, scroll area, view and pop-up
    // the first time. Subclasses that do more must call this.
    virtual void init();
    // init, then installs the bitmap and sizes view and window to its
    // pixels at the current zoom.
    virtual void initBitmap(std::shared_ptr<CompactBitmap> bitmap);
    // Another picture of the same size in place of the bitmap (an undo):
    // the zoom, the window and the scrolling stay; the view redraws.
    void replaceBitmap(std::shared_ptr<CompactBitmap> bitmap);

    // Zooms to z (> 0) with the document point centerAt at the centre of
    // the visible area. Nothing when z is the current zoom and force is off.
    // The window shrinks to a smaller image but never grows; it may be
    // enlarged up to the whole zoomed image.
    void zoomToFactor(double z, bool force, QPointF centerAt);
    // As above, keeping the document point now at the centre.
    void zoomToFactor(double z, bool force);
    // The pop-up's action: zooms to the chosen item's factor (the temporary
    // item changes nothing).
    void zoomChanged();
    // Scrolls so that the view point (x, y) is at the centre of the
    // visible area, as near as the image allows.
    void scrollToCenterAt(float x, float y);

    // --- the View menu's zoom commands ---------------------------------------
    // The pop-up's factors (tags / 1000), smallest first.
    QList<double> zoomFactors() const;
    // The nearest of those above (below) the factor; 0 for none.
    double zoomInFactor(double from) const;
    double zoomOutFactor(double from) const;
    // Zoom In, Zoom Out: to that factor, keeping the centre.
    void zoomIn();
    void zoomOut();
    // The largest factor at which the whole image fits the visible area
    // (of the window as it is, or of the screen when full screen).
    double fitFactor() const;
    void fitInWindow();
    // The factor that shows one image pixel per device pixel: the image's
    // pixels per point over the screen's device pixels per view unit (so
    // 0.5 for a 72 dpi image on a screen of scale factor 2).
    double actualPixelsFactor(double devicePixelRatio) const;
    // Zooms to it for the window's own screen, keeping the centre.
    void actualPixels();
    // Zooms to z keeping the image point now at the view point (view space)
    // at the same place of the visible area, as far as the image's edges
    // allow: Ctrl + wheel.
    void zoomToFactorKeeping(double z, QPointF viewPoint);
    // Full screen on or off. A full-screen window has no maximum size and
    // shows a smaller image in the middle; back in a window, the maximum is
    // the whole image at the zoom again.
    void setFullScreen(bool on);
    bool isFullScreen() const;
    // Caps a frame size to the main screen.
    void correctFrameSize(QSize &size) const;
    // The proposed frame size clamped to the window's maximum, then its
    // minimum size.
    QSize windowWillResize(QWidget *window, QSize proposed) const;

    double zoom() const { return m_zoom; }
    double pureZoom() const { return m_zoom; }
    const std::shared_ptr<CompactBitmap> &bitmap() const { return m_bit; }
    BitmapView *view() const;
    BitmapScroll *scroll() const;
    BitmapWindow *window() const;
    QComboBox *zoomPopup() const;
    // The scroll area's document cursor.
    QCursor docCursor() const { return QCursor(Qt::ArrowCursor); }
    // Yes: the view follows a dragged scroll bar.
    bool liveScrollers() const { return true; }
    // After every resize of the image view; nothing here.
    virtual void viewDidResize();

Q_SIGNALS:
    // The zoom changed (after the view and the window followed).
    void zoomed();

public:
    // The main screen's size; tests set one so that nothing depends on the
    // display. An empty size goes back to the real primary screen.
    static QSize screenSize();
    static void setScreenSize(QSize size);

    // The initial zoom for a new window: 1, 1/2, 1/4 or 1/8, the largest at
    // which the window for the whole image fits the screen (down to 1/8).
    double autozoomFactor();

protected:
    // Makes the document window the first time init runs; subclasses return
    // their own window class. The controller owns it.
    virtual BitmapWindow *makeWindow();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The bitmap's frame in points, each side truncated.
    QSize documentSize() const;
    void setViewSize(QSize size);

    QPointer<BitmapScroll> m_scroll;
    QPointer<BitmapView> m_view;
    QPointer<BitmapWindow> m_window;
    QPointer<QComboBox> m_zoomPopup;
    double m_zoom = 1.0;
    std::shared_ptr<CompactBitmap> m_bit;
    // A centring asked for while the window was hidden, whose scroll area is
    // laid out only when it is shown.
    QPointF m_pendingCenter;
    bool m_centerPending = false;
    // The window's place and size before it went full screen.
    QRect m_normalFrame;
};
