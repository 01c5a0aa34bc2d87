// Draws the "Current" and "Original" label images pasted into the preview:
// white letters with a dark outline on a bluish ground. The preview blends
// bluish label pixels half and half with the picture, so the ground shows
// as a translucent plate and the letters stay crisp. The letters come from
// a small pixel font of our own, so every build draws the same images.

#include "BitmapImageRep.h"
#include "FileWriting.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// 5 x 9 glyphs; the baseline is row 6, rows 7 and 8 hold descenders.
const std::map<char, std::vector<const char *>> kGlyphs = {
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###.", ".....", "....."}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", ".....", "....."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#", ".....", "....."}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", ".....", "....."}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###.", ".....", "....."}},
    {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#", ".....", "....."}},
    {'t', {".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##.", ".....", "....."}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###.", ".....", "....."}},
    {'g', {".....", ".....", ".####", "#...#", "#...#", ".####", "....#", "#...#", ".###."}},
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####", ".....", "....."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", ".....", "....."}},
};

constexpr int kScale = 2;
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 9;
constexpr int kGap = 1;     // between letters, in font pixels
constexpr int kPadding = 4; // around the text, in image pixels

const uint8_t kGround[3] = {40, 70, 170}; // bluish: blended
const uint8_t kLetter[3] = {255, 255, 255};
const uint8_t kOutline[3] = {24, 24, 24};

bool writeLabel(const QString &path, const char *text)
{
    const int letters = int(std::strlen(text));
    const int textWidth = (letters * (kGlyphWidth + kGap) - kGap) * kScale;
    const int width = textWidth + 2 * kPadding;
    const int height = kGlyphHeight * kScale + 2 * kPadding;
    std::vector<uint8_t> ink(size_t(width) * height, 0);
    for (int i = 0; i < letters; ++i) {
        const auto &glyph = kGlyphs.at(text[i]);
        for (int gy = 0; gy < kGlyphHeight; ++gy)
            for (int gx = 0; gx < kGlyphWidth; ++gx) {
                if (glyph[size_t(gy)][gx] != '#')
                    continue;
                for (int sy = 0; sy < kScale; ++sy)
                    for (int sx = 0; sx < kScale; ++sx) {
                        const int x = kPadding + (i * (kGlyphWidth + kGap) + gx) * kScale + sx;
                        const int y = kPadding + gy * kScale + sy;
                        ink[size_t(y) * width + x] = 1;
                    }
            }
    }
    auto rep = BitmapImageRep::allocate(width, height, 8, 3, false, false, ColorSpace::CalibratedRGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t *colour = kGround;
            if (ink[size_t(y) * width + x]) {
                colour = kLetter;
            } else {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < width && ny < height && ink[size_t(ny) * width + nx])
                            colour = kOutline;
                    }
            }
            std::memcpy(rep->bitmapData() + size_t(y) * rep->bytesPerRow() + 3 * x, colour, 3);
        }
    QString error;
    const QByteArray tiff = rep->TIFFRepresentationUsingCompression(TIFFCompression::LZW, 0, &error);
    if (tiff.isEmpty() || !writeToFile(tiff, path, &error)) {
        std::fprintf(stderr, "make-label-images: %s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-label-images FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const bool ok = writeLabel(folder.filePath(QStringLiteral("Current.tiff")), "Current")
        && writeLabel(folder.filePath(QStringLiteral("Original.tiff")), "Original");
    return ok ? 0 : 1;
}
