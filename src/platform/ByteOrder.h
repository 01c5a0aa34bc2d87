#pragma once
// Loads and stores of 16-, 32- and 64-bit numbers in a file's byte order,
// from and to bytes at any alignment. Every reader of a file structure
// (JPEG segments, PNG chunks, TIFF directories, BMP and DOS EPS headers)
// uses these rather than shifts of its own.

#include <cstdint>

enum class ByteOrder { BigEndian, LittleEndian };

constexpr uint16_t loadBigEndian16(const uint8_t *p) { return uint16_t((unsigned(p[0]) << 8) | p[1]); }
constexpr uint32_t loadBigEndian32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
constexpr uint64_t loadBigEndian64(const uint8_t *p)
{
    return (uint64_t(loadBigEndian32(p)) << 32) | loadBigEndian32(p + 4);
}

constexpr uint16_t loadLittleEndian16(const uint8_t *p) { return uint16_t(p[0] | (unsigned(p[1]) << 8)); }
constexpr uint32_t loadLittleEndian32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
constexpr uint64_t loadLittleEndian64(const uint8_t *p)
{
    return uint64_t(loadLittleEndian32(p)) | (uint64_t(loadLittleEndian32(p + 4)) << 32);
}

constexpr uint16_t load16(const uint8_t *p, ByteOrder order)
{
    return order == ByteOrder::BigEndian ? loadBigEndian16(p) : loadLittleEndian16(p);
}
constexpr uint32_t load32(const uint8_t *p, ByteOrder order)
{
    return order == ByteOrder::BigEndian ? loadBigEndian32(p) : loadLittleEndian32(p);
}
constexpr uint64_t load64(const uint8_t *p, ByteOrder order)
{
    return order == ByteOrder::BigEndian ? loadBigEndian64(p) : loadLittleEndian64(p);
}

constexpr void storeBigEndian16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
constexpr void storeBigEndian32(uint8_t *p, uint32_t v)
{
    storeBigEndian16(p, uint16_t(v >> 16));
    storeBigEndian16(p + 2, uint16_t(v));
}
constexpr void storeLittleEndian16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
constexpr void storeLittleEndian32(uint8_t *p, uint32_t v)
{
    storeLittleEndian16(p, uint16_t(v));
    storeLittleEndian16(p + 2, uint16_t(v >> 16));
}
