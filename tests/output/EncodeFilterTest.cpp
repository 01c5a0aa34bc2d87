/*
 * Checks the encode filters that turn bytes into hex, ASCII85 or run-length codes, and the sink
 * that collects the result. Filters form a chain: bytes enter at the head, each filter passes its
 * output to its successor, and the sink appends to a QByteArray. Because filters hold back
 * unfinished groups, runs and blocks, the output is complete only after endOfStream has been
 * called on the head. Results are compared with a table of worked examples, with the same input
 * split in other ways, and with what Ghostscript decodes.
 */
#include "OutputTestSupport.h"
#include "QLASCII85EncodeFilter.h"
#include "QLASCIIHexEncodeFilter.h"
#include "QLRunLengthEncodeFilter.h"
#include "QLStreamOutputFilter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Failure messages print the kind as a number, in this order from 0.
enum class Kind { Hex, ASCII85, RunLength };

std::shared_ptr<QLNullEncodeFilter> makeFilter(Kind kind)
{
    switch (kind) {
    case Kind::Hex: return std::make_shared<QLASCIIHexEncodeFilter>();
    case Kind::ASCII85: return std::make_shared<QLASCII85EncodeFilter>();
    case Kind::RunLength: return std::make_shared<QLRunLengthEncodeFilter>();
    }
    // Reached only by a value outside the enumeration; the caller would then get a null pointer.
    return {};
}

// Feeds the input to a filter in front of a sink, in pieces of `chunk`
// bytes (0: one call), and ends the stream.
Bytes encode(Kind kind, const Bytes &input, bool trailer, size_t chunk)
{
    // With empty input the two ways of feeding differ: chunk 0 makes one call with zero bytes, any
    // other chunk makes no call at all. Both have to give the same output.
    QByteArray out;
    auto sink = std::make_shared<QLStreamOutputFilter>();
    sink->setStream(&out);
    auto filter = makeFilter(kind);
    filter->setSuccessor(sink);
    // Decides whether the end mark is written, so it has to be set before endOfStream.
    filter->sendTrailer(trailer);
    if (chunk == 0)
        filter->processBytes(input.data(), int32_t(input.size()));
    else
        for (size_t i = 0; i < input.size(); i += chunk)
            filter->processBytes(input.data() + i, int32_t(std::min(chunk, input.size() - i)));
    // Flushes what the filter and the sink still hold. The sink alone can keep back up to 999
    // bytes, so short outputs would otherwise be missing entirely.
    filter->endOfStream();
    return bytesOf(out);
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }
// Both ends are included. The counter is an int because a byte could not pass 255, and range(0,
// 255) would then loop forever.
Bytes range(int from, int to)
{
    Bytes b;
    for (int v = from; v <= to; ++v)
        b.push_back(uint8_t(v));
    return b;
}
Bytes repeated(uint8_t v, size_t n) { return Bytes(n, v); }
// The left side is taken by value, so it can be extended and returned without touching the
// caller's vector.
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One input with its exact output. The name also becomes part of the test's name, see the
// instantiation below.
struct Case {
    const char *name;
    Kind kind;
    Bytes input;
    bool trailer;
    Bytes expected;
};

// 36 bytes make the 72 digits of a full line. The line feed follows at once when a line is full,
// even if the input ends there. Defined ahead of the table, which reads it during static
// initialisation.
const std::string kHexLine0to35 = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20212223";

// Expected outputs worked out by hand from the encodings' definitions.
const Case kCases[] = {
    {"HexThreeBytes", Kind::Hex, {0x00, 0xFF, 0x1A}, false, text("00FF1A")},
    {"HexThreeBytesWithTrailer", Kind::Hex, {0x00, 0xFF, 0x1A}, true, text("00FF1A>")},
    {"HexFullLine", Kind::Hex, range(0, 35), false, text(kHexLine0to35 + "\n")},
    {"HexLineAndTwoDigits", Kind::Hex, range(0, 36), true, text(kHexLine0to35 + "\n24>")},
    {"HexTwoLinesTrailerAlone", Kind::Hex, range(0, 35) + range(0, 35), true,
     text(kHexLine0to35 + "\n" + kHexLine0to35 + "\n>")},
    {"HexNothing", Kind::Hex, {}, false, {}},
    {"HexOnlyTrailer", Kind::Hex, {}, true, text(">")},

    {"A85Group", Kind::ASCII85, {0x4D, 0x61, 0x6E, 0x20}, false, text("9jqo^")},
    {"A85AllOnes", Kind::ASCII85, {0xFF, 0xFF, 0xFF, 0xFF}, false, text("s8W-!")},
    {"A85PartialGroup", Kind::ASCII85, {0x61, 0x62, 0x63}, true, text("@:E^~>")},
    {"A85ZeroGroup", Kind::ASCII85, {0, 0, 0, 0}, false, text("z")},
    {"A85SingleZeroAtEnd", Kind::ASCII85, {0}, true, text("!!~>")},
    {"A85ZeroGroupThenPartialZero", Kind::ASCII85, repeated(0, 5), true, text("z!!~>")},
    {"A85LinesOfZ", Kind::ASCII85, repeated(0, 320), true,
     text(std::string(72, 'z') + "\n" + std::string(8, 'z') + "~>")},
    {"A85Nothing", Kind::ASCII85, {}, false, {}},
    {"A85OnlyTrailer", Kind::ASCII85, {}, true, text("~>")},

    {"RunThenLiteral", Kind::RunLength, {65, 65, 65, 66}, true, {254, 65, 0, 66, 128}},
    {"PairStaysLiteral", Kind::RunLength, {65, 65, 66}, true, {2, 65, 65, 66, 128}},
    {"LongestRun", Kind::RunLength, repeated(65, 128), true, {129, 65, 128}},
    {"LongestRunAndOne", Kind::RunLength, repeated(65, 129), true, {129, 65, 0, 65, 128}},
    {"LongestRunAndThree", Kind::RunLength, repeated(65, 131), true, {129, 65, 254, 65, 128}},
    {"LiteralSplitAt128", Kind::RunLength, range(0, 129), true, Bytes{127} + range(0, 127) + Bytes{1, 128, 129, 128}},
    {"LiteralRunLiteral", Kind::RunLength, {1, 2, 3, 3, 3, 4}, true, {1, 1, 2, 254, 3, 0, 4, 128}},
    {"LongLiteralThenRun", Kind::RunLength, range(0, 129) + repeated(7, 5), true,
     Bytes{127} + range(0, 127) + Bytes{1, 128, 129, 252, 7, 128}},
    {"NoTrailer", Kind::RunLength, {65, 65, 65, 66}, false, {254, 65, 0, 66}},
    {"RunLengthNothing", Kind::RunLength, {}, true, {128}},
};

// In the run-length cases a run of n bytes is stored as 257 - n and the byte: 3 gives 254, 128
// gives 129. A literal of n bytes is stored as n - 1 and the bytes, and 128 ends the data. Neither
// may exceed 128 bytes, so 129 equal bytes become a run and a literal of one.
class EncodeFilterCases : public testing::TestWithParam<Case> {};

// In the ASCII85 cases a last group of n bytes gives n + 1 characters, and "z" stands only for a
// full group of four zeros. Five zeros therefore give "z" and then "!!", not a second "z".
TEST_P(EncodeFilterCases, GiveTheEncodingWhateverTheCalls)
{
    const Case &c = GetParam();
    EXPECT_EQ(encode(c.kind, c.input, c.trailer, 0), c.expected) << "one call";
    EXPECT_EQ(encode(c.kind, c.input, c.trailer, 1), c.expected) << "one byte per call";
    // Five is not a multiple of four, so the ASCII85 groups straddle the calls and the filter has
    // to carry bytes over.
    EXPECT_EQ(encode(c.kind, c.input, c.trailer, 5), c.expected) << "five bytes per call";
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique,
// which binds the names in the table.
INSTANTIATE_TEST_SUITE_P(Filters, EncodeFilterCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

// Pseudo-random data with runs and zero groups, the cases that change the
// encoders' decisions.
Bytes mixedData(size_t size, uint32_t seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same data on every
    // platform.
    std::mt19937 random(seed);
    Bytes b;
    while (b.size() < size) {
        const uint32_t r = random();
        switch (r % 5) {
        case 0:
            // 1 to 300 equal bytes, so some runs exceed the 128 that one code can hold.
            b.insert(b.end(), 1 + (r >> 8) % 300, uint8_t(r >> 20)); // a run
            break;
        case 1:
            b.insert(b.end(), 4 + (r >> 8) % 9, 0); // zero groups, maybe not aligned
            break;
        default:
            for (uint32_t k = 0; k < 1 + (r >> 8) % 50; ++k)
                b.push_back(uint8_t(random()));
        }
    }
    // The last piece usually overshoots, so the excess is cut off.
    b.resize(size);
    return b;
}

TEST(EncodeFilters, OutputDoesNotDependOnHowTheInputIsSplit)
{
    const Bytes data = mixedData(20000, 7);
    for (Kind kind : {Kind::Hex, Kind::ASCII85, Kind::RunLength}) {
        const Bytes whole = encode(kind, data, true, 0);
        ASSERT_FALSE(whole.empty());
        // The sizes include ones that break ASCII85 groups (3, 7) and one just past the longest
        // run (129).
        for (size_t chunk : {1, 2, 3, 7, 129, 1000, 4096})
            EXPECT_EQ(encode(kind, data, true, chunk), whole) << "kind " << int(kind) << ", chunk " << chunk;
    }
}

TEST(EncodeFilters, ASCII85LinesHold72To76Characters)
{
    // 60 bytes without zero groups: fifteen groups of five, 75 on the line.
    const Bytes sixty = encode(Kind::ASCII85, range(1, 60), true, 1);
    // The break comes after the first group that brings the line to 72 characters or more:
    // fourteen groups give 70, the fifteenth 75. The end mark then stands on a line of its own.
    EXPECT_EQ(std::string(sixty.begin(), sixty.end()).find('\n'), 75u);
    EXPECT_EQ(std::string(sixty.end() - 3, sixty.end()), "\n~>");

    const Bytes out = encode(Kind::ASCII85, mixedData(20000, 11), true, 0);
    const std::string s(out.begin(), out.end());
    size_t start = 0, lines = 0;
    for (size_t nl = s.find('\n'); nl != std::string::npos; nl = s.find('\n', start)) {
        // A line still open has at most 71 characters and a group adds at most five, which gives
        // the upper limit of 76.
        EXPECT_GE(nl - start, 72u);
        EXPECT_LE(nl - start, 76u);
        start = nl + 1;
        ++lines;
    }
    // Makes sure that the loop above really saw lines; with no line feed at all it would pass
    // without checking anything.
    EXPECT_GT(lines, 100u);
    // An open line of up to 71 characters, up to four from a partial group and two for the end
    // mark make 77.
    EXPECT_LE(s.size() - start, 77u);
}

TEST(StreamOutputFilter, AppendsInBlocksOfAThousand)
{
    QByteArray stream;
    QLStreamOutputFilter sink;
    sink.setStream(&stream);
    EXPECT_EQ(sink.stream(), &stream);
    const Bytes data = mixedData(2500, 3);
    for (size_t i = 0; i < data.size(); ++i) {
        sink.processBytes(&data[i], 1);
        // Integer division rounds down to whole blocks: after byte 1999 the stream holds 1000
        // bytes, after byte 2000 it holds 2000. The last 500 arrive only with endOfStream.
        const qsizetype expected = qsizetype((i + 1) / 1000 * 1000);
        ASSERT_EQ(stream.size(), expected) << "after byte " << i + 1;
    }
    sink.endOfStream();
    EXPECT_EQ(bytesOf(stream), data);
}

TEST(NullEncodeFilter, PassesBytesAndTheEndDownTheChain)
{
    QByteArray stream;
    auto sink = std::make_shared<QLStreamOutputFilter>();
    sink->setStream(&stream);
    auto middle = std::make_shared<QLNullEncodeFilter>();
    middle->setSuccessor(sink);
    QLNullEncodeFilter head;
    head.setSuccessor(middle);
    const Bytes data = mixedData(1500, 5);
    head.processBytes(data.data(), int32_t(data.size()));
    EXPECT_EQ(stream.size(), 1000); // the sink still holds the rest
    // Called on the head alone; the end has to travel through the middle filter for the sink to
    // release its last 500 bytes.
    head.endOfStream();
    EXPECT_EQ(bytesOf(stream), data);

    QLNullEncodeFilter alone; // no successor: bytes go nowhere
    alone.processBytes(data.data(), int32_t(data.size()));
    alone.endOfStream();
}

// Ghostscript's decode filters read back what the encoders wrote.
class FilterDecodedByGhostscript : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveGhostscript())
            GTEST_SKIP() << "Ghostscript (gs) is not installed; PostScript decoding not checked";
    }

    // Edge cases for the decoders: no data, the bytes of "~" and ">" that also form end marks,
    // zeros that fill two groups and start a third, every byte value, and long data with and
    // without a partial last group.
    static std::vector<Bytes> inputs()
    {
        return {{},
                {0x7E},
                {0, 0},
                {0xFF, 0x3E, 0x7E},
                repeated(0, 9),
                range(0, 255),
                mixedData(6000, 21),
                mixedData(6001, 22)};
    }
};

TEST_F(FilterDecodedByGhostscript, Hex)
{
    for (const Bytes &input : inputs()) {
        QString failure;
        // The end mark is requested so that the decoder can tell where the data stops; for empty
        // input it is the whole output.
        const Bytes decoded =
            decodeWithGhostscript(arrayOf(encode(Kind::Hex, input, true, 0)), "/ASCIIHexDecode filter", &failure);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_EQ(decoded, input) << input.size() << " bytes";
    }
}

TEST_F(FilterDecodedByGhostscript, ASCII85)
{
    for (const Bytes &input : inputs()) {
        QString failure;
        const Bytes decoded =
            decodeWithGhostscript(arrayOf(encode(Kind::ASCII85, input, true, 0)), "/ASCII85Decode filter", &failure);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_EQ(decoded, input) << input.size() << " bytes";
    }
}

TEST_F(FilterDecodedByGhostscript, RunLengthInASCII85)
{
    for (const Bytes &input : inputs()) {
        // The chain of the run-length EPS form: run-length, ASCII85, sink.
        QByteArray out;
        auto sink = std::make_shared<QLStreamOutputFilter>();
        sink->setStream(&out);
        auto ascii85 = std::make_shared<QLASCII85EncodeFilter>();
        ascii85->setSuccessor(sink);
        auto rle = std::make_shared<QLRunLengthEncodeFilter>();
        // Wired from the sink backwards: bytes enter at the run-length filter, and its codes are
        // what ASCII85 encodes.
        rle->setSuccessor(ascii85);
        rle->processBytes(input.data(), int32_t(input.size()));
        rle->endOfStream();

        QString failure;
        // Decoding undoes the layers in reverse, so ASCII85Decode is named first and
        // RunLengthDecode reads from it.
        const Bytes decoded = decodeWithGhostscript(out, "/ASCII85Decode filter /RunLengthDecode filter", &failure);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_EQ(decoded, input) << input.size() << " bytes";
    }
}

} // namespace
