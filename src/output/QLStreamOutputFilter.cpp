/*
 * Gathers incoming bytes in a fixed block that goes to the byte array each time it fills, then
 * passes the same input on; endOfStream appends the partial block before it ends the successor.
 */
#include "QLStreamOutputFilter.h"

#include <algorithm>
#include <cstring>

void QLStreamOutputFilter::processBytes(const uint8_t *bytes, int32_t count)
{
    if (count <= 0)
        return;
    const uint8_t *p = bytes;
    int32_t left = count;
    while (left > 0) {
        // With 990 bytes held, 25 more are split into 10 and 15.
        const int32_t n = std::min(left, kBlock - m_count);
        std::memcpy(m_outbuffer + m_count, p, size_t(n));
        m_count += n;
        p += n;
        left -= n;
        if (m_count == kBlock) {
            if (m_stream)
                m_stream->append(m_outbuffer, kBlock);
            m_count = 0;
        }
    }
    passOn(bytes, count);
}

void QLStreamOutputFilter::endOfStream()
{
    if (m_count > 0 && m_stream)
        m_stream->append(m_outbuffer, m_count);
    m_count = 0;
    endSuccessor();
}
