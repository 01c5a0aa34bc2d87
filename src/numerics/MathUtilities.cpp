#include "MathUtilities.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Counter mixed into every QLInitSeed so that calls within one second differ.
uint32_t magic = 42;

constexpr size_t kFormatBufferSize = 1024;
char formatBuffer[kFormatBufferSize];

// A double has at most 1,074 fractional decimal digits; beyond this many the
// expansion is exact and only zeros would follow.
constexpr int kExactDecimals = 1100;

// Largest power of ten a double holds exactly.
constexpr int kExactPowerOfTen = 22;

// 2^53: below this every integer is a double, so the rounded value is exact.
constexpr double kExactIntegerLimit = 9007199254740992.0;

uint32_t generatorStep(uint32_t &s)
{
    const uint32_t lo = (s ^ (s >> 3)) & 65535u;
    const uint32_t t = (s >> 16) | (lo << 15);
    const uint32_t hi = ((t ^ (t >> 3)) & 65535u) << 15;
    s = (t >> 16) | hi;
    return lo ^ hi;
}

// Signed 32-bit arithmetic that wraps around instead of overflowing.
int32_t wrappingMultiply(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

int32_t wrappingAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

bool hasNonZeroDigit(const char *text)
{
    for (; *text; ++text) {
        if (*text != '0' && *text != '.')
            return true;
    }
    return false;
}

// Writes magnitude (>= 0) with decimals fractional digits, the halves
// rounded up, and returns where the text starts (one byte into buffer unless
// the rounding carried into a new leading digit).
char *roundedExpansion(char *buffer, size_t size, double magnitude, int decimals)
{
    char *start = buffer + 1;
    std::snprintf(start, size - 1, "%.*f", kExactDecimals, magnitude);
    char *point = std::strchr(start, '.');
    if (point == nullptr) // inf or nan
        return start;
    char *dropped = point + 1 + std::min(decimals, kExactDecimals);
    const bool roundUp = *dropped >= '5';
    *dropped = '\0';
    if (roundUp) {
        char *digit = dropped - 1;
        for (;; --digit) {
            if (digit < start) {
                *digit = '1';
                return digit;
            }
            if (*digit == '.')
                continue;
            if (*digit != '9') {
                ++*digit;
                break;
            }
            *digit = '0';
        }
    }
    return start;
}

} // namespace

double QLRound(double x) { return std::floor(x + 0.5); }

double QLFSgn(double x)
{
    if (x > 0.0)
        return 1.0;
    if (x == 0.0)
        return 0.0;
    return -1.0;
}

double QLFMax(double a, double b) { return a > b ? a : b; }

double QLFMin(double a, double b) { return a < b ? a : b; }

double QLFMod(double a, double b)
{
    const double r = std::fmod(a, b);
    if ((b > 0.0 && r < 0.0) || (b < 0.0 && r > 0.0))
        return r + b;
    return r;
}

const char *QLFormatDouble(double x, int width, int decimals)
{
    // A carry digit, up to 309 integer digits, the point and kExactDecimals
    // digits.
    char number[kExactDecimals + 320];
    const char *digitsStart = number;
    bool negative = false;

    if (decimals <= 0) {
        // "%.0f" writes the exact integer of any magnitude; + 0.0 drops the
        // sign of a negative zero.
        std::snprintf(number, sizeof number, "%.0f", std::floor(x) + 0.0);
    } else {
        double scale = 1.0;
        for (int i = 0; i < decimals && i < kExactPowerOfTen; ++i)
            scale *= 10.0;
        const double scaled = std::fabs(x) * scale;
        if (decimals <= kExactPowerOfTen && scaled < kExactIntegerLimit) {
            const double rounded = QLRound(scaled);
            const double fraction = std::fmod(rounded, scale);
            const double integer = (rounded - fraction) / scale;
            negative = x < 0.0 && rounded != 0.0;
            std::snprintf(number, sizeof number, "%.0f.%0*.0f", integer, decimals, fraction);
        } else {
            // Beyond what a double can scale exactly (huge magnitudes, more
            // than 22 decimals, infinities and NaNs) the digits come from the
            // exact decimal expansion of x, rounded here by the same rule.
            digitsStart = roundedExpansion(number, sizeof number, std::fabs(x), decimals);
            negative = x < 0.0 && hasNonZeroDigit(digitsStart);
        }
    }

    // Padding, sign and digits go in one after another and stop at the end
    // of the buffer, so no width, decimal count or magnitude can overrun it:
    // the result is the leading 1,023 characters of the full text.
    // The width counts the integer part with its sign.
    const size_t limit = kFormatBufferSize - 1;
    const size_t digits = std::strlen(digitsStart);
    const char *point = std::strchr(digitsStart, '.');
    const size_t integerDigits = point != nullptr ? size_t(point - digitsStart) : digits;
    const long long integerLength = static_cast<long long>(integerDigits) + (negative ? 1 : 0);
    const long long padding = width > integerLength ? width - integerLength : 0;

    size_t length = std::min(static_cast<size_t>(padding), limit);
    std::memset(formatBuffer, ' ', length);
    if (negative && length < limit)
        formatBuffer[length++] = '-';
    const size_t copied = std::min(digits, limit - length);
    std::memcpy(formatBuffer + length, digitsStart, copied);
    length += copied;
    formatBuffer[length] = '\0';
    return formatBuffer;
}

bool QLIsPowerOfTwo(uint32_t n) { return (n & (n - 1u)) == 0u; }

uint32_t QLHigherPowerOfTwo(uint32_t n)
{
    if (QLIsPowerOfTwo(n))
        return n;
    return std::bit_floor(n) << 1;
}

uint32_t QLLowerPowerOfTwo(uint32_t n)
{
    if (QLIsPowerOfTwo(n))
        return n;
    return std::bit_floor(n);
}

Rect QLScaleRect(Rect rect, double sx, double sy)
{
    const float fx = static_cast<float>(sx);
    const float fy = static_cast<float>(sy);
    return {rect.x * fx, rect.y * fy, rect.width * fx, rect.height * fy};
}

int32_t QLRandom(uint32_t *state) { return static_cast<int32_t>(generatorStep(*state)); }

double QLFRandom(uint32_t *state)
{
    const int32_t r1 = QLRandom(state);
    const int32_t r2 = QLRandom(state);
    return ((r1 % 49999) / 49999.0 + (r2 % 49999)) / 49999.0;
}

int32_t QLSetSeed(uint32_t *state, uint32_t value)
{
    *state = value != 0u ? value : 1111638594u;
    for (int i = 0; i < 3; ++i)
        generatorStep(*state);
    return QLRandom(state);
}

int32_t QLSetSeedPoint(uint32_t *state, int32_t x, int32_t y)
{
    uint32_t p = 0;
    uint32_t q = 0;
    QLSetSeed(&p, static_cast<uint32_t>(wrappingMultiply(x, 44444) % 49999 + 1));
    QLSetSeed(&q, static_cast<uint32_t>(wrappingMultiply(y, 33333) % 49999 + 1));
    int32_t acc = 0;
    for (int i = 0; i < 3; ++i) {
        acc = wrappingAdd(wrappingMultiply(acc, 31), QLRandom(&p) % 31);
        acc = wrappingAdd(wrappingMultiply(acc, 31), QLRandom(&q) % 31);
    }
    return QLSetSeed(state, static_cast<uint32_t>(acc));
}

int32_t QLInitSeed(uint32_t *state)
{
    uint32_t u = static_cast<uint32_t>(getpid());
    generatorStep(u);
    generatorStep(u);
    uint32_t w = magic++;
    generatorStep(w);
    generatorStep(w);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    uint32_t z = static_cast<uint32_t>(seconds.count());
    generatorStep(z);
    generatorStep(z);
    return QLSetSeed(state, u ^ w ^ z);
}

double QLGoldenSectionOptimization(double a, double b, double c, double (*f)(double x, void *context), void *context,
                                   double tol)
{
    // The decimal constants of the original search, not the exact ratio.
    constexpr double R = 0.61803399;
    constexpr double C = 0.38196601;
    constexpr int kMaxSteps = 96;

    double x0 = a;
    double x3 = c;
    double x1;
    double x2;
    if (std::fabs(c - b) > std::fabs(b - a)) {
        x1 = b;
        x2 = b + C * (c - b);
    } else {
        x2 = b;
        x1 = b - C * (b - a);
    }
    double f1 = f(x1, context);
    double f2 = f(x2, context);

    for (int step = 0; step < kMaxSteps && std::fabs(x3 - x0) > tol * (std::fabs(x1) + std::fabs(x2)); ++step) {
        if (f2 < f1) {
            x0 = x1;
            x1 = x2;
            x2 = R * x1 + C * x3;
            f1 = f2;
            f2 = f(x2, context);
        } else {
            x3 = x2;
            x2 = x1;
            x1 = R * x2 + C * x0;
            f2 = f1;
            f1 = f(x1, context);
        }
    }
    return f1 < f2 ? x1 : x2;
}

double QLBrentOptimization(double a, double b, double c, double (*f)(double x, void *context), void *context,
                           double tol)
{
    constexpr double CGOLD = 0.381966;
    // Absolute floor of the tolerance, for a minimum at 0.
    constexpr double ZEPS = 1e-100;
    constexpr int kMaxIterations = 96;

    double lo = std::min(a, c);
    double hi = std::max(a, c);
    double x = b;
    double w = b;
    double v = b;
    double fx = f(b, context);
    double fw = fx;
    double fv = fx;
    double d = 0.0; // the last step
    double e = 0.0; // the step before it

    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        const double m = 0.5 * (lo + hi);
        const double tol1 = tol * std::fabs(x) + ZEPS;
        const double tol2 = 2.0 * tol1;
        if (std::fabs(x - m) <= tol2 - 0.5 * (hi - lo))
            break;

        bool goldenStep = true;
        if (std::fabs(e) > tol1) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0)
                p = -p;
            q = std::fabs(q);
            const double previous = e;
            e = d;
            if (!(std::fabs(p) >= std::fabs(0.5 * q * previous) || p <= q * (lo - x) || p >= q * (hi - x))) {
                d = p / q;
                const double u = x + d;
                if (u - lo < tol2 || hi - u < tol2)
                    d = m - x >= 0.0 ? tol1 : -tol1;
                goldenStep = false;
            }
        }
        if (goldenStep) {
            e = x >= m ? lo - x : hi - x;
            d = CGOLD * e;
        }

        const double u = std::fabs(d) >= tol1 ? x + d : x + (d >= 0.0 ? tol1 : -tol1);
        const double fu = f(u, context);
        if (fu < fx) {
            if (u >= x)
                lo = x;
            else
                hi = x;
            v = w;
            w = x;
            x = u;
            fv = fw;
            fw = fx;
            fx = fu;
        } else {
            if (u < x)
                lo = u;
            else
                hi = u;
            if (fu <= fw || w == x) {
                v = w;
                w = u;
                fv = fw;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    return x;
}
