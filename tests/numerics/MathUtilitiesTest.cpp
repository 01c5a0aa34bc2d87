#include "MathUtilities.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(MathUtilitiesTest, RoundTakesHalvesTowardPlusInfinity)
{
    const struct {
        double x, expected;
    } cases[] = {
        {2.5, 3.0}, {-2.5, -2.0}, {-2.6, -3.0}, {2.4999, 2.0}, {-0.5, 0.0}, {7.0, 7.0}, {-1e300, -1e300},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QLRound(c.x), c.expected) << c.x;
}

TEST(MathUtilitiesTest, SignMaxAndMin)
{
    EXPECT_EQ(QLFSgn(-3.5), -1.0);
    EXPECT_EQ(QLFSgn(1e-300), 1.0);
    EXPECT_EQ(QLFSgn(0.0), 0.0);
    EXPECT_EQ(QLFSgn(-0.0), 0.0);
    EXPECT_EQ(QLFSgn(kNaN), -1.0);
    EXPECT_EQ(QLFSgn(-kInf), -1.0);

    EXPECT_EQ(QLFMax(2.0, 3.0), 3.0);
    EXPECT_EQ(QLFMax(3.0, 2.0), 3.0);
    EXPECT_EQ(QLFMin(2.0, 3.0), 2.0);
    EXPECT_EQ(QLFMin(3.0, 2.0), 2.0);
    // Equal operands give b: the zeros compare equal but keep their sign.
    EXPECT_TRUE(std::signbit(QLFMax(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(QLFMax(-0.0, 0.0)));
    EXPECT_TRUE(std::signbit(QLFMin(0.0, -0.0)));
    EXPECT_EQ(QLFMax(kNaN, 1.0), 1.0);
    EXPECT_EQ(QLFMin(kNaN, 1.0), 1.0);
}

TEST(MathUtilitiesTest, ModTakesTheSignOfTheDivisor)
{
    const struct {
        double a, b, expected;
    } cases[] = {
        {-7, 3, 2}, {7, -3, -2},   {7, 3, 1},      {-7, -3, -1},    {6, 3, 0},
        {-6, 3, 0}, {5.5, 2, 1.5}, {-5.5, 2, 0.5}, {5.5, -2, -0.5}, {1, 3, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QLFMod(c.a, c.b), c.expected) << c.a << " mod " << c.b;
}

TEST(MathUtilitiesTest, FormatDouble)
{
    const struct {
        double x;
        int width, decimals;
        const char *expected;
    } cases[] = {
        {3.05, 3, 2, "  3.05"},
        {1.999, 1, 2, "2.00"},
        {7.9, 4, 0, "   7"},
        {-7.9, 4, 0, "  -8"}, // floor, not truncation
        {-0.5, 0, 0, "-1"},
        {-0.0, 2, 0, " 0"},
        {0.05, 0, 3, "0.050"},    // leading zeros of the fraction kept
        {12.5, 6, 1, "    12.5"}, // the width is that of the integer part
        {9.9996, 0, 3, "10.000"}, // the rounding carries into the integer part
        {-9.9996, 6, 3, "   -10.000"},
        {-1.25, 0, 1, "-1.3"}, // halves of the magnitude round up
        {0.125, 0, 2, "0.13"},
        {-0.125, 0, 2, "-0.13"},
        {-0.5, 0, 2, "-0.50"},      // the sign survives an integer part of 0
        {-0.001, 5, 2, "    0.00"}, // ... but not a result of 0
        {-3.25, -4, 1, "-3.3"},     // a negative width pads nothing
        // 2.675 is stored as 2.67499999999999982..., and 2.675 * 100 comes
        // out as 267.5 in double arithmetic, which rounds up.
        {2.675, 0, 2, "2.68"},
        {123456.789, 0, 9, "123456.789000000"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(QLFormatDouble(c.x, c.width, c.decimals), c.expected)
            << c.x << " width " << c.width << " decimals " << c.decimals;
    }
}

TEST(MathUtilitiesTest, FormatDoubleReusesOneBuffer)
{
    const char *first = QLFormatDouble(1.0, 0, 1);
    const char *second = QLFormatDouble(22.0, 0, 0);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "22");
}

TEST(MathUtilitiesTest, FormatDoubleBeyondExactScaling)
{
    // 2^-24 = 0.000000059604644775390625 exactly; at 23 decimals the last
    // kept digit is followed by a 5, which rounds up.
    EXPECT_STREQ(QLFormatDouble(std::ldexp(1.0, -24), 0, 23), "0.00000005960464477539063");
    EXPECT_STREQ(QLFormatDouble(-std::ldexp(1.0, -24), 0, 24), "-0.000000059604644775390625");
    EXPECT_STREQ(QLFormatDouble(0.5, 0, 30), "0.500000000000000000000000000000");
    // 2^50 + 0.25 = 1125899906842624.25 is a double; ten times it exceeds
    // 2^53, so it cannot be scaled exactly, and its tie still rounds up.
    EXPECT_STREQ(QLFormatDouble(std::ldexp(1.0, 50) + 0.25, 0, 1), "1125899906842624.3");
    EXPECT_STREQ(QLFormatDouble(-std::ldexp(1.0, 50) - 0.25, 20, 1), "   -1125899906842624.3");

    const char *huge = QLFormatDouble(-1e300, 0, 2);
    ASSERT_EQ(std::strlen(huge), 1u + 301u + 3u);
    EXPECT_EQ(std::strtod(huge, nullptr), -1e300);
    EXPECT_STREQ(huge + std::strlen(huge) - 3, ".00");

    EXPECT_STREQ(QLFormatDouble(kInf, 5, 2), "  inf");
    EXPECT_STREQ(QLFormatDouble(-kInf, 0, 0), "-inf");
    EXPECT_STREQ(QLFormatDouble(kNaN, 0, 3), "nan");
}

TEST(MathUtilitiesTest, FormatDoubleCutsLongTextsAt1023Characters)
{
    // Full text: 1019 spaces, "12" and ".34", 1024 characters; the last is cut.
    EXPECT_EQ(std::string(QLFormatDouble(12.34, 1021, 2)), std::string(1019, ' ') + "12.3");
    EXPECT_EQ(std::string(QLFormatDouble(12.34, 1020, 2)), std::string(1018, ' ') + "12.34");
    EXPECT_EQ(std::string(QLFormatDouble(1.5, INT_MAX, 2)), std::string(1023, ' '));
    EXPECT_EQ(std::string(QLFormatDouble(-1.5, 1023, 0)), std::string(1021, ' ') + "-2");
    EXPECT_STREQ(QLFormatDouble(-1.5, INT_MIN, INT_MIN), "-2");

    // 0.5 at a huge number of decimals: "0.5" followed by zeros to the limit.
    EXPECT_EQ(std::string(QLFormatDouble(0.5, 0, INT_MAX)), "0.5" + std::string(1020, '0'));
    // The smallest subnormal, 4.9406564584124654e-324, has 1074 exact
    // decimals; the text is cut after 1020 of them.
    const std::string tiny = QLFormatDouble(-std::numeric_limits<double>::denorm_min(), 0, 5000);
    ASSERT_EQ(tiny.size(), 1023u);
    EXPECT_EQ(tiny.substr(0, 3 + 323 + 17), "-0." + std::string(323, '0') + "49406564584124654");
    // -1e308 has a sign and 309 integer digits: 590 spaces, 310 characters
    // of integer part, the point and 122 of the 800 zeros.
    const std::string big = QLFormatDouble(-1e308, 900, 800);
    ASSERT_EQ(big.size(), 1023u);
    EXPECT_EQ(big.substr(0, 590), std::string(590, ' '));
    EXPECT_EQ(big.substr(590, 2), "-1");
    EXPECT_EQ(big.substr(900), "." + std::string(122, '0'));
    EXPECT_EQ(std::strtod(big.c_str(), nullptr), -1e308);
}

TEST(MathUtilitiesTest, PowersOfTwo)
{
    const struct {
        uint32_t n;
        bool isPower;
        uint32_t higher, lower;
    } cases[] = {
        {0u, true, 0u, 0u},
        {1u, true, 1u, 1u},
        {3u, false, 4u, 2u},
        {5u, false, 8u, 4u},
        {8u, true, 8u, 8u},
        {1000u, false, 1024u, 512u},
        {0x40000001u, false, 0x80000000u, 0x40000000u},
        {0x80000000u, true, 0x80000000u, 0x80000000u},
        {0x80000001u, false, 0u, 0x80000000u},
        {0xFFFFFFFFu, false, 0u, 0x80000000u},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QLIsPowerOfTwo(c.n), c.isPower) << c.n;
        EXPECT_EQ(QLHigherPowerOfTwo(c.n), c.higher) << c.n;
        EXPECT_EQ(QLLowerPowerOfTwo(c.n), c.lower) << c.n;
    }
}

TEST(MathUtilitiesTest, ScaleRectWorksInSinglePrecision)
{
    // 0.3f = 10066330 * 2^-25 and 1.1f = 9227469 * 2^-23. The float products
    // differ from the double products rounded to float: 3 * 0.3 would give
    // 0.9f = 15099494 * 2^-24, and 3 * 1.1 would give 3.3f.
    const Rect scaled = QLScaleRect(Rect{3.0f, 6.0f, 6.0f, 3.0f}, 0.3, 1.1);
    EXPECT_EQ(scaled.x, std::ldexp(15099495.0f, -24));      // 3 * 0.3f
    EXPECT_EQ(scaled.y, std::ldexp(13841204.0f, -21));      // 6 * 1.1f, tie to even
    EXPECT_EQ(scaled.width, std::ldexp(15099495.0f, -23));  // 6 * 0.3f
    EXPECT_EQ(scaled.height, std::ldexp(13841204.0f, -22)); // 3 * 1.1f, tie to even
    EXPECT_NE(scaled.x, 0.9f);
    EXPECT_NE(scaled.height, 3.3f);

    const Rect flipped = QLScaleRect(Rect{-2.0f, 4.0f, 8.0f, 0.5f}, -0.5, 2.0);
    EXPECT_EQ(flipped, (Rect{1.0f, 8.0f, -4.0f, 1.0f}));
}

TEST(MathUtilitiesTest, GeneratorSequenceFromStateOne)
{
    uint32_t state = 1;
    EXPECT_EQ(QLRandom(&state), 1207959553);
    EXPECT_EQ(state, 0x48000000u);
    EXPECT_EQ(QLRandom(&state), 545259520);
    EXPECT_EQ(QLRandom(&state), 306708480);
    EXPECT_EQ(QLRandom(&state), 134250496);
    EXPECT_EQ(state, 134250496u);
}

TEST(MathUtilitiesTest, SetSeed)
{
    uint32_t state = 99;
    EXPECT_EQ(QLSetSeed(&state, 0), 1361169612);
    EXPECT_EQ(state, 1361143398u);

    uint32_t other = 1111638594u;
    EXPECT_EQ(QLSetSeed(&other, 1111638594u), 1361169612);
    EXPECT_EQ(other, 1361143398u);

    EXPECT_EQ(QLSetSeed(&state, 1), 134250496);
    EXPECT_EQ(state, 134250496u);
}

TEST(MathUtilitiesTest, FRandomAfterSeedOne)
{
    uint32_t state = 0;
    QLSetSeed(&state, 1);
    EXPECT_NEAR(QLFRandom(&state), 0.92085, 5e-6);
    EXPECT_NEAR(QLFRandom(&state), 0.44978, 5e-6);

    for (int i = 0; i < 10000; ++i) {
        const double r = QLFRandom(&state);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

TEST(MathUtilitiesTest, SetSeedPoint)
{
    uint32_t state = 7;
    EXPECT_EQ(QLSetSeedPoint(&state, 0, 0), 786639913);
    EXPECT_EQ(state, 786634260u);

    uint32_t a = 0;
    uint32_t b = 1;
    EXPECT_EQ(QLSetSeedPoint(&a, 17, -5), QLSetSeedPoint(&b, 17, -5));
    EXPECT_EQ(a, b);
    uint32_t c = 0;
    QLSetSeedPoint(&c, 18, -5);
    EXPECT_NE(a, c);

    // Products that wrap around 32 bits: the same point still gives the
    // same state every time.
    uint32_t d = 0;
    uint32_t e = 0;
    QLSetSeedPoint(&d, INT_MAX, INT_MIN);
    QLSetSeedPoint(&e, INT_MAX, INT_MIN);
    EXPECT_EQ(d, e);
}

TEST(MathUtilitiesTest, InitSeedDiffersOnConsecutiveCalls)
{
    uint32_t states[3] = {};
    for (uint32_t &state : states)
        QLInitSeed(&state);
    EXPECT_NE(states[0], states[1]);
    EXPECT_NE(states[1], states[2]);
    EXPECT_NE(states[0], states[2]);
}

struct Evaluations {
    int calls = 0;
};

double shiftedSquare(double x, void *context)
{
    ++static_cast<Evaluations *>(context)->calls;
    return (x - 2.0) * (x - 2.0);
}

double countedCosine(double x, void *context)
{
    ++static_cast<Evaluations *>(context)->calls;
    return std::cos(x);
}

double shiftedAbs(double x, void *context)
{
    ++static_cast<Evaluations *>(context)->calls;
    return std::fabs(x - 0.7) + 1.0;
}

using Minimiser = double (*)(double, double, double, double (*)(double, void *), void *, double);

struct MinimiserCase {
    const char *name;
    Minimiser minimise;
    int callsBeyondSteps; // evaluations before the first step
};

class MinimiserTest : public ::testing::TestWithParam<MinimiserCase> {};

TEST_P(MinimiserTest, FindsBracketedMinima)
{
    const MinimiserCase &m = GetParam();

    Evaluations square;
    const double x = m.minimise(0.0, 1.0, 5.0, shiftedSquare, &square, 1e-8);
    // The final bracket is within 1e-8 * (|x1| + |x2|) of width around 2.
    EXPECT_NEAR(x, 2.0, 4e-8);
    EXPECT_LT(square.calls, m.callsBeyondSteps + 96);

    Evaluations cosine;
    EXPECT_NEAR(m.minimise(4.0, 3.0, 2.0, countedCosine, &cosine, 1e-7), M_PI, 1e-6);
    EXPECT_LT(cosine.calls, m.callsBeyondSteps + 96);

    Evaluations kink;
    EXPECT_NEAR(m.minimise(-1.0, 0.0, 3.0, shiftedAbs, &kink, 1e-9), 0.7, 1e-8);
}

TEST_P(MinimiserTest, StopsAfter96StepsWhenTheToleranceIsNeverMet)
{
    const MinimiserCase &m = GetParam();
    // A relative tolerance of 0 at a minimum of 2 asks for a bracket
    // narrower than the spacing of doubles there.
    Evaluations square;
    const double x = m.minimise(1.0, 2.3, 3.0, shiftedSquare, &square, 0.0);
    EXPECT_EQ(square.calls, m.callsBeyondSteps + 96);
    EXPECT_NEAR(x, 2.0, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(MathUtilities, MinimiserTest,
                         ::testing::Values(MinimiserCase{"GoldenSection", QLGoldenSectionOptimization, 2},
                                           MinimiserCase{"Brent", QLBrentOptimization, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MathUtilitiesTest, GoldenSectionNarrowsByTheGoldenRatio)
{
    // From (0, 1, 5) the first step leaves [1, 5] with its inner points at
    // the golden positions; each further step shrinks it by 0.618. Reaching
    // 1e-8 * (|x1| + |x2|) ~ 4e-8 needs 4 * 0.618^n <= 4e-8, n >= 38.3: about
    // 40 steps in all.
    Evaluations square;
    QLGoldenSectionOptimization(0.0, 1.0, 5.0, shiftedSquare, &square, 1e-8);
    EXPECT_GE(square.calls, 2 + 39);
    EXPECT_LE(square.calls, 2 + 41);
}

} // namespace
