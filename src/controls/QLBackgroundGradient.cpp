/*
 * Builds a gradient in three stages: the type is reduced to a direction, with the colours swapped
 * for the reversed ones, both colours become display bytes, and a one-dimensional ramp between
 * them is indexed for each pixel. The depth override, the flat grey and the list of shared images
 * are function-local statics that last as long as the program. Depth and grey are read on each
 * call, so changing them affects later requests and leaves finished images alone.
 */
#include "QLBackgroundGradient.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using Triple = std::array<int, 3>;

struct SharedBackground {
    QImage image;
    int w, h;
    Triple first, second;
    int type;
};

std::vector<SharedBackground> &backgroundList()
{
    static std::vector<SharedBackground> list;
    return list;
}

std::optional<QLDisplayDepth> &depthOverride()
{
    static std::optional<QLDisplayDepth> depth;
    return depth;
}

int &storedGray()
{
    static int gray = 0;
    return gray;
}

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. The clamp catches components outside 0
// ... 1.
int byteOf(double component) { return std::clamp(int(component * 255 + 0.5), 0, 255); }

Triple displayTriple(const QColor &color, const QLDisplayDepth &depth)
{
    if (depth.colorComponents == 1) {
        // Both colours become the same stored grey here, so a gradient comes out flat.
        if (depth.bitsPerSample <= 7)
            return {storedGray(), storedGray(), storedGray()};
        // The white component: luminance with the program's weights.
        const QColor rgb = color.toRgb();
        // The weights add up to 256, so white stays exactly 1.0 and becomes byte 255.
        const double white = (77.0 * rgb.redF() + 151.0 * rgb.greenF() + 28.0 * rgb.blueF()) / 256.0;
        const int g = byteOf(white);
        return {g, g, g};
    }
    const QColor rgb = color.toRgb();
    return {byteOf(rgb.redF()), byteOf(rgb.greenF()), byteOf(rgb.blueF())};
}

} // namespace

QLDisplayDepth defaultWindowDepth()
{
    if (depthOverride())
        return *depthOverride();
    QLDisplayDepth depth;
    // The primary screen needs a QGuiApplication; without one, or without a screen, the defaults
    // of 3 components and 8 bits stand. A 16-bit screen gives 16 / 3 = 5 bits, a 30-bit one is
    // limited to 8.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            depth.bitsPerSample = std::clamp(screen->depth() / 3, 1, 8);
    return depth;
}

void setDefaultWindowDepth(std::optional<QLDisplayDepth> depth) { depthOverride() = depth; }

void setMonochromeGray(double gray) { storedGray() = std::clamp(int(gray * 255 + 0.5), 0, 255); }

double monochromeGray() { return storedGray() / 255.0; }

QImage newBackground(const QColor &c1, const QColor &c2, QSizeF size, int type, bool shared)
{
    QColor first = c1;
    QColor second = c2;
    // Done before the shared lookup, so type 0 from red to blue finds the image kept for type 4
    // from blue to red.
    switch (type) {
    case 0:
        type = 4;
        std::swap(first, second);
        break;
    case 1:
        type = 5;
        std::swap(first, second);
        break;
    case 2:
        type = 6;
        std::swap(first, second);
        break;
    case 7:
        type = 3;
        std::swap(first, second);
        break;
    default: break;
    }
    const double W = size.width() + 0.5;
    const double H = size.height() + 0.5;
    // Written as a negation so that a NaN size fails too. A side of 0.5 is enough for one pixel.
    if (!(W >= 1 && H >= 1 && W < 32768 && H < 32768))
        return QImage();
    const int w = int(W);
    const int h = int(H);

    const QLDisplayDepth depth = defaultWindowDepth();
    const Triple t1 = displayTriple(first, depth);
    const Triple t2 = displayTriple(second, depth);

    if (shared)
        for (const SharedBackground &b : backgroundList())
            if (b.w == w && b.h == h && b.first == t1 && b.second == t2 && b.type == type)
                return b.image;

    const bool grey = t1[0] == t1[1] && t1[1] == t1[2] && t2[0] == t2[1] && t2[1] == t2[2];
    QImage image(w, h, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull())
        return QImage();

    // The index of the last ramp entry. A 4 x 3 diagonal has n = 5, which the corner pixel (3, 2)
    // reaches as 3 + 2, so that corner gets exactly the second colour. Flat types read entry 0
    // only.
    const int n = type == 4 || type == 6 ? w + h - 2 : type == 3 ? w - 1 : type == 5 ? h - 1 : 2;
    // A ramp of one pixel's length is flat c1.
    std::vector<Triple> ramp(size_t(n) + 1);
    for (int i = 0; i <= n; ++i)
        for (int c = 0; c < 3; ++c)
            ramp[size_t(i)][size_t(c)] = n > 0 ? (t1[size_t(c)] * (n - i) + t2[size_t(c)] * i) / n : t1[size_t(c)];

    // Ramp entry of pixel (x, y) is start + x * step, start by row.
    int step = 0;
    switch (type) {
    case 3:
    case 4: step = 1; break;
    case 6: step = -1; break;
    default: break;
    }
    for (int y = 0; y < h; ++y) {
        // Type 6 runs backwards along a row: the index is w - 1 + y - x, which is 0 at the top
        // right and w + h - 2 at the bottom left.
        const int start = type == 4 || type == 5 ? y : type == 6 ? w - 1 + y : 0;
        // The row pointer is fetched for each row because QImage pads rows to a multiple of four
        // bytes.
        uint8_t *row = image.scanLine(y);
        for (int x = 0, i = start; x < w; ++x, i += step) {
            const Triple &v = ramp[size_t(i)];
            if (grey) {
                row[x] = uint8_t(v[0]);
            } else {
                row[3 * x] = uint8_t(v[0]);
                row[3 * x + 1] = uint8_t(v[1]);
                row[3 * x + 2] = uint8_t(v[2]);
            }
        }
    }
    if (shared)
        backgroundList().push_back({image, w, h, t1, t2, type});
    return image;
}
