// Draws the bundled sample image: a test chart that shows what each tool
// does. A grey ramp, saturated colour patches, a hue ring, skin-like tones,
// fine detail and a noisy patch, written as LZW TIFF at 72 pixels per inch.

#include "BitmapImageRep.h"
#include "FileWriting.h"

#include <QCoreApplication>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdint>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 360;

struct RGB {
    double r, g, b;
};

RGB hsv(double hue, double saturation, double value)
{
    const double h = std::fmod(hue, 360.0) / 60.0;
    const int sector = int(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double p = value * (1 - saturation);
    const double q = value * (1 - saturation * f);
    const double t = value * (1 - saturation * (1 - f));
    switch (sector) {
    case 0: return {value, t, p};
    case 1: return {q, value, p};
    case 2: return {p, value, t};
    case 3: return {p, q, value};
    case 4: return {t, p, value};
    default: return {value, p, q};
    }
}

// A fixed pseudo-random sequence, so that every build draws the same noise.
uint32_t nextRandom(uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

RGB pixelAt(int x, int y, uint32_t &noise)
{
    // Top band: grey ramp from black to white.
    if (y < 40)
        return {x / double(kWidth - 1), x / double(kWidth - 1), x / double(kWidth - 1)};
    // Second band: six saturated patches and their half-saturated partners.
    if (y < 100) {
        const int patch = x * 12 / kWidth;
        return hsv((patch % 6) * 60.0, patch < 6 ? 1.0 : 0.5, 0.95);
    }
    // Left: hue ring around a neutral centre.
    const double cx = 120, cy = 230, dx = x - cx, dy = y - cy;
    const double radius = std::sqrt(dx * dx + dy * dy);
    if (x < 240) {
        if (radius <= 110) {
            const double hue = std::atan2(-dy, dx) * 180.0 / M_PI + 360.0;
            return hsv(hue, std::min(1.0, radius / 110.0), 0.9);
        }
        return {0.2, 0.2, 0.2};
    }
    // Right top: skin-like tones in steps from light to dark.
    if (y < 200) {
        static const RGB skin[] = {{0.96, 0.80, 0.69}, {0.92, 0.72, 0.58}, {0.80, 0.58, 0.44},
                                   {0.63, 0.43, 0.31}, {0.45, 0.30, 0.21}, {0.30, 0.20, 0.14}};
        return skin[(x - 240) * 6 / (kWidth - 240)];
    }
    // Right middle: fine detail, one-pixel lines and a checkerboard.
    if (y < 280) {
        if (x < 360)
            return (x % 2) ? RGB{1, 1, 1} : RGB{0, 0, 0};
        return ((x / 2 + y / 2) % 2) ? RGB{0.9, 0.9, 0.9} : RGB{0.1, 0.1, 0.1};
    }
    // Right bottom: mid grey with strong noise.
    const double n = (int(nextRandom(noise) % 129) - 64) / 255.0;
    return {0.5 + n, 0.45 + n, 0.4 + n};
}

uint8_t toByte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample-image OUTPUT.tiff\n");
        return 2;
    }
    auto rep = BitmapImageRep::allocate(kWidth, kHeight, 8, 3, false, false, ColorSpace::CalibratedRGB);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t *row = rep->bitmapData() + size_t(y) * rep->bytesPerRow();
        for (int x = 0; x < kWidth; ++x) {
            const RGB c = pixelAt(x, y, noise);
            row[3 * x] = toByte(c.r);
            row[3 * x + 1] = toByte(c.g);
            row[3 * x + 2] = toByte(c.b);
        }
    }
    QString error;
    const QByteArray tiff = rep->TIFFRepresentationUsingCompression(TIFFCompression::LZW, 0, &error);
    if (tiff.isEmpty() || !writeToFile(tiff, QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "make-sample-image: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
