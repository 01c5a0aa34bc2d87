#include "BackgroundSlider.h"
#include "BackgroundSliderCell.h"
#include "BrightnessModule.h"
#include "BrightnessPane.h"
#include "ToolTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

class BrightnessTest : public ::testing::Test {
protected:
    BrightnessTest() { host.hasDocument = false; }

    // A fresh tool whose fields read brightness, contrast and midtone,
    // table built.
    std::unique_ptr<BrightnessModule> toolAt(const char *brightness, const char *contrast, const char *midtone)
    {
        auto tool = std::make_unique<BrightnessModule>(host);
        tool->setFieldText(BrightnessModule::Brightness, QString::fromUtf8(brightness));
        tool->setFieldText(BrightnessModule::Contrast, QString::fromUtf8(contrast));
        tool->setFieldText(BrightnessModule::Midtone, QString::fromUtf8(midtone));
        tool->parametersChanged(tool.get());
        return tool;
    }

    FakeHost host;
};

bool isIdentity(const std::array<uint8_t, 256> &table)
{
    for (int i = 0; i < 256; ++i)
        if (table[size_t(i)] != i)
            return false;
    return true;
}

TEST_F(BrightnessTest, TableEntries)
{
    EXPECT_TRUE(isIdentity(toolAt("0", "0", "0")->transfer()));
    EXPECT_TRUE(isIdentity(BrightnessModule(host).transfer())) << "a new tool is neutral";

    // t = i / 255; u = t + m (t - t^2); entry = floor((u + b) * 255 + 0.5).
    const struct {
        const char *brightness, *contrast, *midtone;
        std::map<int, int> entries;
    } cases[] = {
        // m = 1: 64 gives t = 0.251, u = 0.439, 111.95.
        {"0", "0", "100", {{0, 0}, {64, 112}, {128, 192}, {192, 239}, {255, 255}}},
        {"0", "0", "-100", {{0, 0}, {64, 16}, {128, 64}, {192, 145}, {255, 255}}},
        // b = 0.2 adds 51.
        {"20", "0", "0", {{0, 51}, {128, 179}, {203, 254}, {204, 255}, {255, 255}}},
        // k = 20: t * 255 = 20 (i - 127.5) + 127.5.
        {"0", "95", "0", {{0, 0}, {121, 0}, {122, 18}, {127, 118}, {133, 238}, {134, 255}, {255, 255}}},
        {"0", "200", "0", {{121, 0}, {122, 18}, {127, 118}, {133, 238}, {134, 255}}},
        {"0", "inf", "0", {{121, 0}, {122, 18}, {127, 118}, {133, 238}, {134, 255}}},
        // k = 0.5: 0 gives 63.75, 255 gives 191.25.
        {"0", "-50", "0", {{0, 64}, {128, 128}, {255, 191}}},
        // k = 1 / 0.877: 17 gives 1.502 (1.445 at 12.34).
        {"0", "12.3", "0", {{17, 2}}},
        {"0", "12.34", "0", {{17, 1}}},
        // Typed text is not limited: +1000 % brightness, -1000 % midtone.
        {"1000", "0", "0", {{0, 255}, {255, 255}}},
        {"0", "0", "-1000", {{0, 0}, {128, 0}, {255, 255}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.brightness << " " << c.contrast << " " << c.midtone);
        auto tool = toolAt(c.brightness, c.contrast, c.midtone);
        for (auto [i, v] : c.entries)
            EXPECT_EQ(tool->transfer()[size_t(i)], v) << "entry " << i;
    }
    // Contrast -100 and below: k = 0, all middle grey.
    for (const char *contrast : {"-100", "-250", "-inf"}) {
        auto tool = toolAt("0", contrast, "0");
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(tool->transfer()[size_t(i)], 128) << contrast << " entry " << i;
    }
    // 95 and above all give factor 20.
    EXPECT_EQ(toolAt("0", "95", "0")->transfer(), toolAt("0", "1e300", "0")->transfer());
    // Values that are not numbers act as 0.
    EXPECT_TRUE(isIdentity(toolAt("nan", "nan", "inf")->transfer()));
    EXPECT_TRUE(isIdentity(toolAt("abc", "", "-inf")->transfer()));
}

TEST_F(BrightnessTest, EveryChannelGoesThroughTheOneTable)
{
    // 4 x 2: rows of 12 pixel bytes padded to 16.
    std::vector<Pixel> pixels(8, Pixel{10, 20, 30});
    pixels[1] = {0, 128, 204};
    pixels[6] = {203, 1, 255};
    auto image = bitmapOf(4, 2, pixels);
    auto tool = toolAt("20", "0", "0");
    preview(*tool, image);
    EXPECT_EQ(pixelAt(*tool->destination(), 1, 0), (Pixel{51, 179, 255}));
    EXPECT_EQ(pixelAt(*tool->destination(), 2, 1), (Pixel{254, 52, 255}));

    tool->commit(tool.get());
    EXPECT_EQ(pixelAt(*image, 0, 0), (Pixel{61, 71, 81}));
    EXPECT_EQ(pixelAt(*image, 1, 0), (Pixel{51, 179, 255}));
    EXPECT_EQ(pixelAt(*image, 2, 1), (Pixel{254, 52, 255}));
}

void expectPoint(const BrightnessModule::CutoffPoint &p, double x, double y)
{
    EXPECT_FLOAT_EQ(p.x, float(x));
    EXPECT_FLOAT_EQ(p.y, float(y));
}

TEST_F(BrightnessTest, CutoffPointsStretchTheChannelRange)
{
    BrightnessModule tool(host);
    QSignalSpy changes(&tool, &BrightnessModule::cutoffChanged);

    // 100 grey pixels 0, 1, ..., 98 and 255: N = 300, three samples each.
    // j = 5: t = 15, T = 285: low is the 6th value (5), high the 95th (94).
    // j = 10: t = 30, T = 270: low 10, high 89.
    std::vector<Pixel> pixels;
    for (int k = 0; k < 99; ++k)
        pixels.push_back({uint8_t(k), uint8_t(k), uint8_t(k)});
    pixels.push_back({255, 255, 255});
    ensureApplication();
    tool.setCurrentBitmap(bitmapOf(10, 10, pixels));
    // The count runs beside the event loop, which then delivers the points.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tool.isCountingCutoff(); }));
    EXPECT_EQ(changes.count(), 1);
    expectPoint(tool.cutoff()[0], 0, 0); // the full range: no change
    expectPoint(tool.cutoff()[5], (1 - 89 / 255.0) * 100, (1 - 99 / 255.0) * 50);
    expectPoint(tool.cutoff()[10], (1 - 79 / 255.0) * 100, (1 - 99 / 255.0) * 50);

    // One pixel (51, 102, 204): t = 0 always; T_0 = 3 takes the top value,
    // T_j = 2 the middle one.
    tool.setCurrentBitmap(bitmapOf(1, 1, {{102, 204, 51}}));
    expectPoint(tool.cutoff()[0], (1 + 0.2 - 0.8) * 100, (1 - 0.2 - 0.8) * 50);
    for (int j = 1; j <= 10; ++j)
        expectPoint(tool.cutoff()[size_t(j)], (1 + 0.2 - 0.4) * 100, (1 - 0.2 - 0.4) * 50);

    // Three equal samples: every point is the same.
    tool.setCurrentBitmap(bitmapOf(1, 1, {{77, 77, 77}}));
    for (int j = 0; j <= 10; ++j)
        expectPoint(tool.cutoff()[size_t(j)], 100, (1 - 154 / 255.0) * 50);

    // No image: the points stay, the guide is told all the same.
    tool.setCurrentBitmap(nullptr);
    expectPoint(tool.cutoff()[3], 100, (1 - 154 / 255.0) * 50);
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(BrightnessTest, CutoffThresholdsDoNotOverflowOnLargeImages)
{
    // 4000 x 3600 black with a white bottom row: N = 43,200,000, so
    // 100 N needs more than 32 bits. One sample in 3600 is white: only
    // j = 0 reaches it.
    auto image = std::make_shared<CompactBitmap>(4000, 3600);
    std::memset(image->bitmapData() + size_t(3599) * image->bytesPerRow(), 255, 3 * 4000);
    BrightnessModule tool(host);
    host.bitmap = image;
    tool.inspectorDidChangeTo(nullptr, nullptr);
    // Leaving the tool ends the count: the next tool may write the image.
    // (Counting 43 million samples outlasts the step between these calls.)
    tool.inspectorWillEnd(nullptr, nullptr);
    EXPECT_FALSE(tool.isCountingCutoff());
    expectPoint(tool.cutoff()[0], 0, 0);
    expectPoint(tool.cutoff()[1], 100, 50);
    expectPoint(tool.cutoff()[10], 100, 50);
}

// --- the pane -------------------------------------------------------------

class BrightnessPaneTest : public BrightnessTest {
protected:
    BrightnessPaneTest() { ensureApplication(); }
};

// A press and release of the 2-D slider at a point between pixels.
void clickAt(QWidget *slider, QPointF at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, slider->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    }
}

TEST_F(BrightnessPaneTest, DraggingThePointWritesOneDecimal)
{
    BrightnessModule tool(host);
    BrightnessPane pane(tool);
    pane.show();
    BackgroundSlider *point = pane.pointSlider();
    ASSERT_EQ(point->size(), QSize(150, 150));
    EXPECT_EQ(point->range(), (Rect{-50.0f, -50.0f, 100.0f, 100.0f}));

    // 150 pixels for 100 percent: x = -50 + 93.51 / 1.5 = 12.34,
    // y = (150 - 37.5) / 1.5 - 50 = 25.
    const int redraws = host.redraws;
    clickAt(point, QPointF(93.51, 37.5));
    EXPECT_NEAR(point->xValue(), 12.34, 1e-9) << "the handle stays where it was put";
    EXPECT_DOUBLE_EQ(point->yValue(), 25.0);
    EXPECT_EQ(pane.field(BrightnessModule::Contrast)->text(), QStringLiteral("12.3"));
    EXPECT_EQ(pane.field(BrightnessModule::Brightness)->text(), QStringLiteral("25.0"));
    EXPECT_EQ(pane.field(BrightnessModule::Midtone)->text(), QStringLiteral("0.0"));
    EXPECT_EQ(tool.fieldText(BrightnessModule::Contrast), QStringLiteral("12.3"));
    EXPECT_EQ(pane.slider(BrightnessModule::Contrast)->value(), 1234);
    EXPECT_EQ(pane.slider(BrightnessModule::Brightness)->value(), 2500);
    EXPECT_EQ(host.redraws, redraws + 2) << "press and release each rebuild the table";
    EXPECT_EQ(tool.transfer(), toolAt("25.0", "12.3", "0.0")->transfer());
    EXPECT_NE(tool.transfer(), toolAt("25", "12.34", "0")->transfer());
}

TEST_F(BrightnessPaneTest, FieldsAndSlidersPlaceThePointUnclamped)
{
    BrightnessModule tool(host);
    BrightnessPane pane(tool);
    pane.show();
    BackgroundSlider *point = pane.pointSlider();

    QLineEdit *contrast = pane.field(BrightnessModule::Contrast);
    contrast->selectAll();
    QTest::keyClicks(contrast, QStringLiteral("30"));
    EXPECT_EQ(point->xValue(), 30.0);
    EXPECT_EQ(point->yValue(), 0.0);
    EXPECT_EQ(pane.slider(BrightnessModule::Contrast)->value(), 3000);
    EXPECT_EQ(contrast->text(), QStringLiteral("30")) << "typing is not rewritten";

    QLineEdit *brightness = pane.field(BrightnessModule::Brightness);
    brightness->selectAll();
    QTest::keyClicks(brightness, QStringLiteral("80"));
    EXPECT_EQ(point->yValue(), 80.0) << "beyond the slider's range";
    EXPECT_EQ(point->xValue(), 30.0);
    EXPECT_EQ(tool.transfer(), toolAt("80", "30", "0")->transfer());

    // A linear slider writes its value rounded, and the point takes the
    // rounded text.
    pane.slider(BrightnessModule::Brightness)->setValue(-1234);
    EXPECT_EQ(brightness->text(), QStringLiteral("-12.3"));
    EXPECT_EQ(point->yValue(), -12.3);
    EXPECT_EQ(point->xValue(), 30.0);
    pane.slider(BrightnessModule::Midtone)->setValue(5000);
    EXPECT_EQ(tool.fieldText(BrightnessModule::Midtone), QStringLiteral("50.0"));
    EXPECT_EQ(point->xValue(), 30.0);
    EXPECT_EQ(point->yValue(), -12.3);
    EXPECT_EQ(tool.transfer(), toolAt("-12.3", "30", "50.0")->transfer());

    // Reset: every control back at 0.
    tool.resetInspector();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(pane.field(row)->text(), QStringLiteral("0.0"));
        EXPECT_EQ(pane.slider(row)->value(), 0);
    }
    EXPECT_EQ(point->xValue(), 0.0);
    EXPECT_EQ(point->yValue(), 0.0);
    EXPECT_TRUE(isIdentity(tool.transfer()));
}

TEST_F(BrightnessPaneTest, GuideShowsOnlyWithAnImage)
{
    BrightnessModule tool(host);
    BrightnessPane pane(tool);
    BackgroundSlider *point = pane.pointSlider();
    // The handle out of the way, at (40, -40): pixels (135, 135).
    point->setXValueYValue(40, -40);

    const QColor trough = BackgroundSliderCell::scrollBarColor();
    const QRgb wedge = qRgb(qRound(trough.red() * 0.9 + 25.5), qRound(trough.green() * 0.9 + 25.5),
                            qRound(trough.blue() * 0.9 + 25.5));
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1
            && std::abs(qBlue(a) - qBlue(b)) <= 1;
    };

    // No image: the plain trough.
    QImage image = point->grab().toImage();
    for (auto [x, y] : {std::pair{15, 75}, {75, 75}, {82, 75}})
        EXPECT_TRUE(near(image.pixel(x, y), trough.rgb())) << x << "," << y;

    // 256 grey values once each: P0 = (0, 0), the points run right along
    // y = 0 up to P10 near (20, 0).
    std::vector<Pixel> pixels;
    for (int v = 0; v < 256; ++v)
        pixels.push_back({uint8_t(v), uint8_t(v), uint8_t(v)});
    tool.setCurrentBitmap(bitmapOf(16, 16, pixels));
    expectPoint(tool.cutoff()[0], 0, 0);
    image = point->grab().toImage();
    // (-40, 0) lies in the wedge, (-20, 30) above it.
    EXPECT_TRUE(near(image.pixel(15, 75), wedge));
    EXPECT_FALSE(near(wedge, trough.rgb()));
    EXPECT_TRUE(near(image.pixel(45, 30), trough.rgb()));
    // The cross at P0 covers pixels 71 ... 79 with its black centre at 75.
    EXPECT_EQ(image.pixel(75, 75) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(75, 71) & 0xFFFFFF, 0u);
    // The light grey line passes column 82 (x = 4.7) close to y = 0.
    bool line = false;
    for (int y = 70; y <= 80; ++y)
        line = line || image.pixel(82, y) == QColor(Qt::lightGray).rgb();
    EXPECT_TRUE(line);
}

} // namespace
