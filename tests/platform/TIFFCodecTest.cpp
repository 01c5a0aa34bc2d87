/*
 * Checks TIFF decoding and encoding against corpus files, small fixtures written on the spot and
 * libtiff itself. The decoding tests mostly go from a path through decodeFile to a bitmap whose
 * layout, samples, size in points and compression are compared with known values. Broken,
 * oversized or unsupported input must yield no picture and a telling reason, and oversized
 * pictures must be refused quickly. The encoding tests build a gradient, write it with several
 * compressions, and read it back through both libtiff and the decoder. Files made along the way
 * live in temporary directories that go when the test ends.
 */
#include "BitmapImageRep.h"
#include "ImageRep.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>

namespace {

// Gives the picture away and drops the rest of the result, so a caller that wants the reason for a
// null return must pass error. On success error is overwritten too, with whatever the result
// holds.
std::unique_ptr<ImageRep> decodeFile(const QString &path, QString *error = nullptr)
{
    DecodeResult result = imageRepWithContentsOfFile(path);
    if (error)
        *error = result.error;
    return std::move(result.rep);
}

// Uses EXPECT because ASSERT can only return from a void function. If the file does not open, the
// test is marked failed but goes on with an empty array.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A failed ASSERT leaves only this helper, not the test that called it; the caller carries on with
// the file absent or short.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// One expected row for each corpus file. The last two fields have defaults, so rows for pictures
// outside the compact layout can leave them out.
struct CorpusLayout {
    const char *file;
    int width, height, bitsPerSample, samplesPerPixel;
    bool hasAlpha, isPlanar;
    ColorSpace space;
    int compression;
    bool compact = false;      // in the pixel store's layout
    bool compactAlpha = false; // with an alpha plane of its own
};

// Layouts as tiffinfo reports them; palette and YCbCr JPEG files arrive as
// 8-bit RGB; 16-bit grey and RGB and pictures with alpha arrive in the
// compact layout (grey as RGB).
const CorpusLayout kCorpus[] = {
    {"minisblack-1c-16b.tiff", 157, 151, 16, 3, false, false, ColorSpace::CalibratedRGB, 1, true},
    {"minisblack-1c-8b.tiff", 157, 151, 8, 1, false, false, ColorSpace::CalibratedWhite, 1},
    {"minisblack-2c-8b-alpha.tiff", 64, 64, 8, 3, false, false, ColorSpace::CalibratedRGB, 32773, true, true},
    {"miniswhite-1c-1b.tiff", 157, 151, 1, 1, false, false, ColorSpace::CalibratedBlack, 1},
    {"palette-1c-1b.tiff", 157, 151, 8, 3, false, false, ColorSpace::CalibratedRGB, 1},
    {"palette-1c-4b.tiff", 157, 151, 8, 3, false, false, ColorSpace::CalibratedRGB, 1},
    {"palette-1c-8b.tiff", 157, 151, 8, 3, false, false, ColorSpace::CalibratedRGB, 1},
    {"quad-lzw-compat.tiff", 512, 384, 8, 3, false, false, ColorSpace::CalibratedRGB, 5},
    {"quad-tile.jpg.tiff", 512, 384, 8, 3, false, false, ColorSpace::CalibratedRGB, 6},
    {"rgb-3c-16b.tiff", 157, 151, 16, 3, false, false, ColorSpace::CalibratedRGB, 1, true},
    {"rgb-3c-8b.tiff", 157, 151, 8, 3, false, false, ColorSpace::CalibratedRGB, 1, true},
};

TEST(TIFFDecoding, CorpusFilesKeepTheirLayout)
{
    for (const CorpusLayout &c : kCorpus) {
        SCOPED_TRACE(c.file);
        QString error;
        auto rep = decodeFile(corpusFile(QStringLiteral("libtiff/") + c.file), &error);
        // ASSERT ends the whole test, so corpus entries after an unreadable file are not tried;
        // the EXPECT checks below let the loop go on.
        ASSERT_TRUE(rep) << error.toStdString();
        const BitmapImageRep *bitmap = rep->asBitmap();
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->pixelsWide(), c.width);
        EXPECT_EQ(bitmap->pixelsHigh(), c.height);
        EXPECT_EQ(bitmap->bitsPerSample(), c.bitsPerSample);
        // For the grey picture with alpha this is 3 and hasAlpha is false, although the file has
        // an alpha channel: its alpha lies in a separate plane, seen only through compactAlpha.
        EXPECT_EQ(bitmap->samplesPerPixel(), c.samplesPerPixel);
        EXPECT_EQ(bitmap->hasAlpha(), c.hasAlpha);
        EXPECT_EQ(bitmap->isPlanar(), c.isPlanar);
        EXPECT_EQ(bitmap->colorSpaceName(), c.space);
        EXPECT_EQ(bitmap->isCompactLayout(), c.compact);
        EXPECT_EQ(bitmap->compactAlpha() != nullptr, c.compactAlpha);
        int compression = 0;
        // Starts at a value neither branch below accepts, so the check also fails if
        // getCompression leaves the factor unwritten.
        float factor = -1;
        bitmap->getCompression(&compression, &factor);
        EXPECT_EQ(compression, c.compression);
        if (compression == 6)
            EXPECT_GT(factor, 0.0f);
        else
            EXPECT_EQ(factor, 0.0f);
        // A planar row holds one sample per pixel, an interleaved row holds them all. The sum
        // rounds up to whole bytes: 157 pixels of 1 bit need (157 + 7) / 8 = 20. Rows may be
        // longer, hence GE below.
        const int bitsPerPixel = c.isPlanar ? c.bitsPerSample : c.bitsPerSample * c.samplesPerPixel;
        EXPECT_GE(bitmap->bytesPerRow(), (c.width * bitsPerPixel + 7) / 8);
    }
}

TEST(TIFFDecoding, SizeInPointsFollowsTheResolution)
{
    // 300 pixels per inch: 64 pixels are 15.36 points.
    auto rep = decodeFile(corpusFile(QStringLiteral("libtiff/minisblack-2c-8b-alpha.tiff")));
    ASSERT_TRUE(rep);
    EXPECT_NEAR(rep->size().width, 15.36, 1e-4);
    EXPECT_NEAR(rep->size().height, 15.36, 1e-4);
    // No resolution tags: 72 per inch.
    auto plain = decodeFile(corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff")));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), (Size{157, 151}));

    QTemporaryDir dir;
    TIFFFixture f;
    f.width = 254;
    f.height = 127;
    f.xResolution = 100; // per centimetre: 254 pixels are 2.54 cm, 72 points
    f.resolutionUnit = RESUNIT_CENTIMETER;
    f.planes = {std::vector<uint8_t>(254 * 127, 7)};
    ASSERT_TRUE(writeTIFFFixture(dir.filePath("cm.tiff"), f));
    auto cm = decodeFile(dir.filePath("cm.tiff"));
    ASSERT_TRUE(cm);
    EXPECT_NEAR(cm->size().width, 72.0, 1e-3);
    EXPECT_NEAR(cm->size().height, 36.0, 1e-3);

    // A resolution so small that the size would be infinite is none: 72
    // per inch. The resolutions become FLOATs whose bits are 0x0000012c,
    // 4.2e-43 (the PNG fuzz target found the like in EXIF).
    QFile file(dir.filePath("cm.tiff"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray tiny = file.readAll();
    // The patches below are little-endian byte strings, so they fit only a file in that order.
    ASSERT_TRUE(tiny.startsWith("II"));
    int patched = 0;
    // The XResolution and YResolution tags, 0x011a and 0x011b, each followed by field type 5,
    // RATIONAL. Matching tag and type together makes a chance hit unlikely, and the pixels, being
    // all 7, cannot match.
    for (const char *tag : {"\x1a\x01\x05\x00", "\x1b\x01\x05\x00"}) {
        const qsizetype at = tiny.indexOf(QByteArray(tag, 4));
        if (at < 0)
            continue;
        // A directory entry is 12 bytes: tag, type, count and value at offsets 0, 2, 4 and 8. Type
        // 11 is FLOAT, which fits in the value field itself, where the RATIONAL had an offset to
        // its two numbers.
        tiny.replace(at + 2, 2, QByteArray("\x0b\x00", 2));
        tiny.replace(at + 8, 4, QByteArray("\x2c\x01\x00\x00", 4));
        ++patched;
    }
    ASSERT_EQ(patched, 2);
    const DecodeResult small = imageRepWithData(ImageBytes::fromByteArray(tiny));
    ASSERT_TRUE(small) << small.error.toStdString();
    // At 72 per inch a pixel is a point, so the size is the pixel size again and not the 72 x 36
    // of the unpatched file.
    EXPECT_EQ(small.rep->size(), (Size{254, 127}));
}

// Kept at 16 bits in this machine's byte order, grey spread over RGB,
// whatever the file's byte order.
TEST(TIFFDecoding, SixteenBitGreyIsKeptAsRGBInThisMachinesByteOrder)
{
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian file" : "little-endian file");
        QTemporaryDir dir;
        TIFFFixture f;
        f.width = 3;
        f.bitsPerSample = 16;
        f.bigEndian = bigEndian;
        // The two bytes of each value differ, so a swap left out or done twice shows: 0x1234 would
        // arrive as 0x3412.
        const uint16_t values[3] = {0x1234, 0xff01, 0x00fe};
        std::vector<uint8_t> bytes(6);
        std::memcpy(bytes.data(), values, 6);
        f.planes = {bytes};
        ASSERT_TRUE(writeTIFFFixture(dir.filePath("g16.tiff"), f));
        auto rep = decodeFile(dir.filePath("g16.tiff"));
        ASSERT_TRUE(rep);
        ASSERT_TRUE(rep->asBitmap()->isCompactLayout());
        const auto *p = reinterpret_cast<const uint16_t *>(rep->asBitmap()->bitmapData());
        // Grey is spread over three equal samples, so pixel x takes the 16-bit elements 3x to 3x +
        // 2.
        for (int x = 0; x < 3; ++x)
            for (int s = 0; s < 3; ++s)
                EXPECT_EQ(p[3 * x + s], values[x]) << x << " " << s;
    }
}

TEST(TIFFDecoding, WrittenLayoutsArriveAsStored)
{
    QTemporaryDir dir;
    // 4 x 2 planar RGB: every plane holds its own sample.
    TIFFFixture planar;
    planar.width = 4;
    planar.height = 2;
    planar.samplesPerPixel = 3;
    planar.photometric = PHOTOMETRIC_RGB;
    planar.planarConfig = PLANARCONFIG_SEPARATE;
    planar.planes = {std::vector<uint8_t>(8, 10), std::vector<uint8_t>(8, 20), std::vector<uint8_t>(8, 30)};
    ASSERT_TRUE(writeTIFFFixture(dir.filePath("planar.tiff"), planar));
    auto rep = decodeFile(dir.filePath("planar.tiff"));
    ASSERT_TRUE(rep);
    const BitmapImageRep *b = rep->asBitmap();
    EXPECT_TRUE(b->isPlanar());
    EXPECT_EQ(b->bytesPerRow(), 4);
    // Byte 7 is the last of a 4 x 2 plane, row 1 and column 3. Three different fill values show
    // that planes are neither swapped nor merged.
    EXPECT_EQ(b->getBitmapDataPlanes()[0][7], 10);
    EXPECT_EQ(b->getBitmapDataPlanes()[1][7], 20);
    EXPECT_EQ(b->getBitmapDataPlanes()[2][7], 30);

    // 2-bit grey, 5 pixels a row: rows of 2 bytes, bits as written.
    TIFFFixture two;
    two.width = 5;
    two.height = 2;
    two.bitsPerSample = 2;
    // Five 2-bit pixels take 10 bits, so each row ends with 6 bits of padding. 0x1b is 00 01 10 11
    // and the top bits of 0xc0 are the fifth pixel, 11; the second row starts afresh at 0xe4.
    two.planes = {{0x1b, 0xc0, 0xe4, 0x40}};
    ASSERT_TRUE(writeTIFFFixture(dir.filePath("g2.tiff"), two));
    rep = decodeFile(dir.filePath("g2.tiff"));
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->asBitmap()->bytesPerRow(), 2);
    EXPECT_EQ(rep->asBitmap()->bitmapData()[0], 0x1b);
    EXPECT_EQ(rep->asBitmap()->bitmapData()[2], 0xe4);

    // Tiles reassembled into rows: 40 x 20 grey in 16 x 16 tiles, value = x + y.
    TIFFFixture tiled;
    // Neither side is a multiple of 16, so the 3 x 2 tiles include partial ones: the right-hand
    // tiles cover only 8 columns of the picture and the lower ones only 4 rows. The largest value,
    // 39 + 19 = 58, fits a byte.
    tiled.width = 40;
    tiled.height = 20;
    tiled.tileWidth = 16;
    tiled.tileHeight = 16;
    tiled.compression = COMPRESSION_LZW;
    std::vector<uint8_t> ramp(40 * 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ramp[size_t(y * 40 + x)] = uint8_t(x + y);
    tiled.planes = {ramp};
    ASSERT_TRUE(writeTIFFFixture(dir.filePath("tiled.tiff"), tiled));
    rep = decodeFile(dir.filePath("tiled.tiff"));
    ASSERT_TRUE(rep);
    // The earlier pointer went stale when rep was given a new picture, so it has to be fetched
    // again before use.
    b = rep->asBitmap();
    // The loop below steps by a fixed 40 bytes, so a different row length must stop the test here.
    ASSERT_EQ(b->bytesPerRow(), 40);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(b->bitmapData()[y * 40 + x], x + y) << x << "," << y;
}

// Alpha is kept beside unassociated colour at the file's depth: stored
// unassociated (or of no stated kind) as it is; associated is undone,
// c * max / a rounded and limited to max, colour 0 where alpha is 0.
TEST(TIFFDecoding, AlphaIsKeptApartFromUnassociatedColour)
{
    struct Case {
        const char *name;
        uint16_t extra;
        uint16_t bits;
        // Both lists are interleaved RGBA, though the decoder hands alpha back apart; the
        // comparison loop puts the two together. 32-bit elements hold samples of either depth.
        std::vector<uint32_t> stored;   // RGBA, three pixels
        std::vector<uint32_t> expected; // RGBA
    };
    // In the associated case 3 at alpha 60 gives 12.75, so 13, while 90 gives 382.5 and is cut to
    // 255. In 16 bits, 2001 at alpha 2000 lies just past the maximum and 32767.5 rounds up to
    // 32768. The unassociated cases keep their colour even where alpha is 0.
    const Case cases[] = {
        {"unassociated",
         EXTRASAMPLE_UNASSALPHA,
         8,
         {200, 100, 50, 128, 200, 100, 50, 255, 200, 100, 50, 0},
         {200, 100, 50, 128, 200, 100, 50, 255, 200, 100, 50, 0}},
        {"of no stated kind",
         EXTRASAMPLE_UNSPECIFIED,
         8,
         {200, 100, 50, 128, 7, 8, 9, 0, 1, 2, 3, 4},
         {200, 100, 50, 128, 7, 8, 9, 0, 1, 2, 3, 4}},
        // 100 * 255 / 128 = 199.2; 50 -> 99.6; 25 -> 49.8; 90 at alpha 60 is past 255.
        {"associated",
         EXTRASAMPLE_ASSOCALPHA,
         8,
         {100, 50, 25, 128, 90, 3, 60, 60, 9, 9, 9, 0},
         {199, 100, 50, 128, 255, 13, 255, 60, 0, 0, 0, 0}},
        {"unassociated 16-bit",
         EXTRASAMPLE_UNASSALPHA,
         16,
         {51200, 25600, 12800, 32768, 1, 65535, 0, 65535, 5, 6, 7, 0},
         {51200, 25600, 12800, 32768, 1, 65535, 0, 65535, 5, 6, 7, 0}},
        // 25700 * 65535 / 32768 = 51399.2; 1000 * 65535 / 2000 = 32767.5.
        {"associated 16-bit",
         EXTRASAMPLE_ASSOCALPHA,
         16,
         {25700, 1000, 0, 32768, 1000, 2000, 2001, 2000, 1, 1, 1, 0},
         {51399, 2000, 0, 32768, 32768, 65535, 65535, 2000, 0, 0, 0, 0}},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIFFFixture f;
        f.width = 3;
        f.samplesPerPixel = 4;
        f.bitsPerSample = c.bits;
        f.photometric = PHOTOMETRIC_RGB;
        f.extraSamples = {c.extra};
        std::vector<uint8_t> bytes;
        for (const uint32_t v : c.stored) {
            if (c.bits == 16) {
                const uint16_t wide = uint16_t(v);
                const size_t at = bytes.size();
                bytes.resize(at + 2);
                std::memcpy(bytes.data() + at, &wide, 2); // libtiff takes host order
            } else {
                bytes.push_back(uint8_t(v));
            }
        }
        f.planes = {bytes};
        const QString path = dir.filePath(QStringLiteral("alpha.tiff"));
        ASSERT_TRUE(writeTIFFFixture(path, f));
        auto rep = decodeFile(path);
        ASSERT_TRUE(rep);
        const BitmapImageRep *b = rep->asBitmap();
        ASSERT_TRUE(b->isCompactLayout());
        ASSERT_TRUE(b->compactAlpha());
        EXPECT_EQ(b->bitsPerSample(), c.bits);
        // Samples 0 to 2 come from the colour, packed three to a pixel, and sample 3 from the
        // alpha plane, one to a pixel. With a single row, row lengths do not enter into it.
        for (int x = 0; x < 3; ++x)
            for (int s = 0; s < 4; ++s) {
                uint32_t got = 0;
                if (c.bits == 16)
                    got = s < 3 ? reinterpret_cast<const uint16_t *>(b->bitmapData())[3 * x + s]
                                : reinterpret_cast<const uint16_t *>(b->compactAlpha())[x];
                else
                    got = s < 3 ? b->bitmapData()[3 * x + s] : b->compactAlpha()[x];
                EXPECT_EQ(got, c.expected[size_t(4 * x + s)]) << "pixel " << x << " sample " << s;
            }
    }
}

// CMYK arrives as RGB, converted as a CMYK JPEG is (Qt's reader) and as
// libtiff's RGBA reader converts: (max - C) * (max - K) / max, rounded down.
// libtiff's reader is the reference for 8 bits, where it agrees exactly;
// 16 bits reduced to 8 stay within 1 of it; with alpha the picture comes
// at 8 bits with its alpha plane, the colour that of the opaque picture
// within 1 (2 where associated inks were rounded first).
TEST(TIFFDecoding, CMYKArrivesAsRGB)
{
    QTemporaryDir dir;
    // Every ink and black at 0, 85, 170 and 255: 256 pixels in 16 x 16.
    const uint32_t side = 16;
    std::vector<uint8_t> inks;
    // The index is read as four 2-bit digits, one for each ink, lowest first. For 27, which is 00
    // 01 10 11 in binary, the inks are 255, 170, 85 and 0.
    for (int i = 0; i < 256; ++i)
        for (int s = 0; s < 4; ++s)
            inks.push_back(uint8_t(((i >> (2 * s)) & 3) * 85));
    // Builds the same ink chart at the given depth and arrangement. An extra of 0 means no fifth
    // sample, which is also the value of EXTRASAMPLE_UNSPECIFIED, so alpha of no stated kind
    // cannot be asked for here.
    auto fixture = [&](uint16_t bits, bool planar, int extra) {
        TIFFFixture f;
        f.width = f.height = side;
        f.bitsPerSample = bits;
        f.samplesPerPixel = uint16_t(4 + (extra ? 1 : 0));
        f.photometric = PHOTOMETRIC_SEPARATED;
        if (extra)
            f.extraSamples = {uint16_t(extra)};
        f.planarConfig = planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG;
        const int spp = f.samplesPerPixel;
        // Separate planes get a vector for each sample; otherwise a single vector takes the
        // samples interleaved.
        std::vector<std::vector<uint8_t>> planes(planar ? spp : 1);
        for (size_t i = 0; i < 256; ++i)
            for (int s = 0; s < spp; ++s) {
                // Alpha 153 (0.6); associated inks are scaled by it.
                const int alpha = 153;
                int v = s < 4 ? inks[4 * i + s] : alpha;
                // Adding 127 rounds to the nearest: an ink of 85 becomes (85 * 153 + 127) / 255 =
                // 51.
                if (extra == EXTRASAMPLE_ASSOCALPHA && s < 4)
                    v = (v * alpha + 127) / 255;
                auto &plane = planes[planar ? s : 0];
                if (bits == 16) {
                    // Multiplying by 257 repeats the byte, so 85 becomes 0x5555 and 255 becomes
                    // 65535. With both halves equal, the order in which they are pushed does not
                    // matter on any host.
                    const uint16_t wide = uint16_t(v * 257);
                    plane.push_back(uint8_t(wide)); // libtiff takes host order
                    plane.push_back(uint8_t(wide >> 8));
                } else {
                    plane.push_back(uint8_t(v));
                }
            }
        f.planes = planes;
        return f;
    };
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(writeTIFFFixture(dir.filePath("reference.tiff"), fixture(8, false, 0)));
    // The opaque 8-bit chart serves as the reference for every case, those with alpha too, since
    // undoing the alpha should bring back the same colour.
    const std::vector<uint8_t> reference = readWithLibtiffRGBA(dir.filePath("reference.tiff"), &w, &h);
    ASSERT_EQ(reference.size(), size_t(side * side * 4));

    struct Case {
        const char *name;
        uint16_t bits;
        bool planar;
        int extra;
        // The largest difference from the reference allowed in any colour sample, in 8-bit steps.
        int bound;
    };
    const Case cases[] = {
        {"8-bit", 8, false, 0, 0},
        {"8-bit planar", 8, true, 0, 0},
        {"16-bit", 16, false, 0, 1},
        {"16-bit planar", 16, true, 0, 1},
        {"8-bit unassociated alpha", 8, false, EXTRASAMPLE_UNASSALPHA, 1},
        {"8-bit associated alpha", 8, false, EXTRASAMPLE_ASSOCALPHA, 2},
        {"16-bit unassociated alpha", 16, false, EXTRASAMPLE_UNASSALPHA, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".tiff");
        ASSERT_TRUE(writeTIFFFixture(path, fixture(c.bits, c.planar, c.extra)));
        QString error;
        const std::unique_ptr<ImageRep> rep = decodeFile(path, &error);
        ASSERT_TRUE(rep) << error.toStdString();
        const BitmapImageRep *bitmap = rep->asBitmap();
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->colorSpaceName(), ColorSpace::CalibratedRGB);
        EXPECT_EQ(bitmap->bitsPerSample(), c.extra ? 8 : c.bits);
        EXPECT_EQ(bitmap->compactAlpha() != nullptr, c.extra != 0);
        const int samples = 3;
        ASSERT_EQ(bitmap->samplesPerPixel(), samples);
        const int bytes = c.extra ? 1 : c.bits / 8;
        // Keeps the largest difference over the 256 pixels and three samples, so a bad conversion
        // gives one failure for the case and not hundreds.
        int worst = 0;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                const uint8_t *pixel =
                    bitmap->bitmapData() + size_t(y) * bitmap->bytesPerRow() + size_t(x) * samples * bytes;
                const size_t i = y * side + x;
                for (int s = 0; s < 3; ++s) {
                    const int got =
                        bytes == 1 ? pixel[s * bytes] : (pixel[s * bytes] * 256 + pixel[s * bytes + 1]) / 257;
                    worst = std::max(worst, std::abs(got - int(reference[4 * i + s])));
                }
                if (c.extra) {
                    // The same value is right for both depths: 153 was stored as 153 * 257 in 16
                    // bits, which reduces to 153 again.
                    EXPECT_EQ(bitmap->compactAlpha()[y * bitmap->compactAlphaBytesPerRow() + x], 153);
                }
            }
        EXPECT_LE(worst, c.bound);
    }
}

TEST(TIFFDecoding, UncompressedStripsAreReadInPlace)
{
    const QString path = corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff"));
    const ImageBytes bytes = imageFileBytes(path);
    ASSERT_FALSE(bytes.empty());
    DecodeResult result = imageRepWithData(bytes);
    ASSERT_TRUE(result);
    uint8_t *pixels = result.rep->asBitmap()->bitmapData();
    // A pixel pointer inside the file's own bytes shows that the decoder made no copy. This needs
    // a file whose strips are uncompressed and already in the layout the bitmap wants.
    EXPECT_GE(pixels, bytes.data);
    EXPECT_LT(pixels, bytes.data + bytes.size);
    // The mapping is private: changing the pixels leaves the file alone.
    const QByteArray before = readAll(path);
    // Flipping every bit changes the byte whatever it was, so a write that reached the file could
    // not go unnoticed.
    pixels[0] ^= 0xff;
    EXPECT_EQ(readAll(path), before);
}

TEST(TIFFDecoding, UnreadableFilesGiveAReason)
{
    QTemporaryDir dir;
    const QByteArray good = readAll(corpusFile(QStringLiteral("libtiff/quad-lzw-compat.tiff")));
    writeAll(dir.filePath("truncated.tiff"), good.left(good.size() / 2));
    writeAll(dir.filePath("empty.tiff"), QByteArray());
    // The header puts the first directory at offset 8, which is exactly where the file ends. The
    // length is passed because the literal contains zero bytes.
    writeAll(dir.filePath("header-only.tiff"), QByteArray("II*\0\x08\0\0\0", 8));
    // A directory of 0xffff entries that stops after a few bytes.
    writeAll(dir.filePath("bad-directory.tiff"), QByteArray("II*\0\x08\0\0\0\xff\xff\x00\x01\x03\x00", 14));

    // Each reason is a fragment looked for in the message, so the rest of the wording may change.
    // The missing file is deliberately never written, and dir.path() hands the decoder a
    // directory.
    struct Case {
        QString path;
        const char *reason;
    } cases[] = {
        {dir.filePath("truncated.tiff"), "truncated"},
        {dir.filePath("empty.tiff"), "empty"},
        {dir.filePath("header-only.tiff"), "truncated"},
        {dir.filePath("bad-directory.tiff"), "damaged"},
        {dir.filePath("missing.tiff"), "No such file"},
        {dir.path(), "folder"},
        {corpusFile(QStringLiteral("libtiff/logluv-3c-16b.tiff")), "LogLuv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString error;
        EXPECT_FALSE(decodeFile(c.path, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
}

// A well-formed header for width x height RGB pixels and one row of data.
bool writeTIFFHeaderClaiming(const QString &path, uint32_t width, uint32_t height)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // One row to a strip lets a single scanline fill the first strip; the remaining strips get no
    // data, so the file stays small whatever height it claims.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
    std::vector<uint8_t> row(size_t(width) * 3, 0);
    TIFFWriteScanline(tif, row.data(), 0, 0);
    // Closing writes out the directory; before that the file has no tags to read.
    TIFFClose(tif);
    return true;
}

TEST(TIFFDecoding, HugeImagesAreRefusedFromTheHeader)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.tiff");
    ASSERT_TRUE(writeTIFFHeaderClaiming(path, 100000u, 100000u));

    QElapsedTimer timer;
    timer.start();
    QString error;
    EXPECT_FALSE(decodeFile(path, &error));
    // The claim is 10,000,000,000 pixels, 30 GB as RGB. Both the time limit and the size named in
    // the reason point to a refusal made before any pixels are worked on.
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(error.contains(QLatin1String("too large"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("100000 x 100000"))) << error.toStdString();
}

TEST(TIFFDecoding, ImagesBeyondTheMemoryBudgetAreRefusedFromTheHeader)
{
    // Under the pixel limit; 3 bytes a pixel decoded and 3 displayed.
    QTemporaryDir dir;
    const QString path = dir.filePath("large.tiff");
    ASSERT_TRUE(writeTIFFHeaderClaiming(path, 30000u, 30000u));
    // A named object lasts to the end of the test and so covers the decode; an unnamed one would
    // be destroyed on this line. The need is 30000 * 30000 * 6 = 5.4 billion bytes, or 5.03 times
    // 1024 cubed, reported as 5.0 GB against 1024 MB.
    const MemoryBudgetGuard budget(1024);
    QElapsedTimer timer;
    timer.start();
    QString error;
    EXPECT_FALSE(decodeFile(path, &error));
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(error,
              QStringLiteral("needs 5.0 GB of memory for a 30000 x 30000 image, more than the 1.0 GB allowed "
                             "(MaxImageMemoryMB)"));
}

// --- encoding -------------------------------------------------------------

std::unique_ptr<BitmapImageRep> gradient(int width, int height)
{
    auto rep = BitmapImageRep::allocate(width, height, 8, 3, false, false, ColorSpace::CalibratedRGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = rep->bitmapData() + y * rep->bytesPerRow() + 3 * x;
            // Red runs from 0 to 255 across the width and green likewise down the height; max
            // keeps a picture one pixel wide or high from dividing by zero. Blue in a 200 x 100
            // picture reaches (199 + 99) / 2 = 149, while far larger pictures would wrap round.
            p[0] = uint8_t(x * 255 / std::max(1, width - 1));
            p[1] = uint8_t(y * 255 / std::max(1, height - 1));
            p[2] = uint8_t((x + y) / 2);
        }
    return rep;
}

TEST(TIFFEncoding, RoundTripsThroughLibtiff)
{
    auto source = gradient(200, 100);
    source->setSize({100, 50}); // 144 pixels per inch
    QTemporaryDir dir;
    struct Case {
        int compression;
        float factor;
        // For JPEG an exclusive upper bound on the factor read back: asked for 10 it must be below
        // 11, and is checked to be exactly 10 further down; asked for 5 it need only be below 10.
        int expectedFactorBelow; // 0: lossless
    } cases[] = {{1, 0, 0}, {5, 0, 0}, {32773, 0, 0}, {8, 0, 0}, {6, 10, 11}, {6, 5, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.compression);
        QString error;
        const QByteArray tiff = source->TIFFRepresentationUsingCompression(c.compression, c.factor, &error);
        ASSERT_FALSE(tiff.isEmpty()) << error.toStdString();
        const QString path = dir.filePath(QStringLiteral("out%1.tiff").arg(c.compression));
        writeAll(path, tiff);

        // libtiff, the peer, sees the compression and the resolution.
        TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
        ASSERT_TRUE(tif);
        // TIFFGetField takes untyped variable arguments, so these types must match what libtiff
        // stores for each tag: 16 bits for the compression, float for the resolutions.
        uint16_t code = 0;
        float xres = 0, yres = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &code);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
        TIFFClose(tif);
        // JPEG is asked for as 6 but written under libtiff's COMPRESSION_JPEG, 7. Reading the file
        // back must give 6 again, as checked below.
        EXPECT_EQ(code, c.compression == 6 ? COMPRESSION_JPEG : c.compression);
        EXPECT_FLOAT_EQ(xres, 144.0f);
        EXPECT_FLOAT_EQ(yres, 144.0f);

        auto back = decodeFile(path, &error);
        ASSERT_TRUE(back) << error.toStdString();
        const BitmapImageRep *b = back->asBitmap();
        EXPECT_EQ(b->size(), (Size{100, 50}));
        int compression = 0;
        float factor = 0;
        b->getCompression(&compression, &factor);
        EXPECT_EQ(compression, c.compression);
        int maxDifference = 0;
        for (int y = 0; y < 100; ++y)
            for (int i = 0; i < 600; ++i)
                maxDifference = std::max(maxDifference,
                                         std::abs(int(b->bitmapData()[y * b->bytesPerRow() + i])
                                                  - int(source->bitmapData()[y * source->bytesPerRow() + i])));
        if (c.expectedFactorBelow == 0) {
            EXPECT_EQ(factor, 0.0f);
            EXPECT_EQ(maxDifference, 0);
        } else {
            EXPECT_LT(maxDifference, 40);
            EXPECT_LT(factor, float(c.expectedFactorBelow));
            if (c.factor == 10) {
                EXPECT_EQ(factor, 10.0f);
            }
        }
    }
}

TEST(TIFFEncoding, UnknownCodesAreWrittenAsLZWAndOddLayoutsRefused)
{
    auto source = gradient(8, 8);
    QString error;
    auto back = imageRepWithData(
        ImageBytes::fromByteArray(source->TIFFRepresentationUsingCompression(4 /* CCITT fax */, 0, &error)));
    ASSERT_TRUE(back) << back.error.toStdString();
    int compression = 0;
    // Only the code matters here, so no place is given for the factor.
    back.rep->asBitmap()->getCompression(&compression, nullptr);
    EXPECT_EQ(compression, 5);

    // Allocating this layout works but encoding it does not: the refusal shows as an empty array
    // together with a reason.
    auto cmyk = BitmapImageRep::allocate(4, 4, 8, 4, false, false, ColorSpace::DeviceCMYK);
    EXPECT_TRUE(cmyk->TIFFRepresentation(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
