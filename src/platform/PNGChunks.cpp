/*
 * Steps through PNG chunks by their stated lengths, each checked against the bytes left before its
 * data is used.
 */
#include "PNGChunks.h"

#include "ByteOrder.h"

#include <cstring>

#include <zlib.h>

bool PNGChunk::is(const char name[5]) const { return std::memcmp(type, name, 4) == 0; }

bool PNGChunk::crcMatches() const
{
    if (!whole || !data)
        return false;
    // The CRC covers type and data but not the length field.
    uLong crc = crc32(0, type, 4);
    crc = crc32(crc, data, uInt(length));
    return crc == loadBigEndian32(data + length);
}

PNGChunk pngChunkAt(const uint8_t *head, size_t position, size_t size)
{
    PNGChunk chunk;
    chunk.position = position;
    chunk.length = loadBigEndian32(head);
    std::memcpy(chunk.type, head + 4, 4);
    // Subtracting from size avoids overflow; with 20 bytes left, a length up to 8 is whole.
    chunk.whole = position <= size && size - position >= PNGChunk::kOverhead
        && chunk.length <= size - position - PNGChunk::kOverhead;
    return chunk;
}

PNGChunks::PNGChunks(const uint8_t *data, size_t size, size_t start)
    : m_data(data), m_size(size), m_position(start <= size ? start : size)
{}

bool PNGChunks::next(PNGChunk &chunk)
{
    if (m_size - m_position < 8)
        return false;
    chunk = pngChunkAt(m_data + m_position, m_position, m_size);
    // The cut-off chunk is still handed out, without data; the next call returns false.
    if (!chunk.whole) {
        m_position = m_size;
        return true;
    }
    chunk.data = m_data + m_position + 8;
    m_position = chunk.end();
    return true;
}
