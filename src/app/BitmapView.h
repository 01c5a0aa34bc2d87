#pragma once
// The image view: the scroll view's document widget, sized to the zoomed
// image (one unit per screen pixel). It works in view space, whose y axis
// points up with the origin at the view's lower-left corner; Qt's y-down
// coordinates are turned around here and nowhere else.
//
// It paints nothing of its own but its background: every repaint hands the
// whole visible rectangle to the drawer, because the preview, the divider
// and the labels all depend on that rectangle as a whole.

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>

class CompactBitmap;
class QPainter;

class BitmapView : public QWidget {
    Q_OBJECT
public:
    // Paints the visible part of the image. The painter's y axis points up
    // (view space); visibleRect is in view space too, x() and y() being its
    // lower-left corner. It returns whether it covered the whole rectangle;
    // the background is painted only where it did not.
    using Drawer = std::function<bool(QPainter &painter, const QRectF &visibleRect)>;

    explicit BitmapView(QWidget *parent = nullptr);
    ~BitmapView() override;

    // The drawer called by every repaint while display is on (none: only
    // the background).
    void setDrawer(Drawer drawer);
    // The part of the view the scroll area shows, in view space (y up);
    // empty when none of it is shown.
    QRectF visibleRect() const;

    // The document's picture, kept for copying.
    void setBitmap(std::shared_ptr<CompactBitmap> bitmap);
    std::shared_ptr<CompactBitmap> bitmap() const;

    // Whether repaints may call the drawer now (always, here).
    virtual bool canDraw() const { return true; }
    // Called at the end of every repaint that drew; nothing here.
    virtual void afterDisplay() {}

    // What shows where the drawer paints nothing (white).
    QColor background() const { return m_background; }
    // Repaints the whole view.
    void displayAll() { update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Drawer m_drawer;
    std::shared_ptr<CompactBitmap> m_bitmap;
    QColor m_background = Qt::white;
};
