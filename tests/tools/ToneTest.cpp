/*
 * Checks a tone tool with six gains, from its field texts to its transfer tables, output pixels
 * and pane. Each table holds 256 results per luminance L, so entry L * 256 + c is the new value of
 * channel value c. The red, green and blue gains act where that channel lies above L, and the
 * cyan, magenta and yellow gains where red, green and blue lie below it. Engines are built against
 * a fake host, with the texts set before the tables are rebuilt. The pane tests then drive real
 * widgets and compare the result with an engine set by text alone.
 */
#include "ToneModule.h"
#include "TonePane.h"
#include "ToolTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Table = std::array<uint8_t, 65536>;
// Field texts in row order: Red, Yellow, Green, Cyan, Blue, Magenta.
using Texts = std::array<const char *, 6>;

// What a table is at a huge gain above (c > L) or below (c < L) the
// luminance, identity on the other side.
Table saturatedTable(bool above, bool below)
{
    // At c == l neither comparison holds, so that entry stays l even at a huge gain. With both
    // sides on, l = 100 gives 0 for c = 99, 100 for c = 100 and 255 for c = 101.
    Table table;
    for (int l = 0; l < 256; ++l)
        for (int c = 0; c < 256; ++c)
            table[size_t(l * 256 + c)] = uint8_t(c > l && above ? 255 : c < l && below ? 0 : c);
    return table;
}

// The host is a member of the fixture, so it outlives the engines a test creates, and each test
// starts with fresh redraw counts.
class ToneTest : public ::testing::Test {
protected:
    ToneTest() { host.hasDocument = false; }

    // A fresh tool whose fields read `texts`, tables built.
    std::unique_ptr<ToneModule> toolAt(const Texts &texts)
    {
        auto tool = std::make_unique<ToneModule>(host);
        // Setting the texts comes first, because the tables are computed from them in the one
        // rebuild that follows.
        for (int row = 0; row < 6; ++row)
            tool->setFieldText(row, QString::fromUtf8(texts[size_t(row)]));
        tool->parametersChanged(tool.get());
        return tool;
    }
    // A tool with `text` in one row and 0 elsewhere.
    std::unique_ptr<ToneModule> toolWith(int row, const char *text)
    {
        Texts texts{"0", "0", "0", "0", "0", "0"};
        texts[size_t(row)] = text;
        return toolAt(texts);
    }

    FakeHost host;
};

// Uses EXPECT rather than ASSERT, so one run shows every channel that differs. Callers that loop
// add a SCOPED_TRACE to tell which setting failed.
void expectSameTables(const ToneModule &a, const ToneModule &b)
{
    EXPECT_EQ(a.transferR(), b.transferR());
    EXPECT_EQ(a.transferG(), b.transferG());
    EXPECT_EQ(a.transferB(), b.transferB());
}

TEST_F(ToneTest, MapsExamplePixels)
{
    const Texts zero{"0", "0", "0", "0", "0", "0"};
    const Texts red100{"100", "0", "0", "0", "0", "0"};
    const Texts yellow100{"0", "100", "0", "0", "0", "0"};
    const Texts green100{"0", "0", "100", "0", "0", "0"};
    const Texts cyanMinus100{"0", "0", "0", "-100", "0", "0"};
    const Texts cyanMinus50{"0", "0", "0", "-50", "0", "0"};
    const Texts blueMinus50{"0", "0", "0", "0", "-50", "0"};
    const Texts magentaMinus100{"0", "0", "0", "0", "0", "-100"};
    const Texts allMinus100{"-100", "-100", "-100", "-100", "-100", "-100"};
    const Texts all100{"100", "100", "100", "100", "100", "100"};
    // The results follow from L = (R + 2G + B) >> 2 and a gain of (1 + v / 100)^2. For (200, 100,
    // 50), L is 450 >> 2 = 112. At 100 the gain is 4, so green's deviation of -12 becomes -48 and
    // the result is 64.
    const struct {
        const char *name;
        Texts texts;
        Pixel in;
        Pixel out;
    } cases[] = {
        {"neutral", zero, {200, 100, 50}, {200, 100, 50}},
        // L = 125: red 75 above it, scaled by 4.
        {"red 100", red100, {200, 100, 100}, {255, 100, 100}},
        {"red 100", red100, {100, 150, 100}, {100, 150, 100}},
        // L = 162: blue 112 below it, scaled by 4.
        {"yellow 100", yellow100, {200, 200, 50}, {200, 200, 0}},
        {"yellow 100", yellow100, {50, 50, 200}, {50, 50, 200}},
        // L = 125: green 25 above it, scaled by 4.
        {"green 100", green100, {100, 150, 100}, {100, 225, 100}},
        {"green 100", green100, {150, 100, 150}, {150, 100, 150}},
        // L = 125: red 75 below it, gone.
        {"cyan -100", cyanMinus100, {50, 150, 150}, {125, 150, 150}},
        {"cyan -100", cyanMinus100, {200, 100, 100}, {200, 100, 100}},
        // L = 125: red 2 below it, -2 * 0.25 = -0.5 rounds up to 0.
        {"cyan -50", cyanMinus50, {123, 126, 126}, {125, 126, 126}},
        // L = 125: blue 75 above it, 75 * 0.25 = 18.75 rounds to 19.
        {"blue -50", blueMinus50, {100, 100, 200}, {100, 100, 144}},
        // L = 125: green 25 below it, gone.
        {"magenta -100", magentaMinus100, {150, 100, 150}, {150, 125, 150}},
        {"all -100", allMinus100, {200, 100, 50}, {112, 112, 112}},
        {"all -100", allMinus100, {10, 250, 30}, {135, 135, 135}},
        // L = 129: deviations 11, -1, -9 scaled by 4.
        {"all 100", all100, {140, 128, 120}, {173, 125, 93}},
        // L = 112: deviations 88, -12, -62 scaled by 4, clipped.
        {"all 100", all100, {200, 100, 50}, {255, 64, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " on " << int(c.in[0]) << "," << int(c.in[1]) << ","
                                        << int(c.in[2]));
        auto tool = toolAt(c.texts);
        preview(*tool, bitmapOf(1, 1, {c.in}));
        // Stops the test here if the preview left no destination, since the next line dereferences
        // it.
        ASSERT_TRUE(tool->destination());
        EXPECT_EQ(pixelAt(*tool->destination(), 0, 0), c.out);
    }
}

TEST_F(ToneTest, KeysFollowTheRows)
{
    ToneModule tool(host);
    const QStringList keys = tool.fieldKeys();
    // Must be fatal, as the lines below index the list by row.
    ASSERT_EQ(keys.size(), 6);
    EXPECT_EQ(keys[ToneModule::Red], QStringLiteral("red"));
    EXPECT_EQ(keys[ToneModule::Yellow], QStringLiteral("yellow"));
    EXPECT_EQ(keys[ToneModule::Green], QStringLiteral("green"));
    EXPECT_EQ(keys[ToneModule::Cyan], QStringLiteral("cyan"));
    EXPECT_EQ(keys[ToneModule::Blue], QStringLiteral("blue"));
    EXPECT_EQ(keys[ToneModule::Magenta], QStringLiteral("magenta"));
    EXPECT_EQ(tool.fieldCount(), 6);
}

// Squaring alone would turn -250 into (1 - 2.5)^2 = 2.25, a stronger colour instead of grey, so
// values below -100 have to be held at a gain of 0.
TEST_F(ToneTest, LowValuesAndNaNActAsMinus100)
{
    for (int row = 0; row < 6; ++row) {
        auto floor = toolWith(row, "-100");
        for (const char *text : {"-250", "-100.5", "-1e300", "-inf", "nan"}) {
            SCOPED_TRACE(testing::Message() << "row " << row << ": " << text);
            expectSameTables(*toolWith(row, text), *floor);
        }
        // Positive infinity goes the other way from NaN: the row counts as 0 and all three tables
        // stay neutral.
        SCOPED_TRACE(testing::Message() << "row " << row << ": inf");
        auto infinite = toolWith(row, "inf");
        EXPECT_TRUE(isIdentity(infinite->transferR()) && isIdentity(infinite->transferG())
                    && isIdentity(infinite->transferB()));
    }
}

TEST_F(ToneTest, HugeGainsSaturateTheirSide)
{
    // This engine never gets a parametersChanged call, so it shows the tables an engine starts
    // with.
    ToneModule fresh(host);
    EXPECT_TRUE(isIdentity(fresh.transferR()) && isIdentity(fresh.transferG()) && isIdentity(fresh.transferB()))
        << "a new tool is neutral";

    // (1 + 1e298)^2 overflows a double to infinity, and infinity times a deviation of 0 is NaN.
    // The entries at c == L must still come out as L.
    auto all = toolAt({"1e300", "1e300", "1e300", "1e300", "1e300", "1e300"});
    const Table both = saturatedTable(true, true);
    EXPECT_EQ(all->transferR(), both);
    EXPECT_EQ(all->transferG(), both);
    EXPECT_EQ(all->transferB(), both);

    // A single row may change one side of one table: red acts above L in the red table and leaves
    // green and blue neutral.
    auto red = toolWith(ToneModule::Red, "1e300");
    EXPECT_EQ(red->transferR(), saturatedTable(true, false));
    EXPECT_TRUE(isIdentity(red->transferG()));
    EXPECT_TRUE(isIdentity(red->transferB()));

    // Magenta is the counterpart of green, so it acts below L in the green table. Its gain of
    // about 1e16 is finite but far beyond a 32-bit integer.
    auto magenta = toolWith(ToneModule::Magenta, "1e10");
    EXPECT_TRUE(isIdentity(magenta->transferR()));
    EXPECT_EQ(magenta->transferG(), saturatedTable(false, true));
    EXPECT_TRUE(isIdentity(magenta->transferB()));
}

class TonePaneTest : public ToneTest {
protected:
    // Qt widgets need an application object, so it has to exist before a test body builds its
    // pane.
    TonePaneTest() { ensureApplication(); }
};

TEST_F(TonePaneTest, TypingMovesItsSliderAndUsesTheNumber)
{
    ToneModule tool(host);
    TonePane pane(tool);
    pane.show();
    // Taken after the pane is shown, so that only the redraws caused by typing are counted.
    const int redraws = host.redraws;
    pane.field(ToneModule::Cyan)->selectAll();
    QTest::keyClicks(pane.field(ToneModule::Cyan), QStringLiteral("12abc"));

    EXPECT_EQ(tool.fieldText(ToneModule::Cyan), QStringLiteral("12abc"));
    EXPECT_EQ(pane.field(ToneModule::Cyan)->text(), QStringLiteral("12abc")) << "the slider must not write back";
    EXPECT_EQ(pane.slider(ToneModule::Cyan)->value(), 1200);
    // The first key replaces the selected text, so the edits are 1, 12, 12a, 12ab and 12abc. The
    // slider's own moves must not add to these five.
    EXPECT_EQ(host.redraws, redraws + 5) << "one table rebuild per edit";
    // Cyan gain 1.2544: luminance 100, red 0 gives 100 - 125.44.
    EXPECT_EQ(tool.transferR()[100 * 256 + 0], 0);
    // Luminance 100, red 90 gives 100 - 12.544.
    EXPECT_EQ(tool.transferR()[100 * 256 + 90], 87);
    // The letters after the number are ignored, so 12abc has to give the same tables as 12.
    expectSameTables(tool, *toolWith(ToneModule::Cyan, "12"));
    for (int row = 0; row < 6; ++row) {
        if (row != ToneModule::Cyan) {
            EXPECT_EQ(pane.slider(row)->value(), 0) << "row " << row;
        }
    }

    // Beyond the slider's range: the slider stops at its end, the value counts.
    pane.field(ToneModule::Cyan)->selectAll();
    // At 100 slider steps per unit, -250 would stand at -25000, so the slider stops at -10000. The
    // field keeps its text, and the engine treats the value as -100.
    QTest::keyClicks(pane.field(ToneModule::Cyan), QStringLiteral("-250"));
    EXPECT_EQ(pane.slider(ToneModule::Cyan)->value(), -10000);
    expectSameTables(tool, *toolWith(ToneModule::Cyan, "-100"));
}

TEST_F(TonePaneTest, SlidingWritesOneDecimal)
{
    ToneModule tool(host);
    TonePane pane(tool);
    // Position 1234 stands for 12.34, which is written as 12.3. The tables follow the written text
    // and not the finer position, so the field always shows the value in use.
    pane.slider(ToneModule::Blue)->setValue(1234);
    EXPECT_EQ(pane.field(ToneModule::Blue)->text(), QStringLiteral("12.3"));
    EXPECT_EQ(tool.fieldText(ToneModule::Blue), QStringLiteral("12.3"));
    // Blue gain 1.123^2 = 1.261129: luminance 0, blue 21 gives 26.48 (26.50 at 12.34).
    EXPECT_EQ(tool.transferB()[21], 26);
    expectSameTables(tool, *toolWith(ToneModule::Blue, "12.3"));

    pane.show();
    // One key step is 10 slider positions, or 0.1, and starts from this row's own 0. Blue must
    // keep the text it was given above.
    QTest::keyClick(pane.slider(ToneModule::Yellow), Qt::Key_Left);
    EXPECT_EQ(tool.fieldText(ToneModule::Yellow), QStringLiteral("-0.1"));
    EXPECT_EQ(tool.fieldText(ToneModule::Blue), QStringLiteral("12.3"));
}

} // namespace
