/*
 * Paints a progress ring pixel by pixel into a premultiplied image. The fraction is first
 * quantised to step k of N, and the cache key and the drawing both use that step rather than the
 * fraction, so nearby fractions share one image. The cache is a static without a lock, so calls
 * must not overlap.
 */
#include "QLProgressPieImage.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// One of red, green, blue at the position u (0 ... 1) along the arc; the
// channel peaks at its offset (0, 1/3 or 2/3) of the way.
double hueComponent(double u, double offset)
{
    // v becomes the distance round the circle from the peak, 0 to 0.5: full up to 1/6, none from
    // 1/3, linear between. For u = 0.25 and offset 0 the result is (1/3 - 0.25) * 6 = 0.5.
    double v = u - offset;
    v -= std::floor(v);
    if (v > 0.5)
        v = 1 - v;
    if (v <= 1.0 / 6)
        return 1;
    if (v >= 1.0 / 3)
        return 0;
    return (1.0 / 3 - v) * 6;
}

uint8_t channel(double value, double coverage)
{
    return uint8_t(std::clamp(std::floor(value * 255 * coverage), 0.0, 255.0));
}

} // namespace

QImage progressPie(double fraction, QSizeF withSize, bool monochrome)
{
    static QHash<QString, QImage> cache;
    const double p = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const double W = std::floor(withSize.width());
    const double H = std::floor(withSize.height());
    // Written as a negated test so that NaN sizes fail too.
    if (!(W >= 1 && H >= 1 && W <= 32767 && H <= 32767))
        return QImage();
    const int w = int(W);
    const int h = int(H);
    const double cx = w / 2.0 - 0.5;
    const double cy = h / 2.0 - 0.5;
    const double R = std::min(w, h) / 2.0;
    const double r0 = R / 6;
    const double twoPi = 2 * std::numbers::pi;

    const double e = 0.8 / (twoPi * R); // 0.8 pixel at the rim, as a share of a turn
    const int N = int(4 * std::numbers::pi * R);
    // Steps are about half a pixel long at the rim. The factor 1 + e shifts the soft end outward
    // so that it mostly clears the full turn: for R = 10, N is 125 and p = 1 gives k = 126.
    const int k = int(std::floor(N * p * (1 + e)));
    const double q = double(k) / N;

    // White and coloured pies of one step and size are different images.
    QString key = QString::asprintf("%d/%d %dx%d", k, N, w, h);
    if (monochrome)
        key += QLatin1String(" mono");
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;

    QImage pie(w, h, QImage::Format_ARGB32_Premultiplied);
    if (pie.isNull())
        return QImage();
    for (int y = 0; y < h; ++y) {
        // y counts from the bottom row.
        QRgb *row = reinterpret_cast<QRgb *>(pie.scanLine(h - 1 - y));
        for (int x = 0; x < w; ++x) {
            const double dx = x - cx;
            const double dy = y - cy;
            const double d2 = dx * dx + dy * dy;
            if (d2 <= r0 * r0 || d2 >= R * R) {
                row[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            const double d = std::sqrt(d2);
            const double a = d > R - 0.8 ? (R - d) / 0.8 : d < r0 + 0.8 ? (d - r0) / 0.8 : 1.0;
            // 0 at the top, growing clockwise.
            const double t = std::atan2(-dx, -dy) / twoPi + 0.5;
            double r = 0, g = 0, b = 0;
            // With k = 0 no t is below q, so the division by q is not reached.
            if (t < q) {
                if (monochrome) {
                    r = g = b = 1;
                } else {
                    const double u = t / q;
                    r = hueComponent(u, 0);
                    g = hueComponent(u, 1.0 / 3);
                    b = hueComponent(u, 2.0 / 3);
                }
                if (t > q - e) {
                    const double s = (t - q) / e + 1;
                    r *= 1 - s;
                    g *= 1 - s;
                    b *= 1 - s;
                }
            }
            // Scaling colour and alpha by the same coverage gives the premultiplied form.
            row[x] = qRgba(channel(r, a), channel(g, a), channel(b, a), channel(1, a));
        }
    }
    if (N <= 255)
        cache.insert(key, pie);
    return pie;
}
