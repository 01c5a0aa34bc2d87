/*
 * Checks a noise reduction tool through the two tables it builds from its Noise level and
 * Reduction texts: a weight for each signed difference between a value and its blurred value, and
 * a 65536-entry table that mixes the two by that weight. Text goes in as typed, parametersChanged
 * rebuilds the tables, and the tests compare entries with numbers worked out by hand. The last
 * test drives the same tables from the pane's sliders and fields, using a tool set up by text as
 * the reference.
 */
#include "NoiseReductionModule.h"
#include "NoiseReductionPane.h"
#include "ToolTestSupport.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Every entry o * 256 + b is o: the value is kept whatever its blurred value.
bool keepsEveryValue(const std::array<uint8_t, 65536> &table)
{
    // Index 25690 is 100 * 256 + 90, value 100 with blurred value 90, and must hold 100.
    for (int i = 0; i < 65536; ++i)
        if (table[size_t(i)] != (i >> 8))
            return false;
    return true;
}

class NoiseReductionTest : public ::testing::Test {
protected:
    NoiseReductionTest() { host.hasDocument = false; }

    // A fresh tool whose fields read Noise level and Reduction, tables built.
    std::unique_ptr<NoiseReductionModule> toolAt(const char *noise, const char *reduction)
    {
        auto tool = std::make_unique<NoiseReductionModule>(host);
        tool->setFieldText(NoiseReductionModule::NoiseLevel, QString::fromUtf8(noise));
        tool->setFieldText(NoiseReductionModule::Reduction, QString::fromUtf8(reduction));
        // Comes after both texts, so the tables are built from the finished pair.
        tool->parametersChanged(tool.get());
        return tool;
    }

    FakeHost host;
};

// The expected weights are full up to lo, then fall by the quotient (|d| - lo) / (hi - lo + 1),
// held to 0 ... 1 and rounded. For 10/75 full is 0.75 * 256 = 192, and d = 20 gives 192 * (1 -
// 1/8) = 168. Reduction is limited to 0 ... 100; unlike a Noise level that is not a number, such a
// Reduction counts as full strength.
TEST_F(NoiseReductionTest, Weights)
{
    const struct {
        const char *noise, *reduction;
        std::map<int, int> weights; // |d| -> weight, for the differences named
    } cases[] = {
        // hi = lo = 0.
        {"0", "75", {{0, 192}, {1, 0}, {255, 0}}},
        // hi = 26, lo = 19, ramp width 8.
        {"10",
         "75",
         {{0, 192},
          {19, 192},
          {20, 168},
          {21, 144},
          {22, 120},
          {23, 96},
          {24, 72},
          {25, 48},
          {26, 24},
          {27, 0},
          {255, 0}}},
        {"10", "100", {{0, 256}, {19, 256}, {20, 224}, {27, 0}}},
        {"10", "150", {{0, 256}, {19, 256}, {20, 224}, {27, 0}}},
        {"10", "nan", {{0, 256}, {20, 224}}},
        {"10", "-20", {{0, 0}, {20, 0}}},
        // hi = 5, lo = 4.
        {"2", "75", {{0, 192}, {4, 192}, {5, 96}, {6, 0}}},
        // hi = 255, lo = 191, ramp width 65.
        {"100", "75", {{0, 192}, {191, 192}, {192, 189}, {200, 165}, {255, 3}}},
        // hi = -3, lo = -2: width 0, every quotient +inf.
        {"-1", "75", {{0, 0}, {1, 0}, {255, 0}}},
        // hi = -1, lo = 0: width 0, and 0 / 0 for d = 0.
        {"-0.23", "75", {{0, 0}, {1, 0}}},
        // hi = -255, lo = -191: negative width, every quotient negative.
        {"-100", "75", {{0, 192}, {100, 192}, {255, 192}}},
        // Not a number acts as 0.
        {"nan", "75", {{0, 192}, {1, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.noise << "/" << c.reduction);
        auto tool = toolAt(c.noise, c.reduction);
        for (const auto &[i, w] : c.weights) {
            // Differences run from -255 to 255, so index 255 is no difference. Both signs are
            // checked because brightening and darkening must weigh the same.
            EXPECT_EQ(tool->weights()[size_t(255 + i)], w) << "difference " << i;
            EXPECT_EQ(tool->weights()[size_t(255 - i)], w) << "difference " << -i;
        }
    }
}

TEST_F(NoiseReductionTest, TableEntries)
{
    const struct {
        const char *noise, *reduction;
        int o, b, expected;
    } cases[] = {
        // (w b + (256 - w) o) >> 8 with the weights above.
        {"10", "75", 100, 90, 92},                               // (17280 + 6400) / 256 = 92.5
        {"10", "75", 100, 110, 107},                             // (21120 + 6400) / 256 = 107.5
        {"10", "75", 100, 80, 86},                               // w(20) = 168: (13440 + 8800) / 256 = 86.9
        {"10", "75", 100, 75, 95},                               // w(25) = 48: (3600 + 20800) / 256 = 95.3
        {"10", "75", 100, 74, 97},                               // w(26) = 24
        {"10", "75", 100, 60, 100},                              // beyond the ramp
        {"10", "100", 100, 90, 90},  {"10", "100", 100, 80, 82}, // w(20) = 224: (17920 + 3200) / 256 = 82.5
        {"2", "75", 100, 96, 97},                                // (18432 + 6400) / 256 = 97
        {"2", "75", 100, 95, 98},                                // w(5) = 96: (9120 + 16000) / 256 = 98.1
        {"2", "75", 100, 94, 100},   {"100", "75", 255, 0, 252}, // w(255) = 3: 253 * 255 / 256 = 252.01
        {"100", "75", 0, 200, 128},                              // w(200) = 165: 33000 / 256 = 128.9
        {"100", "75", 0, 191, 143},                              // 192 * 191 / 256 = 143.25
        {"-100", "75", 0, 255, 191},                             // full weight everywhere: 48960 / 256 = 191.25
        {"-100", "75", 255, 0, 63},                              // 64 * 255 / 256 = 63.75
        {"-100", "75", 100, 0, 25},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.noise << "/" << c.reduction << " at (" << c.o << ", " << c.b << ")");
        auto tool = toolAt(c.noise, c.reduction);
        // The shift drops the fraction, so 92.5 is expected as 92, not 93.
        EXPECT_EQ(tool->transfer()[size_t(c.o * 256 + c.b)], c.expected);
    }
}

// Neutral does not require all weights to be 0. At 0/75 the weight 192 remains for d = 0, but
// mixing a value with an equal one returns it: (192 * 100 + 64 * 100) >> 8 = 100.
TEST_F(NoiseReductionTest, NeutralSettingsGiveTheIdentity)
{
    EXPECT_TRUE(keepsEveryValue(NoiseReductionModule(host).transfer())) << "a new tool is neutral";
    // Spelling out std::pair in the first element fixes the type for the bare braces after it.
    for (const auto &[noise, reduction] :
         {std::pair{"0", "75"}, {"-1", "100"}, {"-0.23", "75"}, {"inf", "75"}, {"50", "0"}, {"50", "-30"}}) {
        SCOPED_TRACE(testing::Message() << noise << "/" << reduction);
        // The temporary tool lives until the end of the full expression, so its table can still be
        // read during the call.
        EXPECT_TRUE(keepsEveryValue(toolAt(noise, reduction)->transfer()));
    }
}

class NoiseReductionPaneTest : public NoiseReductionTest {
protected:
    // Widgets need the application object, so it is created before a test body builds its pane.
    NoiseReductionPaneTest() { ensureApplication(); }
};

TEST_F(NoiseReductionPaneTest, SlidersAndFieldsDriveTheTable)
{
    NoiseReductionModule tool(host);
    NoiseReductionPane pane(tool);
    // Slider positions are hundredths of the field's unit: 1234 shows as 12.3, and 40 typed below
    // reads back as 4000.
    pane.slider(NoiseReductionModule::NoiseLevel)->setValue(1234);
    EXPECT_EQ(pane.field(NoiseReductionModule::NoiseLevel)->text(), QStringLiteral("12.3"));
    EXPECT_EQ(tool.transfer(), toolAt("12.3", "75")->transfer());

    pane.show();
    // With the old text selected, the first key replaces it instead of adding to it.
    pane.field(NoiseReductionModule::Reduction)->selectAll();
    QTest::keyClicks(pane.field(NoiseReductionModule::Reduction), QStringLiteral("40"));
    EXPECT_EQ(pane.slider(NoiseReductionModule::Reduction)->value(), 4000);
    EXPECT_EQ(tool.transfer(), toolAt("12.3", "40")->transfer());
}

} // namespace
