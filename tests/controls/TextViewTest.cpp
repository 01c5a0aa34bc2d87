#include "QLColorAdjustment.h"
#include "QLHaloTextView.h"
#include "QLShadowTextView.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace {

using RGBA = std::array<uint8_t, 4>;

// An 8-bit meshed RGBA bitmap holding the given bytes as they stand
// (premultiplied), row 0 first.
std::unique_ptr<BitmapImageRep> bitmapOf(int width, int height, const std::vector<RGBA> &pixels)
{
    auto bitmap = BitmapImageRep::allocate(width, height, 8, 4, true, false, ColorSpace::CalibratedRGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                bitmap->bitmapData()[y * bitmap->bytesPerRow() + 4 * x + c] = pixels[size_t(y * width + x)][size_t(c)];
    return bitmap;
}

RGBA rawAt(const BitmapImageRep &bitmap, int x, int y)
{
    const uint8_t *p = bitmap.bitmapData() + y * bitmap.bytesPerRow() + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// Bounds of the pixels with any coverage, in pixels of the 4x bitmap.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Box coverage(const BitmapImageRep &bitmap)
{
    Box box;
    for (int y = 0; y < bitmap.pixelsHigh(); ++y)
        for (int x = 0; x < bitmap.pixelsWide(); ++x)
            if (rawAt(bitmap, x, y)[3] > 0) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

QFont testFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(14);
    font.setBold(true);
    return font;
}

// Where Qt says the ink of "H" starts, in pixels of the font at four times
// its size, and the font's descent in points.
struct Ink {
    double left;
    double descent;
};
Ink inkOfH()
{
    QImage probe(1, 1, QImage::Format_RGBA8888_Premultiplied);
    QFont large = testFont();
    large.setPointSizeF(4 * 14);
    const QFontMetricsF largeMetrics(large, &probe);
    const QFontMetricsF metrics(testFont(), &probe);
    return {largeMetrics.tightBoundingRect(QStringLiteral("H")).left(), metrics.descent()};
}

class TextViews : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
};

} // namespace

// --- colour adjustment ---------------------------------------------------------

TEST(ColorAdjustment, LighterAndDarkerClampEachComponent)
{
    const QColor white = lighterColor(QColor::fromRgbF(0.9f, 0.9f, 0.9f), 0.3);
    EXPECT_EQ(white.rgba(), qRgba(255, 255, 255, 255));

    const QColor dark = darkerColor(QColor::fromRgbF(0.2f, 0.5f, 0.1f), 0.4);
    EXPECT_DOUBLE_EQ(dark.redF(), 0.0);
    EXPECT_NEAR(dark.greenF(), 0.1, 1e-4);
    EXPECT_DOUBLE_EQ(dark.blueF(), 0.0);

    // Alpha stays; colours given in another model are shifted in RGB.
    const QColor translucent = lighterColor(QColor::fromRgbF(0.0f, 0.0f, 0.4f, 0.5f), 0.3);
    EXPECT_NEAR(translucent.redF(), 0.3, 1e-4);
    EXPECT_NEAR(translucent.blueF(), 0.7, 1e-4);
    EXPECT_NEAR(translucent.alphaF(), 0.5, 1e-4);
    const QColor fromHsv = darkerColor(QColor::fromHsvF(0.0f, 1.0f, 1.0f), 0.25); // red
    EXPECT_NEAR(fromHsv.redF(), 0.75, 1e-4);
    EXPECT_DOUBLE_EQ(fromHsv.greenF(), 0.0);
}

// --- the 4 x 4 reduction ---------------------------------------------------------

TEST_F(TextViews, ReductionWeighsColourByCoverage)
{
    const RGBA white{255, 255, 255, 255}, none{0, 0, 0, 0};
    const RGBA red{255, 0, 0, 255}, halfBlue{0, 0, 128, 128}; // premultiplied
    // Left block: top half opaque white. Right block: a row of red, a row of
    // half-transparent blue, the rest transparent.
    std::vector<RGBA> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            if (x < 4)
                pixels.push_back(y < 2 ? white : none);
            else
                pixels.push_back(y == 0 ? red : y == 1 ? halfBlue : none);
        }
    const auto source = bitmapOf(8, 4, pixels);
    const auto reduced = QLShadowTextView::reducedBitmap(*source);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->pixelsWide(), 2);
    EXPECT_EQ(reduced->pixelsHigh(), 1);
    // White at alpha 2040 / 16 = 127, stored premultiplied: 255 * 127 >> 8.
    EXPECT_EQ(rawAt(*reduced, 0, 0), (RGBA{126, 126, 126, 127}));
    // Blue reads back as 254 at alpha 128; sum a = 1532: r = 260100 / 1532,
    // b = 130048 / 1532, a = 1532 / 16; then premultiplied by 95.
    EXPECT_EQ(rawAt(*reduced, 1, 0), (RGBA{62, 0, 31, 95}));
}

TEST_F(TextViews, TransparentBlockStaysTransparentAndPartialBlocksAreDropped)
{
    // 5 x 6: one whole block; the odd column and rows are left out.
    std::vector<RGBA> pixels(30, RGBA{0, 0, 0, 0});
    pixels[4] = RGBA{255, 255, 255, 255}; // column 4 lies outside the block
    const auto reduced = QLShadowTextView::reducedBitmap(*bitmapOf(5, 6, pixels));
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->pixelsWide(), 1);
    EXPECT_EQ(reduced->pixelsHigh(), 1);
    EXPECT_EQ(rawAt(*reduced, 0, 0), (RGBA{0, 0, 0, 0}));
    EXPECT_FALSE(QLShadowTextView::reducedBitmap(*bitmapOf(3, 3, std::vector<RGBA>(9))));
}

// --- shadow text ---------------------------------------------------------------------

TEST_F(TextViews, ShadowFallsOnePointRightAndBelowTheText)
{
    QLShadowTextView view;
    view.resize(60, 24);
    view.setFont(testFont());
    view.setTitle(QStringLiteral("H"));
    view.setAlignment(QLShadowTextView::AlignLeft);

    view.setTitleColor(Qt::white);
    view.setShadowColor(Qt::transparent);
    const Box text = coverage(*view.drawLargeBitmap());
    view.setTitleColor(Qt::transparent);
    view.setShadowColor(Qt::black);
    const Box shadow = coverage(*view.drawLargeBitmap());

    ASSERT_GE(text.right, text.left);
    EXPECT_EQ(shadow.left, text.left + 4);
    EXPECT_EQ(shadow.right, text.right + 4);
    EXPECT_EQ(shadow.top, text.top + 4);
    EXPECT_EQ(shadow.bottom, text.bottom + 4);

    // Left alignment starts the text 1 point from the edge; the baseline is
    // 1 point plus the descent plus the shadow's drop above the bottom.
    const Ink ink = inkOfH();
    EXPECT_NEAR(text.left, 4 * 1 + ink.left, 1.0);
    EXPECT_NEAR(text.bottom + 1, 4 * (24 - 2 - ink.descent), 1.0);
}

TEST_F(TextViews, ShadowToTheLeftMovesTheTextRight)
{
    QLShadowTextView view;
    view.resize(60, 24);
    view.setFont(testFont());
    view.setTitle(QStringLiteral("H"));
    view.setAlignment(QLShadowTextView::AlignLeft);
    view.setOffset(-2, -1);
    view.setShadowColor(Qt::transparent);
    const Box text = coverage(*view.drawLargeBitmap());
    view.setTitleColor(Qt::transparent);
    view.setShadowColor(Qt::black);
    const Box shadow = coverage(*view.drawLargeBitmap());

    EXPECT_NEAR(text.left, 4 * 3 + inkOfH().left, 1.0);
    EXPECT_EQ(shadow.left, text.left - 8);
}

TEST_F(TextViews, EverySetterInvalidatesTheRendering)
{
    QLShadowTextView view;
    view.resize(40, 20);
    const std::vector<std::function<void()>> setters = {
        [&] { view.setTitle(QStringLiteral("Other")); },
        [&] { view.setTitleColor(Qt::red); },
        [&] { view.setShadowColor(Qt::blue); },
        [&] { view.setAlignment(1); },
        [&] { view.setOffset(2, -2); },
        [&] { view.setFont(QFont(QStringLiteral("Helvetica"), 12, QFont::Bold)); },
        [&] { view.resize(41, 20); },
    };
    for (size_t i = 0; i < setters.size(); ++i) {
        view.buildImage();
        ASSERT_TRUE(view.isImageValid());
        setters[i]();
        EXPECT_FALSE(view.isImageValid()) << "setter " << i;
    }
    view.buildImage();
    EXPECT_EQ(view.image().size(), QSize(41, 20));
}

TEST_F(TextViews, ShownViewRendersOnceAndDrawsOverItsBackground)
{
    QWidget window;
    window.resize(80, 30);
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0, 0, 255));
    window.setPalette(palette);
    auto *view = new QLShadowTextView(&window);
    view->setGeometry(0, 0, 80, 30);
    view->setTitle(QStringLiteral("Vivenza"));
    EXPECT_FALSE(view->isImageValid());
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(view->isImageValid());
    EXPECT_FALSE(view->isOpaque());
    // The corner is background; somewhere the white text shows.
    EXPECT_EQ(shot.pixel(0, 0), qRgb(0, 0, 255));
    bool white = false;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            white = white || shot.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(white);
}

// --- halo text ----------------------------------------------------------------------

TEST(HaloSize, ElementWidthFromFontSizeAndRatio)
{
    struct Case {
        double pointSize, ratio;
        int n;
    };
    // 14 points x 8 = 112: the ratio times 112, rounded, made odd, capped.
    const Case cases[] = {
        {14, 0.12, 13},                  // 13.44
        {14, 0.01, 0},                   // 1.12: no halo
        {14, 0.0179, 0},                 // 2.0: no halo
        {14, 0.0268, 3},                 // 3.0
        {14, 0.107, 13},                 // 11.98 rounds to 12, made odd
        {14, 0.5714, 63},                // 64 is capped
        {14, 2.0, 63},    {10, 0.5, 41}, // 40
    };
    for (const Case &c : cases)
        EXPECT_EQ(QLHaloTextView::haloElementSize(c.pointSize, c.ratio), c.n) << c.pointSize << " " << c.ratio;
}

TEST_F(TextViews, StructuringElementRisesFromTheCentre)
{
    QLHaloTextView view;
    view.buildStructureElement(3);
    const std::array<uint8_t, 9> three = {255, 182, 255, 182, 0, 182, 255, 182, 255};
    for (size_t k = 0; k < 9; ++k)
        EXPECT_EQ(view.element()[k], three[k]) << k;

    view.buildStructureElement(13);
    const auto w = [&](int i, int j) { return view.element()[size_t(i * 13 + j)]; };
    EXPECT_EQ(w(6, 6), 0);
    EXPECT_EQ(w(6, 7), 39);  // 1 / 6.5 of the radius
    EXPECT_EQ(w(6, 4), 78);  // 2 / 6.5
    EXPECT_EQ(w(5, 5), 55);  // sqrt(2) / 6.5
    EXPECT_EQ(w(6, 0), 235); // 6 / 6.5
    EXPECT_EQ(w(0, 0), 255); // outside the disc
}

TEST_F(TextViews, HaloGrowsAroundCoverageAndKeepsTheText)
{
    QLHaloTextView view; // 14 points, ratio 0.12: n = 13, half = 6
    view.setFont(testFont());
    view.setHaloColor(Qt::white);
    // 20 x 3, one opaque black pixel at (10, 1).
    std::vector<RGBA> pixels(60, RGBA{0, 0, 0, 0});
    pixels[1 * 20 + 10] = RGBA{0, 0, 0, 255};
    const auto halo = view.haloBitmapFromBitmap(*bitmapOf(20, 3, pixels));
    ASSERT_TRUE(halo);

    EXPECT_EQ(rawAt(*halo, 10, 1), (RGBA{0, 0, 0, 255}));
    // Alpha 255 minus the element weight at the distance; white at that
    // alpha, stored premultiplied.
    EXPECT_EQ(rawAt(*halo, 11, 1), (RGBA{216, 216, 216, 216}));
    EXPECT_EQ(rawAt(*halo, 9, 1), (RGBA{216, 216, 216, 216}));
    EXPECT_EQ(rawAt(*halo, 10, 0), (RGBA{216, 216, 216, 216}));
    EXPECT_EQ(rawAt(*halo, 12, 1), (RGBA{177, 177, 177, 177}));
    EXPECT_EQ(rawAt(*halo, 11, 2), (RGBA{200, 200, 200, 200}));
    EXPECT_EQ(rawAt(*halo, 16, 1), (RGBA{19, 19, 19, 20}));
    // Beyond half the element nothing shows.
    EXPECT_EQ(rawAt(*halo, 17, 1), (RGBA{0, 0, 0, 0}));
    EXPECT_EQ(rawAt(*halo, 3, 1), (RGBA{0, 0, 0, 0}));
}

TEST_F(TextViews, HaloBlendsIntoPartlyCoveredPixels)
{
    QLHaloTextView view;
    view.setFont(testFont());
    view.setHaloColor(Qt::white);
    // A half-covered red pixel (stored 128, 0, 0, 128) beside an opaque one.
    std::vector<RGBA> pixels = {{0, 0, 0, 0}, {255, 0, 0, 255}, {128, 0, 0, 128}};
    const auto halo = view.haloBitmapFromBitmap(*bitmapOf(3, 1, pixels));
    // Reads as (254, 0, 0, 128); M = 216, h = 127 * 216 / 255 = 107; total
    // 235: r = (254 * 128 + 255 * 107) / 235 = 254, g = b = 27285 / 235 = 116.
    // Stored with 235 + 1: 254 * 236 >> 8 = 234, 116 * 236 >> 8 = 106.
    EXPECT_EQ(rawAt(*halo, 2, 0), (RGBA{234, 106, 106, 235}));
}

TEST_F(TextViews, TooSmallAHaloLeavesTheBitmapAlone)
{
    QLHaloTextView view;
    view.setFont(testFont());
    view.setHaloRatio(0.01);
    // Byte for byte, the half-covered red too (a read and write would give
    // 128 * 256 / 129 = 254, then 254 * 129 >> 8 = 127).
    const std::vector<RGBA> pixels = {{0, 0, 0, 0}, {0, 0, 0, 255}, {128, 0, 0, 128}};
    const auto out = view.haloBitmapFromBitmap(*bitmapOf(3, 1, pixels));
    ASSERT_TRUE(out);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(rawAt(*out, x, 0), pixels[size_t(x)]) << x;
}

TEST_F(TextViews, RenderedHaloCoversMoreThanTheText)
{
    QLHaloTextView view;
    view.resize(80, 30);
    view.setFont(testFont());
    view.setTitle(QStringLiteral("Vivenza"));
    const auto covered = [&] {
        view.buildImage();
        int n = 0;
        const QImage &image = view.image();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qAlpha(image.pixel(x, y)) > 0;
        return n;
    };
    view.setHaloRatio(0.01);
    const int textOnly = covered();
    view.setHaloRatio(0.12);
    EXPECT_FALSE(view.isImageValid());
    const int withHalo = covered();
    EXPECT_GT(textOnly, 0);
    EXPECT_GT(withHalo, textOnly);
    EXPECT_EQ(view.image().size(), QSize(80, 30));
}
