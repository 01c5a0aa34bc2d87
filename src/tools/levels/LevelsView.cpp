// The Levels tool's view (a widget; it lives with the panes).

#include "LevelsView.h"

#include "BundleImage.h"
#include "FieldValue.h"
#include "LevelsMarkShape.h"
#include "RowAccess.h"

#include <QFile>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kPictureWidth = 257;
constexpr int kPictureHeight = 96;

// The mark drawn from its pixel map, for a build without the bundled image.
QImage drawnMark()
{
    QImage image(LevelsMarkShape::kWidth, LevelsMarkShape::kHeight, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            std::memcpy(image.scanLine(y) + 4 * x, LevelsMarkShape::pixel(x, y), 4);
    return image;
}

// The bundled "Mark" image with its alpha, or a null image (also for one
// that is not grey or RGB, or too tall for the strip).
QImage loadedMark()
{
    const QImage image = bundleImage(QStringLiteral("Mark"));
    if (image.isNull() || image.width() > 64 || image.height() > 14)
        return QImage();
    return image;
}

// Where mark value m is drawn, in design units: floor(m x 256 + 0.5),
// within the 32-bit range.
int drawnPosition(double mark) { return roundToInt32(mark * 256.0); }

// The mark that a drag maps linearly along with the dragged one: the span
// from the dragged mark (at `moving`) to a fixed one (at `fixed`) becomes
// the span from v to the fixed one. An empty span spreads the marks
// between by their places.
double remap(double mark, double moving, double fixed, double v, double placeFraction)
{
    if (fixed == moving)
        return v + placeFraction * (fixed - v);
    return v + (mark - moving) * (fixed - v) / (fixed - moving);
}

} // namespace

LevelsView::LevelsView(QWidget *parent) : QWidget(parent)
{
    // No keyboard focus; a click in an inactive panel moves a mark at once.
    setFocusPolicy(Qt::NoFocus);
    resetHistogram();
    resetMarkPoints();
    resize(sizeHint());
}

QSize LevelsView::sizeHint() const { return QSize(kDesignWidth, kDesignHeight); }

QImage LevelsView::imageForHistogram(const int32_t *counts)
{
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGBA8888);
    image.fill(0);
    double sum = 1.0;
    for (int i = 0; i < 256; ++i)
        sum += counts[i];
    // 12288 = 96 x 128: a bin of average count reaches half the height.
    const double scale = 12288.0 / sum;
    // y counts rows up from the bottom of the picture.
    auto pixel = [&](int x, int y) { return image.scanLine(kPictureHeight - 1 - y) + 4 * x; };
    for (int i = 0; i < 256; ++i) {
        const int h = roundToInt32(scale * counts[i]);
        const int top = std::min(h - 1, kPictureHeight - 1);
        for (int y = 1; y <= top; ++y) {
            uint8_t *bar = pixel(i, y);
            bar[0] = uint8_t(191 + i / 4);
            bar[1] = uint8_t(95 + i / 2);
            bar[2] = uint8_t(i / 8);
            bar[3] = 255;
            uint8_t *shadow = pixel(i + 1, y - 1);
            shadow[0] = shadow[1] = shadow[2] = 0;
            shadow[3] = 127;
        }
    }
    return image;
}

const QImage &LevelsView::markIcon()
{
    static const QImage icon = [] {
        QImage loaded = loadedMark();
        return loaded.isNull() ? drawnMark() : loaded;
    }();
    return icon;
}

void LevelsView::resetHistogram()
{
    m_histogram.fill(0);
    m_diagram = imageForHistogram(m_histogram.data());
    update();
}

void LevelsView::setHistogram(const int32_t *counts)
{
    std::copy(counts, counts + 256, m_histogram.begin());
    m_diagram = imageForHistogram(m_histogram.data());
    update();
}

void LevelsView::levelValuesUpdated(QObject *sender)
{
    if (!m_delegate)
        return;
    const QMetaObject *meta = m_delegate->metaObject();
    const int index = meta->indexOfMethod("levelValuesUpdated(QObject*)");
    if (index >= 0)
        meta->method(index).invoke(m_delegate.data(), Qt::DirectConnection, Q_ARG(QObject *, sender));
}

void LevelsView::adjustMarkPoints()
{
    LevelsModule::adjustMarks(m_marks);
    update();
}

void LevelsView::resetMarkPoints()
{
    for (int i = 0; i < LevelsModule::kMarkCount; ++i)
        m_marks[size_t(i)] = i / 4.0;
    update();
}

void LevelsView::setMarkPoint(int index, double value)
{
    m_marks[size_t(std::clamp(index, 0, LevelsModule::kMarkCount - 1))] = std::isfinite(value) ? value : 0.0;
    update();
}

double LevelsView::markPoint(int index) const
{
    return m_marks[size_t(std::clamp(index, 0, LevelsModule::kMarkCount - 1))];
}

QPointF LevelsView::boundsOrigin() const
{
    return QPointF((kDesignWidth - width()) / 2.0, (kDesignHeight - height()) / 2.0);
}

QPointF LevelsView::designPoint(QPointF widgetPosition) const
{
    const QPointF origin = boundsOrigin();
    return QPointF(origin.x() + widgetPosition.x(), origin.y() + height() - widgetPosition.y());
}

void LevelsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPointF origin = boundsOrigin();
    // An image with its lower-left corner at design (x, y).
    auto drawAt = [&](double x, double y, const QImage &image) {
        painter.drawImage(QPointF(x - origin.x(), height() + origin.y() - y - image.height()), image);
    };
    drawAt(0, kStripHeight, m_diagram);
    const QImage &icon = markIcon();
    for (double mark : m_marks)
        drawAt(std::floor(drawnPosition(mark) - (icon.width() - 1) / 2.0), 1, icon);
}

void LevelsView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF p = designPoint(event->position());
    if (p.y() < 0 || p.y() > kStripHeight)
        return;
    // The nearest drawn mark, compared in single precision; the lower
    // index wins a tie.
    int nearest = 0;
    float best = 0.0f;
    for (int k = 0; k < LevelsModule::kMarkCount; ++k) {
        const float distance = std::fabs(float(drawnPosition(m_marks[size_t(k)])) - float(p.x()));
        if (k == 0 || distance < best) {
            nearest = k;
            best = distance;
        }
    }
    m_dragged = nearest;
    dragTo(p.x());
}

void LevelsView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragged >= 0)
        dragTo(designPoint(event->position()).x());
}

void LevelsView::mouseReleaseEvent(QMouseEvent *event)
{
    // The release ends the drag; its position is not applied.
    if (event->button() == Qt::LeftButton)
        m_dragged = -1;
}

void LevelsView::dragTo(double x)
{
    const int k = m_dragged;
    const Marks m = m_marks;
    double v = std::clamp(x / 255.0, 0.0, 1.0);
    switch (k) {
    case 0:
        v = std::min(v, m[4] - 0.08);
        for (int j = 1; j <= 3; ++j)
            m_marks[size_t(j)] = remap(m[size_t(j)], m[0], m[4], v, j / 4.0);
        break;
    case 4:
        v = std::max(v, m[0] + 0.08);
        for (int j = 1; j <= 3; ++j)
            m_marks[size_t(j)] = remap(m[size_t(j)], m[4], m[0], v, (4 - j) / 4.0);
        break;
    case 2:
        v = std::min(v, m[4] - 0.04);
        v = std::max(v, m[0] + 0.04);
        m_marks[1] = remap(m[1], m[2], m[0], v, 0.5);
        m_marks[3] = remap(m[3], m[2], m[4], v, 0.5);
        break;
    default:
        v = std::max(v, m[size_t(k - 1)] + 0.02);
        v = std::min(v, m[size_t(k + 1)] - 0.02);
        break;
    }
    m_marks[size_t(k)] = v;
    update();
    levelValuesUpdated(this);
}
