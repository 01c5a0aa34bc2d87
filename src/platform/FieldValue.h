#pragma once
// How the program reads a number typed into a field, a tool's or a
// panel's: the leading decimal number of the text, as strtod reads it
// ("12abc" is 12, "" and "abc" are 0, "1e2" is 100, "inf" and "nan" are
// themselves), whatever the user's locale.

#include <QString>

#include <cstdint>

double fieldNumericValue(const QString &text);

// True when the whole text (surrounding blanks aside) is one number, as a
// value given on a command line must be.
bool isWholeNumber(const QString &text);

// floor(x + 0.5) limited to the 32-bit range (NaN gives 0): table arithmetic
// stays defined whatever gain is typed.
int32_t roundToInt32(double x);
