#include "NoiseReductionModule.h"
#include "SharpnessModule.h"
#include "ToolTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Every entry o * 256 + b is o: the value is kept whatever its blurred value.
bool keepsEveryValue(const std::array<uint8_t, 65536> &table)
{
    for (int i = 0; i < 65536; ++i)
        if (table[size_t(i)] != (i >> 8))
            return false;
    return true;
}

// Builds (or refills) the preview of `frame` at w x h pixels.
void show(Module &tool, Rect frame, int w, int h)
{
    tool.setFrame(frame);
    tool.setPixelsWide(w);
    tool.setPixelsHigh(h);
    tool.drawAt(QPointF(0, 0));
}

void setFields(Module &tool, const std::vector<const char *> &texts)
{
    for (size_t row = 0; row < texts.size(); ++row)
        tool.setFieldText(int(row), QString::fromUtf8(texts[row]));
    tool.parametersChanged(&tool);
}

bool samePixels(const CompactBitmap &a, const CompactBitmap &b)
{
    if (a.pixelsWide() != b.pixelsWide() || a.pixelsHigh() != b.pixelsHigh())
        return false;
    for (int y = 0; y < a.pixelsHigh(); ++y)
        if (std::memcmp(a.bitmapData() + size_t(y) * a.bytesPerRow(), b.bitmapData() + size_t(y) * b.bytesPerRow(),
                        size_t(3) * a.pixelsWide())
            != 0)
            return false;
    return true;
}

// What the image blurred as the tools need it, by the bitmap's own blur.
std::unique_ptr<CompactBitmap> blurred(const CompactBitmap &image)
{
    auto copy = std::make_unique<CompactBitmap>(image);
    copy->performGaussianBlur(2);
    return copy;
}

class BlurredModuleTest : public ::testing::Test {
protected:
    BlurredModuleTest() { host.hasDocument = false; }

    FakeHost host;
};

TEST_F(BlurredModuleTest, LooksUpTheBlurredCopyOfTheWholeImage)
{
    // 5 x 5 (rows of 15 bytes padded to 16), one pixel (255, 0, 128) in the
    // middle. Rows first: 255 gives 15, 63, 95, 63, 15 along row 2, and 128
    // gives 8, 32, 48, 32, 8; then each column v gives v/16, 4v/16, 6v/16,
    // 4v/16, v/16 down rows 0 ... 4.
    std::vector<Pixel> pixels(25, Pixel{0, 0, 0});
    pixels[12] = {255, 0, 128};
    host.bitmap = bitmapOf(5, 5, pixels);
    SharpnessModule tool(host);
    tool.inspectorDidChangeTo(nullptr, nullptr);
    setFields(tool, {"-100", "0", "100"}); // every entry is the blurred value
    show(tool, {0, 0, 5, 5}, 5, 5);

    const int red[5][5] = {
        {0, 3, 5, 3, 0}, {3, 15, 23, 15, 3}, {5, 23, 35, 23, 5}, {3, 15, 23, 15, 3}, {0, 3, 5, 3, 0}};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(pixelAt(*tool.destination(), x, y)[0], red[y][x]) << x << "," << y;
    EXPECT_EQ(pixelAt(*tool.destination(), 2, 2), (Pixel{35, 0, 18}));
    EXPECT_EQ(pixelAt(*host.bitmap, 2, 2), (Pixel{255, 0, 128})) << "the image itself stays sharp";
    EXPECT_EQ(pixelAt(*host.bitmap, 2, 1), (Pixel{0, 0, 0}));

    // One run writes its own bytes and nothing else.
    CompactBitmap &out = *tool.destination();
    std::memset(out.bitmapData(), 0xA5, size_t(out.bytesPerRow()) * 5);
    tool.processRowAt(1, 2, 3);
    const size_t first = 2 * 16 + 3;
    const uint8_t expected[9] = {23, 0, 12, 35, 0, 18, 23, 0, 12};
    for (size_t i = 0; i < size_t(out.bytesPerRow()) * 5; ++i) {
        if (i >= first && i < first + 9)
            EXPECT_EQ(out.bitmapData()[i], expected[i - first]) << "byte " << i;
        else
            ASSERT_EQ(out.bitmapData()[i], 0xA5) << "byte " << i << " outside the run";
    }
}

TEST_F(BlurredModuleTest, BlurredPieceMatchesTheSourcePixelForPixel)
{
    // 8 x 6 pixels, pixel (x, y) = (20 x, 20 y, 5): each source pixel names
    // the image pixel it was taken from.
    auto image = [](Rect frame) {
        std::vector<Pixel> pixels;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                pixels.push_back({uint8_t(20 * x), uint8_t(20 * y), 5});
        auto bitmap = bitmapOf(8, 6, pixels);
        bitmap->setFrame(frame);
        return bitmap;
    };
    const Rect pixelFrame{0, 0, 8, 6};
    const Rect pointFrame{0, 0, 4, 3}; // 144 pixels per inch
    const struct {
        const char *name;
        Rect imageFrame;
        Rect frame;
        int w, h;
        bool shared;
    } cases[] = {
        {"whole image at its pixel size", pixelFrame, {0, 0, 8, 6}, 8, 6, true},
        {"half size", pixelFrame, {0, 0, 8, 6}, 4, 3, false},
        {"scrolled", pixelFrame, {2, 1, 4, 4}, 4, 4, false},
        {"zoomed in", pixelFrame, {1, 1, 2, 2}, 6, 4, false},
        {"whole image in points", pointFrame, {0, 0, 4, 3}, 8, 6, false},
        // The frame reads (0, 0, w, h) but covers twice the image.
        {"beyond the image in points", pointFrame, {0, 0, 8, 6}, 8, 6, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host.bitmap = image(c.imageFrame);
        NoiseReductionModule tool(host);
        tool.inspectorDidChangeTo(nullptr, nullptr);
        show(tool, c.frame, c.w, c.h);
        ASSERT_TRUE(tool.blurBitmap());
        ASSERT_TRUE(tool.blurViewBitmap());
        EXPECT_EQ(tool.blurViewBitmap() == tool.blurBitmap(), c.shared);
        const CompactBitmap &view = *tool.blurViewBitmap();
        ASSERT_EQ(view.pixelsWide(), c.w);
        ASSERT_EQ(view.pixelsHigh(), c.h);
        for (int r = 0; r < c.h; ++r)
            for (int i = 0; i < c.w; ++i) {
                const Pixel s = pixelAt(*tool.source(), i, r);
                ASSERT_EQ(pixelAt(view, i, r), pixelAt(*tool.blurBitmap(), s[0] / 20, s[1] / 20))
                    << "preview pixel " << i << "," << r;
            }
    }

    // Scrolling refills the source; the piece follows.
    host.bitmap = image(pixelFrame);
    NoiseReductionModule tool(host);
    tool.inspectorDidChangeTo(nullptr, nullptr);
    show(tool, {0, 0, 8, 6}, 8, 6);
    show(tool, {3, 2, 8, 6}, 8, 6);
    ASSERT_NE(tool.blurViewBitmap(), tool.blurBitmap());
    for (int r = 0; r < 6; ++r)
        for (int i = 0; i < 8; ++i) {
            const Pixel s = pixelAt(*tool.source(), i, r);
            ASSERT_EQ(pixelAt(*tool.blurViewBitmap(), i, r), pixelAt(*tool.blurBitmap(), s[0] / 20, s[1] / 20))
                << "preview pixel " << i << "," << r;
        }
}

// Notes, for every row commit hands it, whether the whole blurred copy served.
class WatchedSharpness : public SharpnessModule {
public:
    using SharpnessModule::SharpnessModule;
    void processRowAt(int x, int y, int count) override
    {
        if (source() == currentBitmap()) {
            ++committedRows;
            if (blurViewBitmap() != blurBitmap())
                ++rowsWithoutTheCopy;
        }
        SharpnessModule::processRowAt(x, y, count);
    }
    int committedRows = 0;
    int rowsWithoutTheCopy = 0;
};

TEST_F(BlurredModuleTest, CommitUsesTheWholeCopyAndBlursTheResultAfresh)
{
    // 144 pixels per inch: the frame in points is half the pixel size.
    auto image = bitmapOf(8, 6, assortedPixels(48, 777));
    image->setFrame({0, 0, 4, 3});
    host.bitmap = image;
    WatchedSharpness tool(host);
    tool.inspectorDidChangeTo(nullptr, nullptr);
    setFields(tool, {"100", "2", "20"});
    show(tool, {0, 0, 4, 3}, 8, 6); // the whole image, one preview pixel per image pixel
    const CompactBitmap preview(*tool.destination());
    ASSERT_FALSE(samePixels(preview, *image)) << "the settings must change something";
    const std::shared_ptr<CompactBitmap> before = tool.blurBitmap();

    tool.commit(&tool);

    EXPECT_EQ(tool.committedRows, 6);
    EXPECT_EQ(tool.rowsWithoutTheCopy, 0);
    EXPECT_TRUE(samePixels(*image, preview));
    EXPECT_EQ(host.edits, 1);
    ASSERT_TRUE(tool.blurBitmap());
    EXPECT_NE(tool.blurBitmap(), before);
    EXPECT_TRUE(samePixels(*tool.blurBitmap(), *blurred(*image))) << "the copy is blurred from the committed image";
    EXPECT_EQ(tool.fieldText(SharpnessModule::Strength), QStringLiteral("0.0"));
    EXPECT_EQ(tool.fieldText(SharpnessModule::NoiseLevel), QStringLiteral("2.0"));
    EXPECT_EQ(tool.fieldText(SharpnessModule::MaxChange), QStringLiteral("20.0"));
    EXPECT_TRUE(keepsEveryValue(tool.transfer()));
}

TEST_F(BlurredModuleTest, CopyFollowsTheDocumentInFrontWhileActive)
{
    auto first = bitmapOf(4, 3, assortedPixels(12, 1));
    auto second = bitmapOf(3, 5, assortedPixels(15, 2));
    host.bitmap = first;
    NoiseReductionModule tool(host);
    EXPECT_FALSE(tool.blurBitmap()) << "nothing before activation";
    tool.inspectorDidChangeTo(nullptr, nullptr);
    ASSERT_TRUE(tool.blurBitmap());
    EXPECT_TRUE(samePixels(*tool.blurBitmap(), *blurred(*first)));

    // The same document in front again: no new blur.
    const std::shared_ptr<CompactBitmap> copy = tool.blurBitmap();
    host.switchTo(first);
    EXPECT_EQ(tool.blurBitmap(), copy);

    host.switchTo(second);
    ASSERT_TRUE(tool.blurBitmap());
    EXPECT_TRUE(samePixels(*tool.blurBitmap(), *blurred(*second)));
    show(tool, {0, 0, 3, 5}, 3, 5);
    EXPECT_EQ(tool.blurViewBitmap(), tool.blurBitmap());

    host.switchTo(nullptr);
    EXPECT_FALSE(tool.blurBitmap());
    EXPECT_FALSE(tool.blurViewBitmap());

    host.switchTo(second);
    show(tool, {0, 0, 3, 5}, 3, 5);
    ASSERT_TRUE(tool.blurViewBitmap());
    tool.inspectorWillEnd(nullptr, nullptr);
    EXPECT_FALSE(tool.blurBitmap());
    EXPECT_FALSE(tool.blurViewBitmap());
    EXPECT_FALSE(tool.currentBitmap());
}

} // namespace
