// Every tool of the catalogue at 16 bits a sample, with and without alpha:
// a deep picture that is an 8-bit one x 257 comes out as the 8-bit tool
// makes it (rounded to 8 bits, within one level), alpha is never touched,
// and real 16-bit steps survive.

#include "BrightnessModule.h"
#include "CompactBitmap.h"
#include "DividerPainting.h"
#include "HeadlessEdit.h"
#include "LevelsModule.h"
#include "Module.h"
#include "ToolCatalog.h"
#include "ToolDescription.h"
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <QMap>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <set>

// Shown by name (ToolContractTest.cpp).
void PrintTo(const ToolDescription *tool, std::ostream *os);

namespace {

// Gradients in all three channels, a bright rectangle and a diagonal edge,
// and grain of up to +-12 levels: what a photo has, at a modest size.
std::shared_ptr<CompactBitmap> grainyPicture()
{
    constexpr int width = 192, height = 144;
    auto picture = std::make_shared<CompactBitmap>(width, height);
    uint32_t seed = 2024;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int base[3] = {x * 200 / width + 20, y * 180 / height + 40, (x + y) * 120 / (width + height) + 60};
            if (x > 40 && x < 100 && y > 30 && y < 80)
                base[0] += 90, base[1] += 70, base[2] -= 40;
            if (x + 2 * y > 300)
                base[2] += 80, base[1] -= 30;
            uint8_t *p = picture->bytesAt(x, y);
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1103515245u + 12345u;
                const int grain = int((seed >> 16) % 25) - 12;
                p[c] = uint8_t(std::clamp(base[c] + grain, 0, 255));
            }
        }
    return picture;
}

std::shared_ptr<CompactBitmap> libtiffPhoto()
{
    std::shared_ptr<CompactBitmap> photo = CompactBitmap::initWithContentsOfFile(corpusFile("libtiff/rgb-3c-8b.tiff"));
    EXPECT_TRUE(photo && !photo->isDeep());
    return photo;
}

// The 8-bit picture at 16 bits (every sample x 257), with an alpha plane of
// assorted values when asked for.
std::shared_ptr<CompactBitmap> deepOf(const CompactBitmap &picture, bool alpha = false)
{
    const int width = picture.pixelsWide(), height = picture.pixelsHigh();
    auto deep = std::make_shared<CompactBitmap>(width, height, 16, alpha);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                deep->samplesAt(x, y)[c] = CompactBitmap::sixteenBitsOf(picture.bytesAt(x, y)[c]);
            if (alpha)
                *reinterpret_cast<uint16_t *>(deep->alphaAt(x, y)) = uint16_t((x * 977 + y * 331) * 7 % 65536);
        }
    return deep;
}

// An 8-bit copy with an alpha plane of assorted values.
std::shared_ptr<CompactBitmap> withAlpha(const CompactBitmap &picture)
{
    auto copy = std::make_shared<CompactBitmap>(picture);
    copy->addAlpha();
    for (int y = 0; y < copy->pixelsHigh(); ++y)
        for (int x = 0; x < copy->pixelsWide(); ++x)
            *copy->alphaAt(x, y) = uint8_t(x * 37 + y * 11);
    return copy;
}

// The alpha planes of two bitmaps of one size and depth hold the same
// samples (padding aside).
bool sameAlpha(const CompactBitmap &a, const CompactBitmap &b)
{
    if (!a.hasAlpha() || !b.hasAlpha() || a.pixelsWide() != b.pixelsWide() || a.pixelsHigh() != b.pixelsHigh()
        || a.bitsPerSample() != b.bitsPerSample())
        return false;
    const size_t bytes = size_t(a.bitsPerSample() / 8) * size_t(a.pixelsWide());
    for (int y = 0; y < a.pixelsHigh(); ++y)
        if (std::memcmp(a.alphaAt(0, y), b.alphaAt(0, y), bytes) != 0)
            return false;
    return true;
}

// The colour samples of two bitmaps of one size and depth are the same.
bool sameColour(const CompactBitmap &a, const CompactBitmap &b)
{
    if (a.pixelsWide() != b.pixelsWide() || a.pixelsHigh() != b.pixelsHigh() || a.bitsPerSample() != b.bitsPerSample())
        return false;
    for (int y = 0; y < a.pixelsHigh(); ++y)
        if (std::memcmp(a.bytesAt(0, y), b.bytesAt(0, y), size_t(a.bytesPerPixel()) * size_t(a.pixelsWide())) != 0)
            return false;
    return true;
}

// How far a deep result, rounded to 8 bits, is from the 8-bit one.
struct Agreement {
    double withinOne = 0.0; // share of samples at most one level apart
    int worst = 0;          // the largest difference
    int64_t changed = 0;    // samples the 8-bit tool changed
};

Agreement agreementOf(const CompactBitmap &eight, const CompactBitmap &deep, const CompactBitmap &original)
{
    Agreement agreement;
    int64_t within = 0, total = 0;
    for (int y = 0; y < eight.pixelsHigh(); ++y)
        for (int x = 0; x < eight.pixelsWide(); ++x)
            for (int c = 0; c < 3; ++c) {
                const int a = eight.bytesAt(x, y)[c];
                const int b = CompactBitmap::eightBitsOf(deep.samplesAt(x, y)[c]);
                const int difference = std::abs(a - b);
                within += difference <= 1;
                ++total;
                agreement.worst = std::max(agreement.worst, difference);
                agreement.changed += a != original.bytesAt(x, y)[c];
            }
    agreement.withinOne = double(within) / double(total);
    return agreement;
}

// The settings every tool is held to: its defaults, strong settings either
// way and the extremes its fields' ranges allow, as field texts by row.
// A deep result rounded to 8 bits is within one level of the 8-bit result
// for at least 99 % of the samples and never 3 apart.
struct Setting {
    const char *name;
    QStringList texts;
};

const QMap<QString, QList<Setting>> &settingsByTool()
{
    static const QMap<QString, QList<Setting>> settings{
        {"brightness",
         {{"defaults", {"0", "0", "0"}},
          {"brighter", {"25", "40", "30"}},
          {"darker", {"-25", "-40", "-30"}},
          {"maximum", {"100", "100", "100"}},
          {"minimum", {"-100", "-100", "-100"}}}},
        {"levels",
         {{"defaults", {"0", "25", "50", "75", "100"}},
          {"stretched", {"10", "25", "40", "60", "85"}},
          {"lifted", {"0", "10", "25", "45", "70"}},
          {"steep", {"40", "45", "50", "55", "60"}}}},
        {"balance",
         {{"defaults", {"0", "0"}},
          {"warm", {"50", "30"}},
          {"cool", {"50", "-150"}},
          {"maximum", {"100", "180"}},
          {"full green", {"100", "120"}}}},
        {"saturation",
         {{"defaults", {"0"}}, {"more", {"60"}}, {"less", {"-60"}}, {"maximum", {"100"}}, {"grey", {"-100"}}}},
        {"tone",
         {{"defaults", {"0", "0", "0", "0", "0", "0"}},
          {"mixed", {"60", "-40", "30", "-50", "40", "-30"}},
          {"maximum", {"100", "100", "100", "100", "100", "100"}},
          {"minimum", {"-100", "-100", "-100", "-100", "-100", "-100"}}}},
        {"sharpness",
         {{"defaults", {"0", "2", "20"}},
          {"moderate", {"30", "2", "20"}},
          {"strong", {"100", "2", "20"}},
          {"strong, no noise level", {"100", "0", "100"}},
          {"softer", {"-50", "2", "20"}},
          {"minimum", {"-100", "0", "100"}}}},
        {"noise-reduction",
         {{"defaults", {"0", "75"}}, {"light", {"5", "50"}}, {"strong", {"15", "100"}}, {"maximum", {"100", "100"}}}},
    };
    return settings;
}

ToolFieldTexts fieldTexts(const QStringList &texts)
{
    ToolFieldTexts fields;
    for (int row = 0; row < texts.size(); ++row)
        fields.append({row, texts[row]});
    return fields;
}

// The tool committed over a copy of `picture` with the setting's texts.
std::shared_ptr<CompactBitmap> committed(const ToolDescription &tool, const CompactBitmap &picture,
                                         const Setting &setting)
{
    auto copy = std::make_shared<CompactBitmap>(picture);
    QString error;
    EXPECT_TRUE(runTool(tool, nullptr, fieldTexts(setting.texts), copy, &error)) << error.toStdString();
    return copy;
}

// What the engine's preview of the whole picture makes of it.
CompactBitmap previewed(Module &engine, const std::shared_ptr<CompactBitmap> &picture)
{
    preview(engine, picture);
    return CompactBitmap(*engine.destination());
}

class DeepContract : public ::testing::TestWithParam<const ToolDescription *> {
protected:
    DeepContract() { host.hasDocument = false; }

    const ToolDescription &tool() const { return *GetParam(); }
    const QList<Setting> &settings() const
    {
        static const QList<Setting> none;
        const auto found = settingsByTool().find(tool().name);
        return found == settingsByTool().end() ? none : *found;
    }
    std::unique_ptr<Module> engineAt(const Setting &setting)
    {
        std::unique_ptr<Module> engine = tool().make(host);
        for (int row = 0; row < setting.texts.size(); ++row)
            engine->setFieldText(row, setting.texts[row]);
        engine->parametersChanged(nullptr);
        return engine;
    }

    FakeHost host;
};

std::string toolTestName(const testing::TestParamInfo<const ToolDescription *> &info)
{
    return QString(info.param->name).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
}

TEST_P(DeepContract, EightBitPictureAtSixteenBitsEditsAsAtEightBits)
{
    ASSERT_FALSE(settings().isEmpty()) << "every tool of the catalogue has its settings here";
    const std::shared_ptr<CompactBitmap> pictures[] = {grainyPicture(), libtiffPhoto()};
    for (const std::shared_ptr<CompactBitmap> &picture : pictures) {
        ASSERT_TRUE(picture);
        const std::shared_ptr<CompactBitmap> deep = deepOf(*picture);
        for (const Setting &setting : settings()) {
            SCOPED_TRACE(testing::Message()
                         << setting.name << ", " << picture->pixelsWide() << " x " << picture->pixelsHigh());
            ASSERT_EQ(setting.texts.size(), qsizetype(tool().fields.size()));
            const std::shared_ptr<CompactBitmap> eight = committed(tool(), *picture, setting);
            const std::shared_ptr<CompactBitmap> sixteen = committed(tool(), *deep, setting);
            ASSERT_TRUE(sixteen->isDeep());
            const Agreement agreement = agreementOf(*eight, *sixteen, *picture);
            EXPECT_GE(agreement.withinOne, 0.99) << "worst " << agreement.worst;
            EXPECT_LT(agreement.worst, 3) << "within one: " << agreement.withinOne;
            // The preview makes what the commit makes.
            std::unique_ptr<Module> engine = engineAt(setting);
            EXPECT_TRUE(sameColour(previewed(*engine, std::make_shared<CompactBitmap>(*deep)), *sixteen));
            if (QString(setting.name) != QLatin1String("defaults")) {
                EXPECT_GT(agreement.changed, 0) << "the setting changes the picture";
            }
        }
    }
}

TEST_P(DeepContract, AlphaStaysAndColourIsTheOpaqueResult)
{
    ASSERT_FALSE(settings().isEmpty());
    const std::shared_ptr<CompactBitmap> picture = grainyPicture();
    const std::shared_ptr<CompactBitmap> opaque[] = {picture, deepOf(*picture)};
    const std::shared_ptr<CompactBitmap> translucent[] = {withAlpha(*picture), deepOf(*picture, true)};
    const Setting &setting = settings().size() > 2 ? settings()[2] : settings().back();
    for (int depth = 0; depth < 2; ++depth) {
        SCOPED_TRACE(depth ? "16 bits" : "8 bits");
        const CompactBitmap &given = *translucent[depth];
        ASSERT_TRUE(given.hasAlpha());
        ASSERT_FALSE(given.isOpaque());
        const std::shared_ptr<CompactBitmap> expected = committed(tool(), *opaque[depth], setting);

        std::unique_ptr<Module> engine = engineAt(setting);
        const CompactBitmap shown = previewed(*engine, std::make_shared<CompactBitmap>(given));
        EXPECT_TRUE(sameAlpha(shown, given)) << "preview";
        EXPECT_TRUE(sameColour(shown, *expected)) << "preview";

        const std::shared_ptr<CompactBitmap> result = committed(tool(), given, setting);
        EXPECT_TRUE(sameAlpha(*result, given)) << "commit";
        EXPECT_TRUE(sameColour(*result, *expected)) << "commit";
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, DeepContract, ::testing::ValuesIn(toolCatalog()), toolTestName);

// A 4,096-level ramp (every 15th 16-bit level, 8 rows, every other row 1024
// levels higher so that Sharpness has edges to work on) keeps thousands of
// distinct levels through the point tools and Sharpness, where 8 bits keep
// at most 256.
TEST(DeepTools, RampKeepsItsLevels)
{
    constexpr int width = 4096, height = 8;
    auto ramp = std::make_shared<CompactBitmap>(width, height, 16, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                ramp->samplesAt(x, y)[c] = uint16_t(15 * x + 8 + 1024 * (y % 2));
    const struct {
        const char *tool;
        QStringList texts;
        size_t least;
    } cases[] = {
        {"brightness", {"10", "20", "0"}, 3000},
        {"levels", {"5", "20", "45", "70", "95"}, 3500},
        {"sharpness", {"100", "0", "100"}, 3500},
    };
    for (const auto &[name, texts, least] : cases) {
        SCOPED_TRACE(name);
        auto copy = std::make_shared<CompactBitmap>(*ramp);
        QString error;
        ASSERT_TRUE(runTool(*findTool(QString::fromLatin1(name)), nullptr, fieldTexts(texts), copy, &error));
        std::set<uint16_t> levels;
        for (int x = 0; x < width; ++x)
            levels.insert(copy->samplesAt(x, height / 2)[1]);
        EXPECT_GE(levels.size(), least);
        EXPECT_FALSE(sameColour(*copy, *ramp)) << "the setting changes the ramp";
    }
}

// Saturation and Tone leave a grey pixel as it is at any 16-bit value, on
// the 8-bit grid (v * 257) or between, and move a coloured one by 16-bit
// steps of its own.
TEST(DeepTools, GreyStaysGreyAndColourKeepsItsSteps)
{
    constexpr int width = 1024;
    auto greys = std::make_shared<CompactBitmap>(width, 1, 16, false);
    auto colours = std::make_shared<CompactBitmap>(width, 1, 16, false);
    for (int x = 0; x < width; ++x) {
        const uint16_t v = uint16_t(x * 64 + (x % 3) * 257);
        std::fill_n(greys->samplesAt(x, 0), 3, v);
        const uint16_t colour[3] = {uint16_t(30000 + x), 30500, uint16_t(31000 - x)};
        std::memcpy(colours->samplesAt(x, 0), colour, sizeof colour);
    }
    for (const char *name : {"saturation", "tone"}) {
        SCOPED_TRACE(name);
        const ToolDescription &tool = *findTool(QString::fromLatin1(name));
        QStringList texts;
        for (size_t row = 0; row < tool.fields.size(); ++row)
            texts << QStringLiteral("100");
        auto grey = std::make_shared<CompactBitmap>(*greys);
        auto colour = std::make_shared<CompactBitmap>(*colours);
        QString error;
        ASSERT_TRUE(runTool(tool, nullptr, fieldTexts(texts), grey, &error));
        ASSERT_TRUE(runTool(tool, nullptr, fieldTexts(texts), colour, &error));
        EXPECT_TRUE(sameColour(*grey, *greys));
        std::set<uint16_t> reds;
        for (int x = 0; x < width; ++x)
            reds.insert(colour->samplesAt(x, 0)[0]);
        EXPECT_GT(reds.size(), size_t(1000));
        EXPECT_FALSE(sameColour(*colour, *colours));
    }
}

// What the panes show of an image (Levels' bars, Brightness's guide) is
// counted in 8-bit bins: a deep image x 257 counts exactly as its 8-bit
// original, and a 16-bit value goes to the bin of its rounding.
TEST(DeepTools, HistogramsCountInEightBitBins)
{
    FakeHost host;
    host.hasDocument = false;
    const std::shared_ptr<CompactBitmap> picture = libtiffPhoto();
    ASSERT_TRUE(picture);
    const std::shared_ptr<CompactBitmap> deep = deepOf(*picture);
    LevelsModule levels(host);
    levels.setCurrentBitmap(picture);
    const LevelsModule::Histogram eight = levels.histogram();
    levels.setCurrentBitmap(deep);
    EXPECT_EQ(levels.histogram(), eight);

    BrightnessModule brightness(host);
    brightness.setCurrentBitmap(picture);
    const auto cutoff = brightness.cutoff();
    brightness.setCurrentBitmap(deep);
    for (size_t j = 0; j < cutoff.size(); ++j) {
        EXPECT_EQ(brightness.cutoff()[j].x, cutoff[j].x) << j;
        EXPECT_EQ(brightness.cutoff()[j].y, cutoff[j].y) << j;
    }

    // Each pair straddles the middle between two 8-bit levels (v * 257):
    // the values round to the two bins, where >> 8 would put both in one.
    auto edges = std::make_shared<CompactBitmap>(2, 1, 16, false);
    const uint16_t values[6] = {128, 129, 385, 386, 65406, 65407};
    std::memcpy(edges->samplesAt(0, 0), values, sizeof values);
    levels.setCurrentBitmap(edges);
    EXPECT_EQ(levels.histogram()[0], 1);
    EXPECT_EQ(levels.histogram()[1], 2);
    EXPECT_EQ(levels.histogram()[2], 1);
    EXPECT_EQ(levels.histogram()[254], 1);
    EXPECT_EQ(levels.histogram()[255], 1);
}

// The divider and the labels on a deep preview are those of the 8-bit
// preview at 16 bits.
TEST(DeepTools, DividerAndLabelsPaintDeepPreviews)
{
    const CompactBitmap *current = Module::currentLabel();
    const CompactBitmap *original = Module::originalLabel();
    ASSERT_TRUE(current && original);
    const std::shared_ptr<CompactBitmap> picture = grainyPicture();
    CompactBitmap eight(*picture);
    CompactBitmap deep(*deepOf(*picture));
    const PreviewLine line = previewLine(1.0, -0.3, 80.0);
    for (CompactBitmap *preview : {&eight, &deep}) {
        insertDivider(*preview, line.a, line.b, line.d);
        insertLabels(*preview, line.a, line.b, line.d, *current, *original);
    }
    // Within one level: each is rounded at its own depth.
    const Agreement agreement = agreementOf(eight, deep, *picture);
    EXPECT_LE(agreement.worst, 1);
    EXPECT_GT(agreement.changed, 1000) << "line and labels were painted";
}

} // namespace
