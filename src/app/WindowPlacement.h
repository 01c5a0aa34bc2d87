#pragma once
// Where a new document window goes on the screen. Rectangles are window
// frames (decorations included) in screen pixels, y down.
//
// A new window is offset from the window in front (cascaded), or centred
// when there is none; it starts over at the area's top or left edge when the
// offset would take it past the area's bottom or right one, and it is kept
// on the screen's available area. Where it would cover the tool panel, it
// moves the shortest way to beside the panel (left, right, above or below)
// as far as the area has room there; with no room it stays where it was.
//
// The tool panel goes where it covers the least of the window in front:
// beside it, right or else left, where the area has room; otherwise at one
// of the area's edges, never over the window's centre (where its picture's
// middle is). Docked (Single Window), it touches the window's right side,
// or its left one when the right has no room.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace WindowPlacement {

// How far each new window moves from the one in front, right and down.
constexpr int kCascadeStep = 28;
// The space left between a window and the panel it keeps clear of.
constexpr int kPanelGap = 8;

// The top-left corner of the new window's frame.
QPoint newWindowPosition(QSize frame, const QRect &area, std::optional<QRect> front, std::optional<QRect> panel);

// The tool panel's frame for a panel frame of that size beside the window's
// frame, on the area.
QRect toolPanelFrame(const QRect &area, const QRect &window, QSize panel);

// The docked panel's frame: no gap, its top at the window's top (kept on
// the area); where neither side has room, as toolPanelFrame places it.
QRect dockedPanelFrame(const QRect &area, const QRect &window, QSize panel);

} // namespace WindowPlacement
