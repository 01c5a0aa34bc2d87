// The reader of TIFF headers and image file directories: hand-made blocks
// in both byte orders (values inline and at offsets, entries and values
// past the end, chains with loops) and libtiff's own files.
#include "ByteOrder.h"
#include "TIFFDirectory.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One entry to write into a test block. Nothing checks that it makes sense, so a test can state an
// unknown type, or a count that its values do not bear out.
struct Field {
    uint16_t tag;
    uint16_t type;
    // Written into the entry as it stands. The layout goes by the length of values instead, so a
    // field can claim 100 values and hold one.
    uint32_t count;
    std::vector<uint32_t> values; // each stored in the size of the type (rationals: two values each)
};

// A classic TIFF block: the header, then a directory at 8 holding
// `fields` (values of more than four bytes after it), pointing to `next`.
Bytes tiffBlock(ByteOrder order, const std::vector<Field> &fields, uint32_t next = 0)
{
    // The block starts as the eight header bytes, zeroed, and grows from there. Bytes never
    // written stay zero, such as the unused half of a value field holding one short.
    Bytes out(8);
    out[0] = out[1] = order == ByteOrder::BigEndian ? 'M' : 'I';
    // The block is captured by reference and its data pointer taken anew at each call, because the
    // resizes below may move the bytes.
    auto put16 = [&](size_t at, uint32_t v) {
        order == ByteOrder::BigEndian ? storeBigEndian16(out.data() + at, uint16_t(v))
                                      : storeLittleEndian16(out.data() + at, uint16_t(v));
    };
    auto put32 = [&](size_t at, uint32_t v) {
        order == ByteOrder::BigEndian ? storeBigEndian32(out.data() + at, v) : storeLittleEndian32(out.data() + at, v);
    };
    put16(2, 42);
    put32(4, 8);
    // Two bytes of count, twelve for each entry and four for the next offset. Seven fields give 8
    // + 2 + 84 + 4 = 98 bytes, and the first outside value then lies at 98.
    out.resize(8 + 2 + 12 * fields.size() + 4);
    put16(8, uint32_t(fields.size()));
    // This must come before the loop: the last four bytes are the next offset only until outside
    // values are appended.
    put32(out.size() - 4, next);
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field &f = fields[i];
        const size_t at = 10 + 12 * i;
        put16(at, f.tag);
        put16(at + 2, f.type);
        put32(at + 4, f.count);
        // Any type other than Short and Byte is stored in four-byte words, so a rational is two of
        // them, and the unknown type 77 is one.
        const size_t word = f.type == TIFFEntry::Short ? 2 : f.type == TIFFEntry::Byte ? 1 : 4;
        const size_t bytes = word * f.values.size();
        size_t to = at + 8;
        // Up to four bytes sit in the entry itself, starting at its first value byte in either
        // byte order. Longer values go to the end of the block, and the entry holds their offset.
        if (bytes > 4) {
            to = out.size();
            put32(at + 8, uint32_t(to));
            out.resize(out.size() + bytes);
        }
        for (size_t k = 0; k < f.values.size(); ++k) {
            if (word == 1)
                out[to + k] = uint8_t(f.values[k]);
            else if (word == 2)
                put16(to + 2 * k, f.values[k]);
            else
                put32(to + 4 * k, f.values[k]);
        }
    }
    return out;
}

} // namespace

TEST(TIFFDirectory, ReadsHeadersOfBothOrdersAndRefusesOthers)
{
    struct Case {
        const char *name;
        Bytes bytes;
        bool read;
        ByteOrder order;
        bool bigTIFF;
        uint64_t first;
    };
    // The offsets are chosen so that a wrong byte order or width shows: 0, 0, 1, 2 is 258 only
    // when read big-endian, and the BigTIFF offset has its highest byte set, which a 32-bit read
    // would lose. The short cases lack one byte each, 15 of 16 and 7 of 8.
    const Case cases[] = {
        {"little-endian", {'I', 'I', 42, 0, 8, 0, 0, 0}, true, ByteOrder::LittleEndian, false, 8},
        {"big-endian", {'M', 'M', 0, 42, 0, 0, 1, 2}, true, ByteOrder::BigEndian, false, 258},
        {"BigTIFF",
         {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 1},
         true,
         ByteOrder::LittleEndian,
         true,
         (uint64_t(1) << 56) + 16},
        {"BigTIFF cut short", {'M', 'M', 0, 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, {}, false, 0},
        {"cut short", {'I', 'I', 42, 0, 8, 0, 0}, false, {}, false, 0},
        {"mixed order marks", {'I', 'M', 42, 0, 8, 0, 0, 0}, false, {}, false, 0},
        {"version in the other order", {'I', 'I', 0, 42, 8, 0, 0, 0}, false, {}, false, 0},
        {"another version", {'M', 'M', 0, 41, 0, 0, 0, 8}, false, {}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TIFFHeader> header = readTIFFHeader(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(header.has_value(), c.read);
        // A refused header has nothing more to compare, so the order and offset in those rows are
        // mere fillers.
        if (!header)
            continue;
        EXPECT_EQ(header->order, c.order);
        EXPECT_EQ(header->bigTIFF, c.bigTIFF);
        EXPECT_EQ(header->firstDirectory, c.first);
    }
}

TEST(TIFFDirectory, ReadsEntriesAndValuesInBothOrdersWithinTheBlock)
{
    // The tags are deliberately out of ascending order: 258 follows 282, and 305 follows 999. The
    // lookups below succeed only if find does not stop at a larger tag.
    const std::vector<Field> fields = {
        {256, TIFFEntry::Short, 1, {640}},
        {274, TIFFEntry::Short, 1, {6}},
        {282, TIFFEntry::Rational, 1, {300, 1}},
        {258, TIFFEntry::Short, 3, {8, 8, 8}},
        {999, 77, 1, {5}},                 // a type not known
        {305, TIFFEntry::ASCII, 0, {}},    // no values
        {320, TIFFEntry::Short, 100, {1}}, // values past the end of the block
    };
    for (const ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
        SCOPED_TRACE(order == ByteOrder::BigEndian ? "big-endian" : "little-endian");
        Bytes block = tiffBlock(order, fields, 0);
        // The last field's 200 bytes would lie past the end: point it there.
        const size_t last = 10 + 12 * 6 + 8;
        // The block is 112 bytes long, so the offset becomes 102. It lies inside the block itself,
        // but 102 + 200 = 302 does not, so the refusal has to come from the length as well as the
        // start.
        order == ByteOrder::BigEndian ? storeBigEndian32(block.data() + last, uint32_t(block.size() - 10))
                                      : storeLittleEndian32(block.data() + last, uint32_t(block.size() - 10));
        const std::optional<TIFFHeader> header = readTIFFHeader(block.data(), block.size());
        ASSERT_TRUE(header);
        const TIFFDirectory directory(block.data(), block.size(), header->order, header->firstDirectory);
        ASSERT_TRUE(directory.isValid());
        ASSERT_EQ(directory.entryCount(), fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            const std::optional<TIFFEntry> entry = directory.entry(i);
            ASSERT_TRUE(entry);
            // Entries come back as stored, even with an unknown type or an impossible count. Those
            // are judged only when valueBytes is asked for the values.
            EXPECT_EQ(entry->tag, fields[i].tag);
            EXPECT_EQ(entry->type, fields[i].type);
            EXPECT_EQ(entry->count, fields[i].count);
        }
        EXPECT_FALSE(directory.entry(fields.size()));
        // A stored zero, the end of the chain, is still a value that was read. An offset that
        // cannot be read gives an empty optional, which would fail here.
        EXPECT_EQ(directory.nextOffset(), 0u);

        const std::optional<TIFFEntry> width = directory.find(256);
        ASSERT_TRUE(width);
        const auto inline16 = directory.valueBytes(*width);
        ASSERT_TRUE(inline16);
        // valueBytes gives a position in the block and a length in bytes. The first entry starts
        // at 10, so its inline value is at 18.
        EXPECT_EQ(inline16->first, width->position + 8);
        EXPECT_EQ(inline16->second, 2u);
        EXPECT_EQ(directory.load16(inline16->first), 640);

        const std::optional<TIFFEntry> resolution = directory.find(282);
        ASSERT_TRUE(resolution);
        const auto rational = directory.valueBytes(*resolution);
        ASSERT_TRUE(rational);
        // Eight bytes do not fit in the entry, so the value field is itself the position, here 98.
        // The numerator comes first and the denominator four bytes later.
        EXPECT_EQ(rational->first, resolution->valueField);
        EXPECT_EQ(rational->second, 8u);
        EXPECT_EQ(directory.load32(rational->first), 300u);
        EXPECT_EQ(directory.load32(rational->first + 4), 1u);

        const auto samples = directory.valueBytes(*directory.find(258));
        ASSERT_TRUE(samples);
        // Three shorts take six bytes and lie outside the entry. The third is four bytes in, the
        // last position that still fits.
        EXPECT_EQ(samples->second, 6u);
        EXPECT_EQ(directory.load16(samples->first + 4), 8);

        // Three separate reasons to give no bytes: a type of unknown size, a count of zero, and a
        // range that leaves the block. The entries themselves are found in each case.
        EXPECT_FALSE(directory.valueBytes(*directory.find(999)));
        EXPECT_FALSE(directory.valueBytes(*directory.find(305)));
        EXPECT_FALSE(directory.valueBytes(*directory.find(320)));
        EXPECT_FALSE(directory.find(1234));
    }
}

TEST(TIFFDirectory, RefusesDirectoriesAndEntriesPastTheEnd)
{
    // This block is 38 bytes: entries at 10 and 22, and the next offset at 34. Both values are
    // inline, so nothing follows, and each cut below falls in a known part.
    const Bytes block = tiffBlock(ByteOrder::LittleEndian, {{256, TIFFEntry::Short, 1, {7}}, {274, 3, 1, {3}}});
    struct Case {
        const char *name;
        size_t size;     // of the block given
        uint64_t offset; // of the directory
        bool valid;
        size_t entries; // that can be read
        bool next;      // whether the next offset can be read
    };
    // One byte less leaves three of the next offset's four, and five less leaves 33, one short of
    // the second entry's end. The offset of 1 << 40 would become 0 if narrowed to 32 bits, and so
    // seem to lie inside the block.
    const Case cases[] = {
        {"whole", block.size(), 8, true, 2, true},
        {"next offset cut off", block.size() - 1, 8, true, 2, false},
        {"last entry cut off", block.size() - 5, 8, true, 1, false},
        {"count only", 10, 8, true, 0, false},
        {"count cut in two", 9, 8, false, 0, false},
        {"offset past the end", block.size(), block.size(), false, 0, false},
        {"offset far past the end", block.size(), uint64_t(1) << 40, false, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TIFFDirectory directory(block.data(), c.size, ByteOrder::LittleEndian, c.offset);
        EXPECT_EQ(directory.isValid(), c.valid);
        // Counts up to the first entry that cannot be read, whether it is cut off or past the
        // stated count, so the loop also ends for the whole block.
        size_t read = 0;
        while (directory.entry(read))
            ++read;
        EXPECT_EQ(read, c.entries);
        EXPECT_EQ(directory.nextOffset().has_value(), c.next);
        // An entry after one that is cut off is not looked for.
        EXPECT_EQ(directory.find(274).has_value(), c.entries == 2);
    }
}

TEST(TIFFDirectory, FollowsTheChainUntilItEndsLoopsOrLeavesTheBlock)
{
    // Three directories of one entry each, at 8, 26 and 44.
    auto chainOf = [](uint32_t next0, uint32_t next1, uint32_t next2) {
        // Each directory takes 2 + 12 + 4 = 18 bytes. With the header, the first block ends at 26,
        // where the second directory begins.
        Bytes block = tiffBlock(ByteOrder::BigEndian, {{256, TIFFEntry::Short, 1, {1}}}, next0);
        for (const uint32_t next : {next1, next2}) {
            const Bytes more = tiffBlock(ByteOrder::BigEndian, {{256, TIFFEntry::Short, 1, {2}}}, next);
            // Drops the eight-byte header of each further block. This works only because the
            // single value is inline: an offset to an outside value would still count from the
            // start of its own block.
            block.insert(block.end(), more.begin() + 8, more.end());
        }
        return block;
    };
    struct Case {
        const char *name;
        Bytes block;
        std::vector<uint64_t> chain;
    };
    // A chain lists each directory once and stops before an offset already visited or one without
    // a readable directory. The whole block is 62 bytes, so offset 61 leaves one byte where the
    // count needs two.
    const Case cases[] = {
        {"three in order", chainOf(26, 44, 0), {8, 26, 44}},
        {"a loop back to the first", chainOf(26, 44, 8), {8, 26, 44}},
        {"a directory pointing to itself", chainOf(26, 26, 0), {8, 26}},
        {"an offset past the end", chainOf(26, 4000, 0), {8, 26}},
        {"an offset into the last bytes", chainOf(61, 0, 0), {8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TIFFHeader> header = readTIFFHeader(c.block.data(), c.block.size());
        ASSERT_TRUE(header);
        EXPECT_EQ(tiffDirectoryChain(c.block.data(), c.block.size(), *header), c.chain);
    }
    // The fourth argument limits how many directories are followed. The same block gives three
    // without it, so stopping after two is due to the limit and not to the loop.
    const Bytes long_ = chainOf(26, 44, 8);
    const std::optional<TIFFHeader> header = readTIFFHeader(long_.data(), long_.size());
    EXPECT_EQ(tiffDirectoryChain(long_.data(), long_.size(), *header, 2), (std::vector<uint64_t>{8, 26}));
}

TEST(TIFFDirectory, ReadsWhatLibtiffWrote)
{
    QTemporaryDir dir;
    // The second letter makes libtiff write little-endian or big-endian whatever the machine's own
    // order, so both are tested everywhere. The second pass overwrites the first file.
    for (const char *mode : {"wl", "wb"}) {
        SCOPED_TRACE(mode);
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("two-pages.tiff")));
        TIFF *tif = TIFFOpen(path.constData(), mode);
        ASSERT_TRUE(tif);
        for (uint32_t page = 0; page < 2; ++page) {
            // The pages are 5 and 6 pixels wide, so that reading the same directory twice, or the
            // two in the wrong order, shows up below.
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 5 + page);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 3u);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_RIGHTTOP));
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 150.0f);
            const std::vector<uint8_t> row(5 + page, 0x40);
            for (uint32_t r = 0; r < 3; ++r)
                ASSERT_GE(TIFFWriteScanline(tif, const_cast<uint8_t *>(row.data()), r, 0), 0);
            // Ends this page's directory and starts an empty one, which is why every tag is set
            // again for the second page.
            ASSERT_TRUE(TIFFWriteDirectory(tif));
        }
        // Closing comes before the file is read back, so that all libtiff wrote is in it.
        TIFFClose(tif);
        QFile file(QString::fromLocal8Bit(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Points into the byte array without copying, so bytes has to outlive the directories that
        // read from it.
        const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
        const size_t size = size_t(bytes.size());

        const std::optional<TIFFHeader> header = readTIFFHeader(data, size);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->order, mode[1] == 'b' ? ByteOrder::BigEndian : ByteOrder::LittleEndian);
        const std::vector<uint64_t> chain = tiffDirectoryChain(data, size, *header);
        // Must stop the test on failure, since the loop below indexes the chain by page.
        ASSERT_EQ(chain.size(), 2u);
        for (uint32_t page = 0; page < 2; ++page) {
            const TIFFDirectory directory(data, size, header->order, chain[page]);
            const std::optional<TIFFEntry> width = directory.find(TIFFTAG_IMAGEWIDTH);
            ASSERT_TRUE(width);
            const auto value = directory.valueBytes(*width);
            ASSERT_TRUE(value);
            // TIFF allows the width as a short or a long, and the writer chooses, so the entry's
            // own type decides how it is read.
            const uint32_t stated =
                width->type == TIFFEntry::Short ? directory.load16(value->first) : directory.load32(value->first);
            EXPECT_EQ(stated, 5 + page);
            const std::optional<TIFFEntry> orientation = directory.find(TIFFTAG_ORIENTATION);
            ASSERT_TRUE(orientation);
            EXPECT_EQ(orientation->type, TIFFEntry::Short);
            // A single short is always inline, so it can be read straight from the entry, eight
            // bytes after its start.
            EXPECT_EQ(directory.load16(orientation->position + 8), ORIENTATION_RIGHTTOP);
            const std::optional<TIFFEntry> resolution = directory.find(TIFFTAG_XRESOLUTION);
            ASSERT_TRUE(resolution);
            const auto rational = directory.valueBytes(*resolution);
            ASSERT_TRUE(rational);
            // Compares the quotient, as the writer is free to choose any numerator and denominator
            // that make 150.
            EXPECT_DOUBLE_EQ(double(directory.load32(rational->first)) / directory.load32(rational->first + 4), 150.0);
        }
    }
}
