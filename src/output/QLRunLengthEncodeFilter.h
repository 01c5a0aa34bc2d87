#pragma once
// PostScript RunLengthEncode. A block is a length byte n (0 ... 127) and n + 1
// literal bytes, or a length byte 257 - k (129 ... 254) and one byte repeated
// k times (3 ... 128 here: a pair stays literal). 128 ends the data when the
// trailer is on. Literal blocks hold at most 128 bytes.

#include "QLNullEncodeFilter.h"

class QLRunLengthEncodeFilter : public QLNullEncodeFilter {
public:
    void processBytes(const uint8_t *bytes, int32_t count) override;
    void endOfStream() override;

private:
    void sendLiteral(int32_t n);
    void sendRepeat(int32_t k, uint8_t value);

    // Byte 0 is the length byte of the block being sent; the pending data
    // starts at byte 1. At most 131 bytes are ever pending.
    uint8_t m_buffer[300];
    int32_t m_count = 0; // pending data bytes
    int32_t m_run = 0;   // occurrences in a row of the most recent byte value
    int32_t m_last = -1; // the most recent byte value, -1 for none
};
