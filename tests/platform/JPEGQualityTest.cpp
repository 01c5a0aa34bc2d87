/*
 * Checks the conversion between a factor and a JPEG quality, and the quality estimated from the
 * quantisation tables in a stream. The streams come from two sources: writeJPEG has libjpeg
 * produce them at a known quality, while dqtSegment and stream build them byte by byte, so that a
 * test can set or spoil one field. Both kinds go through estimate, where 1 to 100 is a quality and
 * 0 means that none was found. The later tests cut and corrupt such streams and expect 0 or a
 * value in range.
 */
#include "JPEGQuality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include <jpeglib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// libjpeg's own output, the peer the estimate must agree with.
Bytes writeJPEG(int quality, int components, bool tablesOnly = false)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The standard handler ends the process on a fatal libjpeg error, so no error path is needed
    // below.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and leaves it to the caller to free.
    // Buffer and size hold their final values once the tables are written or the compression is
    // finished.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    const int width = 16, height = 8;
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    // TRUE keeps the table values within 255, as baseline JPEG needs. At quality 1 the scale is
    // 5000 %, so an entry of 16 would otherwise become 800.
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (tablesOnly) {
        jpeg_write_tables(&cinfo);
    } else {
        jpeg_start_compress(&cinfo, TRUE);
        std::vector<JSAMPLE> row(size_t(width * components));
        for (int y = 0; y < height; ++y) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = JSAMPLE((i * 37 + size_t(y) * 11) & 0xff);
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_compress(&cinfo);
    }
    // Destroying the compressor does not free the output buffer, so it can still be copied here
    // and must then be freed separately.
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

int estimate(const Bytes &bytes) { return estimateJPEGQuality(bytes.data(), bytes.size()); }

// ITU T.81 Annex K tables, natural order: what libjpeg uses at quality 50.
constexpr int kAnnexKLuminance[64] = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99,
};
constexpr int kAnnexKChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// Zigzag position k -> natural index, as DQT stores coefficients.
constexpr int kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// A DQT segment holding one table given in natural order, each value
// scaled by `scale` and limited to 1 ... `limit`.
Bytes dqtSegment(int id, const int *natural, bool sixteenBit, double scale = 1.0, int limit = 32767)
{
    // The two zero bytes hold the place of the length, which is filled in at the end. The fifth
    // byte carries the precision in its upper half (1 for 16-bit values) and the table id in its
    // lower half.
    Bytes segment{0xff, 0xdb, 0x00, 0x00, uint8_t((sixteenBit ? 0x10 : 0x00) | id)};
    for (int k = 0; k < 64; ++k) {
        int value = int(natural[kZigzag[k]] * scale);
        value = value < 1 ? 1 : value > limit ? limit : value;
        if (sixteenBit)
            segment.push_back(uint8_t(value >> 8));
        // In an 8-bit table a value above 255 would lose its upper byte here, so a caller that
        // scales such a table passes a limit of 255.
        segment.push_back(uint8_t(value & 0xff));
    }
    // The length counts its own two bytes but not the marker: 69 - 2 = 67 for an 8-bit table, 133
    // - 2 = 131 for a 16-bit one.
    const size_t length = segment.size() - 2;
    segment[2] = uint8_t(length >> 8);
    segment[3] = uint8_t(length & 0xff);
    return segment;
}

// Joins the segments as they are between SOI and EOI, without checking them, so damaged ones pass
// through unchanged.
Bytes stream(std::initializer_list<Bytes> segments)
{
    Bytes out{0xff, 0xd8};
    for (const Bytes &segment : segments)
        out.insert(out.end(), segment.begin(), segment.end());
    out.push_back(0xff);
    out.push_back(0xd9);
    return out;
}

} // namespace

TEST(JPEGQuality, FactorAndQualityConvert)
{
    // The cases cover rounding, both limits and NaN. Factor 36 gives 100 - 90 + 0.5 = 10.5 and so
    // 10; factor 40 gives 0.5, whose floor 0 is raised to 1; factor -4 gives 110.5, which is
    // lowered to 100.
    struct Case {
        float factor;
        int quality;
    };
    // q = floor(100 - 2.5 f + 0.5), limited to 1 ... 100.
    const Case cases[] = {
        {10.0f, 75}, {0.0f, 100},  {5.0f, 88},
        {36.0f, 10}, {39.6f, 1},   {40.0f, 1},
        {80.0f, 1},  {-4.0f, 100}, {std::numeric_limits<float>::quiet_NaN(), 100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jpegQualityForFactor(c.factor), c.quality) << "factor " << c.factor;

    // The inverse is (100 - q) / 2.5. The results 10 and 0 are exact in a float and compared as
    // such, while 4.8 and 39.6 are not and need the tolerant comparison.
    EXPECT_EQ(jpegFactorForQuality(75), 10.0f);
    EXPECT_EQ(jpegFactorForQuality(100), 0.0f);
    EXPECT_FLOAT_EQ(jpegFactorForQuality(88), 4.8f);
    EXPECT_FLOAT_EQ(jpegFactorForQuality(1), 39.6f);
}

TEST(JPEGQuality, FactorRoundTrip)
{
    EXPECT_EQ(jpegFactorForQuality(jpegQualityForFactor(10.0f)), 10.0f);
    // Factor 5 is quality 87.5, written as 88, read back as a finer 4.8.
    const float back = jpegFactorForQuality(jpegQualityForFactor(5.0f));
    EXPECT_LT(back, 10.0f);
    EXPECT_FLOAT_EQ(back, 4.8f);
}

TEST(JPEGQuality, EstimatesEveryLibjpegQualityExactly)
{
    // Grey files carry the luminance table alone, so one table must be enough. The low end is
    // tight: quality 1 limits all entries to 255, while quality 2 (scale 2500 %) differs just in
    // the luminance entry 10, which becomes 250.
    for (int quality = 1; quality <= 100; ++quality) {
        EXPECT_EQ(estimate(writeJPEG(quality, 3)), quality) << "colour, quality " << quality;
        EXPECT_EQ(estimate(writeJPEG(quality, 1)), quality) << "grey, quality " << quality;
    }
}

TEST(JPEGQuality, EstimatesTablesOnlyStreams)
{
    // The abbreviated SOI, DQT, DHT, EOI stream of a TIFF JPEGTables field.
    for (int quality : {1, 10, 50, 75, 90, 99, 100})
        EXPECT_EQ(estimate(writeJPEG(quality, 3, true)), quality) << "quality " << quality;
}

TEST(JPEGQuality, ReadsHandMadeTables)
{
    // Quality 50 is the Annex K tables themselves; quality 25 doubles them
    // (scale 5000 / 25 = 200 %), limited to 255.
    EXPECT_EQ(estimate(stream({dqtSegment(0, kAnnexKLuminance, false)})), 50);
    // The same values stored in two bytes each must give the same answer as in one byte.
    EXPECT_EQ(estimate(stream({dqtSegment(0, kAnnexKLuminance, true)})), 50);
    EXPECT_EQ(estimate(stream({dqtSegment(0, kAnnexKLuminance, true), dqtSegment(1, kAnnexKChrominance, true)})), 50);
    EXPECT_EQ(estimate(stream({dqtSegment(0, kAnnexKLuminance, false, 2.0, 255),
                               dqtSegment(1, kAnnexKChrominance, false, 2.0, 255)})),
              25);

    // Two tables in one segment.
    Bytes both = dqtSegment(0, kAnnexKLuminance, false, 2.0, 255);
    const Bytes second = dqtSegment(1, kAnnexKChrominance, false, 2.0, 255);
    // Skips the second segment's marker and length, so that its id byte and 64 values follow the
    // first table directly. The joined length is then 67 + 65 = 132.
    both.insert(both.end(), second.begin() + 4, second.end());
    const size_t length = both.size() - 2;
    both[2] = uint8_t(length >> 8);
    both[3] = uint8_t(length & 0xff);
    EXPECT_EQ(estimate(stream({both})), 25);

    // Markers without a length and fill bytes before a marker are allowed.
    EXPECT_EQ(estimate(stream({Bytes{0xff, 0xd0, 0xff, 0xff}, dqtSegment(0, kAnnexKLuminance, false)})), 50);
}

TEST(JPEGQuality, NoTablesGiveZero)
{
    EXPECT_EQ(estimateJPEGQuality(nullptr, 0), 0);
    EXPECT_EQ(estimate({}), 0);
    EXPECT_EQ(estimate(stream({})), 0);
    EXPECT_EQ(estimate({0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a}), 0);

    // The table itself is intact; with the first two bytes gone the stream starts at the DQT
    // marker, and that alone must give 0.
    Bytes noSOI = stream({dqtSegment(0, kAnnexKLuminance, false)});
    noSOI.erase(noSOI.begin(), noSOI.begin() + 2);
    EXPECT_EQ(estimate(noSOI), 0);
}

TEST(JPEGQuality, HostileSegmentsGiveZero)
{
    const Bytes table = dqtSegment(0, kAnnexKLuminance, false);
    // Changes the stated length and leaves the bytes as they are; the true value is 67. Lengths 0
    // and 1 cannot even cover the length field, and 2 states an empty segment, which leaves the
    // table bytes where a marker should be.
    auto withLength = [&](size_t length) {
        Bytes segment = table;
        segment[2] = uint8_t(length >> 8);
        segment[3] = uint8_t(length & 0xff);
        return segment;
    };
    Bytes badPrecision = table;
    // Precision 2 is undefined, as 0 means 8-bit and 1 means 16-bit values.
    badPrecision[4] = 0x20;
    Bytes badId = table;
    // Table ids run from 0 to 3, so 4 is the first one out of range.
    badId[4] = 0x04;

    const Bytes cases[] = {
        stream({withLength(0)}),
        stream({withLength(1)}),
        stream({withLength(2)}),
        stream({withLength(60)}),     // shorter than one table
        stream({withLength(0xffff)}), // longer than the bytes
        stream({badPrecision}),
        stream({badId}),
        stream({Bytes{0xff, 0xe0, 0xff, 0xff}, table}), // APP0 claiming 64 KiB
        stream({Bytes{0x00, 0x01}, table}),             // no marker where one must be
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(estimate(cases[i]), 0) << "case " << i;
}

TEST(JPEGQuality, TruncatedStreamsAreReadOnlyAsFarAsTheyGo)
{
    const Bytes full = writeJPEG(83, 3);
    // SOI (2) + JFIF APP0 (2 + 16) + DQT marker (2), length (2), id (1),
    // 64 values: table 0 is complete after 89 bytes.
    const size_t firstTableEnd = 89;
    // Pins the DQT marker at offset 20, since the end worked out above (20 + 2 + 2 + 1 + 64 = 89)
    // holds only if libjpeg writes the segments in this order.
    ASSERT_EQ(full[20], 0xff);
    ASSERT_EQ(full[21], 0xdb);
    for (size_t size = 0; size <= full.size(); ++size) {
        // An exact-size copy, so that reading past the end is caught.
        const Bytes prefix(full.begin(), full.begin() + std::ptrdiff_t(size));
        const int quality = estimate(prefix);
        // From 89 bytes on the luminance table alone must give 83, and the bytes that follow must
        // not change the answer, even when the second table is cut.
        if (size < firstTableEnd)
            EXPECT_EQ(quality, 0) << "prefix " << size;
        else
            EXPECT_EQ(quality, 83) << "prefix " << size;
    }
}

TEST(JPEGQuality, RandomBytesDoNotCrash)
{
    // The fixed seed makes each run use the same bytes, so a failure can be repeated.
    std::mt19937 random(1234);
    const Bytes real = writeJPEG(60, 3);
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes = real;
        // Flip a few bytes of a real stream, or start from noise after SOI.
        if (round % 2 == 0) {
            for (int i = 0; i < 8; ++i)
                bytes[random() % bytes.size()] = uint8_t(random());
        } else {
            // Leaves 2 to 301 bytes. The first two are still the SOI of the real stream, and about
            // a third of the rest are set to 0xFF so that marker-like pairs are frequent.
            bytes.resize(2 + random() % 300);
            for (size_t i = 2; i < bytes.size(); ++i)
                bytes[i] = uint8_t(random() % 3 == 0 ? 0xff : random());
        }
        // Cuts at a random length from 0 to the whole and copies to that exact size, so a memory
        // checker can notice a read past the end.
        const Bytes exact(bytes.begin(), bytes.begin() + std::ptrdiff_t(random() % (bytes.size() + 1)));
        const int quality = estimate(exact);
        EXPECT_GE(quality, 0);
        EXPECT_LE(quality, 100);
    }
}
