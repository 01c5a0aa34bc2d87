/*
 * Paints small colour squares and keeps shared ones in a table under their keyString text. Colours
 * whose keys agree to three decimals therefore share the swatch of whichever was asked for first.
 */
#include "QLColorSwatch.h"

#include "QLColor.h"

#include <QHash>
#include <QPainter>

QSize colorSwatchSize() { return QSize(12, 12); }

QImage colorSwatchImage(const QColor &color)
{
    if (!color.isValid())
        return QImage();
    QImage swatch(colorSwatchSize(), QImage::Format_ARGB32_Premultiplied);
    swatch.fill(Qt::black);
    QPainter painter(&swatch);
    // The colour replaces the black, so a translucent colour stays translucent.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(1, 1, 10, 10), color);
    return swatch;
}

QImage sharedColorSwatchImage(const QColor &color)
{
    static QHash<QString, QImage> swatchTable;
    const QString key = keyString(color);
    // Leaves before the table is touched, so invalid colours add no entry.
    if (key.isNull())
        return QImage();
    auto found = swatchTable.constFind(key);
    if (found == swatchTable.constEnd())
        found = swatchTable.insert(key, colorSwatchImage(color));
    return *found;
}
