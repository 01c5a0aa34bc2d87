#include "LevelsModule.h"
#include "LevelsPane.h"
#include "LevelsView.h"
#include "ToolTestSupport.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Marks = LevelsModule::Marks;

void expectMarks(const Marks &actual, const Marks &expected)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(actual[size_t(i)], expected[size_t(i)], 1e-12) << "mark " << i;
}

// Pixel (x, y) of the histogram picture, y counted up from its bottom row.
QColor pictureAt(const QImage &picture, int x, int y) { return picture.pixelColor(x, picture.height() - 1 - y); }

QColor barColour(int i) { return QColor(191 + i / 4, 95 + i / 2, i / 8, 255); }
const QColor kShadow(0, 0, 0, 127);
const QColor kClear(0, 0, 0, 0);

// Receives the view's levelValuesUpdated.
class CountingDelegate : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void levelValuesUpdated(QObject *sender)
    {
        ++calls;
        lastSender = sender;
    }
    int calls = 0;
    QObject *lastSender = nullptr;
};

class LevelsTest : public ::testing::Test {
protected:
    LevelsTest() { host.hasDocument = false; }

    // A tool whose five fields were typed in.
    std::unique_ptr<LevelsModule> typed(const QStringList &texts)
    {
        auto tool = std::make_unique<LevelsModule>(host);
        for (int i = 0; i < 5; ++i)
            tool->setFieldText(i, texts[i]);
        tool->textDidChange(tool.get());
        return tool;
    }

    FakeHost host;
};

TEST_F(LevelsTest, TransferTablesOfTypedMarks)
{
    EXPECT_EQ(LevelsModule(host).fieldText(2), QStringLiteral("50.0"));
    {
        auto tool = typed({"0", "25", "50", "75", "100"});
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(tool->transfer()[size_t(i)], i) << "the defaults give the identity, entry " << i;
    }
    {
        // Marks on the line y = 1.25 x - 0.25 from 0.2 on.
        auto tool = typed({"20", "40", "60", "80", "100"});
        for (int i = 0; i <= 51; ++i)
            ASSERT_EQ(tool->transfer()[size_t(i)], 0) << "entry " << i;
        const std::pair<int, int> entries[] = {{52, 1}, {102, 64}, {153, 128}, {204, 191}, {255, 255}};
        for (const auto &[i, v] : entries)
            EXPECT_EQ(tool->transfer()[size_t(i)], v) << "entry " << i;
    }
    {
        auto tool = typed({"10", "25", "50", "75", "90"});
        for (int i = 0; i <= 25; ++i)
            ASSERT_EQ(tool->transfer()[size_t(i)], 0) << "entry " << i;
        // 26: first segment, s = 0.01307, y = 0.3125 s - 0.0625 s^2 = 0.00407.
        EXPECT_EQ(tool->transfer()[26], 1);
        EXPECT_EQ(tool->transfer()[128], 128);
        // 229: last segment, s = 0.98693, y = 0.75 + 0.1875 s + 0.0625 s^2.
        EXPECT_EQ(tool->transfer()[229], 254);
        for (int i = 230; i <= 255; ++i)
            ASSERT_EQ(tool->transfer()[size_t(i)], 255) << "entry " << i;
    }
}

TEST_F(LevelsTest, TypedMarksAreSpacedButTheTextsStay)
{
    const struct {
        QStringList texts;
        Marks marks;
    } cases[] = {
        {{"50", "50", "50", "50", "52"}, {0.47, 0.49, 0.51, 0.53, 0.55}},
        {{"0", "90", "10", "50", "100"}, {0, 0.08, 0.1, 0.5, 1}},
        {{"99", "99", "99", "99", "99"}, {0.92, 0.94, 0.96, 0.98, 1.0}},
        {{"1", "1", "1", "1", "1"}, {0, 0.02, 0.04, 0.06, 0.08}},
        // Ends far enough apart are not limited to 0 ... 100.
        {{"-20", "25", "50", "75", "120"}, {-0.2, 0.25, 0.5, 0.75, 1.2}},
        // Not numbers act as 0.
        {{"abc", "nan", "50", "75", "100"}, {0, 0.02, 0.5, 0.75, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.texts.join(QLatin1Char(' ')).toStdString());
        auto tool = typed(c.texts);
        expectMarks(tool->marks(), c.marks);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(tool->fieldText(i), c.texts[i]);

        // The view spaces its marks the same way.
        ensureApplication();
        LevelsView view;
        for (int i = 0; i < 5; ++i)
            view.setMarkPoint(i, c.texts[i].toDouble() / 100.0);
        view.adjustMarkPoints();
        expectMarks(view.marks(), c.marks);
    }
}

TEST_F(LevelsTest, TextsSetFromOutsideCountAsTyped)
{
    // As vivenza-batch does it: texts, then parametersChanged.
    LevelsModule tool(host);
    tool.setFieldText(0, QStringLiteral("20"));
    tool.setFieldText(1, QStringLiteral("40"));
    tool.setFieldText(2, QStringLiteral("60"));
    tool.setFieldText(3, QStringLiteral("80"));
    tool.parametersChanged(&tool);
    expectMarks(tool.marks(), {0.2, 0.4, 0.6, 0.8, 1.0});
    EXPECT_EQ(tool.transfer()[102], 64);

    // Marks set directly (a drag) are not overwritten by the unchanged texts.
    tool.setMarkPoint(2, 0.65);
    tool.parametersChanged(&tool);
    EXPECT_EQ(tool.markPoint(2), 0.65);
}

TEST_F(LevelsTest, MarkIndexesAreClamped)
{
    LevelsModule tool(host);
    tool.setMarkPoint(7, 0.9);
    tool.setMarkPoint(-3, 0.1);
    expectMarks(tool.marks(), {0.1, 0.25, 0.5, 0.75, 0.9});
    EXPECT_EQ(tool.markPoint(99), 0.9);
    EXPECT_EQ(tool.markPoint(-1), 0.1);

    ensureApplication();
    LevelsView view;
    view.setMarkPoint(5, 0.6);
    view.setMarkPoint(-1, 0.3);
    expectMarks(view.marks(), {0.3, 0.25, 0.5, 0.75, 0.6});
    EXPECT_EQ(view.markPoint(12), 0.6);
    EXPECT_EQ(view.markPoint(-12), 0.3);
}

TEST_F(LevelsTest, HistogramCountsEveryChannelOfEveryPixel)
{
    LevelsModule tool(host);
    QSignalSpy changes(&tool, &LevelsModule::histogramChanged);
    // 2 x 2: rows of 6 bytes padded to 8; the padding must not count.
    auto image = bitmapOf(2, 2, {{10, 20, 30}, {10, 10, 200}, {255, 0, 0}, {0, 0, 0}});
    for (int y = 0; y < 2; ++y)
        image->bitmapData()[size_t(y) * image->bytesPerRow() + 6] = 77;
    tool.setCurrentBitmap(image);
    LevelsModule::Histogram expected{};
    expected[10] = 3;
    expected[20] = 1;
    expected[30] = 1;
    expected[200] = 1;
    expected[255] = 1;
    expected[0] = 5;
    EXPECT_EQ(tool.histogram(), expected);
    EXPECT_EQ(changes.count(), 1);

    tool.setCurrentBitmap(nullptr);
    EXPECT_EQ(tool.histogram(), LevelsModule::Histogram{});
    EXPECT_EQ(changes.count(), 2);

    // Enough rows for several threads, rows whose bytes are not a multiple
    // of 4, against a plain count.
    const int width = 333, height = 300;
    auto large = bitmapOf(width, height, assortedPixels(width * height, 99));
    LevelsModule::Histogram plain{};
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < 3 * width; ++i)
            ++plain[large->bitmapData()[size_t(y) * large->bytesPerRow() + size_t(i)]];
    tool.setCurrentBitmap(large);
    EXPECT_EQ(tool.histogram(), plain);
}

TEST_F(LevelsTest, PictureOfAOneGreyImage)
{
    ensureApplication();
    LevelsModule tool(host);
    LevelsPane pane(tool);
    tool.setCurrentBitmap(bitmapOf(3, 2, std::vector<Pixel>(6, Pixel{100, 100, 100})));
    const QImage &picture = pane.levelsView()->diagram();
    ASSERT_EQ(picture.size(), QSize(257, 96));
    EXPECT_EQ(pane.levelsView()->histogram()[100], 18);
    // 18 of 19 counts: h = 11643, far above the top.
    int covered = 0;
    for (int x = 0; x < 257; ++x)
        for (int y = 0; y < 96; ++y) {
            const QColor colour = pictureAt(picture, x, y);
            if (x == 100 && y >= 1)
                EXPECT_EQ(colour, barColour(100)) << x << "," << y;
            else if (x == 101 && y <= 94)
                EXPECT_EQ(colour, kShadow) << x << "," << y;
            else
                EXPECT_EQ(colour, kClear) << x << "," << y;
            covered += colour.alpha() > 0;
        }
    EXPECT_EQ(covered, 95 + 95);

    // Without an image the picture is empty again.
    tool.setCurrentBitmap(nullptr);
    EXPECT_EQ(pictureAt(pane.levelsView()->diagram(), 100, 50), kClear);
}

TEST_F(LevelsTest, BarsCoverTheirLeftNeighboursShadow)
{
    ensureApplication();
    std::array<int32_t, 256> counts{};
    counts[0] = 3000;
    counts[100] = 10;
    counts[101] = 5;
    // scale = 12288 / 3016: heights 41 (bar rows 1 ... 40) and 20 (1 ... 19).
    const QImage picture = LevelsView::imageForHistogram(counts.data());
    EXPECT_EQ(pictureAt(picture, 100, 40), barColour(100));
    EXPECT_EQ(pictureAt(picture, 100, 41), kClear);
    EXPECT_EQ(pictureAt(picture, 101, 0), kShadow);
    EXPECT_EQ(pictureAt(picture, 101, 1), barColour(101));
    EXPECT_EQ(pictureAt(picture, 101, 19), barColour(101));
    EXPECT_EQ(pictureAt(picture, 101, 20), kShadow);
    EXPECT_EQ(pictureAt(picture, 101, 39), kShadow);
    EXPECT_EQ(pictureAt(picture, 101, 40), kClear);
    EXPECT_EQ(pictureAt(picture, 102, 18), kShadow);
    EXPECT_EQ(pictureAt(picture, 102, 19), kClear);
    EXPECT_EQ(pictureAt(picture, 0, 95), barColour(0));
    EXPECT_EQ(pictureAt(picture, 0, 0), kClear);
    EXPECT_EQ(pictureAt(picture, 1, 94), kShadow) << "an empty bin leaves the shadow";
    EXPECT_EQ(pictureAt(picture, 1, 95), kClear);
}

TEST_F(LevelsTest, ViewDrawsThePictureAndTheMarks)
{
    ensureApplication();
    LevelsView view;
    ASSERT_EQ(view.size(), QSize(256, 110));
    std::array<int32_t, 256> counts{};
    counts[100] = 50;
    view.setHistogram(counts.data());
    const QImage shot = view.grab().toImage();
    // The picture fills rows 0 ... 95; its bar of bin 100 rows 0 ... 94.
    EXPECT_EQ(shot.pixelColor(100, 0), barColour(100));
    EXPECT_EQ(shot.pixelColor(100, 94), barColour(100));
    // Marks at x = 0, 64, 128, 192, 256: the icon's centre column, its top
    // (the icon stands on y = 1, rows 109 - height ... 108).
    const QImage &icon = LevelsView::markIcon();
    const int centre = (icon.width() - 1) / 2;
    const int top = 109 - icon.height();
    for (int x : {0, 64, 128, 192})
        EXPECT_EQ(shot.pixelColor(x, top + 2), icon.pixelColor(centre, 2)) << "mark at " << x;
}

// A press, moves and the release at design points of the view.
class LevelsDragTest : public LevelsTest {
protected:
    LevelsDragTest() : pane((ensureApplication(), tool))
    {
        pane.show();
        view = pane.levelsView();
    }

    // The widget position of design point (x, y).
    QPoint at(double x, double y) const
    {
        const QPointF origin = view->boundsOrigin();
        return QPoint(int(x - origin.x()), int(view->height() + origin.y() - y));
    }
    void drag(const std::vector<double> &xs, double y = 7)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, at(xs.front(), y));
        for (size_t i = 1; i < xs.size(); ++i)
            QTest::mouseMove(view, at(xs[i], y));
        // Far right: the release is not applied.
        QTest::mouseRelease(view, Qt::LeftButton, {}, at(250, y));
    }
    QStringList fieldTexts() const
    {
        QStringList texts;
        for (int i = 0; i < 5; ++i)
            texts << pane.field(i)->text();
        return texts;
    }

    LevelsModule tool{host};
    LevelsPane pane;
    LevelsView *view = nullptr;
};

TEST_F(LevelsDragTest, DraggingTheMiddleMarkStretchesBothHalves)
{
    const int redraws = host.redraws;
    drag({128, 51});
    // v = 0.2: mark 1 from [0, 0.5] onto [0, 0.2], mark 3 from [0.5, 1] onto [0.2, 1].
    expectMarks(view->marks(), {0, 0.1, 0.2, 0.6, 1});
    expectMarks(tool.marks(), {0, 0.1, 0.2, 0.6, 1});
    EXPECT_EQ(fieldTexts(), (QStringList{"0.0", "10.0", "20.0", "60.0", "100.0"}));
    EXPECT_EQ(host.redraws, redraws + 2) << "the press and the move, not the release";
}

TEST_F(LevelsDragTest, MarksStopShortOfTheirNeighbours)
{
    drag({64, 0});
    expectMarks(tool.marks(), {0, 0.02, 0.5, 0.75, 1});
    drag({192, 255});
    expectMarks(tool.marks(), {0, 0.02, 0.5, 0.98, 1});
    // Mark 2 stops at 0.04; mark 1 maps from [0, 0.5] onto [0, 0.04] and
    // mark 3 from [0.5, 1] onto [0.04, 1].
    drag({128, 0});
    expectMarks(tool.marks(), {0, 0.0016, 0.04, 0.04 + 0.48 * 0.96 / 0.5, 1});
}

TEST_F(LevelsDragTest, APressPicksTheNearestMarkAndMovesIt)
{
    // x = 32 lies 32 from mark 0 (at 0) and from mark 1 (at 64): mark 0
    // wins, and marks 1 ... 3 follow from [0, 1] onto [32/255, 1].
    drag({32});
    const double v = 32.0 / 255.0;
    expectMarks(tool.marks(), {v, v + 0.25 * (1 - v), v + 0.5 * (1 - v), v + 0.75 * (1 - v), 1});
    EXPECT_EQ(fieldTexts(), (QStringList{"12.5", "34.4", "56.3", "78.1", "100.0"}));

    // Mark 4 cannot come closer than 0.08 to mark 0.
    drag({256, 0});
    EXPECT_NEAR(tool.markPoint(4), v + 0.08, 1e-12);
}

TEST_F(LevelsDragTest, PressesAboveTheStripAreIgnored)
{
    const int redraws = host.redraws;
    drag({200, 100}, 15);
    drag({200, 100}, 60);
    expectMarks(tool.marks(), {0, 0.25, 0.5, 0.75, 1});
    EXPECT_EQ(host.redraws, redraws);
    // The strip's top edge still counts: mark 3 moves to 200/255.
    drag({200}, 14);
    EXPECT_NEAR(tool.markPoint(3), 200.0 / 255.0, 1e-12);
}

TEST_F(LevelsDragTest, DraggingTheBlackPointGivesTheTypedTable)
{
    drag({0, 51});
    expectMarks(tool.marks(), {0.2, 0.4, 0.6, 0.8, 1.0});
    EXPECT_EQ(fieldTexts(), (QStringList{"20.0", "40.0", "60.0", "80.0", "100.0"}));
    for (int i = 0; i <= 51; ++i)
        ASSERT_EQ(tool.transfer()[size_t(i)], 0) << "entry " << i;
    // Entry 153 (exactly 127.5 on the line) is left out: dragged marks
    // equal the typed ones only up to rounding.
    const std::pair<int, int> entries[] = {{52, 1}, {102, 64}, {204, 191}, {255, 255}};
    for (const auto &[i, value] : entries)
        EXPECT_EQ(tool.transfer()[size_t(i)], value) << "entry " << i;

    // Reset brings the marks, the fields and the identity back.
    QSignalSpy resets(&tool, &Module::fieldsReset);
    tool.reset(&tool);
    EXPECT_EQ(resets.count(), 1);
    expectMarks(view->marks(), {0, 0.25, 0.5, 0.75, 1});
    EXPECT_EQ(fieldTexts(), (QStringList{"0.0", "25.0", "50.0", "75.0", "100.0"}));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(tool.transfer()[size_t(i)], i);
}

TEST_F(LevelsDragTest, TypingMovesTheMarksAndKeepsTheText)
{
    QLineEdit *field = pane.field(4);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("52"));
    for (int i = 0; i < 4; ++i) {
        pane.field(i)->selectAll();
        QTest::keyClicks(pane.field(i), QStringLiteral("50"));
    }
    EXPECT_EQ(fieldTexts(), (QStringList{"50", "50", "50", "50", "52"}));
    expectMarks(view->marks(), {0.47, 0.49, 0.51, 0.53, 0.55});
    expectMarks(tool.marks(), {0.47, 0.49, 0.51, 0.53, 0.55});
}

TEST_F(LevelsTest, StandaloneViewIsCentredAndTellsItsDelegate)
{
    ensureApplication();
    LevelsView view;
    view.resize(300, 130);
    EXPECT_EQ(view.boundsOrigin(), QPointF(-22, -10));
    // Without a delegate, or with one that lacks the method, nothing happens.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(54, 115));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(54, 115));
    QObject mute;
    view.setDelegate(&mute);
    view.levelValuesUpdated(&view);

    CountingDelegate delegate;
    view.setDelegate(&delegate);
    view.resetMarkPoints();
    // Widget (54, 115) is design (32, 5): the tie of marks 0 and 1.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(54, 115));
    QTest::mouseMove(&view, QPoint(55, 60));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(200, 115));
    EXPECT_NEAR(view.markPoint(0), 33.0 / 255.0, 1e-12) << "moves follow anywhere once pressed";
    EXPECT_EQ(delegate.calls, 2);
    EXPECT_EQ(delegate.lastSender, &view);
    // Design y = 16, above the strip.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(54, 104));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(54, 104));
    EXPECT_EQ(delegate.calls, 2);
}

TEST_F(LevelsTest, OddWidthCentresOnHalfUnits)
{
    ensureApplication();
    LevelsView view;
    view.resize(257, 110);
    // Origin (-0.5, 0): widget x 128 is design 127.5, nearest to mark 2,
    // which the press moves to 127.5/255 = 0.5, where it was.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(128, 103));
    expectMarks(view.marks(), {0, 0.25, 0.5, 0.75, 1});
    // Widget x 26 is design 25.5, v = 0.1: mark 1 from [0, 0.5] onto
    // [0, 0.1], mark 3 from [0.5, 1] onto [0.1, 1].
    QTest::mouseMove(&view, QPoint(26, 103));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(26, 103));
    expectMarks(view.marks(), {0, 0.05, 0.1, 0.55, 1});
}

TEST_F(LevelsTest, CommitProcessesInPlaceAndRecounts)
{
    auto image =
        bitmapOf(3, 2, {{102, 153, 204}, {0, 51, 255}, {52, 52, 52}, {10, 20, 30}, {240, 128, 77}, {153, 0, 102}});
    host.bitmap = image;
    auto tool = typed({"20", "40", "60", "80", "100"});
    tool->inspectorDidChangeTo(nullptr, nullptr);
    tool->commit(tool.get());

    EXPECT_EQ(pixelAt(*image, 0, 0), (Pixel{64, 128, 191}));
    EXPECT_EQ(pixelAt(*image, 1, 0), (Pixel{0, 0, 255}));
    EXPECT_EQ(pixelAt(*image, 2, 0), (Pixel{1, 1, 1}));
    EXPECT_EQ(pixelAt(*image, 0, 1), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixelAt(*image, 2, 1), (Pixel{128, 0, 64}));
    // The histogram is of the committed pixels; the marks are back.
    EXPECT_EQ(tool->histogram()[0], 6);
    EXPECT_EQ(tool->histogram()[64], 2);
    EXPECT_EQ(tool->histogram()[102], 0);
    expectMarks(tool->marks(), {0, 0.25, 0.5, 0.75, 1});
}

} // namespace

#include "LevelsTest.moc"
