/*
 * Checks the decoding of image files through Qt into bitmap reps: pixels, layout, size in points,
 * compression and the exact reasons for refusal. Inputs are corpus files, pictures encoded by Qt
 * or libjpeg, and small hand-made headers that claim sizes they do not have. Most go through
 * decodeBytes or decodeFile, then bitmap(), which yields the rep to inspect. The pixel limit and
 * the memory budget are settings shared by the tests, so guards change them for one scope and put
 * them back.
 */
#include "QtImageCodec.h"

#include "BitmapImageRep.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSet>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

// Readable QString values in failure messages.
static void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Used where the bytes are built in memory; decodeFile below takes the path through the file
// loader and ends in the same decoder.
DecodeResult decodeBytes(const QByteArray &bytes) { return decodeWithQt(ImageBytes::fromByteArray(bytes)); }

DecodeResult decodeFile(const QString &path)
{
    QString error;
    const ImageBytes bytes = imageFileBytes(path, &error);
    EXPECT_FALSE(bytes.empty()) << error.toStdString();
    return decodeWithQt(bytes);
}

// Gives null for a failed decode, so callers follow it with ASSERT_TRUE. The pointer comes out of
// the result, which is why callers keep the DecodeResult in a variable for as long as they look at
// the rep.
const BitmapImageRep *bitmap(const DecodeResult &result)
{
    EXPECT_TRUE(result) << result.error.toStdString();
    return result ? result.rep->asBitmap() : nullptr;
}

const uint8_t *pixel(const BitmapImageRep &rep, int x, int y)
{
    // Counts in bytes and takes samplesPerPixel as the step, so it is right only for interleaved
    // 8-bit samples, the layout expectLayout checks. Rows are stepped by bytesPerRow because they
    // may be longer than their pixels.
    return rep.bitmapData() + size_t(y) * size_t(rep.bytesPerRow()) + size_t(x) * size_t(rep.samplesPerPixel());
}

void expectLayout(const BitmapImageRep &rep, int width, int height, int samples, bool alpha, ColorSpace space)
{
    EXPECT_EQ(rep.pixelsWide(), width);
    EXPECT_EQ(rep.pixelsHigh(), height);
    EXPECT_EQ(rep.bitsPerSample(), 8);
    EXPECT_EQ(rep.samplesPerPixel(), samples);
    EXPECT_EQ(rep.bitsPerPixel(), 8 * samples);
    EXPECT_EQ(rep.hasAlpha(), alpha);
    EXPECT_FALSE(rep.isPlanar());
    EXPECT_EQ(rep.colorSpaceName(), space);
    // A lower bound only: rows may carry padding, and pixel() allows for it.
    EXPECT_GE(rep.bytesPerRow(), width * samples);
}

void expectCompression(const BitmapImageRep &rep, int expectedCompression, float expectedFactor)
{
    int compression = 0;
    // Starts at a value no test expects, so a factor that was not filled in fails the comparison
    // instead of passing as 0.
    float factor = -1.0f;
    rep.getCompression(&compression, &factor);
    EXPECT_EQ(compression, expectedCompression);
    EXPECT_EQ(factor, expectedFactor);
}

// A binary PNM file's header, read the way the format defines it.
struct Netpbm {
    char kind = 0; // '4', '5' or '6'
    int width = 0;
    int height = 0;
    const uint8_t *samples = nullptr;
};

// Expects a header of plain numbers and white space; a # comment would be read as the number 0.
// The samples pointer leads into the byte array passed in, so that array has to stay alive while
// the result is used.
Netpbm parseNetpbm(const QByteArray &file)
{
    Netpbm out;
    out.kind = file[1];
    qsizetype pos = 2;
    // Skips white space, then reads digits and leaves pos on the byte after them. The calls
    // therefore have to come in header order: width, height, then the maximum value.
    auto number = [&] {
        while (file[pos] == ' ' || file[pos] == '\n' || file[pos] == '\r' || file[pos] == '\t')
            ++pos;
        int value = 0;
        while (file[pos] >= '0' && file[pos] <= '9')
            value = value * 10 + (file[pos++] - '0');
        return value;
    };
    out.width = number();
    out.height = number();
    // A bitmap of kind 4 has no maximum value; reading one would eat into its pixel data.
    if (out.kind != '4') {
        EXPECT_EQ(number(), 255);
    }
    // Exactly one white-space byte separates the header from the samples. Skipping more would lose
    // a first sample that happens to equal a blank or a line feed.
    out.samples = reinterpret_cast<const uint8_t *>(file.constData()) + pos + 1;
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// The PNG without one kind of chunk (Qt always writes pHYs).
QByteArray withoutChunk(const QByteArray &png, const char *type)
{
    QByteArray out = png.left(8);
    qsizetype pos = 8;
    // A chunk takes at least 12 bytes: length, type and CRC. With fewer left the copy ends.
    while (pos + 12 <= png.size()) {
        const auto *p = reinterpret_cast<const uint8_t *>(png.constData() + pos);
        const qsizetype length = qsizetype((uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
        // Each chunk carries its own CRC, so one can be left out whole and the rest stays valid
        // without being recalculated.
        if (png.mid(pos + 4, 4) != type)
            out += png.mid(pos, length + 12);
        pos += length + 12;
    }
    return out;
}

uint32_t crc32(const QByteArray &bytes)
{
    // The CRC that PNG uses, worked out bit by bit: it starts with all bits set and is
    // complemented at the end.
    uint32_t crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= uint8_t(c);
        // The subtraction makes a mask from the lowest bit, all ones for 1 and zero for 0, so the
        // polynomial is applied only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBigEndian32(QByteArray &out, uint32_t v)
{
    // Highest byte first, as PNG stores its numbers: 100000, which is 0x000186a0, goes out as 00
    // 01 86 a0.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((v >> shift) & 0xff);
}

// A PNG whose IHDR claims the size; the rest is one empty IDAT and IEND.
QByteArray pngHeaderClaiming(uint32_t width, uint32_t height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const char *type, const QByteArray &body) {
        // The length counts the body alone, while the CRC below covers type and body together.
        // Mixing the two up would make the file fail for a reason the tests do not mean.
        appendBigEndian32(png, uint32_t(body.size()));
        const QByteArray typed = QByteArray(type) + body;
        png += typed;
        appendBigEndian32(png, crc32(typed));
    };
    QByteArray ihdr;
    appendBigEndian32(ihdr, width);
    appendBigEndian32(ihdr, height);
    // The length is stated because the bytes include zeros, at which a plain C string would end.
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    chunk("IHDR", ihdr);
    chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    chunk("IEND", {});
    return png;
}

// libjpeg writes the JPEG test files: RGB or grey, with a JFIF density.
QByteArray writeJPEG(int width, int height, int components, int quality, int densityUnit = 0, int density = 1,
                     int verticalDensity = 0, const QByteArray &exif = {})
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // Set before jpeg_create_compress, so that errors raised while the object is created already
    // have a handler.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // With a null buffer and size 0, libjpeg allocates the output itself and enlarges it as
    // needed. The result belongs to this function, which copies it and frees it at the end.
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Has to come after the component count and colour space, from which it picks its settings,
    // and before the quality and density, which it would otherwise reset.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.density_unit = UINT8(densityUnit);
    cinfo.X_density = UINT16(density);
    // A vertical density of 0 means the same as the horizontal one.
    cinfo.Y_density = UINT16(verticalDensity > 0 ? verticalDensity : density);
    jpeg_start_compress(&cinfo, TRUE);
    // Markers can be written only after the start of compression and before the first row.
    // JPEG_APP0 + 1 is APP1, the marker that carries Exif data.
    if (!exif.isEmpty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif.constData()),
                          unsigned(exif.size()));
    std::vector<JSAMPLE> row(size_t(width * components));
    for (int y = 0; y < height; ++y) {
        // A mild pattern running from 128 to 128 + 6 x 8 = 176, so the picture is not one flat
        // colour.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = JSAMPLE(128 + ((int(i) + y) % 7) * 8);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Writes out what is still held back. Only after this call do buffer and size describe the
    // complete file.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

// Sets the pixel limit for one scope and restores the earlier one when the scope ends, also when a
// failed ASSERT returns from the test early.
class PixelLimitGuard {
public:
    // The old limit is read in the initialiser, before the body replaces it; the other way round
    // the new limit would be saved and kept.
    explicit PixelLimitGuard(qint64 limit) : m_saved(maximumImagePixels()) { setMaximumImagePixels(limit); }
    ~PixelLimitGuard() { setMaximumImagePixels(m_saved); }

private:
    qint64 m_saved;
};

// Puts the limit in force at the moment of the call into the text, so under a PixelLimitGuard it
// has to be called while the guard still exists.
QString tooLarge(qint64 width, qint64 height)
{
    return QStringLiteral("image too large: %1 x %2 pixels (limit %3)")
        .arg(width)
        .arg(height)
        .arg(maximumImagePixels());
}

} // namespace

TEST(QtImageCodec, ReadsNetpbmAndBmpCorpusFilesExactly)
{
    struct Case {
        const char *file;
        const char *reference; // Netpbm file with the same picture
        bool grey;
    };
    const Case cases[] = {
        {"libtiff/rgb-3c-8b.ppm", "libtiff/rgb-3c-8b.ppm", false},
        {"libtiff/rgb-3c-8b.bmp", "libtiff/rgb-3c-8b.ppm", false},
        {"libtiff/minisblack-1c-8b.pgm", "libtiff/minisblack-1c-8b.pgm", true},
        {"libtiff/miniswhite-1c-1b.pbm", "libtiff/miniswhite-1c-1b.pbm", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const DecodeResult result = decodeFile(corpusFile(QString::fromLatin1(c.file)));
        const BitmapImageRep *rep = bitmap(result);
        ASSERT_TRUE(rep);
        const QByteArray file = readFile(corpusFile(QString::fromLatin1(c.reference)));
        // The reference points into file, so file is a named variable that lasts until the pixels
        // have been compared.
        const Netpbm reference = parseNetpbm(file);
        ASSERT_EQ(reference.width, 157);
        ASSERT_EQ(reference.height, 151);
        expectLayout(*rep, 157, 151, c.grey ? 1 : 3, false,
                     c.grey ? ColorSpace::CalibratedWhite : ColorSpace::CalibratedRGB);
        // No resolution in these files: 72 pixels per inch.
        EXPECT_EQ(rep->size(), (Size{157.0f, 151.0f}));
        expectCompression(*rep, TIFFCompression::None, 0.0f);

        // Counted and checked once at the end, so that a wrong decode gives one failure and not up
        // to 157 x 151 = 23707 of them.
        int mismatches = 0;
        for (int y = 0; y < 151; ++y) {
            for (int x = 0; x < 157; ++x) {
                const uint8_t *got = pixel(*rep, x, y);
                if (reference.kind == '6') {
                    const uint8_t *want = reference.samples + (y * 157 + x) * 3;
                    mismatches += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
                } else if (reference.kind == '5') {
                    mismatches += got[0] != reference.samples[y * 157 + x];
                } else {
                    // PBM: bit 1 is black; rows are padded to whole bytes.
                    const uint8_t byte = reference.samples[y * ((157 + 7) / 8) + x / 8];
                    // The leftmost pixel is the highest bit. A row of 157 pixels takes (157 + 7) /
                    // 8 = 20 bytes, so x = 10 is in byte 1 of its row, shifted down by 7 - 2 = 5.
                    const bool black = (byte >> (7 - x % 8)) & 1;
                    mismatches += got[0] != (black ? 0 : 255);
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(QtImageCodec, ReadsPaletteCorpusFilesAsRGB)
{
    // libtiff's rendering of the TIFF original of the same picture: its
    // 16-bit colour map rounds to within one level of the 8-bit palettes.
    TIFF *tiff = TIFFOpen(corpusFile(QStringLiteral("libtiff/palette-1c-8b.tiff")).toLocal8Bit(), "r");
    ASSERT_TRUE(tiff);
    std::vector<uint32_t> reference(157 * 151);
    // The top-left orientation is asked for because libtiff's plain RGBA reader puts the bottom
    // row first, which would not line up with the reps.
    ASSERT_TRUE(TIFFReadRGBAImageOriented(tiff, 157, 151, reference.data(), ORIENTATION_TOPLEFT, 0));
    TIFFClose(tiff);

    const DecodeResult gif = decodeFile(corpusFile(QStringLiteral("libtiff/palette-1c-8b.gif")));
    const DecodeResult bmp = decodeFile(corpusFile(QStringLiteral("libtiff/palette-1c-8b.bmp")));
    const BitmapImageRep *gifRep = bitmap(gif);
    const BitmapImageRep *bmpRep = bitmap(bmp);
    ASSERT_TRUE(gifRep && bmpRep);
    for (const BitmapImageRep *rep : {gifRep, bmpRep}) {
        expectLayout(*rep, 157, 151, 3, false, ColorSpace::CalibratedRGB);
        EXPECT_EQ(rep->size(), (Size{157.0f, 151.0f}));
        expectCompression(*rep, TIFFCompression::None, 0.0f);
    }
    // Two separate checks: each channel may be one level off libtiff's rendering, but the GIF and
    // the BMP must agree exactly with each other although they take different ways through the
    // decoder.
    int farOff = 0, different = 0;
    for (int y = 0; y < 151; ++y) {
        for (int x = 0; x < 157; ++x) {
            const uint32_t want = reference[size_t(y * 157 + x)];
            const uint8_t *g = pixel(*gifRep, x, y);
            const uint8_t *b = pixel(*bmpRep, x, y);
            farOff += std::abs(g[0] - int(TIFFGetR(want))) > 1 || std::abs(g[1] - int(TIFFGetG(want))) > 1
                || std::abs(g[2] - int(TIFFGetB(want))) > 1;
            // The GIF reaches us as 32-bit pixels, the BMP as a palette.
            different += g[0] != b[0] || g[1] != b[1] || g[2] != b[2];
        }
    }
    EXPECT_EQ(farOff, 0);
    EXPECT_EQ(different, 0);
}

// Colour and grey with alpha arrive as the file has them: unassociated
// colour in the compact layout (grey spread over RGB) and alpha in its own
// plane.
TEST(QtImageCodec, KeepsAlphaApartFromTheColour)
{
    // Colours with low alpha show whether colour was multiplied by it: 200 at alpha 128 would come
    // back as about 100, and 201 at alpha 1 as about 1, too coarse to recover.
    const QRgb colour[4] = {qRgba(200, 100, 50, 128), qRgba(255, 255, 255, 0), qRgba(10, 20, 30, 255),
                            qRgba(201, 3, 77, 1)};
    const QRgb grey[4] = {qRgba(100, 100, 100, 51), qRgba(255, 255, 255, 128), qRgba(77, 77, 77, 128),
                          qRgba(0, 0, 0, 0)};
    for (const QRgb *pixels : {colour, grey}) {
        QImage image(4, 1, QImage::Format_ARGB32);
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, 0, pixels[x]);
        const DecodeResult result = decodeBytes(encode(image, "PNG"));
        const BitmapImageRep *rep = bitmap(result);
        ASSERT_TRUE(rep);
        ASSERT_TRUE(rep->isCompactLayout());
        ASSERT_TRUE(rep->compactAlpha());
        // No alpha is expected among the samples even though the picture has some: the rep shows 3
        // samples a pixel, and the alpha is reached only through compactAlpha().
        expectLayout(*rep, 4, 1, 3, false, ColorSpace::CalibratedRGB);
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(x);
            const uint8_t *p = rep->bitmapData() + 3 * x;
            // A fully transparent pixel's colour is whatever Qt's reader
            // leaves; only its alpha counts.
            if (qAlpha(pixels[x]) > 0) {
                EXPECT_EQ(p[0], qRed(pixels[x]));
                EXPECT_EQ(p[1], qGreen(pixels[x]));
                EXPECT_EQ(p[2], qBlue(pixels[x]));
            }
            // Checked for the fully transparent pixels as well, since alpha is meaningful there
            // even where the colour is not. The plane holds one byte a pixel.
            EXPECT_EQ(rep->compactAlpha()[x], qAlpha(pixels[x]));
        }
    }
}

TEST(QtImageCodec, SizeInPointsFollowsTheStatedResolution)
{
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    // The two resolutions differ so that mixing up the axes shows. The right size is about 48 x 48
    // points; swapped it would be about 96 x 24.
    image.setDotsPerMeterX(5906); // about 150 dpi
    image.setDotsPerMeterY(2953); // about 75 dpi
    const QByteArray png = encode(image, "PNG");

    struct Case {
        const char *name;
        QByteArray bytes;
        Size size;
    };
    // Without a resolution a pixel is a point. JPEG density unit 0 gives only an aspect ratio and
    // counts as none; unit 1 is per inch, so 100 x 72 / 144 = 50 points; unit 2 is per centimetre,
    // so 20 becomes 20 x 2.54 = 50.8 dpi and 100 pixels about 141.7 points.
    const Case cases[] = {
        {"png with pHYs", png, {float(100 * 72 / (5906 * 0.0254)), float(50 * 72 / (2953 * 0.0254))}},
        {"png without pHYs", withoutChunk(png, "pHYs"), {100.0f, 50.0f}},
        {"jpeg, no density", writeJPEG(100, 50, 3, 75, 0, 1), {100.0f, 50.0f}},
        {"jpeg, 144 dpi", writeJPEG(100, 50, 3, 75, 1, 144), {50.0f, 25.0f}},
        {"jpeg, 20 dots per cm", writeJPEG(100, 50, 3, 75, 2, 20), {float(100 * 72 / 50.8), float(50 * 72 / 50.8)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeResult result = decodeBytes(c.bytes);
        const BitmapImageRep *rep = bitmap(result);
        ASSERT_TRUE(rep);
        EXPECT_EQ(rep->pixelsWide(), 100);
        EXPECT_EQ(rep->pixelsHigh(), 50);
        // Compared with a tolerance of a few float steps, because the expected values are worked
        // out in double and then narrowed.
        EXPECT_FLOAT_EQ(rep->size().width, c.size.width);
        EXPECT_FLOAT_EQ(rep->size().height, c.size.height);
    }
}

TEST(QtImageCodec, JPEGReportsCompressionAndFactor)
{
    struct Case {
        int components;
        int quality;
        float factor; // (100 - q) / 2.5
    };
    const Case cases[] = {{3, 75, 10.0f}, {3, 95, 2.0f}, {1, 75, 10.0f}, {1, 50, 20.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.components << " components, quality " << c.quality);
        const DecodeResult result = decodeBytes(writeJPEG(24, 16, c.components, c.quality));
        const BitmapImageRep *rep = bitmap(result);
        ASSERT_TRUE(rep);
        const bool grey = c.components == 1;
        expectLayout(*rep, 24, 16, grey ? 1 : 3, false, grey ? ColorSpace::CalibratedWhite : ColorSpace::CalibratedRGB);
        // A JPEG has no field for its quality, so the factor has to be recovered from what libjpeg
        // wrote. Quality 95 must come back as (100 - 95) / 2.5 = 2.
        expectCompression(*rep, TIFFCompression::JPEG, c.factor);
    }
}

TEST(QtImageCodec, AppliesTheExifOrientation)
{
    // Exif APP1: a big-endian TIFF header and one IFD entry, Orientation
    // (0x0112, SHORT) = 6, "rotate 90 degrees clockwise to view".
    const QByteArray exif("Exif\0\0"
                          "MM\0\x2a\0\0\0\x08"
                          "\0\x01"
                          "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"
                          "\0\0\0\0",
                          32);
    // Stored 24 x 16 at 144 x 72 dpi (12 x 16 pt); upright it is 16 x 24
    // pixels, 16 x 12 pt.
    const DecodeResult result = decodeBytes(writeJPEG(24, 16, 3, 75, 1, 144, 72, exif));
    const BitmapImageRep *rep = bitmap(result);
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->pixelsWide(), 16);
    EXPECT_EQ(rep->pixelsHigh(), 24);
    // The resolution has to turn with the pixels. Left as stored, 16 x 24 pixels at 144 x 72 dpi
    // would come out as 8 x 24 points.
    EXPECT_EQ(rep->size(), (Size{16.0f, 12.0f}));
}

// Found by the PNG fuzz target: an EXIF resolution stored as a FLOAT of
// 4.2e-43 dots per inch gave a size of infinite points.
TEST(QtImageCodec, DropsAnExifResolutionWhoseSizeWouldNotBeFinite)
{
    // Exif APP1: XResolution and YResolution (0x011a, 0x011b) as FLOATs
    // whose bits are 0x0000012c, the smallest kind of float.
    const QByteArray exif("Exif\0\0"
                          "MM\0\x2a\0\0\0\x08"
                          "\0\x02"
                          "\x01\x1a\0\x0b\0\0\0\x01\0\0\x01\x2c"
                          "\x01\x1b\0\x0b\0\0\0\x01\0\0\x01\x2c"
                          "\0\0\0\0",
                          44);
    // 24 pixels at 4.2e-43 dpi would be 24 x 72 / 4.2e-43, about 4e45 points, past the largest
    // float of about 3.4e38. The resolution is therefore dropped from both the rep's size and the
    // metadata, where 0 is expected.
    const DecodeResult result = imageRepWithData(ImageBytes::fromByteArray(writeJPEG(24, 16, 3, 75, 0, 1, 0, exif)));
    const BitmapImageRep *rep = bitmap(result);
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->size(), (Size{24.0f, 16.0f})); // 72 dpi
    EXPECT_EQ(result.metadata.xDpi, 0.0);
    EXPECT_EQ(result.metadata.yDpi, 0.0);
}

TEST(QtImageCodec, RefusesUnreadableData)
{
    const QImage image = [] {
        QImage i(40, 30, QImage::Format_RGB32);
        i.fill(qRgb(9, 8, 7));
        return i;
    }();
    const QByteArray png = encode(image, "PNG");

    EXPECT_EQ(decodeBytes("just some text\nin a file\n").error, QStringLiteral("unknown image format"));
    EXPECT_EQ(decodeBytes(QByteArray(1000, '\0')).error, QStringLiteral("unknown image format"));
    EXPECT_EQ(decodeBytes({}).error, QStringLiteral("the file is empty"));

    // The start of the file is still there, so the format is recognised and the reason must be
    // another one. Its wording is left open; it only has to be present and on one line.
    const DecodeResult truncated = decodeBytes(png.left(png.size() * 2 / 3));
    EXPECT_FALSE(truncated);
    EXPECT_FALSE(truncated.error.isEmpty());
    EXPECT_NE(truncated.error, QStringLiteral("unknown image format"));
    EXPECT_FALSE(truncated.error.contains(QLatin1Char('\n')));
}

TEST(QtImageCodec, RefusesFilesCutShortThatQtWouldPadOut)
{
    // Noise, so that the compressed data is long enough to cut in the middle.
    QImage noise(64, 48, QImage::Format_RGB32);
    // A fixed start value gives the same picture, and so the same cut, on each run.
    uint32_t state = 1;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            // The unsigned arithmetic wraps at 32 bits by definition. The shift below drops the
            // low 8 bits, which vary least in such a generator, and leaves 24 bits for red, green
            // and blue.
            state = state * 1664525u + 1013904223u;
            noise.setPixel(x, y, state >> 8);
        }
    struct Case {
        QByteArray bytes;
        const char *format;
    } cases[] = {
        {encode(noise, "JPEG"), "JPEG"},
        {readFile(corpusFile(QStringLiteral("libtiff/palette-1c-8b.gif"))), "GIF"},
        {readFile(corpusFile(QStringLiteral("libtiff/rgb-3c-8b.bmp"))), "BMP"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        // The whole file reads, also with bytes after its end.
        EXPECT_TRUE(decodeBytes(c.bytes)) << decodeBytes(c.bytes).error.toStdString();
        // Extra bytes must not count as damage, so the check for a cut file cannot simply demand
        // that the picture ends where the file does.
        EXPECT_TRUE(decodeBytes(c.bytes + QByteArray(100, 'x')));
        const DecodeResult cut = decodeBytes(c.bytes.left(c.bytes.size() * 3 / 4));
        EXPECT_FALSE(cut);
        EXPECT_EQ(
            cut.error,
            QStringLiteral("truncated %1 data: the file ends before the picture does").arg(QLatin1String(c.format)));
    }
}

// Found by the PNG fuzz target: a damaged chunk's type went into the reason
// byte for byte, so that a type holding a line feed split the one-line
// reason in two.
TEST(QtImageCodec, NamesADamagedPngChunkOnOneLine)
{
    const QByteArray good = pngHeaderClaiming(12, 8);
    const qsizetype afterHeader = 8 + 12 + 13; // signature, IHDR
    struct Case {
        QByteArray type;
        uint32_t length;
        // Bytes that are not visible ASCII appear as two hex digits in brackets, the blank
        // included: it becomes [20], while z stays z. In the last case the length is out of range,
        // and that reason is given without looking at the CRC.
        const char *reason;
    } cases[] = {
        {QByteArray("\nPN\x89", 4), 0, "damaged PNG data: CRC error in the [0A]PN[89] chunk"},
        {QByteArray("\x00\x7f z", 4), 0, "damaged PNG data: CRC error in the [00][7F][20]z chunk"},
        {QByteArray("\r\nGM", 4), 0x80000000u, "damaged PNG data: the [0D][0A]GM chunk's length is out of range"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        QByteArray chunk;
        appendBigEndian32(chunk, c.length);
        chunk += c.type;
        appendBigEndian32(chunk, 0); // not the CRC of the type
        // Put between IHDR and IDAT, so the header has been read and the damaged chunk is met
        // before the image data.
        const DecodeResult result = decodeBytes(good.left(afterHeader) + chunk + good.mid(afterHeader));
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, QString::fromLatin1(c.reason));
    }
}

// Found by the PNG fuzz target: a 200-byte PNG whose text chunk claims 1 GB
// made libpng allocate the gigabyte while Qt read the header, before the
// file was found to end early.
TEST(QtImageCodec, RefusesAPngChunkLongerThanTheFileBeforeLibpngAllocatesIt)
{
    const QByteArray good = pngHeaderClaiming(12, 8);
    const qsizetype afterHeader = 8 + 12 + 13; // signature, IHDR
    QByteArray text;
    // The length field claims 2^30 bytes, but only the 7 of "Comment" and 16 more follow, and the
    // file ends there at 64 bytes.
    appendBigEndian32(text, 1u << 30);
    text += "tEXtComment";
    text += QByteArray(16, 'x');
    const QByteArray png = good.left(afterHeader) + text;

    // Qt's readers loaded first, so that only the decoding counts.
    (void)decodeBytes(good);
    const long long before = peakAddressSpace();
    ASSERT_GT(before, 0) << "no /proc/self/status";
    const DecodeResult result = decodeBytes(png);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, QStringLiteral("truncated PNG data: the file ends before the picture does"));
    // The difference of two peaks: 256 MB leaves room for ordinary decoding but not for the
    // claimed gigabyte.
    EXPECT_LT(peakAddressSpace() - before, 256LL << 20);
    // A length past 2^31 - 1 is out of range whatever the file's size.
    QByteArray huge;
    appendBigEndian32(huge, 0xfffffff0u);
    huge += "zTXt";
    EXPECT_EQ(decodeBytes(good.left(afterHeader) + huge + QByteArray(64, '\0')).error,
              QStringLiteral("damaged PNG data: the zTXt chunk's length is out of range"));
}

// A 70-byte uncompressed BMP whose information header claims the given
// size and depth; the size of its pixel data overflows 64 bits when worked
// out naively.
QByteArray bmpHeaderClaiming(int32_t width, int32_t height, uint16_t bits)
{
    QByteArray bmp(70, '\0');
    // BMP numbers have their low byte first, the opposite of the PNG helper above.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char((v >> (8 * i)) & 0xff);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 70);
    put32(10, 54); // pixel data offset
    put32(14, 40); // information header size
    // The cast keeps the bit pattern of a negative number, so a top-down height arrives in the
    // file unchanged.
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    bmp[26] = 1; // planes
    bmp[28] = char(bits & 0xff);
    bmp[29] = char(bits >> 8);
    return bmp;
}

TEST(QtImageCodec, RefusesBmpHeadersWhosePixelDataCannotFit)
{
    // The first case asks for nearly 2^31 x 2^31 x 32 = 2^67 bits. The second height has no
    // positive counterpart in 32 bits, so negating it there would overflow. The last needs 4 bytes
    // for each padded row, about 8.6 GB, while the file holds 16 bytes of pixels.
    const struct {
        int32_t width, height;
        uint16_t bits;
    } cases[] = {
        {0x7fffffff, 0x7fffffff, 32},
        {0x7fffffff, int32_t(0x80000000), 32}, // top-down, the most negative height
        {0x7fffffff, 0x7fffffff, 0xffff},
        {1, 0x7fffffff, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.bits);
        const DecodeResult result = decodeBytes(bmpHeaderClaiming(c.width, c.height, c.bits));
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, QStringLiteral("truncated BMP data: the file ends before the picture does"));
    }
}

TEST(QtImageCodec, RefusesHugeImagesFromTheirHeader)
{
    // A small JPEG whose frame header is made to claim 60000 x 60000.
    QByteArray jpeg = writeJPEG(16, 8, 3, 75);
    // Finds the baseline frame header. After the marker come 2 length bytes and 1 for the
    // precision, so the height is at +5 and +6 and the width at +7 and +8, high byte first: 60000
    // is 234 x 256 + 96.
    const qsizetype sof = jpeg.indexOf("\xff\xc0");
    ASSERT_GT(sof, 0);
    jpeg[sof + 5] = jpeg[sof + 7] = char(60000 >> 8);
    jpeg[sof + 6] = jpeg[sof + 8] = char(60000 & 0xff);

    struct Case {
        QByteArray bytes;
        int width, height;
    };
    const Case cases[] = {{pngHeaderClaiming(100000, 100000), 100000, 100000}, {jpeg, 60000, 60000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        QElapsedTimer timer;
        timer.start();
        const DecodeResult result = decodeBytes(c.bytes);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, tooLarge(c.width, c.height));
        // A generous bound that decoding billions of pixels would exceed: the refusal has to come
        // from the header.
        EXPECT_LT(timer.elapsed(), 2000);
    }
}

TEST(QtImageCodec, RefusesImagesBeyondTheMemoryBudgetFromTheirHeader)
{
    // The first 662 bytes of a JPEG whose frame header claims 30000 x 30000.
    QByteArray jpeg = writeJPEG(64, 64, 3, 100);
    const qsizetype sof = jpeg.indexOf("\xff\xc0");
    ASSERT_GT(sof, 0);
    jpeg[sof + 5] = jpeg[sof + 7] = char(30000 >> 8);
    jpeg[sof + 6] = jpeg[sof + 8] = char(30000 & 0xff);
    // truncate() leaves a shorter array as it is, so this makes sure that the file really is cut.
    ASSERT_GT(jpeg.size(), 662);
    jpeg.truncate(662);

    // Both are under the pixel limit; 32-bit colour decoded, then the
    // bitmap made from it and the displayed copy: 11 bytes a pixel.
    struct Case {
        QByteArray bytes;
        // 30000 x 30000 x 11 bytes is 9.9 billion, which divided by 1024 three times is 9.2 GB.
        // The budget of 1024 MB is shown as 1.0 GB.
        const char *error;
    };
    const Case cases[] = {
        {jpeg, "needs 9.2 GB of memory for a 30000 x 30000 image, more than the 1.0 GB allowed (MaxImageMemoryMB)"},
        {pngHeaderClaiming(30000, 30000),
         "needs 9.2 GB of memory for a 30000 x 30000 image, more than the 1.0 GB allowed (MaxImageMemoryMB)"},
    };
    // Declared outside the loop so that the budget holds for both cases and is restored at the end
    // of the test.
    const MemoryBudgetGuard budget(1024);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        QElapsedTimer timer;
        timer.start();
        const DecodeResult result = decodeBytes(c.bytes);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, QString::fromLatin1(c.error));
        EXPECT_LT(timer.elapsed(), 2000);
    }
}

TEST(ImageMemory, TheBudgetIsInclusive)
{
    // 1 MB: 512 x 512 pixels at 1 byte decoded and 3 displayed fit exactly.
    const MemoryBudgetGuard budget(1);
    struct Case {
        qint64 width, height, decodedBytes;
        bool fits;
    };
    // The displayed copy adds 3 bytes a pixel to decodedBytes: 256 x 512 x (5 + 3) is exactly
    // 1048576, and one more row is 2048 bytes too many. A width of 0 needs nothing and fits. In
    // the last case the pixel count alone is 2^80, which a plain 64-bit product cannot hold.
    const Case cases[] = {{512, 512, 1, true},  {512, 513, 1, false},  {256, 512, 5, true},
                          {256, 513, 5, false}, {0, 1 << 30, 8, true}, {qint64(1) << 40, qint64(1) << 40, 8, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        QString error;
        EXPECT_EQ(checkImageMemory(c.width, c.height, c.decodedBytes, &error), c.fits);
        // The message is set exactly when the check fails; an image that fits leaves it empty.
        EXPECT_EQ(error.isEmpty(), c.fits);
    }
    QString error;
    EXPECT_FALSE(checkImageMemory(4000, 3000, 1, &error));
    // 4000 x 3000 x (1 + 3) bytes is 48000000, or 45.8 MB at 1048576 bytes each.
    EXPECT_EQ(error,
              QStringLiteral(
                  "needs 45.8 MB of memory for a 4000 x 3000 image, more than the 1.0 MB allowed (MaxImageMemoryMB)"));
}

TEST(ImageMemory, TheDefaultBudgetIsAQuarterOfPhysicalMemory)
{
    const qint64 physical = qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    ASSERT_GT(physical, 0);
    // Whole megabytes, rounded down: 16 GB of memory gives a budget of 4096.
    EXPECT_EQ(defaultImageMemoryMB(), physical / 4 / (1024 * 1024));
    const MemoryBudgetGuard budget(0); // 0 asks for the default
    EXPECT_EQ(maximumImageMemoryMB(), defaultImageMemoryMB());
}

TEST(QtImageCodec, PixelLimitIsInclusive)
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(qRgb(50, 60, 70));
    const QByteArray png = encode(image, "PNG");
    {
        PixelLimitGuard guard(199);
        // The picture has 20 x 10 = 200 pixels, one more than allowed. tooLarge() runs inside the
        // same block, so its text names the limit of 199; the block's end restores the old limit
        // before the next guard reads it.
        EXPECT_EQ(decodeBytes(png).error, tooLarge(20, 10));
    }
    {
        PixelLimitGuard guard(200);
        EXPECT_TRUE(decodeBytes(png));
    }
}

// Sets Qt's process-wide limit itself, so the outcome does not depend on what ran before. The
// decoder has to get past that limit for a picture that the pixel limit and the memory budget
// allow.
TEST(QtImageCodec, ReadsImagesBeyondQtsOwnAllocationLimit)
{
    // 6000 x 6000 RGB decodes into 144 MB, more than Qt's default 128 MB.
    QImageReader::setAllocationLimit(128);
    const int side = 6000;
    QByteArray ppm = QByteArray("P6\n6000 6000\n255\n");
    const qsizetype header = ppm.size();
    ppm.resize(header + qsizetype(side) * side * 3);
    // Each pixel gets the same three different values, so swapped channels would show in any one
    // of them.
    for (qsizetype i = header; i < ppm.size(); i += 3) {
        ppm[i] = char(10);
        ppm[i + 1] = char(20);
        ppm[i + 2] = char(30);
    }
    const DecodeResult result = decodeBytes(ppm);
    const BitmapImageRep *rep = bitmap(result);
    ASSERT_TRUE(rep);
    expectLayout(*rep, side, side, 3, false, ColorSpace::CalibratedRGB);
    // The last pixel of the last row is the one that a decode stopped part of the way would leave
    // unfilled.
    const uint8_t *last = pixel(*rep, side - 1, side - 1);
    EXPECT_EQ(last[0], 10);
    EXPECT_EQ(last[1], 20);
    EXPECT_EQ(last[2], 30);
}

TEST(QtImageCodec, ListsLowerCaseFileTypes)
{
    const QStringList types = qtImageFileTypes();
    for (const char *type : {"png", "jpg", "jpeg", "gif", "bmp", "ppm", "pgm", "pbm", "pnm"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;
    for (const QString &type : types)
        EXPECT_EQ(type, type.toLower());
    // A set drops duplicates, so equal sizes mean that no type is listed twice.
    EXPECT_EQ(types.size(), QSet<QString>(types.begin(), types.end()).size());
}
