#pragma once
// One line of anti-aliased text inside a soft halo of a second colour, so
// that it stays legible on any background. The text is drawn at four times
// the resolution and reduced like QLShadowTextView's; the halo is then grown
// around the letters at screen resolution by a grey-scale dilation of the
// coverage with a disc-shaped structuring element.

#include "BitmapImageRep.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

class QLHaloTextView : public QWidget {
public:
    // The largest structuring element is kMaxElement x kMaxElement.
    static constexpr int kMaxElement = 63;

    // Bold system font of 14 points, a default title, black text in a white
    // halo of 0.12 of the font size, centred.
    explicit QLHaloTextView(QWidget *parent = nullptr);
    ~QLHaloTextView() override;

    // The font is the widget's own (QWidget::setFont); changing it
    // invalidates the rendering as every setter here does.
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    void setTitleColor(const QColor &color);
    QColor titleColor() const { return m_titleColor; }
    void setHaloColor(const QColor &color);
    QColor haloColor() const { return m_haloColor; }
    // 0 left, 1 right, 2 to 4 centred.
    void setAlignment(int align);
    int alignment() const { return m_align; }
    // Halo size as a fraction of the font's point size.
    void setHaloRatio(double ratio);
    double haloRatio() const { return m_halo; }

    bool isOpaque() const { return false; }
    // Whether the cache is current (and made for the view's present size).
    bool isImageValid() const { return m_imageIsValid && m_builtSize == size(); }
    const QImage &image() const { return m_image; }

    // Width of the structuring element for a font size and halo ratio: odd,
    // at most kMaxElement; 0 when the halo is too small to draw (n <= 2).
    static int haloElementSize(double pointSize, double ratio);
    // Fills the element: n x n weights row by row, 0 at the centre rising to
    // 255 at the rim and beyond.
    void buildStructureElement(int n);
    const std::array<uint8_t, 4096> &element() const { return m_element; }

    // The text at four times the view's size (4W x 4H, meshed RGBA).
    std::unique_ptr<BitmapImageRep> drawLargeBitmap() const;
    // Renders into the cache and marks it valid.
    void buildImage();
    // Reduces a 4x bitmap, adds the halo and caches the result.
    void buildResampledImageFromBitmap(const BitmapImageRep &bitmap);
    // The bitmap with the halo grown around its coverage (same size and
    // layout), or a copy of it when the halo is too small.
    std::unique_ptr<BitmapImageRep> haloBitmapFromBitmap(const BitmapImageRep &bitmap);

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
    QColor m_haloColor;
    int m_align = 4;
    double m_halo = 0.12;
    bool m_imageIsValid = false;
    QSize m_builtSize;
    std::array<uint8_t, 4096> m_element{};
};
