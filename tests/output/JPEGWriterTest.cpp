/*
 * Checks the JPEG writer's output at three levels: the exact marker segments and their payloads,
 * the pixels after decoding, and byte equality with a stream that libjpeg makes directly. Test
 * bitmaps go through one helper that runs the writer and captures what it prints; the result is
 * then split into segments, decoded or compared whole. Expected quantization tables are computed
 * here from the standard's example tables, independently of the writer. The last tests cover
 * refused sizes and layouts and a filter that throws midway, each with the message the caller
 * receives. Where segments are indexed by position, the marker order is asserted first, because
 * the later indexes depend on it.
 */
#include "ImageRep.h"
#include "JPEGWriter.h"
#include "OutputTestSupport.h"
#include "QLStreamOutputFilter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <tiffio.h>

#include <QFile>

#include <array>
#include <new>

namespace {

// The example tables of the JPEG standard, Annex K.1 and K.2, row by row.
constexpr int kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// The largest entry here is 99, against 121 in the luminance table, so as the quality falls this
// table passes 255 later than the other.
constexpr int kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Row-major index of the k-th coefficient in zig-zag order: the
// anti-diagonals row + column = s, walked downwards for odd s, upwards for even s.
std::array<int, 64> zigzag()
{
    // On the anti-diagonal s, first and last bound the rows that lie inside the 8 x 8 block: s = 9
    // has rows 2 to 7. The order begins 0, 1, 8, 16, 9, 2: s = 1 gives rows 0 and 1, s = 2 gives
    // rows 2, 1 and 0.
    std::array<int, 64> order{};
    int k = 0;
    for (int s = 0; s <= 14; ++s) {
        const int first = std::max(0, s - 7), last = std::min(7, s);
        for (int i = 0; i <= last - first; ++i) {
            const int row = (s % 2 == 1) ? first + i : last - i;
            // The column is s - row, and the bounds on row keep it within 0 to 7, so k reaches
            // exactly 64 and each index is written once.
            order[size_t(k++)] = row * 8 + (s - row);
        }
    }
    return order;
}

// A table as the stream carries it: zig-zag order, scaled by scale percent.
std::vector<int> scaledTable(const int *table, int scale)
{
    std::vector<int> out;
    // Adding 50 rounds to the nearest integer: 11 at 50 percent is (550 + 50) / 100 = 6. The lower
    // limit matters at scale 0, where each entry would be 0, which is no valid divisor; the upper
    // one is the largest value libjpeg accepts.
    for (int index : zigzag())
        out.push_back(std::clamp((table[index] * scale + 50) / 100, 1, 32767));
    return out;
}

// A number of -1 means the payload was empty. Empty entries mean its length did not match one
// table, so comparing entries also catches a malformed segment.
struct QuantTable {
    int number = -1;
    bool sixteenBit = false;
    std::vector<int> entries;
};

// A DQT segment that holds exactly one table.
QuantTable parseDQT(const Segment &s)
{
    QuantTable t;
    if (s.payload.empty())
        return t;
    // One byte holds both fields: the low four bits are the table number, the high four the
    // precision, 0 for 8-bit and 1 for 16-bit entries. 0x11 is therefore table 1 with 16-bit
    // entries.
    t.number = s.payload[0] & 15;
    t.sixteenBit = (s.payload[0] >> 4) == 1;
    // The length must be exact, 65 bytes for 8-bit entries and 129 for 16-bit ones. A segment with
    // a second table appended returns without entries rather than with the first table only.
    const size_t expected = 1 + 64 * (t.sixteenBit ? 2 : 1);
    if (s.payload.size() != expected)
        return t;
    // Entries stay in the zig-zag order of the stream, which is what scaledTable gives too.
    // Sixteen-bit values have the high byte first: 0x01 0x07 is 263.
    for (int i = 0; i < 64; ++i)
        t.entries.push_back(t.sixteenBit ? s.payload[1 + 2 * i] << 8 | s.payload[2 + 2 * i] : s.payload[1 + i]);
    return t;
}

// The pointers refer to elements of the vector passed in, which must outlive the result and stay
// unchanged; a temporary must not be passed. They keep the order of the stream.
std::vector<const Segment *> segmentsWith(const std::vector<Segment> &all, uint8_t marker)
{
    std::vector<const Segment *> found;
    for (const Segment &s : all)
        if (s.marker == marker)
            found.push_back(&s);
    return found;
}

// The APP0 payload without its length: the identifier with its zero byte, version 1.1, density
// unit 0 with 1 x 1 as 16-bit values, and no thumbnail. These 14 bytes and the two of the length
// field make the 0x10 at the start of the stream.
const Bytes kJFIF = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
const char kCaution[] = "Caution: quantization tables are too coarse for baseline JPEG";

QByteArray jfif(const BitmapImageRep &rep, int q, QString *stderrText = nullptr)
{
    // GoogleTest allows one capture of stderr at a time. It begins and ends within this call,
    // before any expectation is reported, so that calls can follow one another in a single
    // comparison and failure messages are not swallowed.
    testing::internal::CaptureStderr();
    QString error;
    const QByteArray out = writeJFIFJpgQFactor(rep, q, &error);
    const std::string printed = testing::internal::GetCapturedStderr();
    if (stderrText)
        *stderrText = QString::fromStdString(printed);
    // This does not stop the test: an empty result is reported here and still returned.
    // Comparisons of two results therefore cannot pass unnoticed because both are empty.
    EXPECT_FALSE(out.isEmpty()) << error.toStdString();
    return out;
}

TEST(JPEGWriter, RGBStreamHasTheJFIFBaselineLayout)
{
    const auto rep = meshedBitmap(smoothPixels(300, 20, 3), ColorSpace::CalibratedRGB);
    QString printed;
    const QByteArray out = jfif(*rep, 75, &printed);
    EXPECT_TRUE(printed.isEmpty()) << printed.toStdString();
    EXPECT_TRUE(out.startsWith(QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11)));
    EXPECT_TRUE(out.endsWith("\xFF\xD9"));

    QString failure;
    const auto segments = jpegSegments(out, &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // SOI, APP0, two DQT, SOF0, four DHT, SOS and EOI. The assertion makes the fixed indexes from
    // 1 to 9 used below valid.
    const std::vector<uint8_t> order = {0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9};
    ASSERT_EQ(markersOf(segments), order);

    EXPECT_EQ(segments[1].payload, kJFIF);

    const QuantTable luminance = parseDQT(segments[2]);
    const QuantTable chrominance = parseDQT(segments[3]);
    EXPECT_EQ(luminance.number, 0);
    EXPECT_FALSE(luminance.sixteenBit);
    EXPECT_EQ(luminance.entries, scaledTable(kLuminance, 50));
    ASSERT_FALSE(luminance.entries.empty());
    EXPECT_EQ(luminance.entries[0], 8); // 16 halved
    EXPECT_EQ(chrominance.number, 1);
    EXPECT_EQ(chrominance.entries, scaledTable(kChrominance, 50));

    // Precision, height 20, width 300, three components: Y 2x2 on table 0,
    // Cb and Cr 1x1 on table 1.
    const Bytes frame = {8, 0, 20, 1, 44, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    EXPECT_EQ(segments[4].payload, frame);

    // The standard Huffman tables (Annex K.3): class and number, the code
    // counts per length, and for DC the twelve symbols 0 ... 11.
    const Bytes dcLuminance = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    const Bytes acLuminance = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D};
    const Bytes dcChrominance = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
    const Bytes acChrominance = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
    const struct {
        uint8_t tableClassAndNumber;
        const Bytes &counts;
        size_t symbols;
    } huffman[] = {
        {0x00, dcLuminance, 12}, {0x10, acLuminance, 162}, {0x01, dcChrominance, 12}, {0x11, acChrominance, 162}};
    for (size_t i = 0; i < 4; ++i) {
        const Bytes &p = segments[5 + i].payload;
        // The payload is one byte for class and number, 16 code counts and then the symbols, so
        // the size is 17 plus their sum: 12 for each DC table, 162 for each AC table. It must be
        // asserted before the bytes are indexed.
        ASSERT_EQ(p.size(), 17 + huffman[i].symbols) << "table " << i;
        EXPECT_EQ(p[0], huffman[i].tableClassAndNumber);
        EXPECT_EQ(Bytes(p.begin() + 1, p.begin() + 17), huffman[i].counts);
        if (huffman[i].symbols == 12) {
            for (uint8_t v = 0; v < 12; ++v)
                EXPECT_EQ(p[17 + v], v);
        }
    }

    // Three components: the first uses DC and AC table 0, the other two table 1. The last three
    // bytes, 0, 63 and 0, select all coefficients in a single pass, as a sequential JPEG requires.
    const Bytes scan = {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    EXPECT_EQ(segments[9].payload, scan);
    EXPECT_GT(segments[9].scanBytes, 100u);
}

struct QualityCase {
    int quality;
    int scale;             // percent of the standard tables
    bool luminanceSixteen; // some entry above 255
    bool chrominanceSixteen;
};

class JPEGQuality : public testing::TestWithParam<QualityCase> {};

// The two tables are judged separately, since they do not become coarse together: at quality 20
// the scale is 250 percent, so 121 becomes 303 and needs 16 bits, while 99 becomes 248 and still
// fits in 8.
TEST_P(JPEGQuality, ScalesTheStandardTablesAndMarksCoarseOnes)
{
    const QualityCase c = GetParam();
    const auto rep = meshedBitmap(smoothPixels(40, 24, 3), ColorSpace::CalibratedRGB);
    QString printed;
    const QByteArray out = jfif(*rep, c.quality, &printed);
    const auto segments = jpegSegments(out);
    const auto tables = segmentsWith(segments, 0xDB);
    ASSERT_EQ(tables.size(), 2u);
    const QuantTable luminance = parseDQT(*tables[0]);
    const QuantTable chrominance = parseDQT(*tables[1]);
    EXPECT_EQ(luminance.sixteenBit, c.luminanceSixteen);
    EXPECT_EQ(chrominance.sixteenBit, c.chrominanceSixteen);
    EXPECT_EQ(tables[0]->payload[0], c.luminanceSixteen ? 0x10 : 0x00);
    EXPECT_EQ(tables[1]->payload[0], c.chrominanceSixteen ? 0x11 : 0x01);
    EXPECT_EQ(luminance.entries, scaledTable(kLuminance, c.scale));
    EXPECT_EQ(chrominance.entries, scaledTable(kChrominance, c.scale));

    const bool baseline = !c.luminanceSixteen && !c.chrominanceSixteen;
    // One 16-bit table is enough to rule out a baseline frame. The frame marker must then be SOF1
    // (extended sequential) instead of SOF0, and the caution is expected on stderr; a baseline
    // stream must print nothing.
    EXPECT_EQ(segmentsWith(segments, 0xC0).size(), baseline ? 1u : 0u);
    EXPECT_EQ(segmentsWith(segments, 0xC1).size(), baseline ? 0u : 1u);
    if (!baseline)
        EXPECT_EQ(printed.trimmed(), QLatin1String(kCaution));
    else
        EXPECT_TRUE(printed.isEmpty()) << printed.toStdString();
    // Even the coarsest stream must remain readable by libjpeg; how close its pixels are is not
    // checked here.
    EXPECT_FALSE(decodeJPEG(out).samples.empty());
}

// scale = 5000 / q below 50, else 200 - 2q. The largest luminance entry is
// 121: 121 x 208% = 252 still fits 8 bits (q 24), 121 x 217% = 263 does not
// (q 23); the largest chrominance entry, 99, from 259% on (q 19 gives 263%).
INSTANTIATE_TEST_SUITE_P(Qualities, JPEGQuality,
                         testing::Values(QualityCase{75, 50, false, false}, QualityCase{50, 100, false, false},
                                         QualityCase{100, 0, false, false}, QualityCase{24, 208, false, false},
                                         QualityCase{23, 217, true, false}, QualityCase{20, 250, true, false},
                                         QualityCase{19, 263, true, true}, QualityCase{10, 500, true, true},
                                         QualityCase{1, 5000, true, true}),
                         [](const testing::TestParamInfo<QualityCase> &param) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and requires them to be unique, so a quality may be listed
                             // once and must not be negative.
                             return "Q" + std::to_string(param.param.quality);
                         });

TEST(JPEGWriter, QualityIsLimitedToOneToHundred)
{
    const auto rep = meshedBitmap(smoothPixels(40, 24, 3), ColorSpace::CalibratedRGB);
    const QByteArray one = jfif(*rep, 1);
    EXPECT_EQ(jfif(*rep, 0), one);
    EXPECT_EQ(jfif(*rep, -5), one);
    EXPECT_EQ(jfif(*rep, 150), jfif(*rep, 100));
    // Without this line a writer that ignored the quality altogether would pass the comparisons
    // above.
    EXPECT_NE(jfif(*rep, 100), one);
}

TEST(JPEGWriter, GreyAndCMYKStreams)
{
    const auto grey = meshedBitmap(smoothPixels(30, 10, 1), ColorSpace::CalibratedWhite);
    const auto greySegments = jpegSegments(jfif(*grey, 75));
    // With one component there is a single quantization table and one DC and one AC Huffman table,
    // so the frame header moves from index 4 to index 3.
    const std::vector<uint8_t> greyOrder = {0xD8, 0xE0, 0xDB, 0xC0, 0xC4, 0xC4, 0xDA, 0xD9};
    ASSERT_EQ(markersOf(greySegments), greyOrder);
    EXPECT_EQ(greySegments[1].payload, kJFIF);
    // Height 10 and width 30, then one component with number 1, sampling 1x1 and quantization
    // table 0.
    EXPECT_EQ(greySegments[3].payload, (Bytes{8, 0, 10, 0, 30, 1, 1, 0x11, 0}));
    EXPECT_EQ(greySegments[4].payload[0], 0x00);
    EXPECT_EQ(greySegments[5].payload[0], 0x10);
    EXPECT_EQ(greySegments[6].payload, (Bytes{1, 1, 0x00, 0, 63, 0}));

    // CMYK: still JFIF and no Adobe segment; components 1 ... 4, all 1x1,
    // the first on table 0, the others on table 1.
    const auto cmyk = meshedBitmap(smoothPixels(30, 10, 4), ColorSpace::DeviceCMYK);
    const auto cmykSegments = jpegSegments(jfif(*cmyk, 75));
    const std::vector<uint8_t> cmykOrder = {0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9};
    ASSERT_EQ(markersOf(cmykSegments), cmykOrder);
    EXPECT_EQ(cmykSegments[1].payload, kJFIF);
    EXPECT_EQ(parseDQT(cmykSegments[2]).entries, scaledTable(kLuminance, 50));
    EXPECT_EQ(parseDQT(cmykSegments[3]).entries, scaledTable(kChrominance, 50));
    EXPECT_EQ(cmykSegments[4].payload, (Bytes{8, 0, 10, 0, 30, 4, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1, 4, 0x11, 1}));
    EXPECT_EQ(cmykSegments[9].payload, (Bytes{4, 1, 0x00, 2, 0x11, 3, 0x11, 4, 0x11, 0, 63, 0}));
}

TEST(JPEGWriter, DecodesCloseToTheInput)
{
    struct Case {
        const char *name;
        ColorSpace space;
        int channels;
    } cases[] = {{"grey", ColorSpace::DeviceWhite, 1},
                 {"RGB", ColorSpace::CalibratedRGB, 3},
                 {"CMYK", ColorSpace::DeviceCMYK, 4}};
    for (const Case &c : cases) {
        // 600 pixels: three runs of the row reader, the last one short.
        const Pixels pixels = smoothPixels(600, 48, c.channels);
        const auto rep = meshedBitmap(pixels, c.space);
        QString failure;
        // The loss is measured as a mean over the samples, since single samples may differ more
        // after quantization.
        const Pixels decoded = decodeJPEG(jfif(*rep, 75), &failure);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_EQ(decoded.channels, c.channels) << c.name;
        EXPECT_LT(meanAbsoluteError(decoded, pixels), kQ75MeanError) << c.name;
    }
}

// The reference pixels come from libtiff directly, not from the program's own decoder, so an error
// in reading the picture shows up here as well as one in writing it.
TEST(JPEGWriter, APhotographDecodesCloseToLibtiffsPixels)
{
    const QString path = corpusFile(QStringLiteral("libtiff/quad-lzw-compat.tiff"));
    const DecodeResult decoded = imageRepWithContentsOfFile(path);
    ASSERT_TRUE(decoded) << decoded.error.toStdString();
    const BitmapImageRep *rep = decoded.rep->asBitmap();
    ASSERT_NE(rep, nullptr);

    Pixels reference;
    TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // Three bytes per pixel without padding: this holds only for a file with 8-bit interleaved
    // RGB, which the chosen picture has to be. Widening w first keeps the product from overflowing
    // 32 bits.
    reference = {int(w), int(h), 3, Bytes(size_t(w) * h * 3)};
    for (uint32_t y = 0; y < h; ++y)
        ASSERT_EQ(TIFFReadScanline(tif, reference.samples.data() + size_t(y) * w * 3, y), 1);
    TIFFClose(tif);

    const Pixels jpeg = decodeJPEG(jfif(*rep, 75));
    // A photograph keeps more detail than the smooth fixtures.
    EXPECT_LT(meanAbsoluteError(jpeg, reference), 4.0);
}

// libjpeg's own compression of the pixels straight from memory: its
// defaults, the quality without baseline forcing, JFIF density unit 0, 1 x 1.
QByteArray plainLibjpeg(const Pixels &p, int quality)
{
    // The error manager must be set before the compressor is created. The standard one ends the
    // process on a fatal error, so the helper must be given only pictures libjpeg accepts, with
    // one channel or three.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(p.width);
    cinfo.image_height = JDIMENSION(p.height);
    cinfo.input_components = p.channels;
    cinfo.in_color_space = p.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also reset the
    // quantization tables and the density, so the quality and the density fields must come after
    // them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, FALSE);
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg advances next_scanline itself with each row it takes. The cast is needed because its
    // interface takes non-const rows, although the compressor only reads them.
    while (cinfo.next_scanline < cinfo.image_height) {
        auto *row = const_cast<JSAMPLE *>(p.samples.data())
            + size_t(cinfo.next_scanline) * size_t(p.width) * size_t(p.channels);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing writes the last bytes and brings buffer and size up to date, so both are read only
    // afterwards. Destroying the compressor does not release this buffer; it came from malloc and
    // is freed here once copied.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

TEST(JPEGWriter, GivesLibjpegsOwnStreamForRGBAndGrey)
{
    // Small images are read on demand, large ones (from 256 K pixels) by a
    // second thread ahead of the compressor.
    for (const auto &[width, height] : {std::pair{300, 9}, std::pair{700, 500}}) {
        // 300 x 9 is 2,700 pixels and 700 x 500 is 350,000, so the sizes fall on either side of
        // the limit of 262,144. Equal bytes on both sides show that the way of reading leaves no
        // trace in the stream.
        const Pixels rgb = noisyPixels(width, height, 3, 12);
        EXPECT_EQ(jfif(*meshedBitmap(rgb, ColorSpace::CalibratedRGB), 75), plainLibjpeg(rgb, 75))
            << width << " x " << height;
        const Pixels grey = smoothPixels(width, height, 1);
        EXPECT_EQ(jfif(*meshedBitmap(grey, ColorSpace::DeviceWhite), 30), plainLibjpeg(grey, 30))
            << width << " x " << height;
    }
}

TEST(JPEGWriter, EveryLayoutOfTheSamePixelsGivesTheSameStream)
{
    // Noise makes neighbouring samples differ, so a swapped channel or a shifted row would change
    // the stream, which a smooth picture could hide.
    const Pixels rgb = noisyPixels(300, 9, 3, 1);
    const QByteArray reference = jfif(*meshedBitmap(rgb, ColorSpace::CalibratedRGB), 75);
    EXPECT_EQ(jfif(*meshedBitmap(rgb, ColorSpace::DeviceRGB), 75), reference);
    EXPECT_EQ(jfif(*meshedBitmap(rgb, ColorSpace::CalibratedRGB, true), 75), reference);
    EXPECT_EQ(jfif(*planarBitmap(rgb, ColorSpace::CalibratedRGB), 75), reference);
    EXPECT_EQ(jfif(*sixteenBitBitmap(rgb, ColorSpace::CalibratedRGB), 75), reference);

    // Inverted grey is delivered as grey levels, 0 = black.
    const Pixels grey = noisyPixels(300, 9, 1, 2);
    const QByteArray greyReference = jfif(*meshedBitmap(grey, ColorSpace::CalibratedWhite), 75);
    EXPECT_EQ(jfif(*meshedBitmap(inverted(grey), ColorSpace::DeviceBlack), 75), greyReference);
    EXPECT_EQ(jfif(*planarBitmap(grey, ColorSpace::DeviceWhite), 75), greyReference);

    const Pixels cmyk = noisyPixels(300, 9, 4, 3);
    EXPECT_EQ(jfif(*planarBitmap(cmyk, ColorSpace::DeviceCMYK), 75),
              jfif(*meshedBitmap(cmyk, ColorSpace::DeviceCMYK), 75));
}

TEST(JPEGWriter, AlphaIsDroppedAfterUnpremultiplying)
{
    // Premultiplied RGBA: opaque, transparent (stray colour bytes) and
    // (100, 50, 0) at alpha 100, which the row reader returns as (255, 128, 0).
    const Bytes rgba = {10, 20, 30, 255, 200, 100, 50, 0, 100, 50, 0, 100};
    const Bytes straight = {10, 20, 30, 0, 0, 0, 255, 128, 0};
    auto withAlpha = BitmapImageRep::allocate(3, 1, 8, 4, true, false, ColorSpace::DeviceRGB);
    // One row of 12 bytes is filled, so padding at the end of a row cannot matter; with more rows
    // a plain copy would need the row length.
    std::copy(rgba.begin(), rgba.end(), withAlpha->bitmapData());
    const Pixels expected{3, 1, 3, straight};
    // Comparing two streams avoids a tolerance: JPEG is lossy, but equal samples at the same
    // quality compress to equal bytes. The value 128 is 50 x 255 / 100 = 127.5, rounded up.
    EXPECT_EQ(jfif(*withAlpha, 75), jfif(*meshedBitmap(expected, ColorSpace::DeviceRGB), 75));
}

// Collects what reaches it, so a test can see that nothing did.
struct Collector : QLStreamOutputFilter {
    QByteArray bytes;
    // The stream is a member of the same object, so a Collector must not be copied while in use:
    // the copy's filter would be given the address of the first object's bytes.
    Collector() { setStream(&bytes); }
};

TEST(JPEGWriter, RefusedImagesWriteNothingAndTheNextOneWorks)
{
    struct Case {
        int width, height;
        const char *message;
    } cases[] = {
        // libjpeg takes at most 65,500 pixels a side, though the JFIF
        // header could say 65,535.
        {65501, 1, "Maximum image dimension for JFIF is 65500 pixels"},
        {1, 65501, "Maximum image dimension for JFIF is 65500 pixels"},
        {70000, 1, "Maximum image dimension for JFIF is 65500 pixels"},
    };
    for (const Case &c : cases) {
        const auto rep = BitmapImageRep::allocate(c.width, c.height, 8, 3, false, false, ColorSpace::CalibratedRGB);
        ASSERT_TRUE(rep);
        Collector sink;
        QString error;
        EXPECT_FALSE(writeJPGimageData(*rep, sink, 75, &error));
        EXPECT_EQ(error.toStdString(), c.message);
        // The end is signalled before the check, so that bytes still held back in the filter would
        // reach the collector and be noticed.
        sink.endOfStream();
        EXPECT_TRUE(sink.bytes.isEmpty());

        // Cleared so that the message checked next comes from the second entry point and is not
        // left over from the first.
        error.clear();
        EXPECT_TRUE(writeJFIFJpgQFactor(*rep, 75, &error).isEmpty());
        EXPECT_EQ(error.toStdString(), c.message);
    }
    const auto small = meshedBitmap(smoothPixels(8, 8, 3), ColorSpace::CalibratedRGB);
    EXPECT_FALSE(decodeJPEG(jfif(*small, 75)).samples.empty());

    // The largest side that is taken.
    const auto widest = BitmapImageRep::allocate(65500, 1, 8, 3, false, false, ColorSpace::CalibratedRGB);
    ASSERT_TRUE(widest);
    QString error;
    const QByteArray written = writeJFIFJpgQFactor(*widest, 75, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const Pixels decoded = decodeJPEG(written);
    EXPECT_EQ(decoded.width, 65500);
    EXPECT_EQ(decoded.height, 1);
}

TEST(JPEGWriter, RefusesALayoutThatDoesNotFitItsColourSpace)
{
    // One sample per pixel cannot be read as RGB.
    const auto rep = BitmapImageRep::allocate(4, 4, 8, 1, false, false, ColorSpace::DeviceRGB);
    QString error;
    // The refusal comes from the writer and not from the decoder of a finished stream: nothing is
    // returned, and the message names the count found and the count needed.
    EXPECT_TRUE(writeJFIFJpgQFactor(*rep, 75, &error).isEmpty());
    EXPECT_EQ(error,
              QStringLiteral("Wrong number of colour samples per pixel for the colour "
                             "space (1, not 3)"));
}

// A filter whose buffer cannot grow.
struct FailingFilter : QLNullEncodeFilter {
    int calls = 0;
    // The first call succeeds and the second throws, so the failure comes when part of the stream
    // has already been delivered.
    void processBytes(const uint8_t *, int32_t) override
    {
        if (++calls == 2)
            throw std::bad_alloc();
    }
};

TEST(JPEGWriter, AFilterThatFailsMidStreamEndsTheCompressionCleanly)
{
    // Noise compresses badly, so the stream fills several output buffers.
    const auto rep = meshedBitmap(noisyPixels(640, 480, 3, 9), ColorSpace::CalibratedRGB);
    FailingFilter filter;
    QString error;
    // The exception must not escape through the writer: the caller gets false and a message
    // instead.
    EXPECT_FALSE(writeJPGimageData(*rep, filter, 75, &error));
    EXPECT_EQ(error, QStringLiteral("Not enough memory for the JPEG data"));
    // Exactly two calls: the picture was large enough to reach the second one, and nothing more
    // was sent to the filter after it had thrown. The line below shows that a later compression of
    // the same picture still works.
    EXPECT_EQ(filter.calls, 2);
    EXPECT_FALSE(jfif(*rep, 75).isEmpty());
}

} // namespace
