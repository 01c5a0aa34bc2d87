/*
 * Packs a colour and its swatch into a QDrag and runs it as a copy.
 */
#include "NoSlideBackDragging.h"

#include "QLColorSwatch.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

QDrag *colorDrag(const QColor &color, QWidget *fromView)
{
    auto *data = new QMimeData;
    data->setColorData(color);
    auto *drag = new QDrag(fromView);
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    const QImage swatch = sharedColorSwatchImage(color);
    drag->setPixmap(QPixmap::fromImage(swatch));
    drag->setHotSpot(QPoint(swatch.width() / 2, swatch.height() / 2));
    return drag;
}

bool dragColor(const QColor &color, const QMouseEvent *withEvent, QWidget *fromView, bool slideBack)
{
    Q_UNUSED(withEvent);
    Q_UNUSED(slideBack);
    QDrag *drag = colorDrag(color, fromView);
    // Returns when the drag is over. Its result is not looked at, so the answer is true even when
    // nobody took the colour.
    drag->exec(Qt::CopyAction);
    return true;
}
