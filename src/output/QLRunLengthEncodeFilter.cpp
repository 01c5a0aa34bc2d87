/*
 * Gathers input in m_buffer until it proves literal or repeated, so a block may span calls. From
 * the third equal byte on, the buffer holds only that run and m_count equals m_run; endOfStream
 * must follow to send what is pending.
 */
#include "QLRunLengthEncodeFilter.h"

#include <cstring>

// Sends the first n pending bytes (1 ... 128) as a literal block.
void QLRunLengthEncodeFilter::sendLiteral(int32_t n)
{
    m_buffer[0] = uint8_t(n - 1);
    passOn(m_buffer, n + 1);
}

void QLRunLengthEncodeFilter::sendRepeat(int32_t k, uint8_t value)
{
    const uint8_t block[2] = {uint8_t(257 - k), value};
    passOn(block, 2);
}

void QLRunLengthEncodeFilter::processBytes(const uint8_t *bytes, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t v = bytes[i];
        m_buffer[1 + m_count++] = v;
        if (v == m_last) {
            if (++m_run == 3) {
                if (m_count > 3)
                    sendLiteral(m_count - 3);
                m_buffer[1] = m_buffer[2] = m_buffer[3] = v;
                m_count = 3;
            } else if (m_run == 128) {
                sendRepeat(128, v);
                m_count = 0;
                m_run = 0;
                // No byte equals -1, so the next one starts a new run even if it has the same
                // value.
                m_last = -1;
            }
            continue;
        }
        if (m_run > 2) {
            sendRepeat(m_run, uint8_t(m_last));
            m_buffer[1] = v;
            m_count = 1;
        }
        // Waiting for 130 lets a run that starts at byte 129 reach three: 131 pending, 131 - 3 =
        // 128 sent as one full literal.
        if (m_count > 129) {
            sendLiteral(128);
            std::memmove(m_buffer + 1, m_buffer + 129, size_t(m_count - 128));
            m_count -= 128;
        }
        m_last = v;
        m_run = 1;
    }
}

void QLRunLengthEncodeFilter::endOfStream()
{
    if (m_run > 2) {
        // The pending bytes are exactly the run.
        sendRepeat(m_run, uint8_t(m_last));
        m_count = 0;
    }
    int32_t sent = 0;
    while (sent < m_count) {
        const int32_t n = m_count - sent < 128 ? m_count - sent : 128;
        // The length byte overwrites a data byte already sent: with 130 pending, index 128 before
        // the final 2.
        m_buffer[sent] = uint8_t(n - 1);
        passOn(m_buffer + sent, n + 1);
        sent += n;
    }
    m_count = 0;
    m_run = 0;
    m_last = -1;
    if (m_trailer) {
        const uint8_t eod = 128;
        passOn(&eod, 1);
    }
    endSuccessor();
}
