#include "QLASCIIHexEncodeFilter.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kLineDigits = 72;

// The two digits of every byte value, so that a byte costs one 2-byte copy.
struct DigitPairs {
    char pair[256][2];
    constexpr DigitPairs() : pair()
    {
        for (int b = 0; b < 256; ++b) {
            pair[b][0] = hexCharacters[b >> 4];
            pair[b][1] = hexCharacters[b & 15];
        }
    }
};
constexpr DigitPairs kDigits;

} // namespace

void QLASCIIHexEncodeFilter::processBytes(const uint8_t *bytes, int32_t count)
{
    while (count > 0) {
        // As many bytes as fit into the rest of the line, without a test per byte.
        const int32_t n = std::min(count, (kLineDigits - m_count) / 2);
        uint8_t *out = m_outbuffer + m_count;
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(out + 2 * i, kDigits.pair[bytes[i]], 2);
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
