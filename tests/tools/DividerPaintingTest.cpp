#include "CompactBitmap.h"
#include "DividerPainting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

uint8_t *at(CompactBitmap &b, int x, int y) { return b.bitmapData() + y * b.bytesPerRow() + 3 * x; }
const uint8_t *at(const CompactBitmap &b, int x, int y) { return b.bitmapData() + y * b.bytesPerRow() + 3 * x; }

CompactBitmap filled(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    CompactBitmap bitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = at(bitmap, x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    return bitmap;
}

// --- the line ---------------------------------------------------------------

TEST(DividerPainting, VerticalLineBandsAndShadow)
{
    // The line x = 10 over grey 100; s = 1.5 sqrt 2 = 2.1213, so the shadow's
    // centre is at x = 12.1213. Coverage: 1 below 0.75, 1 - (e - 0.75) up
    // to 1.75, then 0.
    //  x = 9:  line e = 1 -> c = 0.75; no shadow (e = 3.12):
    //          0.25 * 100 + 0.75 * 255 = 216.25 -> 216
    //  x = 10: line c = 1 -> 255
    //  x = 11: shadow e = 1.1213 -> c = 0.6287, 100 * (1 - 0.3772) = 62.279;
    //          line c = 0.75: 0.25 * 62.279 + 191.25 = 206.82 -> 207
    //  x = 12: shadow e = 0.1213 -> c = 1: 100 * 0.4 = 40; line e = 2 -> 40
    //  x = 13: shadow e = 0.8787 -> c = 0.8713, 100 * (1 - 0.5228) = 47.72 -> 48
    //  x = 8 (line e = 2) and x = 14 (shadow e = 1.8787): untouched.
    // b = 0, so every row is the same. (-1, 0, -10) is the same line.
    for (double sign : {1.0, -1.0}) {
        const int w = 25, h = 6; // 75 bytes of pixels in rows of 80
        CompactBitmap preview = filled(w, h, 100, 100, 100);
        insertDivider(preview, sign * 1.0, 0.0, sign * 10.0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int expected = 100;
                switch (x) {
                case 9: expected = 216; break;
                case 10: expected = 255; break;
                case 11: expected = 207; break;
                case 12: expected = 40; break;
                case 13: expected = 48; break;
                }
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(at(preview, x, y)[k], expected) << "x " << x << " y " << y << " sign " << sign;
            }
            for (int i = 3 * w; i < preview.bytesPerRow(); ++i)
                ASSERT_EQ(preview.bitmapData()[y * preview.bytesPerRow() + i], 0) << "padding";
        }
    }
}

// The painting rule applied to every pixel of the preview.
void paintEveryPixel(CompactBitmap &preview, double a, double b, double d)
{
    const double s = 1.5 * std::sqrt(2.0);
    auto coverage = [](double e) { return e < 0.75 ? 1.0 : e - 0.75 > 1 ? 0.0 : 1 - (e - 0.75); };
    for (int y = 0; y < preview.pixelsHigh(); ++y)
        for (int x = 0; x < preview.pixelsWide(); ++x) {
            const double shadow = coverage(std::fabs(a * (x - s) + b * (y - s) - d));
            const double line = coverage(std::fabs(a * x + b * y - d));
            uint8_t *p = at(preview, x, y);
            for (int k = 0; k < 3; ++k) {
                double v = p[k];
                v *= 1 - 0.6 * shadow;
                v = (1 - line) * v + 255 * line;
                p[k] = uint8_t(std::floor(v + 0.5));
            }
        }
}

TEST(DividerPainting, RowRangesCoverEveryTouchedPixel)
{
    struct Line {
        double a, b, d;
    };
    const double r = std::numbers::sqrt2 / 2;
    const Line lines[] = {
        {1e-5, 1, 7.4},                      // horizontal, processed side below
        {-1e-5, -1, -12.3},                  // horizontal, processed side above
        {1e-5, 1, 28.9},                     // along the bottom row, shadow outside
        {0.6, 0.8, 9},                       // oblique, crossing the top-left corner
        {-0.28, 0.96, -3},                   // nearly horizontal, rising
        {0.96, -0.28, 20},                   // nearly vertical
        {r, -r, 0.3},                        // the diagonal from the top-left corner
        {0.02, std::sqrt(1 - 0.0004), 14.2}, // barely tilted
        {1, 0, 38.6},                        // at the right edge, shadow outside
        {1, 0, -1.2},                        // left of the edge, shadow inside
        {1, 0, -50},                         // nowhere near
    };
    const int w = 40, h = 30;
    for (const Line &line : lines) {
        CompactBitmap preview(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    at(preview, x, y)[k] = uint8_t((x * 7 + y * 13 + k * 50) % 256);
        CompactBitmap expected(preview);
        paintEveryPixel(expected, line.a, line.b, line.d);
        insertDivider(preview, line.a, line.b, line.d);
        int touched = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k) {
                    ASSERT_EQ(at(preview, x, y)[k], at(expected, x, y)[k])
                        << line.a << " " << line.b << " " << line.d << " at " << x << ", " << y;
                    touched += at(preview, x, y)[k] != uint8_t((x * 7 + y * 13 + k * 50) % 256);
                }
        if (line.d != -50)
            EXPECT_GT(touched, 0) << line.a << " " << line.b << " " << line.d;
        else
            EXPECT_EQ(touched, 0);
    }
}

TEST(DividerPainting, TinyAndOddPreviews)
{
    // Nothing may be written outside the pixels (the sanitisers watch).
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 7}, std::pair{7, 1}, std::pair{2, 2}}) {
        for (auto [a, b, d] : {std::tuple{1.0, 0.0, 0.0}, std::tuple{1e-5, 1.0, 0.5}, std::tuple{-0.6, 0.8, 1.0},
                               std::tuple{0.0, 1.0, 0.0}}) {
            CompactBitmap preview = filled(w, h, 100, 100, 100);
            CompactBitmap expected(preview);
            // A zero a is painted as the row split takes it, 1e-5.
            paintEveryPixel(expected, a == 0 ? 1e-5 : a, b, d);
            insertDivider(preview, a, b, d);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(at(preview, x, y)[0], at(expected, x, y)[0]) << w << "x" << h;
        }
    }
    CompactBitmap preview = filled(4, 4, 100, 100, 100);
    CompactBitmap before(preview);
    insertDivider(preview, NAN, 0, 0);
    insertDivider(preview, 1, 0, INFINITY);
    EXPECT_EQ(std::memcmp(preview.bitmapData(), before.bitmapData(), 4 * preview.bytesPerRow()), 0);
}

// --- labels ----------------------------------------------------------------

struct Placement {
    int left, top;
    const CompactBitmap *label;
};

// Every pixel of `preview` is grey 100 except where a label was replaced in.
void expectLabels(const CompactBitmap &preview, std::vector<Placement> placements)
{
    for (int y = 0; y < preview.pixelsHigh(); ++y)
        for (int x = 0; x < preview.pixelsWide(); ++x) {
            const uint8_t grey[3] = {100, 100, 100};
            const uint8_t *expected = grey;
            for (const Placement &p : placements)
                if (x >= p.left && x < p.left + p.label->pixelsWide() && y >= p.top
                    && y < p.top + p.label->pixelsHigh())
                    expected = at(*p.label, x - p.left, y - p.top);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(at(preview, x, y)[k], expected[k]) << "at " << x << ", " << y;
        }
}

class DividerLabels : public ::testing::Test {
protected:
    // Neither colour is bluish, so both replace the preview's pixels.
    CompactBitmap current = filled(3, 2, 200, 10, 10);
    CompactBitmap original = filled(4, 3, 10, 200, 10);
    // X = 39, Y = 29.
    CompactBitmap preview = filled(40, 30, 100, 100, 100);
};

TEST_F(DividerLabels, VerticalCentreLineLabelsTheBottomCorners)
{
    // x = 20, processed on the right: "Original" bottom left at column 10,
    // row 29 - 10 - 3 = 16; "Current" bottom right at column
    // 39 - 10 - 3 = 26, row 29 - 10 - 2 = 17.
    insertLabels(preview, 1, 0, 20, current, original);
    expectLabels(preview, {{10, 16, &original}, {26, 17, &current}});
}

TEST_F(DividerLabels, HorizontalCentreLineLabelsTheLeftCorners)
{
    // y = 15, processed below: "Original" top left at (10, 10), "Current"
    // bottom left at (10, 29 - 10 - 2 = 17).
    insertLabels(preview, 1e-5, 1, 15, current, original);
    expectLabels(preview, {{10, 10, &original}, {10, 17, &current}});
}

TEST_F(DividerLabels, CornerChoice)
{
    struct Case {
        const char *what;
        double a, b, d;
        // Corners: 'T'op/'B'ottom, 'L'eft/'R'ight, 'c'urrent/'o'riginal;
        // no second corner: one label only.
        const char *first;
        const char *second;
    };
    const double r = std::numbers::sqrt2 / 2;
    const Case cases[] = {
        // Distances TL 22.51, TR 5.07, BL 2, BR 25.58: TL is more than twice
        // as far as BL and takes its place; BR stays.
        {"near the bottom-left corner", r, r, 29 * r + 2, "TLo", "BRc"},
        // Closer to horizontal; distances TL 2, TR 21.4, BL 25.2, BR 1.8:
        // TR replaces TL, BL stays.
        {"near the top-left corner", -0.6, 0.8, -2, "TRo", "BLc"},
        // The line leaves the preview: every corner is on one side, which
        // gets one label. Distances TL 5.5, TR 44.5, BL 5.5, BR 44.5: TR is
        // the first of the farthest.
        {"left of the preview, facing away", -1, 0, 5.5, "TRo", nullptr},
        // TR 44.498 and BR 44.788 both count as 44: TR keeps first place.
        {"truncated tie", -std::sqrt(1 - 1e-4), -0.01, 5.5, "TRo", nullptr},
        // All on the processed side: TL 5, TR 44, BL 5, BR 44.
        {"left of the preview, facing it", 1, 0, -5, "TRc", nullptr},
        // TL 44.5 and BL 44.5: TL comes first.
        {"right of the preview", 1, 0, 44.5, "TLo", nullptr},
        // The right corners are on the line, which is the untouched side, so
        // the whole preview is "Original"; TL 39 wins (BL ties).
        {"through the right corners", 1, 0, 39, "TLo", nullptr},
        // Every distance is below 1 (a degenerate normal): nothing is far
        // enough, and the bottom-left corner stands.
        {"all distances below 1", 1e-5, 0, 0.5, "BLo", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CompactBitmap target = filled(40, 30, 100, 100, 100);
        insertLabels(target, c.a, c.b, c.d, current, original);
        std::vector<Placement> placements;
        for (const char *corner : {c.first, c.second}) {
            if (!corner)
                continue;
            const CompactBitmap *label = corner[2] == 'c' ? &current : &original;
            const int left = corner[1] == 'R' ? 39 - 10 - label->pixelsWide() : 10;
            const int top = corner[0] == 'B' ? 29 - 10 - label->pixelsHigh() : 10;
            placements.push_back({left, top, label});
        }
        expectLabels(target, placements);
    }
}

TEST(DividerLabelsInASmallPreview, LabelsNeverCoverEachOther)
{
    // Labels too wide for two side by side in 40 columns: "Original"
    // bottom left would take columns 10 to 25, "Current" bottom right 14
    // to 28. The second label goes to the other corner of its side where
    // it does not cover the first; with no such corner it is left out.
    const CompactBitmap current = filled(15, 4, 200, 10, 10);
    const CompactBitmap original = filled(16, 4, 10, 200, 10);
    const CompactBitmap tall = filled(15, 8, 200, 10, 10);
    struct Case {
        const char *what;
        int height;
        const CompactBitmap *current;
        double a, b, d;
        std::vector<Placement> placements;
    };
    const Case cases[] = {
        // The centre line: "Original" bottom left (rows 15 to 18), "Current"
        // up to the top right (rows 10 to 13).
        {"centre line", 30, &current, 1, 0, 20, {{10, 15, &original}, {14, 10, &current}}},
        // Processed on the left: "Current" bottom left, "Original" top right.
        {"centre line facing left", 30, &current, -1, 0, -20, {{10, 15, &current}, {13, 10, &original}}},
        // The left corners, one above the other, have room for both.
        {"wide enough", 30, &current, 1e-5, 1, 15, {{10, 10, &original}, {10, 15, &current}}},
        // A "Current" 8 rows high covers "Original" (rows 15 to 18) in
        // either right corner (rows 11 to 18 or 10 to 17): only the first
        // label is shown.
        {"too small both ways", 30, &tall, 1, 0, 20, {{10, 15, &original}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CompactBitmap target = filled(40, c.height, 100, 100, 100);
        insertLabels(target, c.a, c.b, c.d, *c.current, original);
        expectLabels(target, c.placements);
    }
}

TEST(DividerLabel, BluishPixelsBlendHalfAndHalf)
{
    CompactBitmap label(4, 1);
    const uint8_t pixels[4][3] = {
        {10, 10, 200},  // bluish: ((100+10)>>1, (100+10)>>1, (100+200)>>1)
        {200, 10, 10},  // replaces
        {200, 50, 200}, // blue only equal to red: replaces
        {10, 200, 201}, // bluish: (55, 150, 150)
    };
    for (int x = 0; x < 4; ++x)
        for (int k = 0; k < 3; ++k)
            at(label, x, 0)[k] = pixels[x][k];
    CompactBitmap preview = filled(20, 12, 100, 100, 100);
    insertLabel(preview, 1, 0, 100, LabelCorner::TopLeft, label, label);
    const uint8_t expected[4][3] = {{55, 55, 150}, {200, 10, 10}, {200, 50, 200}, {55, 150, 150}};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            for (int k = 0; k < 3; ++k) {
                const int want = y == 10 && x >= 10 && x < 14 ? expected[x - 10][k] : 100;
                ASSERT_EQ(at(preview, x, y)[k], want) << "at " << x << ", " << y;
            }
}

TEST(DividerLabel, ClippedToTheSmallPreview)
{
    // A 30 x 20 label whose pixels tell where they come from, on a 25 x 15
    // preview (X = 24, Y = 14). The right and bottom corners put the label
    // at 24 - 10 - 30 = -16 and 14 - 10 - 20 = -16.
    CompactBitmap label(30, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            at(label, x, y)[0] = uint8_t(8 * x);
            at(label, x, y)[1] = uint8_t(12 * y);
            at(label, x, y)[2] = 0;
        }
    const struct {
        int corner;
        int left, top;
    } cases[] = {
        {LabelCorner::TopLeft, 10, 10},
        {LabelCorner::TopRight, -16, 10},
        {LabelCorner::BottomLeft, 10, -16},
        {LabelCorner::BottomRight, -16, -16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.corner);
        CompactBitmap preview = filled(25, 15, 100, 100, 100);
        insertLabel(preview, 1, 0, 0, c.corner, label, label);
        expectLabels(preview, {{c.left, c.top, &label}});
    }
    // Too small to show any of it: the labels start 10 pixels in, or end
    // more than 10 pixels before the far edge.
    for (int corner :
         {LabelCorner::TopLeft, LabelCorner::TopRight, LabelCorner::BottomLeft, LabelCorner::BottomRight}) {
        CompactBitmap tiny = filled(3, 2, 100, 100, 100);
        insertLabel(tiny, 1, 0, 0, corner, label, label);
        expectLabels(tiny, {});
    }
    CompactBitmap one = filled(1, 1, 100, 100, 100);
    insertLabels(one, 1, 0, 0.5, label, label);
    expectLabels(one, {});
}

} // namespace
