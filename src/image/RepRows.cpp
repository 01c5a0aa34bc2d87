/*
 * Hands a bitmap's planes and layout to the row functions, so that callers need to give only a
 * position and a count. getRow and putRow use 5 bytes per pixel when isCMYK holds and 4 otherwise,
 * and a caller has to size and read its buffer by the same test. blitRow needs no such buffer.
 */
#include "RepRows.h"

#include "RowAccess.h"

namespace rep_rows {

void getRow(const BitmapImageRep &rep, uint8_t *row, int x, int y, int count)
{
    if (isCMYK(rep))
        QLGetRowCMYKA(readPlanes(rep), row, x, y, count, rep.bytesPerRow(), rep.bitsPerSample(), rep.samplesPerPixel(),
                      rep.colorSpaceName(), rep.isPlanar(), rep.hasAlpha());
    else
        QLGetRowRGBA(readPlanes(rep), row, x, y, count, rep.bytesPerRow(), rep.bitsPerSample(), rep.samplesPerPixel(),
                     rep.colorSpaceName(), rep.isPlanar(), rep.hasAlpha());
}

void putRow(BitmapImageRep &rep, const uint8_t *row, int x, int y, int count)
{
    if (isCMYK(rep))
        QLPutRowCMYKA(rep.getBitmapDataPlanes(), row, x, y, count, rep.bytesPerRow(), rep.bitsPerSample(),
                      rep.samplesPerPixel(), rep.colorSpaceName(), rep.isPlanar());
    else
        QLPutRowRGBA(rep.getBitmapDataPlanes(), row, x, y, count, rep.bytesPerRow(), rep.bitsPerSample(),
                     rep.samplesPerPixel(), rep.colorSpaceName(), rep.isPlanar(), rep.hasAlpha());
}

void blitRow(BitmapImageRep &rep, int sx, int sy, int count, int dx, int dy)
{
    // Source and target are the same planes with the same row stride. No colour space is passed,
    // as both ends share one layout.
    QLBlitRow(readPlanes(rep), rep.bytesPerRow(), sx, sy, count, rep.getBitmapDataPlanes(), rep.bytesPerRow(), dx, dy,
              rep.bitsPerSample(), rep.samplesPerPixel(), rep.isPlanar());
}

} // namespace rep_rows
