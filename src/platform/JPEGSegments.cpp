/*
 * Steps through a JPEG byte range one marker segment per call, without copying: each segment
 * handed out points into the caller's bytes, which must outlive it. The position, the in-scan flag
 * and the stop reason carry the walk from call to call. Once a stop is set it stays.
 */
#include "JPEGSegments.h"

#include "ByteOrder.h"

#include <cstring>

JPEGSegments::JPEGSegments(const uint8_t *data, size_t size, size_t start)
    : m_data(data), m_size(size), m_position(start <= size ? start : size)
{}

bool JPEGSegments::fail(Stop stop)
{
    m_stop = stop;
    return false;
}

bool JPEGSegments::next(JPEGSegment &segment)
{
    if (m_stop != Stop::None)
        return false;
    if (m_inScan) {
        // Entropy-coded data: 0xFF is followed by a stuffed 0x00 or a
        // restart marker (after fill bytes, if any); anything else is the
        // marker that ends the scan.
        m_inScan = false;
        const uint8_t *p = m_data + m_position;
        const uint8_t *end = m_data + m_size;
        while (true) {
            p = static_cast<const uint8_t *>(std::memchr(p, 0xff, size_t(end - p)));
            if (!p) {
                m_position = m_size;
                return fail(Stop::EndOfData);
            }
            const uint8_t *code = p;
            while (code < end && *code == 0xff)
                ++code;
            if (code == end) {
                m_position = m_size;
                return fail(Stop::EndOfData);
            }
            if (*code != 0x00 && !(*code >= 0xd0 && *code <= 0xd7))
                break;
            // A stuffed zero or a restart code belongs to the scan, so the search resumes behind
            // it: in FF 00 FF D9 the first pair is passed and the second ends the scan.
            p = code + 1;
        }
        m_position = size_t(p - m_data);
    }
    // m_position moves on only when a segment is whole, so a failure below leaves it where this
    // segment starts.
    const size_t start = m_position;
    if (start >= m_size)
        return fail(Stop::EndOfData);
    if (m_data[start] != 0xff)
        return fail(Stop::Damaged);
    size_t at = start;
    while (at < m_size && m_data[at] == 0xff)
        ++at; // fill bytes
    if (at >= m_size)
        return fail(Stop::EndOfData);
    segment = JPEGSegment();
    segment.marker = m_data[at++];
    segment.start = start;
    if (JPEGSegment::standsAlone(segment.marker)) {
        segment.body = at;
        segment.data = m_data + at;
        m_position = at;
        // The end marker itself is still handed out; the call after it returns false.
        if (segment.marker == JPEGSegment::kEOI)
            m_stop = Stop::EndOfImage;
        return true;
    }
    if (m_size - at < 2)
        return fail(Stop::EndOfData);
    const size_t length = loadBigEndian16(m_data + at);
    if (length < 2)
        return fail(Stop::Damaged);
    if (length > m_size - at)
        return fail(Stop::EndOfData);
    // The length counts its own two bytes: 00 10 (16) gives a body of 14.
    segment.body = at + 2;
    segment.length = length - 2;
    segment.data = m_data + segment.body;
    m_position = segment.end();
    m_inScan = segment.marker == JPEGSegment::kSOS;
    return true;
}
