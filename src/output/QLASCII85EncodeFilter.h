#pragma once
// PostScript ASCII85Encode: every group of four bytes becomes five characters
// "!" to "u" (most significant first), a group of four zero bytes the single
// "z". A line feed follows the first complete group that takes a line past
// 71 characters, so lines hold 72 to 76 characters (75 without "z").
// endOfStream writes a partial last group as one character more than it has
// bytes and, with the trailer on, "~>"; no line feed follows.

#include "QLNullEncodeFilter.h"

class QLASCII85EncodeFilter : public QLNullEncodeFilter {
public:
    void processBytes(const uint8_t *bytes, int32_t count) override;
    void endOfStream() override;

private:
    void encodeGroup();

    uint32_t m_word = 0; // bytes of the current group, shifted in from the right
    int32_t m_wcnt = 0;  // bytes in m_word, 0 to 3 between calls
    uint8_t m_outbuffer[100];
    int32_t m_count = 0; // characters in m_outbuffer
};
