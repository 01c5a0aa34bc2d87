/*
 * Checks how field text becomes numbers: fieldNumericValue reads a number at the start of the text
 * and gives 0 when there is none, isWholeNumber tells whether the entire text is one number, and
 * roundToInt32 brings a double into the 32-bit range. The tests share no state.
 */
#include "FieldValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

TEST(FieldValueTest, ReadsTheLeadingNumber)
{
    // Reading stops at the first character that cannot continue the number: "1,5" gives 1, and
    // "1e" gives 1 because its exponent has no digits.
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"12abc", 12.0}, {"", 0.0},   {"abc", 0.0}, {"1e2", 100.0}, {" -3.5", -3.5}, {"12.3", 12.3}, {"-100", -100.0},
        {"+7", 7.0},     {".5", 0.5}, {"1,5", 1.0}, {"-", 0.0},     {"12 34", 12.0}, {"1e", 1.0},    {"-0.0", 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // -0.0 equals 0.0 here, so the sign of a zero is not checked.
        EXPECT_EQ(fieldNumericValue(QString::fromUtf8(c.text)), c.value);
    }
}

TEST(FieldValueTest, InfinityAndNaNAreReadAsThemselves)
{
    EXPECT_EQ(fieldNumericValue(QStringLiteral("inf")), std::numeric_limits<double>::infinity());
    EXPECT_EQ(fieldNumericValue(QStringLiteral("-inf")), -std::numeric_limits<double>::infinity());
    // Too large for a double, so it overflows to infinity.
    EXPECT_EQ(fieldNumericValue(QStringLiteral("1e999")), std::numeric_limits<double>::infinity());
    // NaN is unequal even to itself, so EXPECT_EQ cannot be used.
    EXPECT_TRUE(std::isnan(fieldNumericValue(QStringLiteral("nan"))));
}

TEST(FieldValueTest, WholeNumberNeedsTheWholeText)
{
    EXPECT_TRUE(isWholeNumber(QStringLiteral("12")));
    // "Whole" refers to the text, not to an integer: fractions and outer spaces pass.
    EXPECT_TRUE(isWholeNumber(QStringLiteral(" -3.5 ")));
    EXPECT_TRUE(isWholeNumber(QStringLiteral("1e2")));
    EXPECT_FALSE(isWholeNumber(QStringLiteral("12abc")));
    EXPECT_FALSE(isWholeNumber(QStringLiteral("")));
    EXPECT_FALSE(isWholeNumber(QStringLiteral("   ")));
    EXPECT_FALSE(isWholeNumber(QStringLiteral("abc")));
    EXPECT_FALSE(isWholeNumber(QStringLiteral("1 2")));
}

// Halves go towards positive infinity, so -2.5 gives -2, where std::round would give -3.
TEST(FieldValueTest, RoundsHalvesUpAndSaturates)
{
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    constexpr int32_t least = std::numeric_limits<int32_t>::min();
    // 2147483646.5 and -2147483648.5 round up exactly onto the limits; values further out are
    // clamped.
    const struct {
        double x;
        int32_t rounded;
    } cases[] = {
        {2.5, 3},
        {-2.5, -2},
        {-0.5, 0},
        {0.5, 1},
        {-0.6, -1},
        {1.49, 1},
        {-1.51, -2},
        {0.0, 0},
        {1e300, most},
        {-1e300, least},
        {2147483646.5, most},
        {2147483648.0, most},
        {-2147483648.5, least},
        {-2147483649.0, least},
        {std::numeric_limits<double>::infinity(), most},
        {-std::numeric_limits<double>::infinity(), least},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(roundToInt32(c.x), c.rounded);
    }
    EXPECT_EQ(roundToInt32(std::nan("")), 0);
}

} // namespace
