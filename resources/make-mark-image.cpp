// Writes the "Mark" image of the Levels view (Mark.tiff, RGB with alpha)
// from the view's own pixel map.

#include "BitmapImageRep.h"
#include "FileWriting.h"

#include "../src/tools/levels/LevelsMarkShape.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstring>

// Returns 2 for a wrong argument count, 1 when memory, encoding or writing fails and 0 once the
// file is written, so a calling script can tell misuse from failure.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-mark-image FILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    auto rep = BitmapImageRep::allocate(LevelsMarkShape::kWidth, LevelsMarkShape::kHeight, 8, 4, true, false,
                                        ColorSpace::CalibratedRGB);
    if (!rep) {
        std::fprintf(stderr, "make-mark-image: no memory\n");
        return 1;
    }
    // Each row starts at a multiple of bytesPerRow, not of 4 * kWidth, because rows may be padded.
    // pixel(x, y) must point to at least four readable bytes.
    for (int y = 0; y < LevelsMarkShape::kHeight; ++y)
        for (int x = 0; x < LevelsMarkShape::kWidth; ++x)
            std::memcpy(rep->bitmapData() + size_t(y) * rep->bytesPerRow() + 4 * x, LevelsMarkShape::pixel(x, y), 4);
    QString error;
    const QByteArray tiff = rep->TIFFRepresentationUsingCompression(TIFFCompression::LZW, 0, &error);
    // An empty encoding skips the write, so the message printed is the encoder's own.
    if (tiff.isEmpty() || !writeToFile(tiff, path, &error)) {
        std::fprintf(stderr, "make-mark-image: %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    return 0;
}
