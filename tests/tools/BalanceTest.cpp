/*
 * Turns amount and hue texts into one offset per colour channel and follows them through the
 * 256-entry tables to the pixels of a preview and of a committed image. Field texts are only
 * input: parametersChanged has to run before offsets or tables are read. The pane tests then drive
 * the same tool through a two-dimensional handle, text fields and linear sliders, which show one
 * state and have to agree after each kind of input. The last test reads the colours painted behind
 * the handle.
 */
#include "BackgroundSlider.h"
#include "BalanceModule.h"
#include "BalancePane.h"
#include "ToolTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class BalanceTest : public ::testing::Test {
protected:
    BalanceTest() { host.hasDocument = false; }

    // A fresh tool whose fields read amount and hue, tables built.
    std::unique_ptr<BalanceModule> toolAt(const char *amount, const char *hue)
    {
        auto tool = std::make_unique<BalanceModule>(host);
        tool->setFieldText(BalanceModule::Amount, QString::fromUtf8(amount));
        tool->setFieldText(BalanceModule::Hue, QString::fromUtf8(hue));
        // Called once after both texts are in, so the offsets and tables come from the finished
        // pair.
        tool->parametersChanged(tool.get());
        return tool;
    }

    // Owned by the fixture, so it outlives the tools a test body builds on it.
    FakeHost host;
};

using Offsets = std::array<int32_t, 3>;

TEST_F(BalanceTest, OffsetsKeepLuminance)
{
    // a = amount / 100; (r, g, b) = a (pulse(h), pulse(h - 120), pulse(h - 240));
    // lum = (77 r + 151 g + 28 b) / 256; offset = floor((c - lum) 255 + 0.5).
    const struct {
        // Hues are angles, so -90, 270 and -450 name the same colour. At 100 and 180, green and
        // blue are 1 and lum is 179 / 256 = 0.6992, which gives -178.3 for red and 76.7 for the
        // others.
        const char *amount, *hue;
        Offsets offsets;
    } cases[] = {
        {"0", "0", {0, 0, 0}},
        {"0", "123", {0, 0, 0}},
        // r = 0.5, lum = 0.1504: 89.15 and -38.35.
        {"50", "0", {89, -38, -38}},
        // r = 1, g = 0.5: lum = 0.5957.
        {"100", "30", {103, -24, -152}},
        {"100", "60", {28, 28, -227}},
        {"100", "180", {-178, 77, 77}},
        // r = 0.125, b = 0.25: lum = 0.0649.
        {"25", "-90", {15, -17, 47}},
        {"25", "270", {15, -17, 47}},
        {"25", "-450", {15, -17, 47}},
        // r = 0.141, g = 0.10575: lum = 0.1048.
        {"14.1", "45.0", {9, 0, -27}},
        // Not numbers act as 0.
        {"nan", "30", {0, 0, 0}},
        {"50", "inf", {89, -38, -38}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " at " << c.hue);
        EXPECT_EQ(toolAt(c.amount, c.hue)->offsets(), c.offsets);
    }
}

TEST_F(BalanceTest, TablesAddTheOffsetsWithinTheByteRange)
{
    auto tool = toolAt("50", "0"); // +89, -38, -38
    EXPECT_EQ(tool->redTransfer()[0], 89);
    // 166 + 89 is exactly 255, the last entry that fits; 167 would give 256 and is held at 255.
    EXPECT_EQ(tool->redTransfer()[166], 255);
    EXPECT_EQ(tool->redTransfer()[167], 255);
    EXPECT_EQ(tool->redTransfer()[165], 254);
    // 37 - 38 is below zero and is held at 0, while 38 reaches 0 exactly.
    EXPECT_EQ(tool->greenTransfer()[37], 0);
    EXPECT_EQ(tool->greenTransfer()[38], 0);
    EXPECT_EQ(tool->greenTransfer()[100], 62);
    EXPECT_EQ(tool->blueTransfer()[255], 217);

    // Huge amounts saturate every entry.
    auto huge = toolAt("1e300", "0");
    // Such offsets do not fit an int32_t, yet even entry 0 must reach 255 in red and entry 255
    // must fall to 0 in green.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(huge->redTransfer()[size_t(i)], 255) << i;
        ASSERT_EQ(huge->greenTransfer()[size_t(i)], 0) << i;
    }
    // With amount 0 the hue has no weight, so the table is the identity.
    auto neutral = toolAt("0", "77");
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(neutral->blueTransfer()[size_t(i)], i) << i;
}

TEST_F(BalanceTest, HuePulse)
{
    // The weight is 1 up to 60 degrees either side of 0, falls linearly to 0 at 120 and repeats
    // every 360: 105 gives (120 - 105) / 60 = 0.25, and 270 counts as -90.
    const struct {
        double d, pulse;
    } cases[] = {{0, 1},   {60, 1},   {90, 0.5},   {120, 0},   {180, 0},     {-60, 1},
                 {420, 1}, {300, 1},  {270, 0.5},  {-90, 0.5}, {105, 0.25},  {360, 1},
                 {720, 1}, {-720, 1}, {1e300, -1}, {NAN, 1},   {INFINITY, 1}};
    for (const auto &c : cases) {
        const double pulse = BalanceModule::huePulse(c.d);
        // A pulse of -1 is only a marker. Near 1e300 neighbouring doubles lie far more than 360
        // apart, so taking off one turn at a time would never end.
        if (c.pulse < 0) // a huge angle: some weight, in time
            EXPECT_TRUE(pulse >= 0 && pulse <= 1) << c.d;
        else
            EXPECT_DOUBLE_EQ(pulse, c.pulse) << c.d;
    }
}

TEST_F(BalanceTest, EachChannelHasItsOwnTable)
{
    // 3 x 2: rows of 9 pixel bytes padded to 16.
    std::vector<Pixel> pixels(6, Pixel{100, 100, 100});
    // Index 4 is column 1 of row 1. 200 + 89 and 20 - 38 leave the byte range at either end, and
    // 250 - 38 is 212.
    pixels[4] = {200, 20, 250};
    auto image = bitmapOf(3, 2, pixels);
    auto tool = toolAt("50", "0");
    preview(*tool, image);
    EXPECT_EQ(pixelAt(*tool->destination(), 0, 0), (Pixel{189, 62, 62}));
    EXPECT_EQ(pixelAt(*tool->destination(), 1, 1), (Pixel{255, 0, 212}));

    // 100 becomes 189 and not 255, so commit applies the offset once, to the original values and
    // not on top of the preview.
    tool->commit(tool.get());
    EXPECT_EQ(pixelAt(*image, 2, 1), (Pixel{189, 62, 62}));
    EXPECT_EQ(pixelAt(*image, 1, 1), (Pixel{255, 0, 212}));
}

// --- the pane -------------------------------------------------------------

class BalancePaneTest : public BalanceTest {
protected:
    // Qt needs its application object before the first widget is constructed.
    BalancePaneTest() { ensureApplication(); }
};

TEST_F(BalancePaneTest, ThePointIsAmountAndHueInPolarForm)
{
    // Declared before the pane that works on it, so it is destroyed after the pane.
    BalanceModule tool(host);
    BalancePane pane(tool);
    pane.show();
    BackgroundSlider *point = pane.pointSlider();
    ASSERT_EQ(point->size(), QSize(150, 150));
    EXPECT_EQ(point->range(), (Rect{-25.0f, -25.0f, 50.0f, 50.0f}));

    // 150 pixels for 50 units: pixel (105, 45) is (10, 10).
    QTest::mouseClick(point, Qt::LeftButton, {}, QPoint(105, 45));
    EXPECT_DOUBLE_EQ(point->xValue(), 10.0);
    EXPECT_DOUBLE_EQ(point->yValue(), 10.0);
    EXPECT_EQ(pane.field(BalanceModule::Amount)->text(), QStringLiteral("14.1"));
    EXPECT_EQ(pane.field(BalanceModule::Hue)->text(), QStringLiteral("45.0"));
    // The sliders count hundredths and take the handle's unrounded radius, sqrt(200) = 14.142; the
    // rounded text would give 1410.
    EXPECT_EQ(pane.slider(BalanceModule::Amount)->value(), 1414);
    EXPECT_EQ(pane.slider(BalanceModule::Hue)->value(), 4500);
    EXPECT_EQ(tool.fieldText(BalanceModule::Amount), QStringLiteral("14.1"));
    EXPECT_EQ(tool.offsets(), (Offsets{9, 0, -27}));

    // Typing Amount 20, then Hue 90, puts the handle straight up.
    QLineEdit *amount = pane.field(BalanceModule::Amount);
    // Selecting the old text makes the typed digits replace it.
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("20"));
    EXPECT_NEAR(point->xValue(), 20 * std::cos(M_PI / 4), 1e-12);
    EXPECT_NEAR(point->yValue(), 20 * std::sin(M_PI / 4), 1e-12);
    QLineEdit *hue = pane.field(BalanceModule::Hue);
    hue->selectAll();
    QTest::keyClicks(hue, QStringLiteral("90"));
    // The cosine of 90 degrees is not exactly 0 in floating point, hence the tolerance.
    EXPECT_NEAR(point->xValue(), 0.0, 1e-12);
    EXPECT_NEAR(point->yValue(), 20.0, 1e-12);
    EXPECT_EQ(pane.slider(BalanceModule::Hue)->value(), 9000);
    // r = 0.1, g = 0.2: lum = 0.1480: -12.25, 13.25, -37.75.
    EXPECT_EQ(tool.offsets(), (Offsets{-12, 13, -38}));

    // Beyond the range the handle is not held back.
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("40"));
    EXPECT_NEAR(point->yValue(), 40.0, 1e-12);

    // A linear slider writes its value rounded; the point follows the texts.
    pane.slider(BalanceModule::Hue)->setValue(-18000);
    EXPECT_EQ(hue->text(), QStringLiteral("-180.0"));
    EXPECT_NEAR(point->xValue(), -40.0, 1e-12);
    EXPECT_NEAR(point->yValue(), 0.0, 1e-12);

    tool.resetInspector();
    EXPECT_EQ(amount->text(), QStringLiteral("0.0"));
    EXPECT_EQ(hue->text(), QStringLiteral("0.0"));
    EXPECT_EQ(pane.slider(BalanceModule::Hue)->value(), 0);
    // Amount 0 puts the handle exactly on the origin, so no tolerance is needed.
    EXPECT_EQ(point->xValue(), 0.0);
    EXPECT_EQ(point->yValue(), 0.0);
}

TEST_F(BalancePaneTest, HueRingRunsCounterClockwiseWithoutAnImage)
{
    BalanceModule tool(host);
    BalancePane pane(tool);
    ASSERT_FALSE(tool.currentBitmap());
    const QImage image = pane.pointSlider()->grab().toImage();
    // Radius 20 units (60 pixels) from the centre (75, 75), y up:
    // red at 0 degrees, green at 120, blue at 240, and their mixes between.
    const struct {
        // Widget rows run downwards, so a point at angle h is (75 + 60 cos h, 75 - 60 sin h); 120
        // degrees gives (45, 23).
        int x, y;
        bool red, green, blue;
    } cases[] = {
        {135, 75, true, false, false}, // 0
        {45, 23, false, true, false},  // 120: (-10, 17.3)
        {45, 127, false, false, true}, // 240: (-10, -17.3)
        {105, 23, true, true, false},  // 60: yellow
        {15, 75, false, true, true},   // 180: cyan
        {105, 127, true, false, true}, // 300: magenta
    };
    for (const auto &c : cases) {
        const QRgb p = image.pixel(c.x, c.y);
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << ": " << qRed(p) << " " << qGreen(p) << " " << qBlue(p));
        EXPECT_EQ(qRed(p) > 200, c.red);
        EXPECT_EQ(qGreen(p) > 200, c.green);
        EXPECT_EQ(qBlue(p) > 200, c.blue);
        // Together with the checks above 200, this rejects a channel between 40 and 200 whichever
        // way it is expected.
        EXPECT_EQ(qRed(p) < 40, !c.red);
        EXPECT_EQ(qGreen(p) < 40, !c.green);
        EXPECT_EQ(qBlue(p) < 40, !c.blue);
    }
}

} // namespace
