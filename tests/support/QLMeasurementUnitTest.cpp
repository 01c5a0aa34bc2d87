/*
 * Pins down how measurements are read from text, converted, printed and rounded. Tables of cases
 * carry the bulk of it, with the failing row named in the message, and single checks cover the
 * calls that use or change an object's own unit. Together they fix an inch as 72 points, 25.4 mm,
 * or as many pixels as the resolution says.
 */
#include "QLMeasurementUnit.h"

#include <gtest/gtest.h>

namespace {

using U = QLMeasurementUnit;

TEST(QLMeasurementUnitTest, ReadsNumbersAndUnitWords)
{
    // The number ends at the first character that cannot belong to it, and the unit is still found
    // behind it: "1,5 mm" gives 1 and millimetres. Unknown words give points, a missing number
    // gives 0, and 1e999, too large for a double, gives 0 but keeps its inches.
    const struct {
        const char *text;
        double value;
        int unit;
    } cases[] = {
        {"12", 12, U::Point},      {"3 IN", 3, U::Inch},        {"2.5cm", 2.5, U::Centimetre},
        {"10\"", 10, U::Inch},     {"5 furlongs", 5, U::Point}, {"  7.5 Metres \t", 7.5, U::Metre},
        {"4 m", 4, U::Metre},      {"2mm", 2, U::Millimetre},   {"1,5 mm", 1, U::Millimetre},
        {"-3 picas", -3, U::Pica}, {"6 pp", 6, U::Pica},        {"640 Pixels", 640, U::Pixel},
        {"1 inch", 1, U::Inch},    {"pt", 0, U::Point},         {"", 0, U::Point},
        {"1e999 in", 0, U::Inch},
    };
    for (const auto &c : cases) {
        const U measure{QString::fromLatin1(c.text)};
        EXPECT_EQ(measure.value(), c.value) << c.text;
        EXPECT_EQ(measure.measurementUnit(), c.unit) << c.text;
    }
}

TEST(QLMeasurementUnitTest, Conversions)
{
    // The resolution counts where pixels are on one side: 150 pixels at 300 dpi are 0.5 inch, so
    // 12.7 mm, while 5 metres stay 5 metres at 10 dpi.
    const struct {
        double value;
        int from, to;
        double dpi, expected;
    } cases[] = {
        {144, U::Pixel, U::Inch, 72, 2.0},       {144, U::Pixel, U::Inch, 144, 1.0},
        {1, U::Inch, U::Pixel, 300, 300},        {1, U::Pica, U::Point, 72, 12},
        {36, U::Point, U::Centimetre, 72, 1.27}, {150, U::Pixel, U::Millimetre, 300, 12.7},
        {5, U::Metre, U::Metre, 10, 5},          {72, U::Pixel, U::Point, 144, 36},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(U(c.value, c.from).valueInUnit(c.to, c.dpi), c.expected)
            << c.value << " in " << c.from << " to " << c.to;

    U measure(1, U::Inch);
    measure.setMeasurementUnit(U::Millimetre);
    EXPECT_EQ(measure.measurementUnit(), U::Millimetre);
    EXPECT_DOUBLE_EQ(measure.value(), 25.4);
    // Starts from the 25.4 mm left by the step before, which is one inch, hence 200 pixels at 200
    // dpi.
    measure.setMeasurementUnit(U::Pixel, 200);
    EXPECT_DOUBLE_EQ(measure.value(), 200);
}

TEST(QLMeasurementUnitTest, Texts)
{
    // Decimals depend on the unit, two for inches and none for pixels. With no resolution given,
    // an inch is 72 pixels.
    const struct {
        double value;
        int from, to;
        const char *expected;
    } cases[] = {
        {72, U::Point, U::Inch, "1.00 inch"},     {144, U::Point, U::Inch, "2.00 inches"},
        {1, U::Inch, U::Millimetre, "25.4 mm"},   {1, U::Inch, U::Pixel, "72 pixels"},
        {1, U::Pixel, U::Pixel, "1 pixel"},       {0.99999, U::Inch, U::Inch, "1.00 inch"}, // rounded to 1/1024 first
        {1.001, U::Inch, U::Inch, "1.00 inches"}, // 1025 / 1024 is not 1: plural
        {24, U::Point, U::Pica, "2.0 picas"},     {0.5, U::Centimetre, U::Centimetre, "0.50 cm"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(U(c.value, c.from).stringValueInUnit(c.to).toStdString(), c.expected)
            << c.value << " " << c.from << " " << c.to;
    EXPECT_EQ(U(3, U::Inch).stringValueInUnit(U::Pixel, 100), QStringLiteral("300 pixels"));
    EXPECT_EQ(U(12, U::Point).stringValue(), QStringLiteral("12.0 points"));
    EXPECT_EQ(U(3.5, U::Centimetre).fullStringValue(), QStringLiteral("3.50000000 cm"));
}

TEST(QLMeasurementUnitTest, RoundsToTheUnitsDecimals)
{
    // Halves go up, not away from zero: 3.5 becomes 4, but -3.5 becomes -3.
    const struct {
        double value;
        int unit;
        double expected;
    } cases[] = {
        {1.23456, U::Inch, 1.23}, {2.345, U::Millimetre, 2.3}, {3.5, U::Pixel, 4},
        {-3.5, U::Pixel, -3},     {0.12345, U::Metre, 0.123},
    };
    for (const auto &c : cases) {
        U measure(c.value, c.unit);
        measure.roundToDigits();
        EXPECT_DOUBLE_EQ(measure.value(), c.expected) << c.value;
    }
}

TEST(QLMeasurementUnitTest, UnknownUnitIndicesStandForPoints)
{
    const U measure(3, 42);
    EXPECT_EQ(measure.measurementUnit(), U::Point);
    EXPECT_DOUBLE_EQ(measure.valueInUnit(-1), 3.0);
}

} // namespace
