#pragma once
// PostScript ASCIIHexEncode: two upper-case hexadecimal digits per byte, high
// nibble first, in lines of exactly 72 digits and a line feed whatever the
// calls were; ">" ends the data when the trailer is on. The last line has no
// line feed.

#include "QLNullEncodeFilter.h"

// The digits, upper case.
inline constexpr char hexCharacters[17] = "0123456789ABCDEF";

class QLASCIIHexEncodeFilter : public QLNullEncodeFilter {
public:
    void processBytes(const uint8_t *bytes, int32_t count) override;
    void endOfStream() override;

private:
    uint8_t m_outbuffer[100];
    int32_t m_count = 0; // digits in m_outbuffer, always even and below 72
};
