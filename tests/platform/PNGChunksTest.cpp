// The walk over a PNG's chunks, on hand-made files (whole, cut, lying
// lengths, a damaged CRC) and on libpng's own output.
#include "ByteOrder.h"
#include "PNGChunks.h"
#include "RasterRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Chunks start right after these 8 bytes, which is why the expected positions below begin at 8.
const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The left side is taken by value, so a chain such as kSignature + ihdr + idat builds up a copy
// and leaves the shared pieces unchanged for the next case.
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A chunk with its right CRC, or with `length` stated in place of the true one.
Bytes chunk(const char *type, const Bytes &data, std::optional<uint32_t> length = std::nullopt)
{
    Bytes out(8);
    // Only this field carries the false length. The data and the CRC still follow the true size,
    // so a case can lie about the length and nothing else.
    storeBigEndian32(out.data(), length.value_or(uint32_t(data.size())));
    std::copy(type, type + 4, out.begin() + 4);
    out.insert(out.end(), data.begin(), data.end());
    // A PNG chunk's CRC covers the type and the data but not the length, hence the start at byte 4
    // and the count of 4 plus the data.
    const uLong crc = crc32(0, out.data() + 4, uInt(4 + data.size()));
    out.resize(out.size() + 4);
    // The data pointer is taken anew here because the resize may have moved the buffer.
    storeBigEndian32(out.data() + out.size() - 4, uint32_t(crc));
    return out;
}

// pHYs of 11811 pixels a metre (300 dpi) both ways.
Bytes pHYs()
{
    Bytes data(9);
    storeBigEndian32(data.data(), 11811);
    storeBigEndian32(data.data() + 4, 11811);
    // Unit 1 means pixels per metre; with 0 the two numbers give only an aspect ratio.
    data[8] = 1;
    return data;
}

// One walk's result as parallel lists: index i in each describes the i-th chunk reported.
// remaining is what the walker says is left once next() has returned false.
struct Walked {
    std::vector<std::string> types;
    std::vector<size_t> positions;
    std::vector<bool> whole;
    std::vector<bool> crcs;
    size_t remaining = 0;
};

// Runs the walker to its end and records what it reports. It also checks on the way that a chunk
// called whole ends inside the buffer, so each test that walks a file gets that bound checked too.
Walked walk(const Bytes &bytes)
{
    Walked walked;
    PNGChunks chunks(bytes.data(), bytes.size());
    PNGChunk c;
    while (chunks.next(c)) {
        // The type is four bytes with no terminating zero, so the length has to be given.
        walked.types.emplace_back(reinterpret_cast<const char *>(c.type), 4);
        walked.positions.push_back(c.position);
        walked.whole.push_back(c.whole);
        walked.crcs.push_back(c.crcMatches());
        if (c.whole) {
            EXPECT_LE(c.end(), bytes.size());
        }
    }
    walked.remaining = chunks.remaining();
    return walked;
}

} // namespace

TEST(PNGChunks, WalksWellFormedAndDamagedFiles)
{
    const Bytes ihdr = chunk("IHDR", Bytes(13, 1));
    Bytes badCRC = chunk("tEXt", {'a', 0, 'b'});
    // Flipping one bit of the last CRC byte leaves the length and data intact, so the chunk stays
    // whole and only its CRC check fails.
    badCRC.back() ^= 1;
    struct Case {
        const char *name;
        Bytes bytes;
        std::vector<std::string> types;
        // Offsets from the start of the file. A chunk takes 12 bytes besides its data, so the one
        // after IHDR is at 8 + 12 + 13 = 33, and a pHYs of 9 bytes there puts the next at 33 + 21
        // = 54.
        std::vector<size_t> positions;
        // A chunk that does not fit is still reported, once, as not whole, and the walk ends
        // there: the IEND placed after the oversized iCCP does not appear.
        std::vector<bool> whole;
        std::vector<bool> crcs;
        // Bytes too few for the 8-byte length and type are not reported as a chunk but counted
        // here, 7 in that case. After a chunk that is not whole the count is 0.
        size_t remaining; // after the walk
    };
    const Case cases[] = {
        {"whole",
         kSignature + ihdr + chunk("pHYs", pHYs()) + chunk("IDAT", Bytes(5, 7)) + chunk("IEND", {}),
         {"IHDR", "pHYs", "IDAT", "IEND"},
         {8, 33, 54, 71},
         {true, true, true, true},
         {true, true, true, true},
         0},
        {"a zero-length chunk in the middle",
         kSignature + ihdr + chunk("tEXt", {}) + chunk("IEND", {}),
         {"IHDR", "tEXt", "IEND"},
         {8, 33, 45},
         {true, true, true},
         {true, true, true},
         0},
        {"a chunk running past the end",
         kSignature + ihdr + chunk("iCCP", Bytes(4, 0), 4000) + chunk("IEND", {}),
         {"IHDR", "iCCP"},
         {8, 33},
         {true, false},
         {true, false},
         0},
        {"a length past the format's limit",
         kSignature + chunk("zTXt", Bytes(4, 0), 0x80000000u),
         {"zTXt"},
         {8},
         {false},
         {false},
         0},
        {"a CRC that does not match",
         kSignature + ihdr + badCRC + chunk("IEND", {}),
         {"IHDR", "tEXt", "IEND"},
         {8, 33, 48},
         {true, true, true},
         {true, false, true},
         0},
        {"a header without its CRC",
         kSignature + ihdr + Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae},
         {"IHDR", "IEND"},
         {8, 33},
         {true, false},
         {true, false},
         0},
        {"fewer bytes than a header",
         kSignature + ihdr + Bytes{0, 0, 0, 0, 'I', 'E', 'N'},
         {"IHDR"},
         {8},
         {true},
         {true},
         7},
        {"the signature alone", kSignature, {}, {}, {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Walked walked = walk(c.bytes);
        EXPECT_EQ(walked.types, c.types);
        EXPECT_EQ(walked.positions, c.positions);
        EXPECT_EQ(walked.whole, c.whole);
        EXPECT_EQ(walked.crcs, c.crcs);
        EXPECT_EQ(walked.remaining, c.remaining);
    }
    // A chunk whose header was read on its own (from a file) has no data in memory.
    const Bytes file = kSignature + ihdr + chunk("IEND", {});
    // IEND starts at 33 and takes 12 bytes, so the file is 45 bytes long. Wholeness is judged from
    // the position and the file size passed in, so one byte less below makes the same header not
    // whole.
    const PNGChunk header = pngChunkAt(file.data() + 33, 33, file.size());
    EXPECT_TRUE(header.whole && header.is("IEND"));
    EXPECT_EQ(header.end(), file.size());
    EXPECT_FALSE(header.crcMatches());
    EXPECT_FALSE(pngChunkAt(file.data() + 33, 33, file.size() - 1).whole);
}

namespace {

struct Sink {
    Bytes bytes;
};

// libpng hands over its output in pieces of varying size; appending them in call order gives the
// file. The Sink has to outlive the write struct that holds its address.
void appendBytes(png_structp png, png_bytep data, size_t length)
{
    auto *sink = static_cast<Sink *>(png_get_io_ptr(png));
    sink->bytes.insert(sink->bytes.end(), data, data + length);
}

// Given to libpng because its default flush would take the Sink for a FILE.
void flush(png_structp) {}

// libpng's output: a small RGB picture at 300 dpi with a text chunk
// before and after the image data.
Bytes libpngFile()
{
    Sink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &sink, appendBytes, flush);
    const int width = 7, height = 5;
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char *>("Comment");
    text.text = const_cast<char *>("before");
    png_set_text(png, info, &text, 1);
    // Writes what info holds so far, which puts pHYs and the first text ahead of the image data.
    // Both have to be set before this call.
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(width) * 3, 0x55);
    for (int y = 0; y < height; ++y)
        png_write_row(png, row.data());
    // libpng keeps its own copy of a text and marks those already written, so the struct can be
    // reused and png_write_end adds only this second one.
    text.text = const_cast<char *>("after");
    png_set_text(png, info, &text, 1);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return sink.bytes;
}

} // namespace

TEST(PNGChunks, WalkLibpngsOutputAndNeverPastACut)
{
    const Bytes file = libpngFile();
    const Walked walked = walk(file);
    // Stops the test here if the walk found too little, as front() and back() need a list that is
    // not empty.
    ASSERT_GE(walked.types.size(), 5u);
    EXPECT_EQ(walked.types.front(), "IHDR");
    EXPECT_EQ(walked.types.back(), "IEND");
    EXPECT_EQ(std::count(walked.types.begin(), walked.types.end(), "pHYs"), 1);
    EXPECT_EQ(std::count(walked.types.begin(), walked.types.end(), "tEXt"), 2);
    EXPECT_EQ(walked.whole, std::vector<bool>(walked.types.size(), true));
    EXPECT_EQ(walked.crcs, std::vector<bool>(walked.types.size(), true));
    EXPECT_EQ(walked.remaining, 0u);

    const std::optional<StatedResolution> stated = pngStatedResolution(file.data(), file.size());
    ASSERT_TRUE(stated);
    // 11811 pixels a metre is 11811 x 0.0254 = 299.9994 dpi, hence a tolerance instead of an exact
    // match.
    EXPECT_NEAR(stated->x, 300.0, 0.01);
    EXPECT_NEAR(stated->y, 300.0, 0.01);

    // Cut anywhere, no chunk that is reported whole runs past the cut.
    for (size_t cut = 8; cut < file.size(); ++cut) {
        const Bytes part(file.begin(), file.begin() + ptrdiff_t(cut));
        const Walked cutWalk = walk(part);
        // The size test comes first for a reason: at cut 8 only the signature is left, the lists
        // are empty, and back() must not be reached. The bound on whole chunks is checked inside
        // walk().
        ASSERT_FALSE(cutWalk.types.size() == walked.types.size() && cutWalk.whole.back()) << "cut at " << cut;
    }
}

TEST(PNGChunks, TheStatedResolutionComesFromTheFirstWholePHYsBeforeTheImageData)
{
    const Bytes ihdr = chunk("IHDR", Bytes(13, 1));
    const Bytes idat = chunk("IDAT", Bytes(5, 7));
    const Bytes iend = chunk("IEND", {});
    Bytes perInch = pHYs();
    perInch[8] = 0; // unit unknown: an aspect ratio only
    struct Case {
        const char *name;
        Bytes bytes;
        // Whether a resolution should be found. In the last case the empty tEXt claims 99 bytes,
        // more than the rest of the file, so the good pHYs behind it must not be reached.
        bool stated;
    };
    const Case cases[] = {
        {"before the image data", kSignature + ihdr + chunk("pHYs", pHYs()) + idat + iend, true},
        {"after the image data", kSignature + ihdr + idat + chunk("pHYs", pHYs()) + iend, false},
        {"with no unit", kSignature + ihdr + chunk("pHYs", perInch) + idat + iend, false},
        {"of the wrong length", kSignature + ihdr + chunk("pHYs", Bytes(8, 1)) + idat + iend, false},
        {"behind a chunk running past the end", kSignature + chunk("tEXt", {}, 99) + chunk("pHYs", pHYs()), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pngStatedResolution(c.bytes.data(), c.bytes.size()).has_value(), c.stated);
    }
}
