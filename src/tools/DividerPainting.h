#pragma once
// Painting the divider line and the "Current"/"Original" labels into a
// preview bitmap, 8 or 16 bits a sample (the labels' 8-bit pixels count
// x 257 in a deep one; alpha is left alone). The line is a x + b y = d in preview pixel coordinates
// (x column, y memory row from the top), with (a, b) a unit normal and
// |a| >= 1e-5; points with a x + b y > d are on the processed side.

class CompactBitmap;

// A divider's line as the preview uses it: (a, b) scaled to a unit normal
// (d with them), then each of a and b below 1e-5 in size taken as 1e-5 with
// its sign, so that the row split never divides by 0.
struct PreviewLine {
    double a;
    double b;
    double d;
};
PreviewLine previewLine(double a, double b, double d);

// A white line, opaque within 0.75 pixel and fading out at 1.75, with a
// shadow moved 1.5 * sqrt(2) pixels right and down. Only a narrow band of
// each row is visited. A smaller |a| is taken as 1e-5 with its sign, as the
// row split takes it; a line with a non-finite number paints nothing.
void insertDivider(CompactBitmap &preview, double a, double b, double d);

// Corner codes: 8 right edge, 1 bottom edge (otherwise left and top).
namespace LabelCorner {
constexpr int TopLeft = 6;
constexpr int TopRight = 10;
constexpr int BottomLeft = 5;
constexpr int BottomRight = 9;
} // namespace LabelCorner

// Pastes the label naming the side of `corner`, 10 pixels inside it; bluish
// label pixels are blended half and half with the preview.
void insertLabel(CompactBitmap &preview, double a, double b, double d, int corner, const CompactBitmap &currentLabel,
                 const CompactBitmap &originalLabel);

// Chooses two corners for the labels and pastes one into each: one label
// per side at most (a line outside the preview leaves one side, and one
// label), and never one label over the other (in a preview too small for
// both, the second moves to another corner of its side, or is left out).
void insertLabels(CompactBitmap &preview, double a, double b, double d, const CompactBitmap &currentLabel,
                  const CompactBitmap &originalLabel);
