#pragma once
// Zoom factors as the user sees them: device pixels per image pixel, so
// 1.0 ("100%") shows each image pixel as one pixel of the screen. The
// range a factor may take, its text in the zoom box, what a typed text
// asks for, and the factors a picture may open at.

#include <QString>

#include <optional>

namespace ZoomFactor {

// The allowed range: 1/256 (0.39 %) to 32 (3200 %).
constexpr double kMinimum = 1.0 / 256.0;
constexpr double kMaximum = 32.0;

// The factor kept within the allowed range.
double clamped(double factor);

// The zoom box's text for a factor: its percentage with as many decimals
// as it needs, up to one from 10 % and two below ("100%", "62.5%",
// "33.3%", "6.25%", "0.39%").
QString text(double factor);

// The factor typed into the zoom box: the text's leading number in per
// cent ("37", "37 %", "250%"), clamped to the allowed range; none for a
// text that gives no positive, finite number (the box then shows the
// factor again).
std::optional<double> typed(const QString &text);

// The factors a picture may open at, largest first, down to the minimum:
// 1, 1/2, 1/3, 1/4, then halving (1/8, 1/16 ...). The n-th one (from 0);
// 0 past the last.
double openingStep(int n);

} // namespace ZoomFactor
