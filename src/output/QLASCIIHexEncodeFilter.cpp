#include "QLASCIIHexEncodeFilter.h"

#include <algorithm>

const char hexCharacters[17] = "0123456789ABCDEF";

namespace {
constexpr int32_t kLineDigits = 72;
}

void QLASCIIHexEncodeFilter::processBytes(const uint8_t *bytes, int32_t count)
{
    while (count > 0) {
        // As many bytes as fit into the rest of the line, without a test per byte.
        const int32_t n = std::min(count, (kLineDigits - m_count) / 2);
        uint8_t *out = m_outbuffer + m_count;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t b = bytes[i];
            out[2 * i] = uint8_t(hexCharacters[b >> 4]);
            out[2 * i + 1] = uint8_t(hexCharacters[b & 15]);
        }
        m_count += 2 * n;
        bytes += n;
        count -= n;
        if (m_count >= kLineDigits) {
            m_outbuffer[m_count++] = '\n';
            passOn(m_outbuffer, m_count);
            m_count = 0;
        }
    }
}

void QLASCIIHexEncodeFilter::endOfStream()
{
    if (m_trailer)
        m_outbuffer[m_count++] = '>';
    passOn(m_outbuffer, m_count);
    m_count = 0;
    endSuccessor();
}
