// The one orientation numbering: the mapping between stored and upright
// pixels against what each tag value means, and the orientation read from
// an EXIF block, whole and damaged.
#include "ByteOrder.h"
#include "Orientation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

// Works out where each stored pixel must land from the side its row lies along and the side the
// row starts at, then compares that with uprightPosition. Mapping the result back must return the
// same stored pixel, for all eight values.
TEST(Orientation, MapsStoredPixelsWhereEachTagValueSaysTheyLie)
{
    // What the values mean: the side of the upright picture along which
    // the first stored row lies, and the side its first pixel is at.
    struct Meaning {
        char row;    // 't'op, 'b'ottom, 'l'eft, 'r'ight
        char column; // where the row starts: 'l', 'r', 't', 'b'
    };
    // Index 0 is a filler, so that the tag value itself is the index. Value 6 is {'r', 't'}: the
    // first stored row runs down the right side, starting at the top.
    const Meaning meanings[9] = {{},         {'t', 'l'}, {'t', 'r'}, {'b', 'r'}, {'b', 'l'},
                                 {'l', 't'}, {'r', 't'}, {'r', 'b'}, {'l', 'b'}};
    // The sides differ, so a mapping that mixes up width and height gives wrong positions instead
    // of passing by chance.
    const int width = 4, height = 3; // stored
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const bool turned = orientationSwapsSides(orientation);
        EXPECT_EQ(turned, orientation >= 5);
        const int uprightWidth = turned ? height : width;
        const int uprightHeight = turned ? width : height;
        const Meaning m = meanings[orientation];
        std::set<std::pair<int, int>> covered;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                int x = -1, y = -1;
                uprightPosition(orientation, width, height, column, row, &x, &y);
                int wantX, wantY;
                // Rows stay horizontal here, so the row decides y and the column x; in the other
                // branch they swap. For value 6 the upright picture is 3 by 4, and stored pixel 0,
                // 0 lands at x = 3 - 1 - 0 = 2, y = 0.
                if (m.row == 't' || m.row == 'b') {
                    wantY = m.row == 't' ? row : uprightHeight - 1 - row;
                    wantX = m.column == 'l' ? column : uprightWidth - 1 - column;
                } else {
                    wantX = m.row == 'l' ? row : uprightWidth - 1 - row;
                    wantY = m.column == 't' ? column : uprightHeight - 1 - column;
                }
                EXPECT_EQ(x, wantX) << "stored " << column << ", " << row;
                EXPECT_EQ(y, wantY) << "stored " << column << ", " << row;
                covered.insert({x, y});
                // And back.
                int c = -1, r = -1;
                // Takes the stored width and height, as uprightPosition does, not the upright
                // ones.
                storedPosition(orientation, width, height, x, y, &c, &r);
                EXPECT_EQ(c, column);
                EXPECT_EQ(r, row);
            }
        // Twelve different positions for twelve stored pixels show that no two land on the same
        // place.
        EXPECT_EQ(covered.size(), size_t(width * height));
    }
}

TEST(Orientation, ValuesOutsideOneToEightAreUpright)
{
    // The shift by 40 needs a long of 64 bits.
    for (const long value : {0L, -1L, 9L, 65535L, 1L << 40})
        EXPECT_EQ(orientationFromValue(value), kUprightOrientation) << value;
    for (long value = 1; value <= 8; ++value)
        EXPECT_EQ(orientationFromValue(value), value);
    // These get the raw values, so the function must itself treat what lies outside 5 to 8 as not
    // swapped.
    EXPECT_FALSE(orientationSwapsSides(0));
    EXPECT_FALSE(orientationSwapsSides(9));
}

namespace {

using Bytes = std::vector<uint8_t>;

// "Exif\0\0" and a TIFF structure whose first directory holds `entries`
// (tag, type, count, first value) after a leading entry of another tag.
Bytes exifBody(bool big, const std::vector<std::vector<uint32_t>> &entries)
{
    Bytes out = {'E', 'x', 'i', 'f', 0, 0};
    const size_t tiff = out.size();
    // Header 8, entry count 2, 12 for each entry and 4 for the next directory's offset: with one
    // entry given, the body is 6 + 38 = 44 bytes. The resize fills with zeros, so that last offset
    // says no further directory. It must come before the pointer below is taken, as it may move
    // the data.
    out.resize(tiff + 8 + 2 + 12 * (entries.size() + 1) + 4);
    uint8_t *t = out.data() + tiff;
    auto put16 = [&](size_t at, uint32_t v) {
        big ? storeBigEndian16(t + at, uint16_t(v)) : storeLittleEndian16(t + at, uint16_t(v));
    };
    auto put32 = [&](size_t at, uint32_t v) { big ? storeBigEndian32(t + at, v) : storeLittleEndian32(t + at, v); };
    t[0] = t[1] = big ? 'M' : 'I';
    put16(2, 42);
    // Offsets count from the TIFF header, not from the Exif prefix, so the directory directly
    // after the 8-byte header is at 8.
    put32(4, 8);
    put16(8, uint32_t(entries.size() + 1));
    put16(10, 0x010f); // Make, ASCII, 4 bytes inline
    put16(12, 2);
    put32(14, 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = 10 + 12 * (i + 1);
        put16(at, entries[i][0]);
        put16(at + 2, entries[i][1]);
        put32(at + 4, entries[i][2]);
        // A SHORT fills the first two bytes of the four-byte value field. Written as 32 bits in
        // big-endian order, it would end up in the last two and read as 0.
        if (entries[i][1] == 3)
            put16(at + 8, entries[i][3]);
        else
            put32(at + 8, entries[i][3]);
    }
    return out;
}

} // namespace

TEST(Orientation, ReadFromTheFirstDirectoryOfAnEXIFBlock)
{
    const Bytes six = exifBody(true, {{0x0112, 3, 1, 6}});
    Bytes noPrefix = six;
    // Replaces the first of the two zero bytes after "Exif"; the TIFF structure behind it stays
    // valid.
    noPrefix[4] = 'x';
    Bytes farDirectory = exifBody(false, {{0x0112, 3, 1, 6}});
    // Overwrites the directory offset, 4 bytes into the TIFF header, with one far beyond the
    // 44-byte body.
    storeLittleEndian32(farDirectory.data() + 6 + 4, 5000);
    Bytes bigTIFF = exifBody(false, {{0x0112, 3, 1, 6}});
    // Turns the 42 in the header into 43, the number that marks BigTIFF; in little-endian order
    // its low byte comes first.
    bigTIFF[6 + 2] = 43;
    struct Case {
        const char *name;
        Bytes body;
        int orientation;
    };
    // Damaged or unsuitable blocks must give 1, upright, and not an error. Cutting 8 bytes off the
    // end removes the next directory's offset and the orientation entry's value, leaving its tag,
    // type and count in place.
    const Case cases[] = {
        {"big-endian", six, 6},
        {"little-endian", exifBody(false, {{0x0112, 3, 1, 8}}), 8},
        {"the first of two", exifBody(false, {{0x0112, 3, 1, 3}, {0x0112, 3, 1, 5}}), 3},
        {"out of range", exifBody(true, {{0x0112, 3, 1, 9}}), 1},
        {"zero", exifBody(true, {{0x0112, 3, 1, 0}}), 1},
        {"a LONG, not a SHORT", exifBody(true, {{0x0112, 4, 1, 6}}), 1},
        {"no orientation", exifBody(true, {{0x0100, 3, 1, 6}}), 1},
        {"the entry cut off", Bytes(six.begin(), six.end() - 8), 1},
        {"the directory past the end", farDirectory, 1},
        {"no Exif prefix", noPrefix, 1},
        {"a BigTIFF header", bigTIFF, 1},
        {"the prefix alone", Bytes(six.begin(), six.begin() + 6), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exifOrientation(c.body.data(), c.body.size()), c.orientation);
    }
}
