#pragma once
// One walk over the chunks of a PNG file: each chunk's length, type, data
// and CRC, from the first chunk after the signature on. The readers that
// look into a PNG themselves (the stated resolution, the eXIf block, the
// damage checks ahead of libpng and Qt, the copy of the metadata chunks)
// all go through it, so that they agree on where each chunk lies.

#include <cstddef>
#include <cstdint>

struct PNGChunk {
    // Length, type and CRC: the bytes a chunk takes beside its data.
    static constexpr size_t kOverhead = 12;
    // The largest length the format allows (2^31 - 1).
    static constexpr uint32_t kMaxLength = 0x7fffffffu;

    size_t position = 0; // of its length field, from the start of the file
    uint32_t length = 0; // of its data, as stated
    uint8_t type[4] = {};
    // Whether its data and CRC lie within the bytes (its length is true).
    bool whole = false;
    // Its data and CRC, when it is whole and was walked in memory.
    const uint8_t *data = nullptr;

    // Whether it is of the type named (four letters, "IDAT").
    bool is(const char name[5]) const;
    // Critical chunks (IHDR, PLTE, IDAT, IEND, ...) have an upper-case first letter.
    bool isCritical() const { return !(type[0] & 0x20); }
    // The position after its CRC: where the next chunk starts.
    size_t end() const { return position + kOverhead + length; }
    // Whether the stored CRC is that of its type and data (a whole chunk in memory).
    bool crcMatches() const;
};

// The chunk whose 8 header bytes `head` were read at `position` of a file
// of `size` bytes (at least 8 of them from `position`); its data is not
// in memory.
PNGChunk pngChunkAt(const uint8_t *head, size_t position, size_t size);

// The chunks of a PNG held in memory, in file order.
class PNGChunks {
public:
    // From `start` (8: after the signature).
    PNGChunks(const uint8_t *data, size_t size, size_t start = 8);

    // The next chunk; false when fewer than its 8 header bytes remain.
    // A chunk that is not whole ends the walk after it.
    bool next(PNGChunk &chunk);
    // Where the next chunk would start.
    size_t position() const { return m_position; }
    size_t remaining() const { return m_size - m_position; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_position;
};
