#include "SharpnessModule.h"
#include "SharpnessPane.h"
#include "ToolTestSupport.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Every entry o * 256 + b is o: the value is kept whatever its blurred value.
bool keepsEveryValue(const std::array<uint8_t, 65536> &table)
{
    for (int i = 0; i < 65536; ++i)
        if (table[size_t(i)] != (i >> 8))
            return false;
    return true;
}

class SharpnessTest : public ::testing::Test {
protected:
    SharpnessTest() { host.hasDocument = false; }

    // A fresh tool whose fields read Strength, Noise level and Max change, tables built.
    std::unique_ptr<SharpnessModule> toolAt(const char *strength, const char *noise, const char *change)
    {
        auto tool = std::make_unique<SharpnessModule>(host);
        tool->setFieldText(SharpnessModule::Strength, QString::fromUtf8(strength));
        tool->setFieldText(SharpnessModule::NoiseLevel, QString::fromUtf8(noise));
        tool->setFieldText(SharpnessModule::MaxChange, QString::fromUtf8(change));
        tool->parametersChanged(tool.get());
        return tool;
    }

    FakeHost host;
};

TEST_F(SharpnessTest, TableEntries)
{
    const struct {
        const char *strength, *noise, *change;
        int o, b, expected;
    } cases[] = {
        // k = 4, t = 5, m = 51: P[i] = 1024 i, Q[i] = -768 i.
        {"100", "2", "20", 128, 120, 152},
        {"100", "2", "20", 128, 122, 146},
        {"100", "2", "20", 128, 123, 128}, // difference 5 is noise
        {"100", "2", "20", 128, 100, 179}, // change 84 limited to 51
        {"100", "2", "20", 250, 200, 255},
        {"100", "2", "20", 10, 60, 0},
        {"100", "2", "20", 0, 255, 0},
        {"100", "2", "20", 255, 0, 255},
        // k = 2.25: P[i] = 576 i, Q[i] = -320 i.
        {"50", "2", "20", 100, 90, 112},
        {"50", "2", "20", 100, 110, 87},
        {"50", "2", "20", 101, 90, 114},
        // k = 0: the blurred value, limited to a change of 51.
        {"-100", "2", "20", 100, 96, 100},
        {"-100", "2", "20", 100, 90, 90},
        {"-100", "2", "20", 100, 40, 49},
        // k = (33/32)^2: Q[2] = floor(-32.5 + 0.5) = -32, P[65] = 17696;
        // (17696 - 32) / 256 = 69 (a half rounded away from zero gives 68).
        {"3.125", "0", "100", 65, 2, 69},
        // k = 2.25, m = floor(-3.06 + 0.5) = -3: (576 - 960) >> 8 = -2 (not -1),
        // so e = -3: below 3 gives o + 3, and is not above -3.
        {"50", "0", "-1.2", 1, 3, 4},
        // k = 1 and m = -3: e = 0 is both below 3 and above -3; the second wins.
        {"0", "0", "-1.2", 100, 90, 97},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.strength << "/" << c.noise << "/" << c.change << " at (" << c.o << ", "
                                        << c.b << ")");
        auto tool = toolAt(c.strength, c.noise, c.change);
        EXPECT_EQ(tool->transfer()[size_t(c.o * 256 + c.b)], c.expected);
    }
}

TEST_F(SharpnessTest, WholeTables)
{
    EXPECT_TRUE(keepsEveryValue(SharpnessModule(host).transfer())) << "a new tool is neutral";
    for (const char *strength : {"100", "-100", "37.5", "1e300"}) {
        SCOPED_TRACE(strength);
        EXPECT_TRUE(keepsEveryValue(toolAt(strength, "0", "0")->transfer())) << "Max change 0 changes nothing";
    }
    // +inf, and text that is no number, act as Strength 0.
    for (const char *strength : {"inf", "abc"}) {
        SCOPED_TRACE(strength);
        EXPECT_TRUE(keepsEveryValue(toolAt(strength, "0", "100")->transfer()));
    }
    // Strength -100 and below, and not a number, give the blurred value.
    for (const char *strength : {"-100", "-250", "-inf", "nan"}) {
        SCOPED_TRACE(strength);
        auto tool = toolAt(strength, "0", "100");
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(tool->transfer()[size_t(i)], i & 255) << "entry " << i;
    }
    // Huge strengths push every difference beyond the noise level (t = 5)
    // by the whole limit (m = 51).
    for (const char *strength : {"1e6", "1e300"}) {
        SCOPED_TRACE(strength);
        auto tool = toolAt(strength, "2", "20");
        for (int o = 0; o < 256; ++o)
            for (int b = 0; b < 256; ++b) {
                const int expected = o - b > 5 ? std::min(255, o + 51) : b - o > 5 ? std::max(0, o - 51) : o;
                ASSERT_EQ(tool->transfer()[size_t(o * 256 + b)], expected) << o << ", " << b;
            }
    }
}

class SharpnessPaneTest : public SharpnessTest {
protected:
    SharpnessPaneTest() { ensureApplication(); }
};

TEST_F(SharpnessPaneTest, SlidersAndFieldsDriveTheTable)
{
    SharpnessModule tool(host);
    SharpnessPane pane(tool);
    pane.slider(SharpnessModule::Strength)->setValue(1234);
    EXPECT_EQ(pane.field(SharpnessModule::Strength)->text(), QStringLiteral("12.3"));
    EXPECT_EQ(tool.transfer(), toolAt("12.3", "2", "20")->transfer());

    pane.show();
    pane.field(SharpnessModule::MaxChange)->selectAll();
    QTest::keyClicks(pane.field(SharpnessModule::MaxChange), QStringLiteral("7.5"));
    EXPECT_EQ(pane.slider(SharpnessModule::MaxChange)->value(), 750);
    EXPECT_EQ(tool.transfer(), toolAt("12.3", "2", "7.5")->transfer());
}

} // namespace
