/*
 * Reduces a bitmap to a string by averaging overlapping areas on a 3 by 3 and then a 5 by 5 grid.
 * signatureWithResolution lays out the areas row by row. digitForArea clips each one, sums its
 * pixels through getRow and packs the mean colour into one character.
 */
#include "QLImageSignature.h"

#include "RepRows.h"

#include <algorithm>

QString imageSignature(const BitmapImageRep &rep)
{
    return signatureWithResolution(rep, 3) + signatureWithResolution(rep, 5);
}

QString signatureWithResolution(const BitmapImageRep &rep, int n)
{
    QString signature;
    if (n <= 0)
        return signature;
    const double W = rep.pixelsWide();
    const double H = rep.pixelsHigh();
    signature.reserve(n * n);
    // With 30 columns and n 3 the areas run from -5 to 15, 5 to 25 and 15 to 35; digitForArea cuts
    // off what lies outside.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            signature.append(QLatin1Char(digitForArea(rep, int(W * (i - 0.5) / n), int(W * (i + 1.5) / n),
                                                      int(H * (j - 0.5) / n), int(H * (j + 1.5) / n))));
    return signature;
}

char digitForArea(const BitmapImageRep &rep, int x0, int x1, int y0, int y1)
{
    // The upper ends are clipped first because they then bound the lower ends, so the area below
    // cannot be negative.
    x1 = std::clamp(x1, 0, rep.pixelsWide());
    y1 = std::clamp(y1, 0, rep.pixelsHigh());
    x0 = std::clamp(x0, 0, x1);
    y0 = std::clamp(y0, 0, y1);
    int64_t sum[3] = {0, 0, 0};
    if (rep_rows::hasRows(rep)) {
        const bool cmyk = rep_rows::isCMYK(rep);
        uint8_t row[rep_rows::kRun * 5];
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; x += rep_rows::kRun) {
                const int count = std::min(rep_rows::kRun, x1 - x);
                rep_rows::getRow(rep, row, x, y, count);
                for (int i = 0; i < count; ++i) {
                    if (cmyk) {
                        const uint8_t *p = row + 5 * i;
                        // Not clamped: heavy black can make a sum negative.
                        for (int k = 0; k < 3; ++k)
                            sum[k] += 255 - p[k] - p[3];
                    } else {
                        const uint8_t *p = row + 4 * i;
                        for (int k = 0; k < 3; ++k)
                            sum[k] += p[k];
                    }
                }
            }
    }
    // The 1 keeps an empty area from dividing by zero.
    const int64_t N = std::max<int64_t>(1, int64_t(x1 - x0) * (y1 - y0));
    int q[3];
    for (int k = 0; k < 3; ++k)
        q[k] = sum[k] < 0 ? 0 : int((sum[k] / N) >> 6);
    // Means of 200, 100 and 50 shift down to 3, 1 and 0: 48 + 12 + 16 + 0 = 76, the letter L.
    return char('0' + 4 * q[0] + 16 * q[1] + q[2]);
}
