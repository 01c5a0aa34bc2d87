#pragma once
// Bytes as lower-case hexadecimal text and back.

#include <cstddef>
#include <cstdint>

// Writes 2n digits, high nibble first, and a terminating zero byte: out
// must hold 2n + 1 characters.
void hexdump(const uint8_t *bytes, size_t n, char *out);

// Reads digit pairs up to the terminating zero into out (room for half the
// text's length) and returns the number of bytes written. A character above
// '9' counts as a lower-case letter; nothing else is checked. A lone digit
// before the terminator is ignored.
size_t unhexdump(const char *text, uint8_t *out);
