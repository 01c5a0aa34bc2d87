#pragma once
// Dragging a colour out of a view: the colour's swatch follows the mouse,
// centred on it, and the drag pasteboard holds the colour alone.

#include <QColor>
#include <QPoint>

class QDrag;
class QMouseEvent;
class QWidget;

// The drag of the colour from the view, made ready but not started: its
// data holds only the colour, its image is the colour's swatch with the
// hot spot at the swatch's centre. Owned by the view.
QDrag *colorDrag(const QColor &color, QWidget *fromView);
// Runs the colour drag that the mouse-down event began and answers true.
// Qt has no slide-back animation, so slideBack changes nothing: a drop
// that nobody takes simply ends the drag.
bool dragColor(const QColor &color, const QMouseEvent *withEvent, QWidget *fromView, bool slideBack);
