#include "NoSlideBackDragging.h"
#include "QLBackgroundGradient.h"
#include "QLColor.h"
#include "QLColorAdjustment.h"
#include "QLColorSwatch.h"
#include "QLColorWell.h"
#include "QLMouseDragged.h"
#include "QLProgressPieImage.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Colours keep 16 bits a component; a conversion may cost a few steps.
constexpr double kComponent = 3.0 / 65535;

void expectRGBA(const QColor &c, double r, double g, double b, double a)
{
    EXPECT_NEAR(c.redF(), r, kComponent);
    EXPECT_NEAR(c.greenF(), g, kComponent);
    EXPECT_NEAR(c.blueF(), b, kComponent);
    EXPECT_NEAR(c.alphaF(), a, kComponent);
}

// --- key strings -----------------------------------------------------------

TEST(ColorKeyString, Writing)
{
    struct Case {
        QColor color;
        const char *key;
    };
    const Case cases[] = {
        {QColor::fromRgbF(1, 0, 0), "RGB 1.000 0.000 0.000"},
        {QColor::fromRgbF(0, 0, 0, 0.5f), "RGB 0.000 0.000 0.000 A 0.500"},
        {QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.25f), "RGB 0.200 0.400 0.600 A 0.250"},
        {QColor(255, 0, 0, 254), "RGB 1.000 0.000 0.000 A 0.996"}, // not exactly 1
        {QColor::fromCmykF(0.1f, 0.2f, 0.3f, 0.4f), "CMYK 0.100 0.200 0.300 0.400"},
        {QColor::fromHsvF(2.0f / 3, 1, 1), "RGB 0.000 0.000 1.000"}, // other forms go through RGB
    };
    for (const Case &c : cases)
        EXPECT_EQ(keyString(c.color).toStdString(), c.key);
    EXPECT_TRUE(keyString(QColor()).isNull());
}

TEST(ColorKeyString, Parsing)
{
    const QColor red = colorFromKeyString(QStringLiteral("RGB 1 0 0"));
    EXPECT_TRUE(isRGBColor(red));
    expectRGBA(red, 1, 0, 0, 1);

    const QColor black = colorFromKeyString(QStringLiteral("CMYK 0 0 0 1 A 0.5"));
    ASSERT_TRUE(isCMYKColor(black));
    EXPECT_NEAR(black.blackF(), 1.0, kComponent);
    EXPECT_NEAR(black.cyanF(), 0.0, kComponent);
    EXPECT_NEAR(black.alphaF(), 0.5, kComponent);

    for (const char *none : {"HSB 1 1 1", "", " RGB 1 0 0", "rgb 1 0 0"})
        EXPECT_FALSE(colorFromKeyString(QString::fromLatin1(none)).isValid()) << none;
    EXPECT_FALSE(colorFromKeyString(QString()).isValid());

    // Missing numbers stay 0, out-of-range ones are limited.
    expectRGBA(colorFromKeyString(QStringLiteral("RGB 0.5")), 0.5, 0, 0, 1);
    expectRGBA(colorFromKeyString(QStringLiteral("RGB 2 -1 0.25 A 7")), 1, 0, 0.25, 1);
    expectRGBA(colorFromKeyString(QStringLiteral("RGB 0.1 0.2 0.3 A 0.75")), 0.1, 0.2, 0.3, 0.75);

    // A key string names the same colour when read back.
    for (const QColor &c : {QColor::fromRgbF(0.333f, 0.5f, 0.125f, 0.8f), QColor::fromCmykF(0.9f, 0.0f, 0.45f, 0.05f)})
        EXPECT_EQ(keyString(colorFromKeyString(keyString(c))), keyString(c));

    EXPECT_TRUE(isCMYKColor(QColor::fromCmykF(0, 0, 0, 0)));
    EXPECT_FALSE(isRGBColor(QColor::fromCmykF(0, 0, 0, 0)));
    EXPECT_TRUE(isRGBColor(QColor::fromHsvF(0, 1, 1)));
}

TEST(ColorAdjustment, LighterAndDarker)
{
    expectRGBA(lighterColor(QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.3f), 0.3), 1, 1, 1, 0.3);
    expectRGBA(darkerColor(QColor::fromRgbF(0.2f, 0.5f, 0.1f), 0.4), 0, 0.1, 0, 1);
    // A CMYK grey of 0.5 black is (0.5, 0.5, 0.5) in RGB.
    const QColor lighter = lighterColor(QColor::fromCmykF(0, 0, 0, 0.5f), 0.1);
    EXPECT_EQ(lighter, lighter.toRgb()); // in RGB form
    expectRGBA(lighter, 0.6, 0.6, 0.6, 1);
    EXPECT_FALSE(lighterColor(QColor(), 0.1).isValid());
}

// --- swatches and dragging -------------------------------------------------

QRgb rawPixel(const QImage &image, int x, int row)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(row))[x];
}

TEST(ColorSwatch, BlackFrameAroundTheColour)
{
    EXPECT_EQ(colorSwatchSize(), QSize(12, 12));
    const QImage swatch = colorSwatchImage(QColor(200, 10, 20));
    ASSERT_EQ(swatch.size(), QSize(12, 12));
    for (auto [x, y] : {std::pair{0, 0}, {11, 11}, {11, 5}, {5, 0}})
        EXPECT_EQ(swatch.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
    for (auto [x, y] : {std::pair{1, 1}, {10, 10}, {5, 6}})
        EXPECT_EQ(swatch.pixel(x, y), qRgb(200, 10, 20)) << x << "," << y;

    // A translucent colour replaces the black: blue at alpha 128, premultiplied.
    const QImage glass = colorSwatchImage(QColor(0, 0, 255, 128));
    EXPECT_EQ(rawPixel(glass, 5, 5), qRgba(0, 0, 128, 128));

    const QImage shared = sharedColorSwatchImage(QColor(200, 10, 20));
    EXPECT_EQ(shared.cacheKey(), sharedColorSwatchImage(QColor(200, 10, 20)).cacheKey());
    EXPECT_NE(shared.cacheKey(), sharedColorSwatchImage(QColor(200, 10, 21)).cacheKey());
    EXPECT_EQ(shared.pixel(5, 5), qRgb(200, 10, 20));
}

TEST(ColorDrag, CarriesTheColourAndItsSwatch)
{
    ensureApplication();
    QWidget view;
    QDrag *drag = colorDrag(QColor(1, 2, 3), &view);
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->parent(), &view);
    EXPECT_EQ(drag->mimeData()->formats(), QStringList{QStringLiteral("application/x-color")});
    EXPECT_EQ(qvariant_cast<QColor>(drag->mimeData()->colorData()), QColor(1, 2, 3));
    EXPECT_EQ(drag->pixmap().size(), QSize(12, 12));
    EXPECT_EQ(drag->hotSpot(), QPoint(6, 6));
    EXPECT_EQ(drag->pixmap().toImage().pixel(6, 6), qRgb(1, 2, 3));
}

// --- click or drag ---------------------------------------------------------

class CountingWidget : public QWidget {
public:
    int mouseEvents = 0;

protected:
    void mouseMoveEvent(QMouseEvent *) override { ++mouseEvents; }
    void mouseReleaseEvent(QMouseEvent *) override { ++mouseEvents; }
};

struct Step {
    QEvent::Type type;
    QPointF offset;           // from the press, in points
    Qt::MouseButton button;   // the button that changes
    Qt::MouseButtons buttons; // the buttons held afterwards
};

// Sends the steps to the view one after another once an event loop runs.
// Each event is made just before it is sent: Qt 6 mouse events made with
// one pointing device share their point, so an event made early would
// take the position of any made after it.
void sendLater(QWidget *view, QPointF press, std::vector<Step> steps)
{
    QTimer::singleShot(0, view, [view, press, steps] {
        for (const Step &s : steps) {
            const QPointF at = press + s.offset;
            QMouseEvent e(s.type, at, at + QPointF(100, 200), s.button, s.buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &e);
        }
    });
}

// Should waiting miss its end, a late release of the button ends it, so
// that the case fails instead of hanging. Cancelled with the view.
void releaseLater(QWidget *view, Qt::MouseButton button)
{
    QTimer::singleShot(2000, view, [view, button] {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(0, 0), QPointF(0, 0), button, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    });
}

TEST(WaitForMouseDrag, ThreePointsMakeADrag)
{
    ensureApplication();
    const QPointF press(20, 30);
    const auto L = Qt::LeftButton;
    const auto Rb = Qt::RightButton;
    const auto none = Qt::NoButton;
    const auto move = QEvent::MouseMove;
    const auto up = QEvent::MouseButtonRelease;
    struct Case {
        const char *name;
        Qt::MouseButton pressed;
        std::vector<Step> steps;
        bool dragged;
        int delivered; // events the view still gets while waiting
    };
    const std::vector<Case> cases = {
        {"click", L, {{up, {0, 0}, L, none}}, false, 0},
        {"2 points then release", L, {{move, {2, -2}, none, L}, {up, {2, -2}, L, none}}, false, 0},
        {"3 points across", L, {{move, {3, 0}, none, L}}, true, 0},
        {"3 points up", L, {{move, {1, -3}, none, L}}, true, 0},
        {"slow drag", L, {{move, {1, 1}, none, L}, {move, {2, 2}, none, L}, {move, {2.5, 3}, none, L}}, true, 0},
        // A move with no button held is no drag; the view still gets it.
        {"hover", L, {{move, {9, 9}, none, none}, {up, {9, 9}, L, none}}, false, 1},
        // A right-button press waits for the right button; the left one's
        // release is not its business.
        {"right click", Rb, {{move, {1, 1}, none, Rb}, {up, {1, 1}, L, Rb}, {up, {1, 1}, Rb, none}}, false, 1},
        {"right drag", Rb, {{move, {0, 4}, none, Rb}}, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CountingWidget view;
        view.setMouseTracking(true); // so that moves without a button reach it
        sendLater(&view, press, c.steps);
        releaseLater(&view, c.pressed);
        const QMouseEvent down(QEvent::MouseButtonPress, press, press + QPointF(100, 200), c.pressed, c.pressed,
                               Qt::NoModifier);
        EXPECT_EQ(waitForMouseDrag(&view, down), c.dragged);
        EXPECT_EQ(view.mouseEvents, c.delivered);
    }
}

TEST(WaitForMouseDrag, EndsWhenTheViewGoesAway)
{
    ensureApplication();
    auto *view = new QWidget;
    QTimer::singleShot(0, view, [view] { delete view; });
    const QMouseEvent down(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                           Qt::NoModifier);
    EXPECT_FALSE(waitForMouseDrag(view, down));
}

// --- progress pie ----------------------------------------------------------

// The pixel at column x, row y counted from the bottom, as stored
// (premultiplied).
std::array<int, 4> piePixel(const QImage &pie, int x, int y)
{
    const QRgb p = rawPixel(pie, x, pie.height() - 1 - y);
    return {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
}

// For 25 x 25: centre (12, 12), R = 12.5, r0 = 2.083, N = 157 steps and
// e = 0.8 / (2 pi 12.5) = 0.010186.
TEST(ProgressPie, RingHueAndSoftEdges)
{
    const QSizeF size(25.7, 25.2);
    const QImage empty = progressPie(0, size, false);
    ASSERT_EQ(empty.size(), QSize(25, 25));
    EXPECT_EQ(piePixel(empty, 12, 4), (std::array{0, 0, 0, 255}));
    EXPECT_EQ(piePixel(empty, 12, 24), (std::array{0, 0, 0, 159})); // (12.5 - 12) / 0.8
    EXPECT_EQ(piePixel(empty, 0, 0), (std::array{0, 0, 0, 0}));     // corner
    EXPECT_EQ(piePixel(empty, 12, 12), (std::array{0, 0, 0, 0}));   // centre disc
    EXPECT_EQ(piePixel(empty, 12, 14), (std::array{0, 0, 0, 0}));   // d = 2 <= r0
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x) {
            const auto p = piePixel(empty, x, y);
            ASSERT_EQ(p[0] + p[1] + p[2], 0) << x << "," << y;
        }

    // Fraction 1: k = floor(157 * 1.010186) = 158, q = 158 / 157.
    struct Case {
        int x, y;
        std::array<int, 4> pixel;
    };
    const QImage full = progressPie(1, size, false);
    const Case fullCases[] = {
        {12, 20, {255, 0, 0, 255}},   // top: t = 0, red
        {20, 12, {129, 255, 0, 255}}, // right: t = 0.25, u = 0.2484
        {12, 4, {0, 255, 250, 255}},  // bottom: t = 0.5, u = 0.4968
        {12, 24, {159, 0, 0, 159}},   // rim, coverage 0.625
        {14, 13, {46, 48, 0, 48}},    // inner edge, d = 2.236, coverage 0.191
    };
    for (const Case &c : fullCases)
        EXPECT_EQ(piePixel(full, c.x, c.y), c.pixel) << c.x << "," << c.y;

    // Fraction 0.5: k = 79, q = 0.503185. The bottom pixel (t = 0.5) lies in
    // the fade before q: s = 0.6873, red (u = 0.9937) times 0.3127.
    const QImage half = progressPie(0.5, size, false);
    EXPECT_EQ(piePixel(half, 12, 4), (std::array{79, 0, 3, 255}));
    EXPECT_EQ(piePixel(half, 11, 4), (std::array{0, 0, 0, 255})); // t = 0.5198, past q
    EXPECT_EQ(piePixel(half, 20, 12), (std::array{0, 255, 250, 255}));
    const QImage white = progressPie(0.5, size, true);
    EXPECT_EQ(piePixel(white, 20, 12), (std::array{255, 255, 255, 255}));
    EXPECT_EQ(piePixel(white, 12, 4), (std::array{79, 79, 79, 255}));

    EXPECT_TRUE(progressPie(0.5, QSizeF(0.9, 10), false).isNull());
}

TEST(ProgressPie, CachedByStepAndSize)
{
    const QSizeF size(25, 25);
    const qint64 half = progressPie(0.5, size, false).cacheKey();
    EXPECT_EQ(progressPie(0.5, size, false).cacheKey(), half);
    EXPECT_EQ(progressPie(0.5001, size, false).cacheKey(), half); // still step 79
    EXPECT_NE(progressPie(0.51, size, false).cacheKey(), half);   // step 80
    EXPECT_NE(progressPie(0.5, QSizeF(25, 24), false).cacheKey(), half);
    EXPECT_NE(progressPie(0.5, size, true).cacheKey(), half);
    EXPECT_EQ(progressPie(2.0, size, false).cacheKey(), progressPie(1.0, size, false).cacheKey());
    // 100 x 100 takes 628 steps: drawn anew each time.
    EXPECT_NE(progressPie(0.5, QSizeF(100, 100), false).cacheKey(),
              progressPie(0.5, QSizeF(100, 100), false).cacheKey());
}

// --- gradient backgrounds --------------------------------------------------

class BackgroundGradient : public testing::Test {
protected:
    void SetUp() override { setDefaultWindowDepth(QLDisplayDepth{3, 8}); }
    void TearDown() override { setDefaultWindowDepth(std::nullopt); }

    static std::vector<std::vector<int>> greyRows(const QImage &image)
    {
        EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
        std::vector<std::vector<int>> rows;
        for (int y = 0; y < image.height(); ++y)
            rows.emplace_back(image.constScanLine(y), image.constScanLine(y) + image.width());
        return rows;
    }
};

using Rows = std::vector<std::vector<int>>;

TEST_F(BackgroundGradient, RampsByType)
{
    const QColor black(Qt::black), white(Qt::white);
    struct Case {
        int type;
        QSizeF size;
        Rows rows;
    };
    // (2.6, 1.2) rounds to 3 x 1 pixels.
    const Case cases[] = {
        {3, {2.6, 1.2}, {{0, 127, 255}}},
        {7, {2.6, 1.2}, {{255, 127, 0}}},
        {8, {2.6, 1.2}, {{0, 0, 0}}},
        {-1, {3, 2}, {{0, 0, 0}, {0, 0, 0}}},
        {4, {3, 2}, {{0, 85, 170}, {85, 170, 255}}},
        {0, {3, 2}, {{255, 170, 85}, {170, 85, 0}}},
        {6, {3, 2}, {{170, 85, 0}, {255, 170, 85}}},
        {2, {3, 2}, {{85, 170, 255}, {0, 85, 170}}},
        {5, {3, 2}, {{0, 0, 0}, {255, 255, 255}}},
        {1, {3, 2}, {{255, 255, 255}, {0, 0, 0}}},
        {4, {1, 1}, {{0}}}, // a ramp of one entry
        {5, {2, 1}, {{0, 0}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(greyRows(newBackground(black, white, c.size, c.type, false)), c.rows) << "type " << c.type;

    const QImage colour = newBackground(QColor(255, 0, 0), QColor(0, 0, 255), {3, 1}, 3, false);
    ASSERT_EQ(colour.format(), QImage::Format_RGB888);
    const uint8_t *p = colour.constScanLine(0);
    EXPECT_EQ(std::vector<int>(p, p + 9), (std::vector<int>{255, 0, 0, 127, 0, 127, 0, 0, 255}));
    const QImage flat = newBackground(QColor(10, 20, 30), QColor(200, 0, 0), {2, 2}, 8, false);
    ASSERT_EQ(flat.format(), QImage::Format_RGB888);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::vector<int>(flat.constScanLine(y), flat.constScanLine(y) + 6),
                  (std::vector<int>{10, 20, 30, 10, 20, 30}));

    EXPECT_TRUE(newBackground(black, white, {0.4, 5}, 3, false).isNull());
}

TEST_F(BackgroundGradient, SharedResultsAndGreyDisplays)
{
    const QColor a(12, 34, 56), b(200, 100, 0);
    const qint64 first = newBackground(a, b, {20, 10}, 4, true).cacheKey();
    EXPECT_EQ(newBackground(a, b, {20, 10}, 4, true).cacheKey(), first);
    EXPECT_EQ(newBackground(a, b, {19.6, 10.2}, 4, true).cacheKey(), first); // same pixels
    EXPECT_NE(newBackground(a, b, {20, 10}, 4, false).cacheKey(), first);
    EXPECT_NE(newBackground(a, b, {20, 10}, 6, true).cacheKey(), first);
    EXPECT_NE(newBackground(b, a, {20, 10}, 4, true).cacheKey(), first);

    setMonochromeGray(0.5);
    EXPECT_DOUBLE_EQ(monochromeGray(), 128.0 / 255);
    setDefaultWindowDepth(QLDisplayDepth{1, 2});
    EXPECT_EQ(greyRows(newBackground(QColor(255, 0, 0), QColor(0, 0, 255), {3, 1}, 3, false)), (Rows{{128, 128, 128}}));

    // An 8-bit grey display: red is white 77 / 256 (77), blue 28 / 256 (28).
    setDefaultWindowDepth(QLDisplayDepth{1, 8});
    EXPECT_EQ(greyRows(newBackground(QColor(255, 0, 0), QColor(0, 0, 255), {3, 1}, 3, false)), (Rows{{77, 52, 28}}));
}

// --- colour well -----------------------------------------------------------

TEST(ColorWell, HoldsTakesAndShowsAColour)
{
    ensureApplication();
    QLColorWell well;
    well.resize(40, 20);
    QSignalSpy changed(&well, &QLColorWell::colorChanged);
    well.setColor(QColor(250, 0, 0));
    well.setColor(QColor(250, 0, 0));
    well.setColor(QColor());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(well.color(), QColor(250, 0, 0));
    EXPECT_EQ(well.grab().toImage().pixel(20, 10), qRgb(250, 0, 0));

    QMimeData data;
    data.setColorData(QColor(0, 0, 90));
    // Qt hands a drop to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&well, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QMimeData text;
    text.setText(QStringLiteral("RGB 1 0 0"));
    QDragEnterEvent textEnter(QPoint(5, 5), Qt::CopyAction, &text, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&well, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&well, &drop);
    EXPECT_EQ(well.color(), QColor(0, 0, 90));
    EXPECT_EQ(changed.count(), 2);

    // A press released where it began is a click.
    QSignalSpy clicked(&well, &QLColorWell::clicked);
    sendLater(&well, QPointF(5, 5), {{QEvent::MouseButtonRelease, {0, 0}, Qt::LeftButton, Qt::NoButton}});
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(105, 205), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&well, &press);
    EXPECT_EQ(clicked.count(), 1);
}

} // namespace
