/*
 * Reads the header and directories of a TIFF block held in memory. readTIFFHeader yields the byte
 * order and the first offset, and tiffDirectoryChain builds a TIFFDirectory at each offset to
 * follow the links. A lookup goes from find through entry to valueBytes, and each gives empty
 * rather than a range outside the block. The range checks subtract from the block size instead of
 * adding to an offset, so a huge offset cannot wrap past them.
 */
#include "TIFFDirectory.h"

#include <algorithm>
#include <iterator>

std::optional<TIFFHeader> readTIFFHeader(const uint8_t *data, size_t size)
{
    if (size < 8)
        return std::nullopt;
    TIFFHeader header;
    if (data[0] == 'I' && data[1] == 'I')
        header.order = ByteOrder::LittleEndian;
    else if (data[0] == 'M' && data[1] == 'M')
        header.order = ByteOrder::BigEndian;
    else
        return std::nullopt;
    const uint16_t version = load16(data + 2, header.order);
    if (version == 42) {
        header.firstDirectory = load32(data + 4, header.order);
        return header;
    }
    // BigTIFF's offset size (bytes 4 and 5) is left to libtiff to judge.
    if (version != 43 || size < 16)
        return std::nullopt;
    header.bigTIFF = true;
    header.firstDirectory = load64(data + 8, header.order);
    return header;
}

size_t TIFFEntry::typeSize(uint16_t type)
{
    // BYTE ASCII SHORT LONG RATIONAL SBYTE UNDEFINED SSHORT SLONG SRATIONAL FLOAT DOUBLE IFD
    static constexpr size_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < std::size(kSizes) ? kSizes[type] : 0;
}

TIFFDirectory::TIFFDirectory(const uint8_t *data, size_t size, ByteOrder order, uint64_t offset)
    : m_data(data), m_size(size), m_order(order), m_offset(offset)
{
    // The size is tested first because size - 2 would wrap for a block under two bytes. An invalid
    // directory keeps a count of 0, so find has nothing to visit.
    m_valid = size >= 2 && offset <= size - 2;
    if (m_valid)
        m_count = load16(size_t(offset));
}

std::optional<TIFFEntry> TIFFDirectory::entry(size_t i) const
{
    if (!m_valid || i >= m_count)
        return std::nullopt;
    const size_t at = size_t(m_offset) + 2 + 12 * i;
    if (at > m_size || m_size - at < 12)
        return std::nullopt;
    TIFFEntry entry;
    entry.tag = load16(at);
    entry.type = load16(at + 2);
    entry.count = load32(at + 4);
    entry.position = at;
    entry.valueField = load32(at + 8);
    return entry;
}

std::optional<TIFFEntry> TIFFDirectory::find(uint16_t tag) const
{
    for (size_t i = 0; i < m_count; ++i) {
        const std::optional<TIFFEntry> found = entry(i);
        if (!found)
            return std::nullopt;
        if (found->tag == tag)
            return found;
    }
    return std::nullopt;
}

std::optional<std::pair<size_t, size_t>> TIFFDirectory::valueBytes(const TIFFEntry &entry) const
{
    const size_t unit = TIFFEntry::typeSize(entry.type);
    // Comparing the count with a quotient keeps the product below within m_size, so it cannot
    // overflow.
    if (unit == 0 || entry.count == 0 || entry.count > m_size / unit)
        return std::nullopt;
    const size_t bytes = unit * entry.count;
    // Two SHORTs take 4 bytes and lie in the field itself; three take 6, so the field holds their
    // offset.
    const size_t from = bytes <= 4 ? entry.position + 8 : size_t(entry.valueField);
    if (from > m_size || bytes > m_size - from)
        return std::nullopt;
    return std::pair{from, bytes};
}

std::optional<uint64_t> TIFFDirectory::nextOffset() const
{
    if (!m_valid)
        return std::nullopt;
    // The link follows the last entry: a directory at 8 with 3 entries has it at 8 + 2 + 36 = 46.
    const size_t at = size_t(m_offset) + 2 + 12 * m_count;
    if (at > m_size || m_size - at < 4)
        return std::nullopt;
    return load32(at);
}

std::vector<uint64_t> tiffDirectoryChain(const uint8_t *data, size_t size, const TIFFHeader &header, size_t limit)
{
    std::vector<uint64_t> chain;
    // BigTIFF directories have wider counts and entries than TIFFDirectory reads, so their chain
    // stays empty.
    if (header.bigTIFF)
        return chain;
    uint64_t offset = header.firstDirectory;
    while (offset != 0 && chain.size() < limit && std::find(chain.begin(), chain.end(), offset) == chain.end()) {
        const TIFFDirectory directory(data, size, header.order, offset);
        if (!directory.isValid())
            break;
        chain.push_back(offset);
        const std::optional<uint64_t> next = directory.nextOffset();
        // A directory whose link is cut off still stays in the chain.
        if (!next)
            break;
        offset = *next;
    }
    return chain;
}
