// The walk over a JPEG's marker segments, on hand-made streams (fill bytes,
// stuffing, restart markers, damaged and cut segments) and on libjpeg's own
// output, and the readers that go through it agreeing on fill bytes.
#include "JPEGCodec.h"
#include "JPEGQuality.h"
#include "JPEGSegments.h"
#include "RasterRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using Bytes = std::vector<uint8_t>;
using Stop = JPEGSegments::Stop;

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kSOI = {0xff, 0xd8};
const Bytes kEOI = {0xff, 0xd9};

// A segment with a length field and `body` bytes of 0x11.
Bytes segment(uint8_t marker, size_t body)
{
    Bytes out = {0xff, marker, uint8_t((body + 2) >> 8), uint8_t(body + 2)};
    out.insert(out.end(), body, 0x11);
    return out;
}

struct Walked {
    std::vector<uint8_t> markers;
    std::vector<size_t> starts;
    std::vector<size_t> lengths;
    Stop stop = Stop::None;
    size_t position = 0;
};

Walked walk(const Bytes &bytes)
{
    Walked walked;
    JPEGSegments segments(bytes.data(), bytes.size());
    JPEGSegment s;
    while (segments.next(s)) {
        walked.markers.push_back(s.marker);
        walked.starts.push_back(s.start);
        walked.lengths.push_back(s.length);
        EXPECT_LE(s.end(), bytes.size());
        EXPECT_EQ(s.data, bytes.data() + s.body);
    }
    walked.stop = segments.stop();
    walked.position = segments.position();
    return walked;
}

} // namespace

TEST(JPEGSegments, WalksWellFormedAndDamagedStreams)
{
    const Bytes header = kSOI + segment(0xe0, 14) + segment(0xdb, 65);
    // Scan data with a stuffed 0xFF, a restart marker, and both after fill bytes.
    const Bytes scan = segment(0xda, 8)
        + Bytes{0x12, 0xff, 0x00, 0x34, 0xff, 0xd0, 0x56, 0xff, 0xff, 0x00, 0x78, 0xff, 0xff, 0xff, 0xd3, 0x9a};
    struct Case {
        const char *name;
        Bytes bytes;
        std::vector<uint8_t> markers;
        std::vector<size_t> starts;
        Stop stop;
        size_t position; // where the walk stood at its end
    };
    const Case cases[] = {
        {"whole", header + scan + kEOI, {0xe0, 0xdb, 0xda, 0xd9}, {2, 20, 89, 117}, Stop::EndOfImage, 119},
        {"fill bytes before markers",
         kSOI + Bytes{0xff, 0xff} + segment(0xe0, 14) + Bytes{0xff} + segment(0xdb, 65) + Bytes{0xff, 0xff} + kEOI,
         {0xe0, 0xdb, 0xd9},
         {2, 22, 92},
         Stop::EndOfImage,
         96},
        {"two scans, the second after a table",
         header + scan + segment(0xc4, 20) + scan + kEOI,
         {0xe0, 0xdb, 0xda, 0xc4, 0xda, 0xd9},
         {2, 20, 89, 117, 141, 169},
         Stop::EndOfImage,
         171},
        {"markers that stand alone: TEM, RST, a second SOI",
         kSOI + Bytes{0xff, 0x01, 0xff, 0xd5, 0xff, 0xd8} + segment(0xfe, 0) + kEOI,
         {0x01, 0xd5, 0xd8, 0xfe, 0xd9},
         {2, 4, 6, 8, 12},
         Stop::EndOfImage,
         14},
        {"a segment running past the end",
         kSOI + segment(0xe0, 14) + Bytes{0xff, 0xdb, 0x01, 0x00, 0x00},
         {0xe0},
         {2},
         Stop::EndOfData,
         20},
        {"a length field cut in two", kSOI + Bytes{0xff, 0xdb, 0x00}, {}, {}, Stop::EndOfData, 2},
        {"a zero length", kSOI + Bytes{0xff, 0xdb, 0x00, 0x00} + kEOI, {}, {}, Stop::Damaged, 2},
        {"a length of one",
         kSOI + segment(0xe0, 14) + Bytes{0xff, 0xdb, 0x00, 0x01, 0x00},
         {0xe0},
         {2},
         Stop::Damaged,
         20},
        {"no marker where one must be",
         kSOI + segment(0xe0, 14) + Bytes{0x00, 0xff, 0xd9},
         {0xe0},
         {2},
         Stop::Damaged,
         20},
        {"the file ends in fill bytes", kSOI + segment(0xe0, 14) + Bytes{0xff, 0xff}, {0xe0}, {2}, Stop::EndOfData, 20},
        {"the file ends in scan data", header + scan, {0xe0, 0xdb, 0xda}, {2, 20, 89}, Stop::EndOfData, 117},
        {"the scan data ends on 0xFF",
         header + scan + Bytes{0xff},
         {0xe0, 0xdb, 0xda},
         {2, 20, 89},
         Stop::EndOfData,
         118},
        {"the scan's header runs past the end",
         header + Bytes{0xff, 0xda, 0x00, 0x0c, 0x01},
         {0xe0, 0xdb},
         {2, 20},
         Stop::EndOfData,
         89},
        {"nothing after SOI", kSOI, {}, {}, Stop::EndOfData, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Walked walked = walk(c.bytes);
        EXPECT_EQ(walked.markers, c.markers);
        EXPECT_EQ(walked.starts, c.starts);
        EXPECT_EQ(walked.stop, c.stop);
        EXPECT_EQ(walked.position, c.position);
        // The check that a file is whole is the walk reaching EOI.
        EXPECT_EQ(jpegIsComplete(c.bytes.data(), c.bytes.size()), c.stop == Stop::EndOfImage);
    }
    // Bodies: the length field less its own two bytes, none for a marker alone.
    EXPECT_EQ(walk(header + scan + kEOI).lengths, (std::vector<size_t>{14, 65, 8, 0}));
}

namespace {

// libjpeg's output: progressive or baseline, with a restart marker every
// MCU row when asked, and a JFIF density of 300 dpi.
Bytes libjpegFile(bool progressive, bool restarts, int *scans)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    const int width = 96, height = 64;
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 60, TRUE);
    cinfo.density_unit = 1;
    cinfo.X_density = 300;
    cinfo.Y_density = 300;
    if (progressive)
        jpeg_simple_progression(&cinfo);
    if (restarts)
        cinfo.restart_in_rows = 1;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 3);
    std::mt19937 noise(7);
    for (int y = 0; y < height; ++y) {
        // Noise, so that the coded data holds stuffed 0xFF bytes.
        for (JSAMPLE &sample : row)
            sample = JSAMPLE(noise() & 0xff);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    *scans = progressive ? cinfo.num_scans : 1;
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace

TEST(JPEGSegments, WalkLibjpegsOutputScanByScanAndNeverPastACut)
{
    for (const bool progressive : {false, true})
        for (const bool restarts : {false, true}) {
            SCOPED_TRACE(testing::Message() << "progressive " << progressive << ", restarts " << restarts);
            int scans = 0;
            const Bytes file = libjpegFile(progressive, restarts, &scans);
            const Walked walked = walk(file);
            EXPECT_EQ(walked.stop, Stop::EndOfImage);
            EXPECT_EQ(walked.position, file.size());
            EXPECT_EQ(std::count(walked.markers.begin(), walked.markers.end(), 0xda), scans);
            const auto restartIntervals = std::count(walked.markers.begin(), walked.markers.end(), 0xdd); // DRI
            EXPECT_EQ(restartIntervals > 0, restarts);
            // The coded data holds what the walk must step over.
            const size_t data = walked.starts[size_t(std::find(walked.markers.begin(), walked.markers.end(), 0xda)
                                                     - walked.markers.begin())];
            auto holds = [&](uint8_t second) {
                for (size_t i = data; i + 1 < file.size(); ++i)
                    if (file[i] == 0xff && file[i + 1] == second)
                        return true;
                return false;
            };
            EXPECT_TRUE(holds(0x00));
            EXPECT_EQ(holds(0xd0), restarts);
            // Restart markers lie inside the scans, never between segments.
            for (const uint8_t marker : walked.markers)
                EXPECT_FALSE(marker >= 0xd0 && marker <= 0xd7);
            // Cut anywhere before the end marker, the file is not whole.
            for (size_t cut = 0; cut + 1 < file.size(); ++cut) {
                const Bytes part(file.begin(), file.begin() + ptrdiff_t(cut));
                ASSERT_NE(walk(part).stop, Stop::EndOfImage) << "cut at " << cut;
            }
        }
}

TEST(JPEGSegments, TheReadersAgreeOnFillBytes)
{
    // The same file with fill bytes before every marker up to the scan
    // and before the end marker: libjpeg reads both alike, and so must
    // the density, the quality estimate and the completeness check.
    int scans = 0;
    const Bytes plain = libjpegFile(false, false, &scans);
    Bytes filled = kSOI;
    JPEGSegments segments(plain.data(), plain.size());
    JPEGSegment s;
    size_t copied = 2;
    int filledSegments = 0;
    while (segments.next(s) && s.marker != JPEGSegment::kSOS) {
        filled.insert(filled.end(), 3, 0xff);
        filled.insert(filled.end(), plain.begin() + ptrdiff_t(s.start), plain.begin() + ptrdiff_t(s.end()));
        copied = s.end();
        ++filledSegments;
    }
    ASSERT_GE(filledSegments, 4); // APP0, DQT, SOF0, DHT
    filled.insert(filled.end(), plain.begin() + ptrdiff_t(copied), plain.end() - 2);
    filled = filled + Bytes{0xff, 0xff} + kEOI;
    const Bytes &withFill = filled;
    for (const Bytes *file : {&plain, &withFill}) {
        const std::optional<StatedResolution> stated = jpegStatedResolution(file->data(), file->size());
        ASSERT_TRUE(stated);
        EXPECT_EQ(stated->x, 300.0);
        EXPECT_EQ(stated->y, 300.0);
        EXPECT_EQ(estimateJPEGQuality(file->data(), file->size()), 60);
        EXPECT_TRUE(jpegIsComplete(file->data(), file->size()));
    }
    // libjpeg takes the filled file's header as it takes the plain one's.
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, filled.data(), static_cast<unsigned long>(filled.size()));
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(info.X_density, 300);
    EXPECT_EQ(info.image_width, 96u);
    jpeg_destroy_decompress(&info);
}
