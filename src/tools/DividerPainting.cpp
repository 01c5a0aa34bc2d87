#include "DividerPainting.h"

#include "CompactBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The smallest |a| the row split works with; a horizontal line has a = 0.
constexpr double kMinimumA = 1e-5;
// Half-widths of the line: opaque within, fading out linearly up to the outer.
constexpr double kInnerHalfWidth = 0.75;
constexpr double kOuterHalfWidth = 1.75;
// How far the shadow sits right and down, in pixels.
const double kShadowOffset = 1.5 * std::sqrt(2.0);
// Distance of a label from the edges of its corner, in pixels.
constexpr int kLabelInset = 10;

// Coverage of a pixel at distance e from the line: 1 inside the inner band,
// 0 beyond the outer one, linear between.
double coverage(double e)
{
    if (e < kInnerHalfWidth)
        return 1.0;
    if (e - kInnerHalfWidth > 1.0)
        return 0.0;
    return 1.0 - (e - kInnerHalfWidth);
}

// A sample type and its white: 8-bit previews hold bytes, deep ones 16-bit
// samples.
template <class Sample>
constexpr double kWhite = Sample(~Sample(0));

template <class Sample>
Sample roundSample(double v)
{
    return Sample(std::floor(v + 0.5));
}

// The corners in the order in which the farthest one is looked for; the
// diagonally opposite corner of index i is 3 - i.
constexpr int kCornerCodes[4] = {LabelCorner::TopLeft, LabelCorner::TopRight, LabelCorner::BottomLeft,
                                 LabelCorner::BottomRight};
enum { TopLeft, TopRight, BottomLeft, BottomRight };

} // namespace

namespace {

template <class Sample>
void paintDivider(CompactBitmap &preview, double a, double b, double d)
{
    const int width = preview.pixelsWide();
    const int height = preview.pixelsHigh();
    const int bytesPerRow = preview.bytesPerRow();
    const double s = kShadowOffset;
    const double lastColumn = width - 1;
    // NaN cannot arise here, but would land on column 0.
    auto clampColumn = [lastColumn](double x) { return x > 0.0 ? (x < lastColumn ? x : lastColumn) : 0.0; };

    uint8_t *data = preview.bitmapData();
    for (int row = 0; row < height; ++row) {
        const double y = row;
        // Where the line's band and the shadow's band cross this row.
        const double x1 = clampColumn((d - kOuterHalfWidth - b * y) / a);
        const double x2 = clampColumn((d + kOuterHalfWidth - b * y) / a);
        const double x3 = clampColumn((d - kOuterHalfWidth - b * (y - s)) / a + s);
        const double x4 = clampColumn((d + kOuterHalfWidth - b * (y - s)) / a + s);
        const int first = int(std::floor(std::min({x1, x2, x3, x4})));
        const int last = int(std::ceil(std::max({x1, x2, x3, x4})));

        Sample *p = reinterpret_cast<Sample *>(data + size_t(row) * size_t(bytesPerRow)) + 3 * size_t(first);
        for (int column = first; column <= last; ++column, p += 3) {
            const double x = column;
            const double shadow = coverage(std::fabs(a * (x - s) + b * (y - s) - d));
            const double line = coverage(std::fabs(a * x + b * y - d));
            if (shadow == 0.0 && line == 0.0)
                continue;
            const double darken = 1.0 - 0.6 * shadow;
            for (int k = 0; k < 3; ++k) {
                const double sample = darken * p[k];
                p[k] = roundSample<Sample>((1.0 - line) * sample + kWhite<Sample> * line);
            }
        }
    }
}

} // namespace

void insertDivider(CompactBitmap &preview, double a, double b, double d)
{
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(d))
        return;
    if (std::fabs(a) < kMinimumA)
        a = a >= 0.0 ? kMinimumA : -kMinimumA;
    if (preview.isDeep())
        paintDivider<uint16_t>(preview, a, b, d);
    else
        paintDivider<uint8_t>(preview, a, b, d);
}

namespace {

// Where the label of a corner goes: which label, its top-left pixel (which
// may lie outside) and the part of it inside the preview, x0 <= x < x1,
// y0 <= y < y1.
struct LabelPlace {
    const CompactBitmap *label;
    int left, top;
    int x0, x1, y0, y1;

    bool isEmpty() const { return x0 >= x1 || y0 >= y1; }
    bool overlaps(const LabelPlace &other) const
    {
        return !isEmpty() && !other.isEmpty() && x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
    }
};

LabelPlace labelPlace(const CompactBitmap &preview, double a, double b, double d, int corner,
                      const CompactBitmap &currentLabel, const CompactBitmap &originalLabel)
{
    const int width = preview.pixelsWide();
    const int height = preview.pixelsHigh();
    const bool right = (corner & 8) != 0;
    const bool bottom = (corner & 1) != 0;
    const int cornerX = right ? width - 1 : 0;
    const int cornerY = bottom ? height - 1 : 0;
    const CompactBitmap &label = a * cornerX + b * cornerY > d ? currentLabel : originalLabel;
    const int labelWidth = label.pixelsWide();
    const int labelHeight = label.pixelsHigh();

    LabelPlace place;
    place.label = &label;
    place.left = right ? cornerX - kLabelInset - labelWidth : cornerX + kLabelInset;
    place.top = bottom ? cornerY - kLabelInset - labelHeight : cornerY + kLabelInset;
    place.x0 = std::max(place.left, 0);
    place.x1 = std::min(place.left + labelWidth, width);
    place.y0 = std::max(place.top, 0);
    place.y1 = std::min(place.top + labelHeight, height);
    return place;
}

} // namespace

void insertLabel(CompactBitmap &preview, double a, double b, double d, int corner, const CompactBitmap &currentLabel,
                 const CompactBitmap &originalLabel)
{
    const LabelPlace place = labelPlace(preview, a, b, d, corner, currentLabel, originalLabel);
    if (place.isEmpty())
        return;
    const CompactBitmap &label = *place.label;
    const int left = place.left, top = place.top;
    const int x0 = place.x0, x1 = place.x1, y0 = place.y0, y1 = place.y1;

    if (preview.isDeep()) {
        // The 8-bit label at 16 bits (v * 257), blended as at 8 bits.
        for (int row = y0; row < y1; ++row) {
            const uint8_t *src =
                label.bitmapData() + size_t(row - top) * size_t(label.bytesPerRow()) + 3 * size_t(x0 - left);
            uint16_t *dst = preview.samplesAt(x0, row);
            for (int column = x0; column < x1; ++column, src += 3, dst += 3) {
                const unsigned r = CompactBitmap::sixteenBitsOf(src[0]);
                const unsigned g = CompactBitmap::sixteenBitsOf(src[1]);
                const unsigned bl = CompactBitmap::sixteenBitsOf(src[2]);
                if (src[2] > src[0] && src[2] > src[1]) {
                    dst[0] = uint16_t((dst[0] + r) >> 1);
                    dst[1] = uint16_t((dst[1] + g) >> 1);
                    dst[2] = uint16_t((dst[2] + bl) >> 1);
                } else {
                    dst[0] = uint16_t(r);
                    dst[1] = uint16_t(g);
                    dst[2] = uint16_t(bl);
                }
            }
        }
        return;
    }
    for (int row = y0; row < y1; ++row) {
        const uint8_t *src =
            label.bitmapData() + size_t(row - top) * size_t(label.bytesPerRow()) + 3 * size_t(x0 - left);
        uint8_t *dst = preview.bitmapData() + size_t(row) * size_t(preview.bytesPerRow()) + 3 * size_t(x0);
        for (int column = x0; column < x1; ++column, src += 3, dst += 3) {
            const uint8_t r = src[0], g = src[1], bl = src[2];
            // Bluish pixels form the label's translucent background.
            if (bl > r && bl > g) {
                dst[0] = uint8_t((dst[0] + r) >> 1);
                dst[1] = uint8_t((dst[1] + g) >> 1);
                dst[2] = uint8_t((dst[2] + bl) >> 1);
            } else {
                dst[0] = r;
                dst[1] = g;
                dst[2] = bl;
            }
        }
    }
}

void insertLabels(CompactBitmap &preview, double a, double b, double d, const CompactBitmap &currentLabel,
                  const CompactBitmap &originalLabel)
{
    const double lastX = preview.pixelsWide() - 1;
    const double lastY = preview.pixelsHigh() - 1;
    const double cornerX[4] = {0.0, lastX, 0.0, lastX};
    const double cornerY[4] = {0.0, 0.0, lastY, lastY};
    double distance[4];
    bool processed[4];
    for (int i = 0; i < 4; ++i) {
        distance[i] = std::fabs(a * cornerX[i] + b * cornerY[i] - d);
        processed[i] = a * cornerX[i] + b * cornerY[i] > d;
    }

    int first, second;
    if (std::fabs(a) >= std::fabs(b)) {
        // Closer to vertical: the bottom corners, unless the top one is much
        // farther from the line.
        first = distance[TopLeft] > 2 * distance[BottomLeft] ? TopLeft : BottomLeft;
        second = distance[TopRight] > 2 * distance[BottomRight] ? TopRight : BottomRight;
    } else {
        // Closer to horizontal: the left corners, unless the right one is
        // much farther from the line.
        first = distance[TopRight] > 2 * distance[TopLeft] ? TopRight : TopLeft;
        second = distance[BottomRight] > 2 * distance[BottomLeft] ? BottomRight : BottomLeft;
    }

    if (processed[first] == processed[second]) {
        // Both would name the same side: use the farthest corner and the one
        // diagonally opposite. Distances compare as whole pixels; on a tie
        // the earlier corner keeps its place, and 0 never wins.
        int farthest = -1;
        double farthestDistance = 0.0;
        for (int i = 0; i < 4; ++i) {
            const double whole = std::trunc(distance[i]);
            if (whole > farthestDistance) {
                farthest = i;
                farthestDistance = whole;
            }
        }
        if (farthest >= 0) {
            first = farthest;
            second = 3 - farthest;
        }
    }

    // One label per side at most: where the line leaves the preview, its
    // one side gets the first label only.
    insertLabel(preview, a, b, d, kCornerCodes[first], currentLabel, originalLabel);
    if (processed[first] == processed[second])
        return;
    // A label never covers the other one (a preview too small for both at
    // their corners): the second one moves to the other corner of its side
    // where it fits beside the first, or is left out.
    const LabelPlace firstPlace = labelPlace(preview, a, b, d, kCornerCodes[first], currentLabel, originalLabel);
    auto fits = [&](int corner) {
        return !labelPlace(preview, a, b, d, kCornerCodes[corner], currentLabel, originalLabel).overlaps(firstPlace);
    };
    if (!fits(second)) {
        // The other corners of that side, the farthest from the line first.
        int others[3];
        int count = 0;
        for (int i = 0; i < 4; ++i)
            if (i != second && processed[i] == processed[second])
                others[count++] = i;
        std::stable_sort(others, others + count, [&](int p, int q) { return distance[p] > distance[q]; });
        const int *found = std::find_if(others, others + count, fits);
        if (found == others + count)
            return;
        second = *found;
    }
    insertLabel(preview, a, b, d, kCornerCodes[second], currentLabel, originalLabel);
}

PreviewLine previewLine(double a, double b, double d)
{
    const double length = std::sqrt(a * a + b * b);
    if (length > 0) {
        a /= length;
        b /= length;
        d /= length;
    }
    const auto awayFromZero = [](double v) { return std::fabs(v) < 1e-5 ? (v >= 0 ? 1e-5 : -1e-5) : v; };
    return {awayFromZero(a), awayFromZero(b), d};
}
