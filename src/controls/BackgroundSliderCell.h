#pragma once
// A 2-D slider cell with a delegate that draws a picture behind the
// handle, over a background in the scroll-bar colour.

#include "QL2DSliderCell.h"

#include <QPointer>

class BackgroundSliderCell;

// What a background delegate implements; an object given as delegate that
// does not implement it draws nothing.
class BackgroundSliderDelegate {
public:
    virtual ~BackgroundSliderDelegate() = default;
    // Draws over the filled background, in value units; `rect` is the cell
    // frame (the slider's range).
    virtual void drawBackgroundForCell(BackgroundSliderCell &cell, const QRectF &rect, QPainter &painter) = 0;
};

class BackgroundSliderCell : public QL2DSliderCell, public BackgroundSliderDelegate {
    Q_OBJECT
public:
    using QL2DSliderCell::QL2DSliderCell;

    // Not owned; forgotten when it is destroyed. The cell itself stores no
    // delegate instead.
    void setDelegate(QObject *delegate);
    QObject *delegate() const { return m_delegate.data(); }

    // Fills the rectangle in the scroll-bar colour, then lets the delegate
    // draw.
    void drawBackground(const QRectF &rect, QPainter &painter) override;
    // Passes the call on to the delegate when it implements it.
    void drawBackgroundForCell(BackgroundSliderCell &cell, const QRectF &rect, QPainter &painter) override;

    // The colour of scroll-bar troughs in the application's palette.
    static QColor scrollBarColor();

private:
    QPointer<QObject> m_delegate;
};
