// Loads and stores in both byte orders, on bytes with the top bit set
// (where a shift of a promoted signed byte would go wrong) and at an odd
// address.
#include "ByteOrder.h"

#include <gtest/gtest.h>

TEST(ByteOrder, LoadsAndStoresBothOrdersAtAnyAddress)
{
    const uint8_t bytes[9] = {0x00, 0xfe, 0xdc, 0xba, 0x98, 0x87, 0x65, 0x43, 0x21};
    const uint8_t *p = bytes + 1;
    EXPECT_EQ(loadBigEndian16(p), 0xfedc);
    EXPECT_EQ(loadLittleEndian16(p), 0xdcfe);
    EXPECT_EQ(loadBigEndian32(p), 0xfedcba98u);
    EXPECT_EQ(loadLittleEndian32(p), 0x98badcfeu);
    EXPECT_EQ(loadBigEndian64(p), 0xfedcba9887654321ull);
    EXPECT_EQ(loadLittleEndian64(p), 0x2143658798badcfeull);
    EXPECT_EQ(load32(p, ByteOrder::BigEndian), loadBigEndian32(p));
    EXPECT_EQ(load16(p, ByteOrder::LittleEndian), loadLittleEndian16(p));
    EXPECT_EQ(load64(p, ByteOrder::LittleEndian), loadLittleEndian64(p));

    uint8_t out[6] = {};
    storeBigEndian32(out + 1, 0xfedcba98u);
    EXPECT_EQ(out[1], 0xfe);
    EXPECT_EQ(loadBigEndian32(out + 1), 0xfedcba98u);
    storeLittleEndian32(out + 1, 0xfedcba98u);
    EXPECT_EQ(out[1], 0x98);
    EXPECT_EQ(loadLittleEndian32(out + 1), 0xfedcba98u);
    storeBigEndian16(out + 1, 0x8001);
    EXPECT_EQ(out[1], 0x80);
    EXPECT_EQ(out[2], 0x01);
    storeLittleEndian16(out + 1, 0x8001);
    EXPECT_EQ(out[1], 0x01);
    EXPECT_EQ(loadLittleEndian16(out + 1), 0x8001);
    EXPECT_EQ(out[3], 0xdc); // the 16-bit stores left the rest of the earlier field
    EXPECT_EQ(out[0], 0x00); // and nothing was written around the fields
    EXPECT_EQ(out[5], 0x00);
}
