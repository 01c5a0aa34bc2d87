#pragma once
// The Levels tool's histogram and marks. The drawing is laid out in a
// design area 256 units wide and 110 high, y up, centred in the view at
// one unit per pixel: the histogram picture (257 x 96) sits on top at
// y = 14, the strip 0 <= y <= 14 below it holds the five marks, drawn at
// x = mark x 256. A press in the strip picks the nearest mark and drags it
// (the press itself is the first step); every step tells the delegate
// through its levelValuesUpdated(QObject *) method, if it has one.

#include "LevelsModule.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>

class LevelsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 256;
    static constexpr int kDesignHeight = 110;
    static constexpr int kStripHeight = 14;
    using Marks = LevelsModule::Marks;

    // All counts 0, marks at i/4.
    explicit LevelsView(QWidget *parent = nullptr);

    // The histogram picture: 257 x 96 RGBA, a bar per bin in orange to
    // yellow (a bin of average count reaching half the height) with a
    // half-transparent shadow one pixel right and down, each bar drawn over
    // its left neighbour's shadow.
    static QImage imageForHistogram(const int32_t *counts);
    // The "Mark" image drawn at each mark; its horizontal centre is at
    // (width - 1) / 2.
    static const QImage &markIcon();

    // Counts to 0, or to a copy of 256 counts; the picture follows.
    void resetHistogram();
    void setHistogram(const int32_t *counts);
    const std::array<int32_t, 256> &histogram() const { return m_histogram; }
    const QImage &diagram() const { return m_diagram; }

    // Not owned; told of every drag step.
    void setDelegate(QObject *delegate) { m_delegate = delegate; }
    QObject *delegate() const { return m_delegate; }
    // Passes the message on to the delegate if it has the method.
    void levelValuesUpdated(QObject *sender);

    // Spaces the marks as typed values are spaced.
    void adjustMarkPoints();
    void resetMarkPoints();
    // The index is taken to 0 ... 4; the value is stored as it is (no
    // spacing), a value that is not finite as 0.
    void setMarkPoint(int index, double value);
    double markPoint(int index) const;
    const Marks &marks() const { return m_marks; }

    // Where the design area's origin lies: ((256 - W) / 2, (110 - H) / 2)
    // for a view of W x H.
    QPointF boundsOrigin() const;
    // A position in the widget (y down) in design units (y up).
    QPointF designPoint(QPointF widgetPosition) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // One step of a drag of mark m_dragged to design x.
    void dragTo(double x);

    QImage m_diagram;
    QPointer<QObject> m_delegate;
    Marks m_marks{};
    std::array<int32_t, 256> m_histogram{};
    int m_dragged = -1;
};
