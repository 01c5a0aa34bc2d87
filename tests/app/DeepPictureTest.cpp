// Pictures of 16-bit samples and pictures with transparency in the window:
// drawn from their full depth, the transparent parts over a checkerboard of
// fixed screen size, and undo, redo, the undo budget and the clipboard keep
// every sample and the alpha as they were.
#include "AppTestSupport.h"
#include "BitmapView.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "Divider.h"
#include "EditHistory.h"
#include "ExportType.h"
#include "FloatSwitchPanel.h"
#include "ImageFile.h"
#include "Module.h"
#include "Preferences.h"
#include "Q3SView.h"
#include "ToolDescription.h"
#include "ToolInspector.h"
#include "Vivenza.h"

#include <QCheckBox>
#include <QColorSpace>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr uint8_t kLight = 153;
constexpr uint8_t kDark = 102;

// A smooth 16-bit gradient whose low bits differ from pixel to pixel, so that
// rounding to 8 bits first would show; `alpha`: a plane of varied values.
std::shared_ptr<CompactBitmap> deepPicture(int wide, int high, bool alpha)
{
    auto bitmap = std::make_shared<CompactBitmap>(wide, high, 16, alpha);
    for (int y = 0; y < high; ++y)
        for (int x = 0; x < wide; ++x) {
            uint16_t *s = bitmap->samplesAt(x, y);
            s[0] = uint16_t(x * 65535 / (wide - 1));
            s[1] = uint16_t(y * 65535 / (high - 1));
            s[2] = uint16_t((x * 977 + y * 1531) % 65536);
            if (alpha)
                *reinterpret_cast<uint16_t *>(bitmap->alphaAt(x, y)) = uint16_t((x * 613 + y * 29) % 65536);
        }
    return bitmap;
}

// Colour and alpha, row by row, without the rows' padding.
QByteArray samples(const CompactBitmap &bitmap)
{
    QByteArray bytes;
    const int colour = bitmap.bytesPerPixel() * bitmap.pixelsWide();
    const int alpha = bitmap.bitsPerSample() / 8 * bitmap.pixelsWide();
    for (int y = 0; y < bitmap.pixelsHigh(); ++y) {
        bytes.append(reinterpret_cast<const char *>(bitmap.bytesAt(0, y)), colour);
        if (bitmap.hasAlpha())
            bytes.append(reinterpret_cast<const char *>(bitmap.alphaAt(0, y)), alpha);
    }
    return bytes;
}

// The view's visible area as drawn.
QImage drawnArea(BitmapView &view)
{
    const QRectF visible = view.visibleRect();
    const QRect area(int(visible.x()), view.height() - int(visible.y() + visible.height()), int(visible.width()),
                     int(visible.height()));
    return view.grab(area).toImage().convertToFormat(QImage::Format_RGB888);
}

// A sRGB to `display` transform of 16-bit (or 8-bit) RGB to 8-bit RGB, as
// Little CMS makes it.
struct Reference {
    explicit Reference(const QByteArray &display, bool deep)
    {
        cmsHPROFILE from = cmsCreate_sRGBProfile();
        cmsHPROFILE to = cmsOpenProfileFromMem(display.constData(), cmsUInt32Number(display.size()));
        transform = cmsCreateTransform(from, deep ? TYPE_RGB_16 : TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL,
                                       cmsFLAGS_NOCACHE);
        cmsCloseProfile(from);
        cmsCloseProfile(to);
    }
    ~Reference() { cmsDeleteTransform(transform); }
    void convert(const void *in, uint8_t *out, int count) const
    {
        cmsDoTransform(transform, in, out, cmsUInt32Number(count));
    }
    cmsHTRANSFORM transform;
};

class DeepPicture : public AppDocumentFixture {
protected:
    void SetUp() override
    {
        AppDocumentFixture::SetUp();
        preferences = &Preferences::sharedInstance(app().host());
        labels = preferences->labelsSwitch()->isChecked();
        dividerShown = preferences->dividerSwitch()->isChecked();
        // The plain picture: no line or labels, no tool, sRGB display.
        preferences->labelsSwitch()->setChecked(false);
        preferences->dividerSwitch()->setChecked(false);
        preferences->displayProfileField()->clear();
        app().toolInspector().panel()->close();
        const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
        displayP3 = dir.filePath(QStringLiteral("p3.icc"));
        QFile file(displayP3);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(p3) == p3.size());
        p3Bytes = p3;
    }
    void TearDown() override
    {
        preferences->labelsSwitch()->setChecked(labels);
        preferences->dividerSwitch()->setChecked(dividerShown);
        preferences->displayProfileField()->clear();
        app().toolInspector().setInspectorIndex(0);
        app().toolInspector().showPanel();
        AppDocumentFixture::TearDown();
    }

    // A document opened from an 8-bit file of the picture's size whose
    // picture is then `picture`, as an undo hands a document another one.
    // With `fileKeepsOriginal` false the history keeps the picture as
    // opened in memory, as it keeps a pasted one (the file does not hold it).
    ImageFile *openHolding(const std::shared_ptr<CompactBitmap> &picture, bool fileKeepsOriginal = true)
    {
        const CompactBitmap plain(picture->pixelsWide(), picture->pixelsHigh());
        ImageFile *document = open(writeTIFF(QStringLiteral("plain%1.tiff").arg(++opened), plain));
        if (!document)
            return nullptr;
        document->replaceBitmap(picture);
        if (!fileKeepsOriginal)
            document->history().setOriginalFile(QString());
        if (Module *tool = app().activeModule(); tool && tool->isActive())
            tool->setCurrentBitmap(picture);
        document->zoomToFactor(1.0, true);
        QCoreApplication::processEvents();
        return document;
    }

    static Q3SView &viewOf(ImageFile &document) { return *qobject_cast<Q3SView *>(document.view()); }

    Preferences *preferences = nullptr;
    bool labels = false;
    bool dividerShown = false;
    QString displayP3;
    QByteArray p3Bytes;
    int opened = 0;
};

// A deep picture is shown from its 16 bits: rounded to the nearest 8-bit
// value when the display is sRGB, and converted by Little CMS from the 16-bit
// samples, not from 8-bit ones, when it is another.
TEST_F(DeepPicture, IsShownFromItsSixteenBits)
{
    const auto picture = deepPicture(96, 64, false);
    ImageFile *document = openHolding(picture);
    ASSERT_TRUE(document);
    QImage shown = drawnArea(viewOf(*document));
    ASSERT_EQ(shown.size(), QSize(96, 64));
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            for (int k = 0; k < 3; ++k)
                wrong += shown.constScanLine(y)[3 * x + k] != CompactBitmap::eightBitsOf(picture->samplesAt(x, y)[k]);
    EXPECT_EQ(wrong, 0) << "samples not rounded to the nearest 8-bit value";

    preferences->displayProfileField()->setText(displayP3);
    shown = drawnArea(viewOf(*document));
    const Reference fromDeep(p3Bytes, true);
    const Reference fromEight(p3Bytes, false);
    int differs = 0;
    int roundedFirst = 0;
    for (int y = 0; y < 64; ++y) {
        uint8_t expected[3 * 96];
        fromDeep.convert(picture->samplesAt(0, y), expected, 96);
        uint8_t rounded[3 * 96];
        for (int k = 0; k < 3 * 96; ++k)
            rounded[k] = CompactBitmap::eightBitsOf(picture->samplesAt(0, y)[k]);
        uint8_t viaEight[3 * 96];
        fromEight.convert(rounded, viaEight, 96);
        differs += std::memcmp(shown.constScanLine(y), expected, sizeof expected) != 0;
        roundedFirst += std::memcmp(viaEight, expected, sizeof expected) != 0;
    }
    EXPECT_EQ(differs, 0) << "rows not converted as Little CMS converts 16-bit samples";
    ASSERT_GT(roundedFirst, 0) << "the fixture must tell 16-bit input from rounded input";
    // The document keeps its samples.
    EXPECT_TRUE(samples(*document->bitmap()) == samples(*deepPicture(96, 64, false)));
}

// Where a picture is transparent the window shows a checkerboard of two
// greys in squares of 8 screen pixels at every zoom, and the picture's
// colour (as the display takes it) blended over it by its alpha.
TEST_F(DeepPicture, TransparencyIsShownOverAFixedCheckerboard)
{
    const struct {
        const char *name;
        int bits;
        bool p3;
        double zoom;
    } cases[] = {
        {"8-bit, sRGB, zoom 1", 8, false, 1.0},           {"16-bit, sRGB, zoom 2", 16, false, 2.0},
        {"16-bit, display P3, zoom 1", 16, true, 1.0},    {"8-bit, display P3, zoom 2", 8, true, 2.0},
        {"8-bit, sRGB, through the tool", 8, false, 1.0},
    };
    const uint16_t colour16[3] = {50000, 12345, 30007};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool throughTool = std::strstr(c.name, "tool") != nullptr;
        // Columns: a third fully transparent, a third half, a third opaque.
        const int wide = 120;
        const int high = 60;
        auto picture = std::make_shared<CompactBitmap>(wide, high, c.bits, true);
        const uint32_t full = c.bits == 16 ? 65535 : 255;
        const uint32_t half = c.bits == 16 ? 32768 : 128;
        for (int y = 0; y < high; ++y)
            for (int x = 0; x < wide; ++x) {
                const uint32_t a = x < 40 ? 0 : x < 80 ? half : full;
                if (c.bits == 16) {
                    std::memcpy(picture->samplesAt(x, y), colour16, sizeof colour16);
                    *reinterpret_cast<uint16_t *>(picture->alphaAt(x, y)) = uint16_t(a);
                } else {
                    for (int k = 0; k < 3; ++k)
                        picture->bytesAt(x, y)[k] = CompactBitmap::eightBitsOf(colour16[k]);
                    *picture->alphaAt(x, y) = uint8_t(a);
                }
            }
        // The colour as the display takes it.
        uint8_t colour[3];
        if (!c.p3) {
            for (int k = 0; k < 3; ++k)
                colour[k] = CompactBitmap::eightBitsOf(colour16[k]);
        } else if (c.bits == 16) {
            Reference(p3Bytes, true).convert(colour16, colour, 1);
        } else {
            const uint8_t eight[3] = {picture->bytesAt(0, 0)[0], picture->bytesAt(0, 0)[1], picture->bytesAt(0, 0)[2]};
            Reference(p3Bytes, false).convert(eight, colour, 1);
        }
        preferences->displayProfileField()->setText(c.p3 ? displayP3 : QString());
        if (throughTool) {
            app().toolInspector().showPanel();
            QCoreApplication::processEvents();
        }
        ImageFile *document = openHolding(picture);
        ASSERT_TRUE(document);
        if (throughTool) {
            ASSERT_TRUE(app().activeModule());
            ASSERT_EQ(app().activeModule()->currentBitmap(), picture);
            // The tool at its defaults changes nothing; its line is off.
            if (document->divider().showsDivider())
                document->divider().toggleDivider();
        }
        document->zoomToFactor(c.zoom, true);
        document->window()->resize(700, 400);
        QCoreApplication::processEvents();
        const QImage shown = drawnArea(viewOf(*document));
        ASSERT_GE(shown.width(), int(wide * c.zoom) - 1);
        ASSERT_GE(shown.height(), 16);

        std::set<int> transparentGreys, halfGreys;
        int wrong = 0;
        int runsOfEight = 0;
        int otherRuns = 0;
        const int transparentEnd = int(40 * c.zoom) - 3;
        for (int y = 0; y < shown.height(); ++y) {
            const uint8_t *row = shown.constScanLine(y);
            // Runs of one grey along the transparent part of the row; the
            // first and the last are cut by its ends.
            std::vector<int> runs{1};
            for (int sx = 1; sx < transparentEnd; ++sx) {
                if (row[3 * sx] == row[3 * sx - 3])
                    ++runs.back();
                else
                    runs.push_back(1);
            }
            for (size_t i = 1; i + 1 < runs.size(); ++i)
                (runs[i] == 8 ? runsOfEight : otherRuns) += 1;
            for (int sx = 0; sx < shown.width(); ++sx) {
                const int x = int(sx / c.zoom);
                if (x >= wide)
                    break;
                // Not right at a boundary between the thirds.
                if (std::abs(sx - int(40 * c.zoom)) <= 2 || std::abs(sx - int(80 * c.zoom)) <= 2)
                    continue;
                const uint8_t *p = row + 3 * sx;
                if (x < 40) {
                    wrong += !(p[0] == p[1] && p[1] == p[2] && (p[0] == kLight || p[0] == kDark));
                    transparentGreys.insert(p[0]);
                } else if (x < 80) {
                    bool matches = false;
                    for (const int grey : {kLight, kDark}) {
                        bool all = true;
                        for (int k = 0; k < 3; ++k) {
                            const int expected = int((colour[k] * half + grey * (full - half) + full / 2) / full);
                            all = all && std::abs(int(p[k]) - expected) <= 1;
                        }
                        if (all) {
                            matches = true;
                            halfGreys.insert(grey);
                        }
                    }
                    wrong += !matches;
                } else {
                    wrong += std::memcmp(p, colour, 3) != 0;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(transparentGreys, (std::set<int>{kLight, kDark}));
        EXPECT_EQ(halfGreys, (std::set<int>{kLight, kDark}));
        EXPECT_GT(runsOfEight, 0);
        EXPECT_EQ(otherRuns, 0) << "squares not 8 screen pixels wide";
        // The picture is as it was.
        EXPECT_EQ(document->bitmap(), picture);
        document->close();
        QCoreApplication::processEvents();
        app().toolInspector().panel()->close();
    }
}

// The line a tool paints into its preview shows over the transparent parts
// of a picture as over the others, and only the line is not checkerboard.
TEST_F(DeepPicture, TheToolsLineShowsOverTransparentParts)
{
    // The line alone.
    preferences->dividerSwitch()->setChecked(true);
    app().toolInspector().showPanel();
    QCoreApplication::processEvents();
    auto picture = std::make_shared<CompactBitmap>(120, 60, 8, true);
    std::memset(picture->alphaData(), 0, size_t(picture->alphaBytesPerRow()) * 60);
    ImageFile *document = openHolding(picture);
    ASSERT_TRUE(document);
    ASSERT_TRUE(app().activeModule());
    ASSERT_EQ(app().activeModule()->currentBitmap(), picture);
    if (!document->divider().showsDivider())
        document->divider().toggleDivider();
    ASSERT_TRUE(document->divider().showsDivider());
    ASSERT_FALSE(document->divider().showsLabels());
    document->divider().moveDividerTo(QPointF(60, 30));
    const QImage shown = drawnArea(viewOf(*document));
    int white = 0;
    int other = 0;
    std::set<int> columns;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const uint8_t *p = shown.constScanLine(y) + 3 * x;
            const bool check = p[0] == p[1] && p[1] == p[2] && (p[0] == kLight || p[0] == kDark);
            if (p[0] >= 230 && p[1] >= 230 && p[2] >= 230) {
                ++white;
                columns.insert(x);
            } else if (!check) {
                ++other;
                columns.insert(x);
            }
        }
    EXPECT_GE(white, shown.height() / 2) << "the line is hidden by the transparency";
    ASSERT_FALSE(columns.empty());
    EXPECT_LE(*columns.rbegin() - *columns.begin(), 8) << "more than the line left the checkerboard";
}

// Undo and redo give back a deep, transparent picture sample for sample,
// whether the state was kept as a copy or is worked out again by the step.
TEST_F(DeepPicture, UndoAndRedoKeepEverySampleAndTheAlpha)
{
    app().toolInspector().showPanel();
    QCoreApplication::processEvents();
    const auto picture = deepPicture(80, 50, true);
    const QByteArray before = samples(*picture);
    ImageFile *document = openHolding(picture, false);
    ASSERT_TRUE(document);
    Module *tool = nullptr;
    for (size_t i = 0; i < app().tools().size(); ++i)
        if (app().tools()[i]->description()->name == QLatin1String("brightness")) {
            app().toolInspector().setInspectorIndex(int(i));
            tool = app().tools()[i].get();
        }
    ASSERT_TRUE(tool);
    ASSERT_EQ(tool->currentBitmap(), picture);
    const int field = int(tool->fieldKeys().indexOf(QStringLiteral("brightness")));
    ASSERT_GE(field, 0);
    tool->setFieldText(field, QStringLiteral("30"));
    tool->parametersChanged(tool);
    app().toolInspector().commit(nullptr);
    ASSERT_EQ(document->history().count(), 1);
    const QByteArray after = samples(*document->bitmap());
    ASSERT_TRUE(after != before) << "the commit must change the picture";
    ASSERT_TRUE(document->bitmap()->isDeep());
    ASSERT_TRUE(document->bitmap()->hasAlpha());

    for (const size_t budget : {size_t(1) << 30, size_t(0)}) {
        SCOPED_TRACE(budget ? "from the copies kept" : "worked out again from state 0");
        document->history().setBudget(budget);
        app().undo();
        ASSERT_EQ(document->history().current(), 0);
        EXPECT_TRUE(document->bitmap()->isDeep());
        EXPECT_TRUE(samples(*document->bitmap()) == before) << "samples or alpha changed";
        EXPECT_EQ(tool->currentBitmap(), document->bitmap());
        if (!budget)
            ASSERT_FALSE(document->history().hasCopy(1)) << "the redo must run the step again";
        app().redo();
        ASSERT_EQ(document->history().current(), 1);
        EXPECT_TRUE(document->bitmap()->isDeep());
        EXPECT_TRUE(samples(*document->bitmap()) == after) << "samples or alpha changed";
    }
    EXPECT_TRUE(appAlerts().isEmpty()) << appAlerts().join(QLatin1Char('\n')).toStdString();
}

// The undo budget counts what each copy really takes: a budget of four
// 8-bit copies keeps two of 16 bits, and one of 16 bits with alpha.
TEST_F(DeepPicture, TheUndoBudgetCountsTheRealBytesOfEachCopy)
{
    const struct {
        int bits;
        bool alpha;
        int kept;
    } cases[] = {{8, false, 4}, {16, false, 2}, {16, true, 1}, {8, true, 2}};
    const size_t eightBitCopy = size_t(CompactBitmap::bytesPerRowForWidth(100)) * 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits" << (c.alpha ? ", alpha" : ""));
        app().toolInspector().showPanel();
        auto picture = std::make_shared<CompactBitmap>(100, 100, c.bits, c.alpha);
        ImageFile *document = openHolding(picture);
        ASSERT_TRUE(document);
        document->history().setBudget(4 * eightBitCopy);
        Module *tool = app().activeModule();
        ASSERT_TRUE(tool);
        ASSERT_EQ(tool->currentBitmap(), picture);
        for (int i = 0; i < 4; ++i)
            app().toolInspector().commit(nullptr);
        const EditHistory &history = document->history();
        ASSERT_EQ(history.count(), 4);
        int kept = 0;
        for (int state = 0; state < 4; ++state)
            kept += history.hasCopy(state);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(history.memoryUsed(), size_t(kept) * picture->pixelBytes());
        EXPECT_TRUE(history.hasCopy(3)) << "the newest copy goes last";
        document->close();
        QCoreApplication::processEvents();
    }
}

// Copy puts a deep, transparent picture on the clipboard as a PNG that
// keeps its 16-bit samples and its alpha.
TEST_F(DeepPicture, CopyKeepsTheDepthAndTheAlpha)
{
    for (const int bits : {16, 8}) {
        SCOPED_TRACE(bits);
        auto picture = std::make_shared<CompactBitmap>(30, 20, bits, true);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                for (int k = 0; k < 3; ++k) {
                    const uint16_t v = uint16_t(x * 2111 + y * 307 + k * 10007);
                    if (bits == 16) {
                        picture->samplesAt(x, y)[k] = v;
                        *reinterpret_cast<uint16_t *>(picture->alphaAt(x, y)) = uint16_t(x * 2000 + y);
                    } else {
                        picture->bytesAt(x, y)[k] = uint8_t(v);
                        *picture->alphaAt(x, y) = uint8_t(x * 8 + y);
                    }
                }
        ImageFile *document = openHolding(picture);
        ASSERT_TRUE(document);
        std::unique_ptr<QMimeData> data(viewOf(*document).pasteboardData());
        ASSERT_TRUE(data);
        ASSERT_TRUE(data->hasFormat(QStringLiteral("image/png")));
        // A paste takes TIFF first: none is offered that would lose the depth
        // or the alpha.
        EXPECT_FALSE(data->hasFormat(QStringLiteral("image/tiff")));
        QImage image;
        ASSERT_TRUE(image.loadFromData(data->data(QStringLiteral("image/png")), "PNG"));
        ASSERT_EQ(image.size(), QSize(30, 20));
        EXPECT_TRUE(image.hasAlphaChannel());
        image = image.convertToFormat(QImage::Format_RGBA64);
        int wrong = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                const auto *p = reinterpret_cast<const uint16_t *>(image.constScanLine(y)) + 4 * x;
                for (int k = 0; k < 3; ++k) {
                    const uint16_t expected = bits == 16 ? picture->samplesAt(x, y)[k]
                                                         : CompactBitmap::sixteenBitsOf(picture->bytesAt(x, y)[k]);
                    wrong += p[k] != expected;
                }
                const uint16_t alpha = bits == 16 ? *reinterpret_cast<const uint16_t *>(picture->alphaAt(x, y))
                                                  : CompactBitmap::sixteenBitsOf(*picture->alphaAt(x, y));
                wrong += p[3] != alpha;
            }
        EXPECT_EQ(wrong, 0);
        document->close();
        QCoreApplication::processEvents();
    }
}

} // namespace

namespace {

// What ImageMagick reads from a file: colour, then alpha, as 16-bit samples
// most significant byte first.
QByteArray judgedSamples(const QString &path, const char *channels)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/convert"),
                  {path, QStringLiteral("-depth"), QStringLiteral("16"), QStringLiteral("-endian"),
                   QStringLiteral("MSB"), QLatin1String(channels) + QStringLiteral(":-")});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The document's picture in the same form.
QByteArray bitmapSamples(const CompactBitmap &bitmap)
{
    QByteArray bytes;
    for (int y = 0; y < bitmap.pixelsHigh(); ++y)
        for (int x = 0; x < bitmap.pixelsWide(); ++x) {
            const uint16_t *s = bitmap.samplesAt(x, y);
            const uint16_t pixel[4] = {s[0], s[1], s[2],
                                       bitmap.hasAlpha() ? *reinterpret_cast<const uint16_t *>(bitmap.alphaAt(x, y))
                                                         : uint16_t(65535)};
            for (const uint16_t v : pixel) {
                bytes += char(v >> 8);
                bytes += char(v & 0xff);
            }
        }
    return bytes;
}

} // namespace

// A 16-bit PNG with transparency opened from its file, edited, saved as
// copies in TIFF and PNG and then in place: every file holds the picture's
// samples and alpha exactly, and undoing past the copies rebuilds it from
// the file.
TEST_F(DeepPicture, OpenedEditedAndSavedAtItsOwnDepth)
{
    app().toolInspector().showPanel();
    const QString path = dir.filePath(QStringLiteral("deep.png"));
    {
        QProcess convert;
        convert.start(QStringLiteral("/usr/bin/convert"),
                      {QStringLiteral("-size"), QStringLiteral("60x40"), QStringLiteral("gradient:navy-orange"),
                       QStringLiteral("("), QStringLiteral("-size"), QStringLiteral("40x60"),
                       QStringLiteral("gradient:"), QStringLiteral("-rotate"), QStringLiteral("90"),
                       QStringLiteral(")"), QStringLiteral("-alpha"), QStringLiteral("off"),
                       QStringLiteral("-compose"), QStringLiteral("CopyOpacity"), QStringLiteral("-composite"),
                       QStringLiteral("-depth"), QStringLiteral("16"), path});
        ASSERT_TRUE(convert.waitForFinished(60000) && convert.exitCode() == 0);
    }
    ImageFile *document = open(path);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->bitmap()->isDeep());
    ASSERT_TRUE(document->bitmap()->hasAlpha());
    const QByteArray opened = bitmapSamples(*document->bitmap());
    EXPECT_EQ(opened, judgedSamples(path, "rgba"));

    Module *tool = nullptr;
    for (size_t i = 0; i < app().tools().size(); ++i)
        if (app().tools()[i]->description()->name == QLatin1String("levels")) {
            app().toolInspector().setInspectorIndex(int(i));
            tool = app().tools()[i].get();
        }
    ASSERT_TRUE(tool);
    tool->setFieldText(1, QStringLiteral("30"));
    tool->parametersChanged(tool);
    app().toolInspector().commit(nullptr);
    const QByteArray edited = bitmapSamples(*document->bitmap());
    ASSERT_NE(edited, opened);

    QString panelPath;
    ExportType panelType = ExportType::TIFF;
    app().setPanelHandler([&](QFileDialog &dialog) {
        dialog.selectFile(panelPath);
        dialog.selectNameFilter(dialog.nameFilters().value(int(panelType)));
        return true;
    });
    for (const ExportType type : {ExportType::TIFF, ExportType::TIFFLZW, ExportType::PNG}) {
        SCOPED_TRACE(int(type));
        panelPath = dir.filePath(QStringLiteral("saved%1").arg(int(type)));
        panelType = type;
        ASSERT_TRUE(app().saveImageAs(document, 12)) << appAlerts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(judgedSamples(panelPath + QLatin1Char('.') + extensionForExportType(type), "rgba"), edited);
    }
    app().setPanelHandler({});
    EXPECT_TRUE(appAlerts().isEmpty()) << appAlerts().join(QLatin1Char('\n')).toStdString();

    // Back to the file as read: with no copy kept, from the file itself.
    document->history().setBudget(0);
    app().undo();
    EXPECT_EQ(bitmapSamples(*document->bitmap()), opened);
    app().redo();
    EXPECT_EQ(bitmapSamples(*document->bitmap()), edited);

    // Saved in place (the copies above left the document its own file),
    // as the 16-bit PNG it was.
    ASSERT_EQ(document->filename().toStdString(), path.toStdString());
    ASSERT_TRUE(app().autosaveImage(document)) << appAlerts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(judgedSamples(path, "rgba"), edited);
    EXPECT_TRUE(appAlerts().isEmpty()) << appAlerts().join(QLatin1Char('\n')).toStdString();
}
