#include "SaturationModule.h"
#include "SaturationPane.h"
#include "ToolTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

class SaturationTest : public ::testing::Test {
protected:
    SaturationTest() { host.hasDocument = false; }

    // A fresh tool whose field reads `text`, tables built.
    std::unique_ptr<SaturationModule> toolAt(const char *text)
    {
        auto tool = std::make_unique<SaturationModule>(host);
        tool->setFieldText(0, QString::fromUtf8(text));
        tool->parametersChanged(tool.get());
        return tool;
    }

    FakeHost host;
};

TEST_F(SaturationTest, MapsExamplePixels)
{
    const struct {
        const char *text;
        Pixel in;
        Pixel out;
    } cases[] = {
        {"0", {200, 100, 50}, {200, 100, 50}},
        {"0", {10, 20, 30}, {10, 20, 30}},
        // k = 0: every pixel becomes its grey level (R + 2G + B) >> 2.
        {"-100", {200, 100, 50}, {112, 112, 112}},
        {"-100", {255, 0, 0}, {63, 63, 63}},
        {"-250", {200, 100, 50}, {112, 112, 112}},
        {"-250", {255, 0, 0}, {63, 63, 63}},
        // k = 4.
        {"100", {200, 100, 50}, {255, 64, 0}},
        {"100", {10, 20, 30}, {0, 20, 60}},
        {"100", {255, 0, 0}, {255, 0, 0}},
        // k = 2.25.
        {"50", {200, 100, 50}, {255, 85, 0}},
        // k = 0.25; -62 * 0.25 = -15.5 rounds up to -15.
        {"-50", {200, 100, 50}, {134, 109, 97}},
        {"-50", {255, 0, 0}, {111, 47, 47}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " on " << int(c.in[0]) << "," << int(c.in[1]) << ","
                                        << int(c.in[2]));
        auto tool = toolAt(c.text);
        preview(*tool, bitmapOf(1, 1, {c.in}));
        ASSERT_TRUE(tool->destination());
        EXPECT_EQ(pixelAt(*tool->destination(), 0, 0), c.out);
    }
}

TEST_F(SaturationTest, GreyPixelsStayAtEverySetting)
{
    for (const char *text : {"-100", "-37.5", "0", "12.3", "100", "1e300", "-1e300", "nan", "inf"}) {
        SCOPED_TRACE(text);
        auto tool = toolAt(text);
        // A grey pixel (g, g, g) has grey level g and uses entry g * 256 + g.
        for (int g = 0; g < 256; ++g)
            ASSERT_EQ(tool->transfer()[size_t(g * 256 + g)], g) << "grey " << g;
    }
}

TEST_F(SaturationTest, OutOfRangeAndNonNumbersGiveDefinedTables)
{
    // -100 and below: k = 0, every entry is its grey level.
    for (const char *text : {"-100", "-250", "-1e300", "-inf"}) {
        SCOPED_TRACE(text);
        auto tool = toolAt(text);
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(tool->transfer()[size_t(i)], i >> 8) << "entry " << i;
    }
    // Not a number, or +inf: no change, as in a new tool.
    EXPECT_TRUE(isIdentity(SaturationModule(host).transfer())) << "a new tool is neutral";
    for (const char *text : {"nan", "inf", "abc", ""}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(isIdentity(toolAt(text)->transfer()));
    }
    // Huge gains push every deviation from grey to the end of the range.
    for (const char *text : {"1e10", "1e300"}) {
        SCOPED_TRACE(text);
        auto tool = toolAt(text);
        for (int grey = 0; grey < 256; ++grey)
            for (int c = 0; c < 256; ++c)
                ASSERT_EQ(tool->transfer()[size_t(grey * 256 + c)],
                          c > grey       ? 255
                              : c < grey ? 0
                                         : grey)
                    << "grey " << grey << " value " << c;
    }
}

class SaturationPaneTest : public SaturationTest {
protected:
    SaturationPaneTest() { ensureApplication(); }
};

TEST_F(SaturationPaneTest, TypingMovesTheSliderAndUsesTheNumber)
{
    SaturationModule tool(host);
    SaturationPane pane(tool);
    pane.show();
    const int redraws = host.redraws;
    pane.field()->selectAll();
    QTest::keyClicks(pane.field(), QStringLiteral("12abc"));

    EXPECT_EQ(tool.fieldText(0), QStringLiteral("12abc"));
    EXPECT_EQ(pane.field()->text(), QStringLiteral("12abc")) << "the slider must not write back";
    EXPECT_EQ(pane.slider()->value(), 1200);
    EXPECT_EQ(host.redraws, redraws + 5) << "one table rebuild per edit";
    // k = 1.12^2 = 1.2544: grey 0, value 100 gives 125.44.
    EXPECT_EQ(tool.transfer()[100], 125);
    EXPECT_EQ(tool.transfer(), toolAt("12")->transfer());

    // A number beyond the slider's range puts it at its end.
    pane.field()->selectAll();
    QTest::keyClicks(pane.field(), QStringLiteral("300"));
    EXPECT_EQ(pane.slider()->value(), 10000);
    EXPECT_EQ(tool.transfer(), toolAt("300")->transfer());
}

TEST_F(SaturationPaneTest, SlidingWritesOneDecimal)
{
    SaturationModule tool(host);
    SaturationPane pane(tool);
    pane.slider()->setValue(1234);
    EXPECT_EQ(pane.field()->text(), QStringLiteral("12.3"));
    EXPECT_EQ(tool.fieldText(0), QStringLiteral("12.3"));
    // k = 1.123^2 = 1.261129: grey 0, value 21 gives 26.48 (26.50 at 12.34).
    EXPECT_EQ(tool.transfer()[21], 26);
    EXPECT_EQ(tool.transfer(), toolAt("12.3")->transfer());

    // A key press on the slider is a user move too.
    pane.show();
    QTest::keyClick(pane.slider(), Qt::Key_Right);
    EXPECT_EQ(pane.slider()->value(), 1244);
    EXPECT_EQ(tool.fieldText(0), QStringLiteral("12.4"));
}

} // namespace
