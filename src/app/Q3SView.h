#pragma once
// The image view of a document window: the plain image view, plus a
// counter that holds drawing off, the divider's mouse handling (a press
// moves the line through the point or, near the line outside the central
// box, turns it about its point nearest the centre; every step redraws),
// the Tab key that switches the divider's painting, Ctrl + wheel zooming
// about the pointer, Escape leaving full screen, and copying the image.

#include "BitmapView.h"

#include <QPixmap>
#include <QPointF>

class Divider;
class QClipboard;
class QMimeData;

class Q3SView : public BitmapView {
    Q_OBJECT
public:
    explicit Q3SView(QWidget *parent = nullptr);

    // Drawing stays off until every disableDisplay has been matched.
    void disableDisplay() { ++m_disabled; }
    // Never below zero.
    void reenableDisplay();
    int disabled() const { return m_disabled; }
    bool canDraw() const override { return m_disabled == 0; }

    // While the tool is busy with the whole image, repaints show the visible
    // area as it was drawn when freeze was called (the drawer is not asked).
    void freeze();
    void thaw();
    bool isFrozen() const { return !m_frozen.isNull(); }

    // The document's picture as TIFF with its own compression and factor;
    // PNG is made only when a program asks for it (other Linux programs
    // paste nothing else).
    QMimeData *pasteboardData() const;
    void copyTo(QClipboard *clipboard) const;
    // Edit > Copy: to the application's clipboard.
    void copy() const;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Divider *divider() const;
    // The event's position relative to the visible rectangle's lower-left
    // corner as it was at the press, y up.
    QPointF dividerPoint(const QMouseEvent *event) const;
    void applyDrag(QPointF p);

    int m_disabled = 0;
    QPixmap m_frozen;
    QPoint m_frozenAt;
    // Ctrl + wheel turns not yet worth a zoom step (120 per notch).
    int m_zoomWheel = 0;
    bool m_dragging = false;
    bool m_rotating = false;
    QPointF m_anchor;
    QPointF m_origin;
};
