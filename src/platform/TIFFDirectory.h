#pragma once
// One reader of the image file directories of a TIFF structure: a TIFF
// file's first bytes, an EXIF block (a JPEG's APP1 after "Exif\0\0", a
// PNG's eXIf chunk) or one that exiv2 encoded. The header gives the byte
// order and where the first directory is; a directory holds entries (tag,
// type, count, and the value or the offset of the values) and the offset
// of the next one. Every offset is checked against the bytes before it is
// followed. libtiff reads the TIFF files themselves; this is for the
// blocks it is not given and for the first look at a header.

#include "ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct TIFFHeader {
    ByteOrder order = ByteOrder::LittleEndian;
    bool bigTIFF = false;        // 64-bit offsets (version 43)
    uint64_t firstDirectory = 0; // offset from the start of the header
};

// The header at the start of `data`: "II" or "MM", version 42 (8 bytes)
// or 43 (16 bytes); empty when the bytes do not start with one.
std::optional<TIFFHeader> readTIFFHeader(const uint8_t *data, size_t size);

struct TIFFEntry {
    // Some of the field types, by their numbers in the format (1 ... 13).
    enum Type : uint16_t { Byte = 1, ASCII = 2, Short = 3, Long = 4, Rational = 5, SRational = 10 };
    // Bytes a value of a type takes (rationals: two longs); 0 for a type not known.
    static size_t typeSize(uint16_t type);

    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    size_t position = 0; // of the entry within the block
    // The value field as a 32-bit number: the offset of the values when
    // they take more than four bytes (values that fit lie in the field
    // itself, at position + 8).
    uint32_t valueField = 0;
};

// The directory at an offset of a classic (32-bit offset) TIFF block.
class TIFFDirectory {
public:
    TIFFDirectory(const uint8_t *data, size_t size, ByteOrder order, uint64_t offset);

    // Whether its entry count lies within the block.
    bool isValid() const { return m_valid; }
    // The count of entries it states; entries past the end of the block are not read.
    size_t entryCount() const { return m_count; }
    // The i-th entry, or empty when it runs past the end of the block.
    std::optional<TIFFEntry> entry(size_t i) const;
    // The first entry with `tag` among those before the first one cut off.
    std::optional<TIFFEntry> find(uint16_t tag) const;
    // Where an entry's values lie and how many bytes they take (count times
    // the size of its type), or empty for a type not known, no values, or
    // values that run past the end of the block.
    std::optional<std::pair<size_t, size_t>> valueBytes(const TIFFEntry &entry) const;
    // The offset of the next directory (0: none), or empty when the
    // directory runs past the end of the block.
    std::optional<uint64_t> nextOffset() const;

    uint16_t load16(size_t at) const { return ::load16(m_data + at, m_order); }
    uint32_t load32(size_t at) const { return ::load32(m_data + at, m_order); }

private:
    const uint8_t *m_data;
    size_t m_size;
    ByteOrder m_order;
    uint64_t m_offset;
    size_t m_count = 0;
    bool m_valid = false;
};

// The offsets of the directories of a classic TIFF block in chain order,
// from the header's first: the chain ends at a next offset of 0, at a
// directory that is not valid, at a directory already visited (a loop) or
// after `limit` directories.
std::vector<uint64_t> tiffDirectoryChain(const uint8_t *data, size_t size, const TIFFHeader &header, size_t limit = 64);
