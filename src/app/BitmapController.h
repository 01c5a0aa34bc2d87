#pragma once
// Shows a compact bitmap in a scrolling window at a zoom factor: sizes the
// image view to the zoomed image, keeps the zoom box in step and scrolls so
// that a chosen point is centred. The base of the image document.
//
// The zoom factor is what the user sees (ZoomFactor.h): device pixels per
// image pixel, so that 100 % shows each image pixel as one pixel of the
// screen whatever the picture's resolution or the screen's scale.
//
// Document space: points, the bitmap's frame, y up. View space: document
// space x zoom(), one unit per logical screen pixel (devicePixelRatio
// device pixels), y up.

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
    // init, then installs the bitmap at its opening factor
    // (autozoomFactor) and sizes the view and the window to it.
    virtual void initBitmap(std::shared_ptr<CompactBitmap> bitmap);
    // Another picture of the same size in place of the bitmap (an undo):
    // the zoom, the window and the scrolling stay; the view redraws.
    void replaceBitmap(std::shared_ptr<CompactBitmap> bitmap);

    // Zooms to the factor z (> 0, kept within ZoomFactor's range) with the
    // document point centerAt at the centre of the visible area. Nothing
    // when z is the current factor and force is off. The window keeps its
    // size; it may be enlarged up to the whole zoomed image.
    void zoomToFactor(double z, bool force, QPointF centerAt);
    // As above, keeping the document point now at the centre.
    void zoomToFactor(double z, bool force);
    // The pop-up's action: zooms to the chosen item's factor (the temporary
    // item changes nothing).
    void zoomChanged();
    // Return in the zoom box: zooms to the factor typed (ZoomFactor::typed),
    // or shows the current one again when the text gives none.
    void zoomTyped();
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
    // Zooms to it about the image's centre and shrinks the window to the
    // zoomed image (within the screen): the one zoom command that sizes the
    // window.
    void fitInWindow();
    // 100 %, keeping the centre.
    void actualPixels();
    // The factor that shows the picture at its size in points, one point a
    // view unit (72 per inch): the screen's device pixels per view unit
    // over the image's pixels per point (0.24 for 300 dpi on a screen of
    // scale 1).
    double printSizeFactor() const;
    // Zooms to it, keeping the centre.
    void printSize();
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

    // The zoom factor shown (device pixels per image pixel).
    double factor() const { return m_factor; }
    // View units per point: what the drawing scales document space by.
    double zoom() const { return m_zoom; }
    double pureZoom() const { return m_zoom; }
    // The device pixels of a view unit: the window's screen's, or what a
    // test set. When the window goes to a screen of another scale, the
    // factor stays and the view is sized again.
    double devicePixelRatio() const;
    static void setDevicePixelRatio(double ratio);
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

    // The screen's area for windows (without panels and docks); the override
    // when a test set one.
    static QSize availableScreenSize();

    // The factor a new window opens at: 100 % when the window for the whole
    // image fits the screen's available area, else the largest of 1/2, 1/3,
    // 1/4, 1/8, 1/16 ... at which it does (the smallest factor when none).
    double autozoomFactor();

protected:
    // Makes the document window the first time init runs; subclasses return
    // their own window class. The controller owns it.
    virtual BitmapWindow *makeWindow();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The image's pixels per point across (1 without a picture).
    double pixelsPerPoint() const;
    // View units per point for a factor, and the factor of a scale.
    double scaleFor(double factor) const;
    double factorForScale(double scale) const;
    // The view's size for the whole image at a scale, rounded.
    QSize zoomedSize(double scale) const;
    void setViewSize(QSize size);
    // The zoom box's items and text for the current factor.
    void showFactor();

    QPointer<BitmapScroll> m_scroll;
    QPointer<BitmapView> m_view;
    QPointer<BitmapWindow> m_window;
    QPointer<QComboBox> m_zoomPopup;
    double m_zoom = 1.0;
    double m_factor = 1.0;
    std::shared_ptr<CompactBitmap> m_bit;
    // A centring asked for while the window was hidden, whose scroll area is
    // laid out only when it is shown.
    QPointF m_pendingCenter;
    bool m_centerPending = false;
    // The window's place and size before it went full screen.
    QRect m_normalFrame;
};
