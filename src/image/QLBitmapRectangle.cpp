/*
 * Paints one colour into the part of a rectangle that lies inside a bitmap. The colour is encoded
 * once, as an RGBA or CMYKA pixel, and putRow stores it in the top left corner. From there blitRow
 * copies pixels already in the bitmap, first along the top row, then that finished row downward.
 */
#include "QLBitmapRectangle.h"

#include "QLPixel.h"
#include "RepRows.h"

#include <algorithm>

void clearWithColor(BitmapImageRep &rep, const QColor &color)
{
    clearRectangle(rep, 0, 0, rep.pixelsWide(), rep.pixelsHigh(), color);
}

void clearRectangle(BitmapImageRep &rep, int x, int y, int width, int height, const QColor &withColor)
{
    if (!rep_rows::hasRows(rep))
        return;
    // In 64 bits so that no rectangle, however far out, overflows.
    int64_t left = x;
    int64_t w = width;
    int64_t h = height;
    // Rows are stored from the top, so y is turned over: with 10 rows, y 2 and height 3 give top
    // 5, rows 5 to 7.
    int64_t top = int64_t(rep.pixelsHigh()) - y - h;
    if (left < 0) {
        w += left;
        left = 0;
    }
    if (top < 0) {
        h += top;
        top = 0;
    }
    w = std::min(w, rep.pixelsWide() - left);
    h = std::min(h, rep.pixelsHigh() - top);
    if (w <= 0 || h <= 0)
        return;

    uint8_t pixel[5];
    if (rep_rows::isCMYK(rep))
        QLCMYKAPixelFromColor(withColor, pixel);
    else
        QLRGBAPixelFromColor(withColor, pixel);
    const int column = int(left);
    const int row = int(top);
    const int span = int(w);
    rep_rows::putRow(rep, pixel, column, row, 1);
    // Doubling: each copy takes the pixels painted so far.
    for (int done = 1; done < span;) {
        // A span of 5 copies 1, 2 and then 1 pixels; source and target never overlap.
        const int n = std::min(done, span - done);
        rep_rows::blitRow(rep, column, row, n, column + done, row);
        done += n;
    }
    for (int next = row + 1; next < row + int(h); ++next)
        rep_rows::blitRow(rep, column, row, span, column, next);
}
