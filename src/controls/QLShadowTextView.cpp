/*
 * Draws a title and its shadow into a cached image and paints that image. Setters, font changes
 * and resizes only mark the cache stale and ask for a repaint; the next paintEvent calls
 * buildImage, which draws at four times the size in drawLargeBitmap and shrinks the result in
 * reducedBitmap. The reduced bitmap is kept beside m_image because the image shows its pixels.
 */
#include "QLShadowTextView.h"

#include "ControlAccessibility.h"

#include "RowAccess.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace {

const ColorSpace kSpace = ColorSpace::CalibratedRGB;

// A bitmap over the image's own pixels; the image stays alive with it.
std::unique_ptr<BitmapImageRep> wrap(QImage image)
{
    // The image moves into shared ownership before its pixel address is taken, and passing owner
    // along keeps that address valid as long as the bitmap lives.
    auto owner = std::make_shared<QImage>(std::move(image));
    uint8_t *planes[1] = {owner->bits()};
    return std::make_unique<BitmapImageRep>(planes, owner->width(), owner->height(), 8, 4, true, false, kSpace,
                                            int(owner->bytesPerLine()), 32, owner);
}

} // namespace

QLShadowTextView::QLShadowTextView(QWidget *parent)
    : QWidget(parent), m_title(QCoreApplication::translate("QLShadowTextView", "Shadow Text")), m_titleColor(Qt::white),
      m_shadowColor(Qt::black)
{
    QFont font = QApplication::font();
    font.setPointSizeF(14);
    font.setBold(true);
    setFont(font);
    m_imageIsValid = false;
    installControlAccessibility();
}

QLShadowTextView::~QLShadowTextView() = default;

void QLShadowTextView::invalidate()
{
    m_imageIsValid = false;
    update();
}

void QLShadowTextView::setTitle(const QString &title)
{
    m_title = title;
    invalidate();
}

void QLShadowTextView::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    invalidate();
}

void QLShadowTextView::setShadowColor(const QColor &color)
{
    m_shadowColor = color;
    invalidate();
}

void QLShadowTextView::setAlignment(int align)
{
    m_align = align;
    invalidate();
}

void QLShadowTextView::setOffset(double x, double y)
{
    m_offsetX = x;
    m_offsetY = y;
    invalidate();
}

std::unique_ptr<BitmapImageRep> QLShadowTextView::drawLargeBitmap() const
{
    const int W = width();
    const int H = height();
    if (W < 1 || H < 1)
        return nullptr;
    QImage large(4 * W, 4 * H, QImage::Format_RGBA8888_Premultiplied);
    if (large.isNull())
        return nullptr;
    large.fill(Qt::transparent);
    {
        QPainter painter(&large);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(4, 4);
        painter.setFont(font());
        const QFontMetricsF metrics(font(), &large);
        const double t = metrics.horizontalAdvance(m_title);
        const double d = -metrics.descent();

        // The baseline sits one point plus the descent above the bottom edge, and higher still
        // when the shadow falls below. With a descent of 3 and an offset of -1 the title is at 5
        // and the shadow at 4.
        double y = 1 - d;
        if (m_offsetY < 0)
            y -= m_offsetY;
        double x;
        // Room is kept on the side the shadow falls towards. Right-aligned, W = 100, t = 40 and an
        // offset of 1 give x = 58, so the shadow ends at 99. Centring ignores the shadow.
        if (m_align == AlignLeft)
            x = 1 + (m_offsetX < 0 ? -m_offsetX : 0);
        else if (m_align == AlignRight)
            x = W - t - 1 - (m_offsetX > 0 ? m_offsetX : 0);
        else
            x = (W - t) / 2;

        // The painter's y axis points down: a baseline at y (up) is H - y.
        painter.setPen(m_shadowColor);
        painter.drawText(QPointF(x + m_offsetX, H - (y + m_offsetY)), m_title);
        painter.setPen(m_titleColor);
        painter.drawText(QPointF(x, H - y), m_title);
    }
    // The painter's block has ended by here, so nothing is still drawing on the image when it is
    // moved.
    return wrap(std::move(large));
}

void QLShadowTextView::buildImage()
{
    const std::unique_ptr<BitmapImageRep> large = drawLargeBitmap();
    if (large)
        buildResampledImageFromBitmap(*large);
    else {
        m_bitmap.reset();
        m_image = QImage();
    }
    // Set even when nothing could be drawn, so an empty view is not rendered again at each paint.
    m_imageIsValid = true;
    m_builtSize = size();
}

std::unique_ptr<BitmapImageRep> QLShadowTextView::reducedBitmap(const BitmapImageRep &source)
{
    const int w = source.pixelsWide() / 4;
    const int h = source.pixelsHigh() / 4;
    auto reduced = BitmapImageRep::allocate(w, h, 8, 4, true, false, kSpace);
    if (!reduced)
        return nullptr;
    uint8_t row[4 * 4];
    uint8_t pixel[4];
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            // The row reader returns colour not premultiplied, so each sample is weighted by its
            // alpha, else transparent pixels would tint the edges. Eight opaque white and eight
            // clear pixels give sumA = 2040: colour stays 255, alpha becomes 127. The largest sum,
            // 16 * 255 * 255, fits 32 bits.
            uint32_t sumR = 0, sumG = 0, sumB = 0, sumA = 0;
            for (int k = 0; k < 4; ++k) {
                QLGetRowRGBA(source.getBitmapDataPlanes(), row, 4 * i, 4 * j + k, 4, source.bytesPerRow(),
                             source.bitsPerSample(), source.samplesPerPixel(), source.colorSpaceName(),
                             source.isPlanar(), source.hasAlpha());
                for (int p = 0; p < 4; ++p) {
                    const uint32_t a = row[4 * p + 3];
                    sumR += row[4 * p] * a;
                    sumG += row[4 * p + 1] * a;
                    sumB += row[4 * p + 2] * a;
                    sumA += a;
                }
            }
            if (sumA > 0) {
                pixel[0] = uint8_t(sumR / sumA);
                pixel[1] = uint8_t(sumG / sumA);
                pixel[2] = uint8_t(sumB / sumA);
                pixel[3] = uint8_t(sumA / 16);
            } else {
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
            }
            QLPutRowRGBA(reduced->getBitmapDataPlanes(), pixel, i, j, 1, reduced->bytesPerRow(), 8, 4, kSpace, false,
                         true);
        }
    }
    return reduced;
}

void QLShadowTextView::buildResampledImageFromBitmap(const BitmapImageRep &bitmap)
{
    // The image is released before the bitmap whose pixels it shows is replaced. The valid flag is
    // left to buildImage.
    m_image = QImage();
    m_bitmap = reducedBitmap(bitmap);
    if (m_bitmap)
        m_image = m_bitmap->wrappedImage();
}

void QLShadowTextView::paintEvent(QPaintEvent *)
{
    if (!isImageValid())
        buildImage();
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF(0, 0), m_image);
}

void QLShadowTextView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        invalidate();
    QWidget::changeEvent(event);
}

void QLShadowTextView::resizeEvent(QResizeEvent *event)
{
    // The rendering is made for one size.
    invalidate();
    QWidget::resizeEvent(event);
}
