/*
 * Reads numbers from typed text and rounds doubles to table integers; both text functions share
 * one parse and differ in how they use the position where it stopped.
 */
#include "FieldValue.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// strtod in the "C" locale whatever the user's locale says: fields use a
// decimal point.
double parse(const QByteArray &bytes, const char **end)
{
    // Created on the first call and kept for later ones; if that fails, plain strtod follows the
    // current locale.
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    char *stop = nullptr;
    const double value = c ? strtod_l(bytes.constData(), &stop, c) : std::strtod(bytes.constData(), &stop);
    *end = stop;
    return value;
}

} // namespace

double fieldNumericValue(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const char *end = nullptr;
    const double value = parse(bytes, &end);
    return end == bytes.constData() ? 0.0 : value;
}

bool isWholeNumber(const QString &text)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    if (bytes.isEmpty())
        return false;
    const char *end = nullptr;
    parse(bytes, &end);
    // For "12abc" parsing stops after 2 of 5 bytes, so the answer is false.
    return end == bytes.constData() + bytes.size();
}

int32_t roundToInt32(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = std::floor(x + 0.5);
    // Limits are compared as doubles because casting an out-of-range double to int32_t is
    // undefined.
    if (r <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (r >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(r);
}
