#pragma once
// Rectangles and sizes in document space (points, y up), kept in single
// precision because the resampling arithmetic is defined on 32-bit floats.

#include <QRectF>
#include <QSizeF>

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    friend bool operator==(const Size &, const Size &) = default;
    QSizeF toQSizeF() const { return QSizeF(width, height); }
};

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    friend bool operator==(const Rect &, const Rect &) = default;
    Size size() const { return {width, height}; }
    QRectF toQRectF() const { return QRectF(x, y, width, height); }
    static Rect fromQRectF(const QRectF &r)
    {
        return {float(r.x()), float(r.y()), float(r.width()), float(r.height())};
    }
};
