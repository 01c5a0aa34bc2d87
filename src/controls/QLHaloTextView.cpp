/*
 * Renders a line of text with a halo into a cached image and paints that image. Setters, font
 * changes and resizes only mark the cache stale; the next paint runs the chain, which draws the
 * text at four times the size, reduces it, and then gives each pixel halo colour according to the
 * coverage around it. Each step hands its bitmap on by unique pointer, and a null from any of them
 * ends in an empty cache with nothing painted.
 */
#include "QLHaloTextView.h"

#include "ControlAccessibility.h"

#include "QLPixel.h"

#include "QLShadowTextView.h"
#include "RowAccess.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The pixels are not copied: the plane pointer leads into the image, so the image moves to a
// shared owner that is handed over with it.
std::unique_ptr<BitmapImageRep> wrap(QImage image)
{
    auto owner = std::make_shared<QImage>(std::move(image));
    uint8_t *planes[1] = {owner->bits()};
    return std::make_unique<BitmapImageRep>(planes, owner->width(), owner->height(), 8, 4, true, false,
                                            ColorSpace::CalibratedRGB, int(owner->bytesPerLine()), 32, owner);
}

std::unique_ptr<BitmapImageRep> emptyLike(const BitmapImageRep &s)
{
    return BitmapImageRep::allocate(s.pixelsWide(), s.pixelsHigh(), s.bitsPerSample(), s.samplesPerPixel(),
                                    s.hasAlpha(), s.isPlanar(), s.colorSpaceName());
}

} // namespace

QLHaloTextView::QLHaloTextView(QWidget *parent)
    : QWidget(parent), m_title(QCoreApplication::translate("QLHaloTextView", "Halo Text")), m_titleColor(Qt::black),
      m_haloColor(Qt::white)
{
    QFont font = QApplication::font();
    font.setPointSizeF(14);
    font.setBold(true);
    setFont(font);
    m_imageIsValid = false;
    installControlAccessibility();
}

QLHaloTextView::~QLHaloTextView() = default;

// The old image stays until the next paint replaces it, so several setters in a row cost one
// rendering.
void QLHaloTextView::invalidate()
{
    m_imageIsValid = false;
    update();
}

void QLHaloTextView::setTitle(const QString &title)
{
    m_title = title;
    invalidate();
}

void QLHaloTextView::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    invalidate();
}

void QLHaloTextView::setHaloColor(const QColor &color)
{
    m_haloColor = color;
    invalidate();
}

void QLHaloTextView::setAlignment(int align)
{
    m_align = align;
    invalidate();
}

void QLHaloTextView::setHaloRatio(double ratio)
{
    m_halo = ratio;
    invalidate();
}

// Eight times the point size times the ratio, rounded, then made odd so that one cell lies exactly
// at the centre. 14 points at 0.12 give 13.44, so 13; 12 points give 11.52, which rounds to 12 and
// is raised to 13.
int QLHaloTextView::haloElementSize(double pointSize, double ratio)
{
    const float size8 = float(pointSize) * 8.0f;
    const double raw = std::floor(double(size8) * ratio + 0.5);
    if (!(raw > 2.0)) // also a ratio that is not a number
        return 0;
    // Tested before the cast, since a huge or infinite product would not fit an int.
    if (raw >= kMaxElement)
        return kMaxElement;
    return std::min(int(raw) | 1, kMaxElement);
}

// The largest element takes 63 x 63 = 3969 of the array's 4096 cells. Rows are packed n apart, so
// a reader must use the same n.
void QLHaloTextView::buildStructureElement(int n)
{
    n = std::clamp(n, 0, kMaxElement);
    const double c = n / 2.0;
    // At n = 3 the radius 1.4 puts the corners just outside the disc (1.414 / 1.4 > 1, weight 255)
    // and the edge cells at 182; a radius of 1.5 would let the corners in at 240.
    const double r = n == 3 ? 1.4 : n / 2.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double dx = (j + 0.5 - c) / r;
            const double dy = (i + 0.5 - c) / r;
            const double d = std::sqrt(dx * dx + dy * dy);
            m_element[size_t(i * n + j)] = d > 1 ? 255 : uint8_t(int(d * 255));
        }
}

std::unique_ptr<BitmapImageRep> QLHaloTextView::drawLargeBitmap() const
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
        // The inner scope ends the painter before the image is moved away.
        QPainter painter(&large);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(4, 4);
        painter.setFont(font());
        const QFontMetricsF metrics(font(), &large);
        const double t = metrics.horizontalAdvance(m_title);
        // The margin is in widget units, as the painter is scaled: 14 points at 0.12 give 3.61.
        const double m = 2 * m_halo * font().pointSizeF() + 0.25;
        const double y = m + metrics.descent();
        double x;
        if (m_align == 0)
            x = m;
        else if (m_align == 1)
            x = W - m - t;
        else
            x = (W - t) / 2;
        painter.setPen(m_titleColor);
        painter.drawText(QPointF(x, H - y), m_title); // y axis points down here
    }
    return wrap(std::move(large));
}

void QLHaloTextView::buildImage()
{
    const std::unique_ptr<BitmapImageRep> large = drawLargeBitmap();
    if (large)
        buildResampledImageFromBitmap(*large);
    else {
        m_bitmap.reset();
        m_image = QImage();
    }
    // Set even when nothing could be drawn, so that an empty result is not rebuilt on every paint
    // at the same size.
    m_imageIsValid = true;
    m_builtSize = size();
}

void QLHaloTextView::buildResampledImageFromBitmap(const BitmapImageRep &bitmap)
{
    // Both are dropped first, so a failed reduction leaves an empty cache instead of the previous
    // picture.
    m_image = QImage();
    m_bitmap.reset();
    const std::unique_ptr<BitmapImageRep> reduced = QLShadowTextView::reducedBitmap(bitmap);
    if (!reduced)
        return;
    m_bitmap = haloBitmapFromBitmap(*reduced);
    if (m_bitmap)
        m_image = m_bitmap->wrappedImage();
}

std::unique_ptr<BitmapImageRep> QLHaloTextView::haloBitmapFromBitmap(const BitmapImageRep &s)
{
    const int W = s.pixelsWide();
    const int H = s.pixelsHigh();
    auto result = emptyLike(s);
    if (!result)
        return nullptr;

    const int n = haloElementSize(font().pointSizeF(), m_halo);
    if (n == 0) {
        // A byte copy: reading and writing again would round translucent
        // pixels (128 at alpha 128 comes back as 127).
        const size_t rowBytes = size_t(result->bytesPerRow());
        // Each side steps by its own bytes per row, as emptyLike does not pass the source's stride
        // on.
        for (int plane = 0; plane < s.numberOfPlanes(); ++plane)
            for (int y = 0; y < H; ++y)
                std::memcpy(result->getBitmapDataPlanes()[plane] + size_t(y) * rowBytes,
                            s.getBitmapDataPlanes()[plane] + size_t(y) * size_t(s.bytesPerRow()), rowBytes);
        return result;
    }

    // The source as straight RGBA8 rows, read once.
    std::vector<uint8_t> source(size_t(W) * size_t(H) * 4);
    for (int y = 0; y < H; ++y)
        QLGetRowRGBA(s.getBitmapDataPlanes(), &source[size_t(y) * size_t(W) * 4], 0, y, W, s.bytesPerRow(),
                     s.bitsPerSample(), s.samplesPerPixel(), s.colorSpaceName(), s.isPlanar(), s.hasAlpha());
    buildStructureElement(n);
    const int half = n / 2;
    uint8_t halo[4];
    QLRGBAPixelFromColor(m_haloColor, halo);

    uint8_t pixel[4];
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // M is the strongest coverage left after subtracting the weight for its distance. With
            // n = 13, an opaque pixel three columns away has weight 117 and leaves 138. Starting
            // at 0 discards neighbours whose weight exceeds their alpha, and those outside the
            // bitmap are skipped.
            int M = 0;
            const int x0 = std::max(0, x - half);
            const int x1 = std::min(W - 1, x - half + n - 1);
            for (int i = 0; i < n; ++i) {
                const int sy = y - half + i;
                if (sy < 0 || sy >= H)
                    continue;
                const uint8_t *row = &source[size_t(sy) * size_t(W) * 4];
                const uint8_t *weights = &m_element[size_t(i * n)];
                for (int sx = x0; sx <= x1; ++sx)
                    M = std::max(M, int(row[4 * sx + 3]) - int(weights[sx - (x - half)]));
            }
            const uint8_t *own = &source[(size_t(y) * size_t(W) + size_t(x)) * 4];
            const int a = own[3];
            // The halo fills only what the text leaves uncovered, so the total cannot pass 255.
            // With a = 100 and M = 200, h is 121 and the alpha 221; black text in a white halo
            // then gives 255 * 121 / 221 = 139 per channel. Dividing by the total keeps the
            // colours unpremultiplied.
            const int h = (255 - a) * M / 255;
            if (a + h > 0) {
                const int total = a + h;
                pixel[0] = uint8_t((own[0] * a + halo[0] * h) / total);
                pixel[1] = uint8_t((own[1] * a + halo[1] * h) / total);
                pixel[2] = uint8_t((own[2] * a + halo[2] * h) / total);
                pixel[3] = uint8_t(total);
            } else {
                std::memcpy(pixel, own, 4);
            }
            QLPutRowRGBA(result->getBitmapDataPlanes(), pixel, x, y, 1, result->bytesPerRow(), result->bitsPerSample(),
                         result->samplesPerPixel(), result->colorSpaceName(), result->isPlanar(), result->hasAlpha());
        }
    }
    return result;
}

void QLHaloTextView::paintEvent(QPaintEvent *)
{
    if (!isImageValid())
        buildImage();
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF(0, 0), m_image);
}

void QLHaloTextView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        invalidate();
    QWidget::changeEvent(event);
}

// A new size moves the text as well, because its baseline is measured from the bottom edge and its
// start depends on the width.
void QLHaloTextView::resizeEvent(QResizeEvent *event)
{
    invalidate();
    QWidget::resizeEvent(event);
}
