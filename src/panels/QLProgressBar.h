#pragma once
// A bevelled progress bar: the done part is filled with the bar colour and
// framed two pixels deep, lighter along the top and left, darker along the
// bottom and right. The rest of the bounds is left unpainted.

#include <QColor>
#include <QWidget>

class QPainter;

class QLProgressBar : public QWidget {
public:
    // Nothing done yet, bar colour dark grey.
    explicit QLProgressBar(QWidget *parent = nullptr);

    // The fraction done (clamped to 0 ... 1 when drawn); redraws at once.
    void setDoubleValue(double percent);
    double doubleValue() const { return m_percent; }
    // Stores the colour, derives the bevel colours from it and redraws.
    void setBarColor(const QColor &color);
    QColor barColor() const { return m_barColor; }
    QColor barHighlightColor() const { return m_barHighlightColor; }
    QColor barShadowColor() const { return m_barShadowColor; }

    // drawRect for the bounds (0, 0, width, height).
    void drawBar(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_barColor;
    QColor m_barShadowColor;
    QColor m_barHighlightColor;
    double m_percent = 0.0;
};
