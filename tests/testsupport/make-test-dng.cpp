// Writes one synthetic DNG (SyntheticDNG.h): the fuzz seeds and hand checks.
//   make-test-dng OUT.dng [LAYOUT [ORIENTATION [WIDTH HEIGHT]]]

#include "SyntheticDNG.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 6) {
        std::fprintf(stderr, "usage: make-test-dng OUT.dng [RGGB|GRBG|GBRG|BGGR [ORIENTATION [WIDTH HEIGHT]]]\n");
        return 2;
    }
    SyntheticDNG dng;
    if (argc > 2)
        dng.layout = argv[2];
    if (argc > 3)
        dng.orientation = std::atoi(argv[3]);
    if (argc > 5) {
        dng.width = std::atoi(argv[4]);
        dng.height = std::atoi(argv[5]);
    }
    if (!writeSyntheticDNG(QString::fromLocal8Bit(argv[1]), dng)) {
        std::fprintf(stderr, "make-test-dng: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
