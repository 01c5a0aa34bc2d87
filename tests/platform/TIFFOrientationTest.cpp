// A TIFF opens upright whatever its orientation tag says (1 ... 8), in
// every reading path: pixels used where they lie, planes, bits packed
// below a byte, and libtiff's RGBA reader; the size in points turns with it.
#include "BitmapImageRep.h"
#include "ImageRep.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <vector>

namespace {

constexpr int kWide = 3; // upright
constexpr int kHigh = 2;

// The upright picture: every pixel its own grey level, or (1 bit) a
// pattern that no flip or turn maps onto itself.
int uprightLevel(int x, int y, bool oneBit)
{
    if (oneBit) {
        static const int bits[kHigh][kWide] = {{1, 0, 0}, {1, 1, 0}};
        return bits[y][x];
    }
    return 20 + 40 * (y * kWide + x);
}

// Where the stored row r, column c shows: by the orientation tag's meaning,
// the visual side the first row and the first column lie along.
struct Sides {
    char row;    // 't', 'b', 'l', 'r'
    char column; // 'l', 'r', 't', 'b'
};
const Sides kSides[9] = {{},         {'t', 'l'}, {'t', 'r'}, {'b', 'r'}, {'b', 'l'},
                         {'l', 't'}, {'r', 't'}, {'r', 'b'}, {'l', 'b'}};

void visualPosition(int orientation, int r, int c, int *x, int *y)
{
    const Sides sides = kSides[orientation];
    if (sides.row == 't' || sides.row == 'b') {
        *y = sides.row == 't' ? r : kHigh - 1 - r;
        *x = sides.column == 'l' ? c : kWide - 1 - c;
    } else {
        *x = sides.row == 'l' ? r : kWide - 1 - r;
        *y = sides.column == 't' ? c : kHigh - 1 - c;
    }
}

enum class Layout { MeshedRGB, PlanarRGB, OneBit, ExtraSamples };

// The file: stored sideways as the tag says, resolution 36 x 72 dpi along
// the stored rows and columns.
QByteArray writeFixture(const QString &path, Layout layout, int orientation)
{
    const bool turned = orientation >= 5;
    const uint32_t width = turned ? kHigh : kWide;
    const uint32_t height = turned ? kWide : kHigh;
    const int spp = layout == Layout::OneBit ? 1 : layout == Layout::ExtraSamples ? 5 : 3;
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    EXPECT_TRUE(tif);
    if (!tif)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout == Layout::OneBit ? 1 : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout == Layout::OneBit ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout == Layout::PlanarRGB ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout == Layout::PlanarRGB ? COMPRESSION_LZW : COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(orientation));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 36.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (layout == Layout::ExtraSamples) {
        const uint16_t extra[2] = {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 2, extra);
    }
    const int planes = layout == Layout::PlanarRGB ? 3 : 1;
    for (int p = 0; p < planes; ++p)
        for (uint32_t r = 0; r < height; ++r) {
            std::vector<uint8_t> row(width * spp + 1, 0);
            for (uint32_t c = 0; c < width; ++c) {
                int x = 0, y = 0;
                visualPosition(orientation, int(r), int(c), &x, &y);
                const int level = uprightLevel(x, y, layout == Layout::OneBit);
                if (layout == Layout::OneBit) {
                    if (level)
                        row[c / 8] |= uint8_t(0x80 >> (c % 8));
                } else if (layout == Layout::PlanarRGB) {
                    row[c] = uint8_t(level + p);
                } else {
                    for (int s = 0; s < spp; ++s)
                        row[c * spp + s] = uint8_t(s < 3 ? level + s : 99);
                }
            }
            EXPECT_GE(TIFFWriteScanline(tif, row.data(), r, uint16_t(p)), 0);
        }
    TIFFClose(tif);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The red (or only) sample of the pixel at (x, y) of the decoded bitmap.
int decodedLevel(const BitmapImageRep &rep, int x, int y, int sample)
{
    if (rep.bitsPerSample() == 1) {
        const uint8_t byte = rep.bitmapData()[size_t(y) * rep.bytesPerRow() + size_t(x) / 8];
        return (byte >> (7 - x % 8)) & 1;
    }
    if (rep.isPlanar())
        return rep.getBitmapDataPlanes()[sample][size_t(y) * rep.bytesPerRow() + size_t(x)];
    return rep.bitmapData()[size_t(y) * rep.bytesPerRow() + size_t(x) * (rep.bitsPerPixel() / 8) + size_t(sample)];
}

} // namespace

TEST(TIFFOrientation, EveryOrientationOpensUpright)
{
    QTemporaryDir dir;
    const struct {
        Layout layout;
        const char *name;
    } layouts[] = {{Layout::MeshedRGB, "meshed RGB"},
                   {Layout::PlanarRGB, "planar LZW RGB"},
                   {Layout::OneBit, "1-bit grey"},
                   {Layout::ExtraSamples, "RGB with extra samples (RGBA reader)"}};
    for (const auto &l : layouts) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(l.name) + ", orientation " + std::to_string(orientation));
            const QString path = dir.filePath(QStringLiteral("o%1.tiff").arg(orientation));
            const QByteArray bytes = writeFixture(path, l.layout, orientation);
            ASSERT_FALSE(bytes.isEmpty());
            DecodeResult decoded = imageRepWithData(ImageBytes::fromByteArray(bytes));
            ASSERT_TRUE(decoded) << decoded.error.toStdString();
            const BitmapImageRep *rep = decoded.rep->asBitmap();
            ASSERT_TRUE(rep);
            ASSERT_EQ(rep->pixelsWide(), kWide);
            ASSERT_EQ(rep->pixelsHigh(), kHigh);
            // 36 dpi along the stored rows, 72 along the columns: 3 x 2
            // pixels are 6 x 2 points, 2 x 3 pixels 4 x 3 points.
            const bool turned = orientation >= 5;
            EXPECT_FLOAT_EQ(rep->size().width, turned ? 3.0f : 6.0f);
            EXPECT_FLOAT_EQ(rep->size().height, turned ? 4.0f : 2.0f);
            EXPECT_DOUBLE_EQ(decoded.metadata.xDpi, turned ? 72.0 : 36.0);
            const bool oneBit = l.layout == Layout::OneBit;
            for (int y = 0; y < kHigh; ++y)
                for (int x = 0; x < kWide; ++x) {
                    EXPECT_EQ(decodedLevel(*rep, x, y, 0), uprightLevel(x, y, oneBit)) << x << ", " << y;
                    if (!oneBit) {
                        EXPECT_EQ(decodedLevel(*rep, x, y, 2), uprightLevel(x, y, false) + 2) << x << ", " << y;
                    }
                }
        }
    }
}
