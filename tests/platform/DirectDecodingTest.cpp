// The JPEG, PNG and Netpbm readers of our own against Qt's reading of the
// same files followed by the conversion the program applied to it until now
// (decodeWithQt): the same layout, size in points, compression and pixels.
// Then what they refuse.

#include "BitmapImageRep.h"
#include "DecoderCatalog.h"
#include "ImageRep.h"
#include "JPEGCodec.h"
#include "PNGCodec.h"
#include "PNMCodec.h"
#include "QtImageCodec.h"
#include "TIFFCodec.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

DecodeResult viaQt(const QByteArray &bytes) { return decodeWithQt(ImageBytes::fromByteArray(bytes)); }

// Layout, size, compression and every sample a row holds.
void expectSameBitmap(const DecodeResult &ours, const DecodeResult &qt)
{
    ASSERT_TRUE(qt) << qt.error.toStdString();
    ASSERT_TRUE(ours) << ours.error.toStdString();
    const BitmapImageRep &a = *ours.rep->asBitmap();
    const BitmapImageRep &b = *qt.rep->asBitmap();
    ASSERT_EQ(a.pixelsWide(), b.pixelsWide());
    ASSERT_EQ(a.pixelsHigh(), b.pixelsHigh());
    ASSERT_EQ(a.samplesPerPixel(), b.samplesPerPixel());
    EXPECT_EQ(a.bitsPerSample(), b.bitsPerSample());
    EXPECT_EQ(a.hasAlpha(), b.hasAlpha());
    EXPECT_EQ(a.isPlanar(), b.isPlanar());
    EXPECT_EQ(a.colorSpaceName(), b.colorSpaceName());
    EXPECT_EQ(a.size(), b.size());
    int ca = 0, cb = 0;
    float fa = 0, fb = 0;
    a.getCompression(&ca, &fa);
    b.getCompression(&cb, &fb);
    EXPECT_EQ(ca, cb);
    EXPECT_EQ(fa, fb);
    EXPECT_EQ(ours.metadata.bitsPerSample, qt.metadata.bitsPerSample);
    const size_t rowBytes = size_t(a.pixelsWide()) * size_t(a.samplesPerPixel());
    int differentRows = 0;
    for (int y = 0; y < a.pixelsHigh(); ++y) {
        const uint8_t *rowA = a.bitmapData() + size_t(y) * size_t(a.bytesPerRow());
        const uint8_t *rowB = b.bitmapData() + size_t(y) * size_t(b.bytesPerRow());
        if (!a.compactAlpha()) {
            differentRows += std::memcmp(rowA, rowB, rowBytes) != 0;
            continue;
        }
        // The colour of a pixel that is fully transparent is Qt's own
        // choice (black for a tRNS match); only visible colour counts.
        const uint8_t *alpha = a.compactAlpha() + size_t(y) * size_t(a.compactAlphaBytesPerRow());
        bool differs = false;
        for (int x = 0; x < a.pixelsWide(); ++x)
            differs = differs || (alpha[x] != 0 && std::memcmp(rowA + 3 * x, rowB + 3 * x, 3) != 0);
        differentRows += differs;
    }
    EXPECT_EQ(differentRows, 0);
    // Alpha kept in a plane of its own, as the file has it.
    ASSERT_EQ(a.compactAlpha() != nullptr, b.compactAlpha() != nullptr);
    if (a.compactAlpha())
        for (int y = 0; y < a.pixelsHigh(); ++y)
            ASSERT_EQ(std::memcmp(a.compactAlpha() + size_t(y) * size_t(a.compactAlphaBytesPerRow()),
                                  b.compactAlpha() + size_t(y) * size_t(b.compactAlphaBytesPerRow()),
                                  size_t(a.pixelsWide())),
                      0)
                << "alpha row " << y;
}

// A sample that runs through every level and edge: x, y and the channel mixed.
int patternSample(int x, int y, int channel, int levels)
{
    return ((x * 37 + y * 11 + channel * 71) ^ (x * y)) % levels;
}

struct PNGLayout {
    const char *name;
    int colourType;
    int bitDepth;
    bool interlaced = false;
    bool transparency = false; // a tRNS chunk
    bool greyPixels = false;   // colour samples that are all equal
};

// A PNG written by libpng, 23 x 17 (odd sides, so that every interlace
// pass is partial).
QByteArray writePNG(const PNGLayout &layout)
{
    const int width = 23, height = 17;
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng could not write " << layout.name;
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t length) {
            static_cast<QByteArray *>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char *>(data), qsizetype(length));
        },
        nullptr);
    png_set_IHDR(png, info, width, height, layout.bitDepth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const int levels = 1 << layout.bitDepth;
    int channels = 1;
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> palette(static_cast<size_t>(levels));
        for (int i = 0; i < levels; ++i) {
            const auto v = png_byte(i * 255 / (levels - 1));
            palette[size_t(i)] =
                layout.greyPixels ? png_color{v, v, v} : png_color{v, png_byte(255 - v), png_byte(v / 3)};
        }
        png_set_PLTE(png, info, palette.data(), levels);
        if (layout.transparency) {
            std::vector<png_byte> alpha(size_t(levels) / 2);
            for (size_t i = 0; i < alpha.size(); ++i)
                alpha[i] = png_byte(i * 97 % 256);
            png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
        }
    } else {
        channels = png_get_channels(png, info);
        if (layout.transparency) {
            png_color_16 colour{};
            colour.gray = colour.red = colour.green = colour.blue = png_uint_16(patternSample(3, 0, 0, levels));
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
    }
    png_write_info(png, info);
    if (layout.bitDepth < 8)
        png_set_packing(png);
    if (layout.bitDepth == 16)
        png_set_swap(png); // host-order samples below
    const int bytesPerSample = layout.bitDepth == 16 ? 2 : 1;
    std::vector<uint8_t> pixels(size_t(width) * height * channels * bytesPerSample);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const bool colourSample = (layout.colourType & PNG_COLOR_MASK_COLOR) && c < 3;
                const int value = patternSample(x, y, layout.greyPixels && colourSample ? 0 : c, levels);
                const size_t at = (size_t(y) * width + x) * channels + c;
                if (bytesPerSample == 2)
                    reinterpret_cast<uint16_t *>(pixels.data())[at] = uint16_t(value);
                else
                    pixels[at] = uint8_t(value);
            }
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = pixels.data() + size_t(y) * width * channels * bytesPerSample;
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

TEST(DirectDecoding, PNGLayoutsReadAsQtReadsThem)
{
    const PNGLayout layouts[] = {
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8},
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1},
        {"grey 4", PNG_COLOR_TYPE_GRAY, 4},
        {"grey 8 with tRNS", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"palette 8", PNG_COLOR_TYPE_PALETTE, 8},
        {"palette 2", PNG_COLOR_TYPE_PALETTE, 2},
        {"palette with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"grey palette", PNG_COLOR_TYPE_PALETTE, 4, false, false, true},
        {"grey palette with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true, true},
        {"RGB", PNG_COLOR_TYPE_RGB, 8},
        {"RGB of grey pixels", PNG_COLOR_TYPE_RGB, 8, false, false, true},
        {"RGB with tRNS", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"RGBA of grey pixels", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, true},
        {"RGB interlaced", PNG_COLOR_TYPE_RGB, 8, true},
        {"RGBA interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
        {"palette interlaced", PNG_COLOR_TYPE_PALETTE, 4, true},
        // 16-bit files are kept at 16 bits, which Qt's reader does not do:
        // DeepDecodingTest holds them to ImageMagick's samples.
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const PNGLayout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        const QByteArray png = writePNG(layout);
        const DecodeResult qt = viaQt(png);
        expectSameBitmap(decodePNG(ImageBytes::fromByteArray(png)), qt);
        // Read from the file as the rows are needed, the same.
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(png);
        out.close();
        expectSameBitmap(imageRepWithContentsOfFile(path), qt);
    }
}

namespace {

// A Netpbm file of 13 x 7 pixels; a comment after every header field.
QByteArray writeNetpbm(int kind, int maxval, bool greyPixels = false)
{
    const int width = 13, height = 7;
    const int samples = kind == 3 || kind == 6 ? 3 : 1;
    QByteArray out = QByteArray("P") + char('0' + kind) + "\n# made by the test\n13 # width\n7\n";
    if (kind != 1 && kind != 4)
        out += QByteArray::number(maxval) + "# the largest sample\n";
    for (int y = 0; y < height; ++y) {
        if (kind == 4) {
            for (int byte = 0; byte < (width + 7) / 8; ++byte) {
                uint8_t bits = 0;
                for (int b = 0; b < 8 && byte * 8 + b < width; ++b)
                    bits |= uint8_t(patternSample(byte * 8 + b, y, 0, 2) << (7 - b));
                out += char(bits);
            }
            continue;
        }
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < samples; ++c) {
                const int value =
                    kind == 1 ? patternSample(x, y, 0, 2) : patternSample(x, y, greyPixels ? 0 : c, maxval + 1);
                if (kind <= 3)
                    out += QByteArray::number(value) + (x % 5 == 4 ? "\n" : " ");
                else if (maxval > 255)
                    out += char(value >> 8) + QByteArray(1, char(value & 0xff));
                else
                    out += char(value);
            }
        if (kind <= 3)
            out += '\n';
    }
    return out;
}

} // namespace

TEST(DirectDecoding, NetpbmReadsAsQtReadsIt)
{
    const struct {
        int kind;
        int maxval;
        bool greyPixels;
    } cases[] = {{1, 1, false},   {2, 255, false}, {3, 255, false}, {4, 1, false},
                 {5, 255, false}, {6, 255, false}, {6, 15, false},  {6, 255, true}};
    // A maxval above 255 is kept at 16 bits (DeepDecodingTest).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "P" << c.kind << " maxval " << c.maxval << (c.greyPixels ? " grey" : ""));
        const QByteArray file = writeNetpbm(c.kind, c.maxval, c.greyPixels);
        const DecodeResult qt = viaQt(file);
        expectSameBitmap(decodePNM(ImageBytes::fromByteArray(file)), qt);
        // Read row by row from the file, the same.
        const QString path = dir.filePath(QStringLiteral("picture.pnm"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(file);
        out.close();
        expectSameBitmap(imageRepWithContentsOfFile(path), qt);
    }
}

namespace {

// libjpeg writes the JPEG (RGB, grey or CMYK): a pattern, optionally with
// an Exif orientation; `setup` may change the parameters (progressive,
// restart intervals) before the compression starts.
QByteArray writeJPEG(int width, int height, int components, int orientation,
                     const std::function<void(jpeg_compress_struct &)> &setup = {})
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : components == 4 ? JCS_CMYK : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (setup)
        setup(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (orientation > 0) {
        // Little-endian this time; one IFD entry, Orientation (SHORT).
        QByteArray exif("Exif\0\0II\x2a\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
        exif += char(orientation);
        exif += QByteArray(7, '\0');
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif.constData()),
                          unsigned(exif.size()));
    }
    std::vector<JSAMPLE> row(size_t(width * components));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                row[size_t(x * components + c)] = JSAMPLE((x * 9 + y * 5 + c * 80) % 256);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

} // namespace

TEST(DirectDecoding, JPEGReadsAsQtReadsItInEveryOrientation)
{
    // CMYK is read as it always was, by Qt's reader.
    for (const int components : {3, 1, 4})
        for (int orientation = 0; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << components << " components, orientation " << orientation);
            // Sides that are no multiple of the block size, and a long row.
            const QByteArray jpeg = writeJPEG(45, 19, components, orientation);
            expectSameBitmap(decodeJPEG(ImageBytes::fromByteArray(jpeg)), viaQt(jpeg));
        }
}

// A JPEG cut anywhere in its last scan is refused as truncated, except
// where only its end marker (or its second byte) is missing: that one opens
// with a note and the pixels Qt's reader gives the whole file. An
// arithmetic-coded file, whose decoder pads missing data without a word,
// is refused wherever it is cut.
TEST(DirectDecoding, AJPEGMissingOnlyItsEndMarkerOpensWithANote)
{
    const struct {
        const char *name;
        int components;
        std::function<void(jpeg_compress_struct &)> setup;
        bool opens;
    } cases[] = {
        {"baseline", 3, {}, true},
        {"grey", 1, {}, true},
        {"restart markers", 3, [](jpeg_compress_struct &c) { c.restart_in_rows = 1; }, true},
        {"progressive", 3, [](jpeg_compress_struct &c) { jpeg_simple_progression(&c); }, true},
        {"arithmetic", 3, [](jpeg_compress_struct &c) { c.arith_code = TRUE; }, false},
    };
    const QString truncated = QStringLiteral("truncated JPEG data: the file ends before the picture does");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray whole = writeJPEG(45, 19, c.components, 0, c.setup);
        ASSERT_TRUE(whole.endsWith("\xff\xd9"));
        const DecodeResult reference = viaQt(whole);
        const qsizetype lastScan = whole.lastIndexOf("\xff\xda");
        ASSERT_GT(lastScan, 0);
        for (qsizetype cut = lastScan; cut < whole.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "cut " << whole.size() - cut << " bytes from the end");
            const DecodeResult decoded = decodeJPEG(ImageBytes::fromByteArray(whole.left(cut)));
            if (c.opens && cut >= whole.size() - 2) {
                expectSameBitmap(decoded, reference);
                EXPECT_EQ(decoded.metadata.notes, QStringList{jpegEndMarkerMissingNote()});
            } else {
                EXPECT_FALSE(decoded);
                EXPECT_EQ(decoded.error, truncated);
            }
        }
        // The whole file carries no note.
        EXPECT_TRUE(decodeJPEG(ImageBytes::fromByteArray(whole)).metadata.notes.isEmpty());
    }
}

// A CMYK TIFF opens with the pixels a CMYK JPEG of the same inks opens
// with, exactly. libjpeg gives the inks the JPEG holds (an Adobe file: 255
// is no ink), which the TIFF stores the other way round.
TEST(DirectDecoding, CMYKTIFFReadsAsTheCMYKJPEGOfItsInks)
{
    const QByteArray jpeg = writeJPEG(45, 19, 4, 0);
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
    ASSERT_TRUE(cinfo.saw_Adobe_marker);
    cinfo.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&cinfo);
    std::vector<uint8_t> inks(size_t(45 * 19 * 4));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = inks.data() + size_t(cinfo.output_scanline) * 45 * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    for (uint8_t &ink : inks)
        ink = uint8_t(255 - ink);

    QTemporaryDir dir;
    TIFFFixture tiff;
    tiff.width = 45;
    tiff.height = 19;
    tiff.samplesPerPixel = 4;
    tiff.photometric = PHOTOMETRIC_SEPARATED;
    tiff.planes = {inks};
    const QString path = dir.filePath(QStringLiteral("cmyk.tiff"));
    ASSERT_TRUE(writeTIFFFixture(path, tiff));
    const DecodeResult fromJPEG = decodeJPEG(ImageBytes::fromByteArray(jpeg));
    const DecodeResult fromTIFF = imageRepWithContentsOfFile(path);
    ASSERT_TRUE(fromJPEG) << fromJPEG.error.toStdString();
    ASSERT_TRUE(fromTIFF) << fromTIFF.error.toStdString();
    const BitmapImageRep &a = *fromTIFF.rep->asBitmap();
    const BitmapImageRep &b = *fromJPEG.rep->asBitmap();
    ASSERT_EQ(a.samplesPerPixel(), 3);
    ASSERT_EQ(b.samplesPerPixel(), 3);
    int differentRows = 0;
    for (int y = 0; y < 19; ++y)
        differentRows += std::memcmp(a.bitmapData() + size_t(y) * size_t(a.bytesPerRow()),
                                     b.bitmapData() + size_t(y) * size_t(b.bytesPerRow()), 45 * 3)
            != 0;
    EXPECT_EQ(differentRows, 0);
    // Alpha kept in a plane of its own, as the file has it.
    ASSERT_EQ(a.compactAlpha() != nullptr, b.compactAlpha() != nullptr);
    if (a.compactAlpha())
        for (int y = 0; y < a.pixelsHigh(); ++y)
            ASSERT_EQ(std::memcmp(a.compactAlpha() + size_t(y) * size_t(a.compactAlphaBytesPerRow()),
                                  b.compactAlpha() + size_t(y) * size_t(b.compactAlphaBytesPerRow()),
                                  size_t(a.pixelsWide())),
                      0)
                << "alpha row " << y;
}

TEST(DirectDecoding, RefusesTruncatedAndLyingFilesWithTheirReason)
{
    const QByteArray png = writePNG({"RGB", PNG_COLOR_TYPE_RGB, 8});
    const QByteArray jpeg = writeJPEG(64, 48, 3, 0);
    const qsizetype sos = jpeg.indexOf("\xff\xda");
    ASSERT_GT(sos, 0);
    const QByteArray ppm = writeNetpbm(6, 255);
    const QByteArray pgm16 = writeNetpbm(5, 65535);
    const QByteArray plain = writeNetpbm(3, 255);
    const struct {
        const char *name;
        std::function<DecodeResult(const ImageBytes &)> decode;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"PNG cut in its image data", decodePNG, png.left(png.size() - 30),
         "truncated PNG data: the file ends before the picture does"},
        {"PNG cut in its header", decodePNG, png.left(20), "truncated PNG data: the file ends before the picture does"},
        {"JPEG cut, ending in an end marker", decodeJPEG, jpeg.left(sos + (jpeg.size() - sos) / 2) + "\xff\xd9",
         "truncated JPEG data: the file ends before the picture does"},
        {"JPEG cut", decodeJPEG, jpeg.left(jpeg.size() - 40),
         "truncated JPEG data: the file ends before the picture does"},
        {"PPM one byte short", decodePNM, ppm.left(ppm.size() - 1),
         "truncated PPM data: the file ends before the picture does"},
        {"16-bit PGM one byte short", decodePNM, pgm16.left(pgm16.size() - 1),
         "truncated PGM data: the file ends before the picture does"},
        {"plain PPM short of a number", decodePNM, plain.trimmed().left(plain.trimmed().lastIndexOf(' ')),
         "truncated PPM data: the file ends before the picture does"},
        {"PPM header only", decodePNM, QByteArray("P6\n13 7\n"),
         "truncated PPM data: the file ends before the picture does"},
        {"PPM of zero width", decodePNM, QByteArray("P6 0 7 255\n"), "damaged PPM header: the size is zero"},
        {"PGM with maxval 0", decodePNM, QByteArray("P5 2 2 0\n\1\2\3\4"),
         "damaged PGM header: the maximum value 0 is out of range (1 to 65535)"},
        {"PGM with maxval 65536", decodePNM, QByteArray("P5 2 2 65536\n\1\2\3\4"),
         "damaged PGM header: the maximum value 65536 is out of range (1 to 65535)"},
        {"PPM with a word for its height", decodePNM, QByteArray("P6 2 high 255\n"), "damaged PPM header: no size"},
        {"PPM with a height past 31 bits", decodePNM, QByteArray("P6 2 99999999999 255\n"),
         "damaged PPM header: the size is out of range"},
        {"plain PGM sample above maxval", decodePNM, QByteArray("P2 2 1 10\n3 11\n"),
         "damaged PGM data: a sample is above the maximum value"},
        {"plain PBM of other digits", decodePNM, QByteArray("P1 2 1\n0 2\n"),
         "damaged PBM data: a pixel is neither 0 nor 1"},
        // Qt's reader is still checked first when it is given a PNG; a chunk
        // type of line breaks keeps its reason on one line.
        {"PNG chunk of any bytes, through Qt", decodeWithQt,
         QByteArray("\x89PNG\r\n\x1a\n\x90\0\0\0\n\n\r\n", 16) + QByteArray(20, '\0'),
         "damaged PNG data: the [0A][0A][0D][0A] chunk's length is out of range"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeResult result = c.decode(ImageBytes::fromByteArray(c.bytes));
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error.toStdString(), c.reason);
    }
}

TEST(DirectDecoding, AHugeNetpbmHeaderIsRefusedBeforeAnyAllocation)
{
    // 40000 x 40000 claimed by a 20-byte file: past the default gigapixel limit.
    const DecodeResult result = decodePNM(ImageBytes::fromByteArray("P6 40000 40000 255\n"));
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error,
              QStringLiteral("image too large: 40000 x 40000 pixels (limit %1)").arg(maximumImagePixels()));
}

// Found by the PNG fuzz target: a text chunk whose length claims 128 MB
// in a file of a few hundred bytes made libpng allocate the 128 MB before
// the data ran out (its own limit on chunk lengths only warns).
TEST(DirectDecoding, APngChunkLongerThanTheFileIsNotAllocated)
{
    const QByteArray good = writePNG({"RGB", PNG_COLOR_TYPE_RGB, 8});
    const qsizetype afterHeader = 8 + 12 + 13; // signature, IHDR
    QByteArray claim;
    for (const int shift : {24, 16, 8, 0})
        claim += char((134218182u >> shift) & 0xff);
    const QByteArray png = good.left(afterHeader) + claim + "iTXtXML:com.adobe.xmp" + QByteArray(200, 'x');
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("claim.png"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(png);
    out.close();
    (void)decodePNG(ImageBytes::fromByteArray(good)); // libpng loaded before measuring
    const long long before = peakAddressSpace();
    ASSERT_GT(before, 0) << "no /proc/self/status";
    for (const DecodeResult &result : {decodePNG(ImageBytes::fromByteArray(png)), imageRepWithContentsOfFile(path)}) {
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, QStringLiteral("truncated PNG data: the file ends before the picture does"));
    }
    EXPECT_LT(peakAddressSpace() - before, 64LL << 20);
}

TEST(DirectDecoding, UncompressedTIFFRowsReadFromTheFileAsFromMemory)
{
    // Odd widths (padded compact rows), several strips, a stated resolution;
    // orientation 6 and grey go the way they always went.
    struct Case {
        const char *name;
        uint32_t width, height, rowsPerStrip;
        uint16_t samples, photometric, orientation;
    };
    const Case cases[] = {
        {"RGB, one strip", 37, 11, 0, 3, 2, 1},
        {"RGB, strips of 3 rows", 41, 13, 3, 3, 2, 1},
        {"RGB, width a multiple of 8", 16, 5, 2, 3, 2, 1},
        {"RGB turned", 37, 11, 4, 3, 2, 6},
        {"grey", 37, 11, 4, 1, 1, 1},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIFFFixture fixture;
        fixture.width = c.width;
        fixture.height = c.height;
        fixture.samplesPerPixel = c.samples;
        fixture.photometric = c.photometric;
        fixture.rowsPerStrip = c.rowsPerStrip;
        fixture.xResolution = 150;
        fixture.yResolution = 300;
        std::vector<uint8_t> samples(size_t(c.width) * c.height * c.samples);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = uint8_t(i * 7 + i / 13);
        fixture.planes = {samples};
        const QString path = dir.filePath(QStringLiteral("picture.tiff"));
        ASSERT_TRUE(writeTIFFFixture(path, fixture));
        if (c.orientation != 1) {
            // libtiff's own editing: the tag written into the directory.
            TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "r+");
            ASSERT_TRUE(tif);
            TIFFSetField(tif, TIFFTAG_ORIENTATION, c.orientation);
            TIFFRewriteDirectory(tif);
            TIFFClose(tif);
        }
        QString error;
        const ImageBytes whole = imageFileBytes(path, &error);
        ASSERT_FALSE(whole.empty()) << error.toStdString();
        const DecodeResult fromFile = imageRepWithContentsOfFile(path);
        const DecodeResult fromMemory = imageRepWithData(whole);
        expectSameBitmap(fromFile, fromMemory);
        EXPECT_EQ(fromFile.metadata.xDpi, fromMemory.metadata.xDpi);
        EXPECT_EQ(fromFile.metadata.yDpi, fromMemory.metadata.yDpi);
    }
}

TEST(DirectDecoding, AnUncompressedTIFFWhoseRowsRunIntoItsDirectoryReadsAsFromMemory)
{
    TIFFFixture fixture;
    fixture.width = 37;
    fixture.height = 11;
    fixture.samplesPerPixel = 3;
    fixture.photometric = 2;
    fixture.planes = {std::vector<uint8_t>(37 * 11 * 3, 99)};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture.tiff"));
    ASSERT_TRUE(writeTIFFFixture(path, fixture));
    // The directory made to claim a 12th row, which would run into the
    // directory itself (little-endian: the value of the ImageLength entry,
    // 257). The rows cannot be read apart from the directory: the file is
    // read whole, as from memory.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.left(2), QByteArray("II"));
    auto read = [&](qsizetype at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
        return v;
    };
    const qsizetype ifd = qsizetype(read(4, 4));
    const int entries = int(read(ifd, 2));
    bool patched = false;
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        if (read(entry, 2) == 257) {
            bytes[entry + 8] = char(12);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    file.seek(0);
    file.write(bytes);
    file.close();

    QString error;
    const DecodeResult fromMemory = imageRepWithData(imageFileBytes(path, &error));
    const DecodeResult fromFile = imageRepWithContentsOfFile(path);
    EXPECT_EQ(fromFile.error.toStdString(), fromMemory.error.toStdString());
    if (fromMemory)
        expectSameBitmap(fromFile, fromMemory);
}

TEST(DirectDecoding, AFileThatShrinksWhileItsRowsAreReadGivesAReason)
{
    // Opened at its full size, then cut to half before the rows are read:
    // the readers that take rows from the file say so instead of reading
    // past the end or taking zeros.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {{"picture.ppm", writeNetpbm(6, 255)}, {"picture.png", writePNG({"RGB", PNG_COLOR_TYPE_RGB, 8})}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        DecodeError error;
        ImageSource source = ImageSource::openFile(path, &error);
        ASSERT_TRUE(source.isOpen()) << error.reason.toStdString();
        ASSERT_TRUE(QFile::resize(path, c.bytes.size() / 2));
        const DecodeResult result = decodeImage(source);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, QStringLiteral("the file got shorter while it was read"));
    }
}

TEST(DirectDecoding, CorpusFilesReadAsQtReadsThem)
{
    // Netpbm files other programs wrote, and the uncompressed RGB TIFF
    // whose rows come from the file, against the whole file read from memory.
    for (const char *name : {"libtiff/rgb-3c-8b.ppm", "libtiff/minisblack-1c-8b.pgm", "libtiff/miniswhite-1c-1b.pbm"}) {
        SCOPED_TRACE(name);
        const QString path = corpusFile(QString::fromLatin1(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        expectSameBitmap(imageRepWithContentsOfFile(path), viaQt(file.readAll()));
    }
    const QString tiff = corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff"));
    QString error;
    expectSameBitmap(imageRepWithContentsOfFile(tiff), imageRepWithData(imageFileBytes(tiff, &error)));
}
