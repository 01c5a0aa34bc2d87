#pragma once
// Gradient background images between two colours, in the colours the
// display can show.

#include <QColor>
#include <QImage>
#include <QSizeF>

#include <optional>

// What the display offers: 1 colour component (grey) or 3, and bits per
// sample.
struct QLDisplayDepth {
    int colorComponents = 3;
    int bitsPerSample = 8;
};

// The primary screen's depth (Qt knows no grey displays: 3 components,
// depth / 3 bits up to 8), or the one set with setDefaultWindowDepth.
QLDisplayDepth defaultWindowDepth();
// Makes the gradients act as on the given display; none: the screen again.
void setDefaultWindowDepth(std::optional<QLDisplayDepth> depth);

// A new (W + 0.5) x (H + 0.5) pixel image from c1 to c2 by type: 3 left to
// right, 5 top to bottom, 4 diagonal from the top left, 6 diagonal from the
// top right; 0, 1, 2 and 7 are 4, 5, 6 and 3 from c2 to c1; any other type
// is flat c1. Grey (8-bit) when both colours come out grey, RGB otherwise.
// With shared set, an earlier shared result of the same size, colours (as
// bytes) and type is handed back instead, and a new one is kept for the
// life of the program. A null image for an empty size.
QImage newBackground(const QColor &c1, const QColor &c2, QSizeF size, int type, bool shared);
// The flat grey (0 ... 1) used on grey displays of at most 7 bits, kept as
// (int)(gray * 255 + 0.5).
void setMonochromeGray(double gray);
// The flat grey, the kept integer / 255.
double monochromeGray();
