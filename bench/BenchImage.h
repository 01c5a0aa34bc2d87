/*
 * Builds the test image on the first call to benchImage() and hands later callers the same path
 * from a function-local static. A file already at that path is reused as it stands, because only
 * its existence is tested. After a change to the size or the pixel pattern, the old file must be
 * deleted or the file name changed.
 */
#pragma once
// The 24-megapixel (6000 x 4000) uncompressed RGB TIFF the benchmarks read,
// written once into the temporary folder with some structure in it.

#include <QDir>
#include <QFile>
#include <QString>

#include <tiffio.h>

#include <vector>

constexpr int kBenchWidth = 6000;
constexpr int kBenchHeight = 4000;

inline const QString &benchImage()
{
    static const QString path = [] {
        const QString dir = QDir::tempPath() + QStringLiteral("/vivenza-bench");
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/rgb-6000x4000.tiff");
        if (!QFile::exists(file)) {
            TIFF *tif = TIFFOpen(QFile::encodeName(file).constData(), "w");
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kBenchWidth);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kBenchHeight);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            // Comes after the width, depth and sample tags, since libtiff works out the default
            // strip from the size of a scanline.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
            std::vector<uint8_t> row(size_t(kBenchWidth) * 3);
            for (int y = 0; y < kBenchHeight; ++y) {
                for (int x = 0; x < kBenchWidth; ++x) {
                    // The casts keep the low eight bits: x = 300, y = 5 gives 44, 5 and 41.
                    row[3 * size_t(x)] = uint8_t(x);
                    row[3 * size_t(x) + 1] = uint8_t(y);
                    row[3 * size_t(x) + 2] = uint8_t(x ^ y);
                }
                TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
            }
            TIFFClose(tif);
        }
        return file;
    }();
    return path;
}
