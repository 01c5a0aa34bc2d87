/*
 * Converts bytes to hexadecimal digits and back through buffers the caller provides.
 */
#include "HexDump.h"

namespace {

unsigned digitValue(char c)
{
    const unsigned code = static_cast<unsigned char>(c);
    // 'a' is 97, so 97 - 87 gives 10.
    return code > '9' ? code - 87u : code - unsigned('0');
}

} // namespace

void hexdump(const uint8_t *bytes, size_t n, char *out)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 15];
    }
    *out = '\0';
}

size_t unhexdump(const char *text, uint8_t *out)
{
    size_t count = 0;
    // Testing text[0] first keeps the read of text[1] from passing the terminator.
    while (text[0] != '\0' && text[1] != '\0') {
        out[count++] = static_cast<uint8_t>((digitValue(text[0]) << 4) + digitValue(text[1]));
        text += 2;
    }
    return count;
}
