#include "WindowPlacement.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>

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

// The top edge nearest to y at which a panel of that height stays on the
// area (the area's top for a panel taller than it).
int keptTop(int y, int height, const QRect &area)
{
    return std::max(area.top(), std::min(y, area.bottom() + 1 - height));
}

// The area of the part of a that b covers.
long long overlapArea(const QRect &a, const QRect &b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : (long long)both.width() * both.height();
}

// The first of the rectangles that the area holds whole, if any.
std::optional<QRect> firstOnArea(std::initializer_list<QRect> rects, const QRect &area)
{
    for (const QRect &rect : rects)
        if (area.contains(rect))
            return rect;
    return std::nullopt;
}

} // namespace

QRect toolPanelFrame(const QRect &area, const QRect &window, QSize panel)
{
    const int top = keptTop(window.top(), panel.height(), area);
    if (const auto beside = firstOnArea({QRect(QPoint(window.right() + 1 + kPanelGap, top), panel),
                                         QRect(QPoint(window.left() - kPanelGap - panel.width(), top), panel)},
                                        area))
        return *beside;
    // At an edge of the area: right, then left; level with the window, then
    // at the area's top, then at its bottom. The one that covers least of
    // the window wins (the first of equals), but never one over its centre.
    const int lefts[] = {area.right() + 1 - panel.width(), area.left()};
    const int tops[] = {top, area.top(), area.bottom() + 1 - panel.height()};
    const QPoint centre = window.center();
    std::optional<QRect> best;
    long long bestCover = 0;
    bool bestCoversCentre = true;
    for (int left : lefts)
        for (int y : tops) {
            const QRect rect(QPoint(std::max(area.left(), left), std::max(area.top(), y)), panel);
            const long long cover = overlapArea(rect, window);
            const bool coversCentre = rect.contains(centre);
            if (!best || (bestCoversCentre && !coversCentre)
                || (coversCentre == bestCoversCentre && cover < bestCover)) {
                best = rect;
                bestCover = cover;
                bestCoversCentre = coversCentre;
            }
        }
    return *best;
}

QRect dockedPanelFrame(const QRect &area, const QRect &window, QSize panel)
{
    const int top = keptTop(window.top(), panel.height(), area);
    if (const auto docked = firstOnArea(
            {QRect(QPoint(window.right() + 1, top), panel), QRect(QPoint(window.left() - panel.width(), top), panel)},
            area))
        return *docked;
    return toolPanelFrame(area, window, panel);
}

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
