#include "QLASCII85EncodeFilter.h"

namespace {

constexpr int32_t kLineLimit = 71;

// The five base-85 digits of w as characters, most significant first.
inline void encode85(uint32_t w, uint8_t *out)
{
    out[4] = uint8_t(w % 85 + 33);
    w /= 85;
    out[3] = uint8_t(w % 85 + 33);
    w /= 85;
    out[2] = uint8_t(w % 85 + 33);
    w /= 85;
    out[1] = uint8_t(w % 85 + 33);
    out[0] = uint8_t(w / 85 + 33);
}

} // namespace

// Appends the complete group in m_word and ends the line when it is long.
inline void QLASCII85EncodeFilter::encodeGroup()
{
    if (m_word != 0) {
        encode85(m_word, m_outbuffer + m_count);
        m_count += 5;
        m_word = 0;
    } else {
        m_outbuffer[m_count++] = 'z';
    }
    m_wcnt = 0;
    if (m_count > kLineLimit) {
        m_outbuffer[m_count++] = '\n';
        passOn(m_outbuffer, m_count);
        m_count = 0;
    }
}

void QLASCII85EncodeFilter::processBytes(const uint8_t *bytes, int32_t count)
{
    if (count <= 0)
        return;
    const uint8_t *end = bytes + count;
    // Complete the group left over from the previous call.
    while (m_wcnt != 0 && bytes != end) {
        m_word = (m_word << 8) | *bytes++;
        if (++m_wcnt == 4)
            encodeGroup();
    }
    // Whole groups straight from the input.
    while (end - bytes >= 4) {
        m_word = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
        bytes += 4;
        encodeGroup();
    }
    while (bytes != end) {
        m_word = (m_word << 8) | *bytes++;
        ++m_wcnt;
    }
}

void QLASCII85EncodeFilter::endOfStream()
{
    if (m_wcnt > 0) {
        uint8_t digits[5];
        encode85(m_word << (8 * (4 - m_wcnt)), digits);
        for (int32_t i = 0; i <= m_wcnt; ++i)
            m_outbuffer[m_count++] = digits[i];
        m_word = 0;
        m_wcnt = 0;
    }
    if (m_trailer) {
        m_outbuffer[m_count++] = '~';
        m_outbuffer[m_count++] = '>';
    }
    passOn(m_outbuffer, m_count);
    m_count = 0;
    endSuccessor();
}
