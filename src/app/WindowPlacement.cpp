#include "WindowPlacement.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace WindowPlacement {

namespace {

// The position moved as little as needed to keep the frame on the area; a
// frame larger than the area keeps to its top-left corner.
QPoint keptOn(QPoint at, QSize frame, const QRect &area)
{
    const int x = std::max(area.left(), std::min(at.x(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(at.y(), area.bottom() + 1 - frame.height()));
    return QPoint(x, y);
}

} // namespace

QPoint newWindowPosition(QSize frame, const QRect &area, std::optional<QRect> front, std::optional<QRect> panel)
{
    QPoint at;
    if (front) {
        at = front->topLeft() + QPoint(kCascadeStep, kCascadeStep);
        // Past the far edges the cascade starts over at the near ones.
        if (at.x() + frame.width() > area.right() + 1)
            at.setX(area.left());
        if (at.y() + frame.height() > area.bottom() + 1)
            at.setY(area.top());
    } else {
        at = area.topLeft() + QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2);
    }
    at = keptOn(at, frame, area);

    if (!panel || panel->isEmpty() || !QRect(at, frame).intersects(*panel))
        return at;
    // Beside the panel, on whichever side is nearest and has room.
    const std::array<QPoint, 4> beside = {
        QPoint(panel->left() - kPanelGap - frame.width(), at.y()),
        QPoint(panel->right() + 1 + kPanelGap, at.y()),
        QPoint(at.x(), panel->top() - kPanelGap - frame.height()),
        QPoint(at.x(), panel->bottom() + 1 + kPanelGap),
    };
    std::optional<QPoint> best;
    int bestDistance = 0;
    for (const QPoint &p : beside) {
        if (!area.contains(QRect(p, frame)))
            continue;
        const int distance = std::abs(p.x() - at.x()) + std::abs(p.y() - at.y());
        if (!best || distance < bestDistance) {
            best = p;
            bestDistance = distance;
        }
    }
    return best ? *best : at;
}

} // namespace WindowPlacement
