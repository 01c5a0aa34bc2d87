/*
 * Draws the done fraction as a flat bar with bevelled edges, using filled rectangles only.
 * setBarColor derives both edge colours once, and each paint event works out the bar's size from
 * the stored fraction and the current widget size.
 */
#include "QLProgressBar.h"

#include "QLColorAdjustment.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr int kBevel = 2;
}

QLProgressBar::QLProgressBar(QWidget *parent) : QWidget(parent)
{
    setBarColor(QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3)); // the platform's dark grey
}

void QLProgressBar::setDoubleValue(double percent)
{
    m_percent = percent;
    repaint();
}

void QLProgressBar::setBarColor(const QColor &color)
{
    m_barColor = color;
    m_barHighlightColor = lighterColor(color, 0.3);
    m_barShadowColor = darkerColor(color, 0.4);
    update();
}

void QLProgressBar::drawBar(QPainter &painter) const
{
    double p = m_percent;
    // Written as a negation so that NaN counts as 0 too.
    if (!(p > 0))
        p = 0;
    else if (p > 1)
        p = 1;
    const int x0 = int(std::floor(0 + 0.5));
    const int y0 = int(std::floor(0 + 0.5));
    const int h0 = int(std::floor(height() + 0.5));
    const int b = int(std::floor(p * width() + 0.5));
    // A bar under 4 pixels has no room for both bevels and is not drawn.
    if (b < 2 * kBevel)
        return;
    // Rectangles are given with the y axis up, from the bottom of the bounds.
    const int H = height();
    // Flips y for Qt: with H = 10, a line at y = 0 lands in row 9.
    const auto fill = [&](int x, int y, int w, int h, const QColor &color) {
        if (w > 0 && h > 0)
            painter.fillRect(QRect(x, H - y - h, w, h), color);
    };
    fill(x0, y0, b, h0, m_barColor);
    // Inner lines are one pixel shorter, so light and dark meet on a diagonal.
    for (int i = 0; i < kBevel; ++i) {
        fill(x0 + 1 + i, y0 + i, b - 1 - i, 1, m_barShadowColor);  // bottom
        fill(x0 + b - 1 - i, y0, 1, h0 - 1 - i, m_barShadowColor); // right
    }
    for (int i = 0; i < kBevel; ++i) {
        fill(x0, y0 + h0 - 1 - i, b - 1 - i, 1, m_barHighlightColor); // top
        fill(x0 + i, y0 + 1 + i, 1, h0 - 1 - i, m_barHighlightColor); // left
    }
}

void QLProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawBar(painter);
}
