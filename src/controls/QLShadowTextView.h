#pragma once
// One line of anti-aliased text with a drop shadow. The text is drawn at four
// times the resolution, first in the shadow colour at the shadow offset, then
// in the title colour, and reduced to screen resolution by an alpha-weighted
// 4 x 4 box filter. The rendering is cached until a setter changes something.
//
// Coordinates follow the drawing convention of the class library: points,
// y axis up, origin at the bottom left of the view.

#include "BitmapImageRep.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

class QLShadowTextView : public QWidget {
public:
    // Alignment numbers: 0 left, 1 right, 2 to 4 centred.
    enum { AlignLeft = 0, AlignRight = 1, AlignCentered = 2 };

    // Bold system font of 14 points, a default title, white text on a black
    // shadow, centred, shadow offset (1, -1).
    explicit QLShadowTextView(QWidget *parent = nullptr);
    ~QLShadowTextView() override;

    // The font is the widget's own (QWidget::setFont); changing it
    // invalidates the rendering as every setter here does.
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    void setTitleColor(const QColor &color);
    QColor titleColor() const { return m_titleColor; }
    void setShadowColor(const QColor &color);
    QColor shadowColor() const { return m_shadowColor; }
    void setAlignment(int align);
    int alignment() const { return m_align; }
    // Shadow offset in points (x right, y up).
    void setOffset(double x, double y);
    double offsetX() const { return m_offsetX; }
    double offsetY() const { return m_offsetY; }

    bool isOpaque() const { return false; }
    // Whether the cache is current (and made for the view's present size).
    bool isImageValid() const { return m_imageIsValid && m_builtSize == size(); }
    // The cached rendering (null before the first one or for an empty view).
    const QImage &image() const { return m_image; }

    // The text drawn at four times the view's size: 4W x 4H pixels, 8-bit
    // meshed RGBA (premultiplied), row 0 at the top.
    std::unique_ptr<BitmapImageRep> drawLargeBitmap() const;
    // Renders into the cache and marks it valid.
    void buildImage();
    // Replaces the cache with the reduction of a 4x bitmap.
    void buildResampledImageFromBitmap(const BitmapImageRep &bitmap);

    // The alpha-weighted 4 x 4 box filter: a bitmap of a quarter of the
    // width and height (8-bit meshed RGBA, calibrated RGB); null when that
    // is empty. Pixels are read and written with the row functions.
    static std::unique_ptr<BitmapImageRep> reducedBitmap(const BitmapImageRep &bitmap);

protected:
    // drawRect: renders when needed, then composites the cache at the origin.
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void invalidate();

    QString m_title;
    std::unique_ptr<BitmapImageRep> m_bitmap; // what m_image shows
    QImage m_image;
    QColor m_titleColor;
    QColor m_shadowColor;
    int m_align = 4;
    double m_offsetX = 1.0;
    double m_offsetY = -1.0;
    bool m_imageIsValid = false;
    QSize m_builtSize;
};
