/*
 * Checks the path from a picture file to an edited bitmap. openForEditing turns a path into a
 * bitmap with its compression and factor, or into an error text; runTool then applies one
 * catalogue tool to a bitmap it is handed. Tool settings reach runTool either as field texts or as
 * a parsed record, and the tests compare results pixel by pixel. Because runTool writes into its
 * argument, each run gets its own copy and the original stays as the reference.
 */
#include "HeadlessEdit.h"

#include "ActionRecord.h"
#include "BitmapImageRep.h"
#include "CompactBitmap.h"
#include "PropertyList.h"
#include "PropertyListText.h"
#include "ToolCatalog.h"
#include "ToolDescription.h"
#include "ToolTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Compares size and pixel values only; compression, factor and frame may differ and the bitmaps
// still count as the same.
bool samePixels(const CompactBitmap &a, const CompactBitmap &b)
{
    // Must come before the loops, which take their bounds from a and would otherwise read b
    // outside its own size.
    if (a.pixelsWide() != b.pixelsWide() || a.pixelsHigh() != b.pixelsHigh())
        return false;
    for (int y = 0; y < a.pixelsHigh(); ++y)
        for (int x = 0; x < a.pixelsWide(); ++x)
            if (pixelAt(a, x, y) != pixelAt(b, x, y))
                return false;
    return true;
}

// The copy has pixels of its own, so an edit in place cannot reach the original it is later
// compared with.
std::shared_ptr<CompactBitmap> copyOf(const CompactBitmap &bitmap) { return std::make_shared<CompactBitmap>(bitmap); }

// Parses record text and lets actionRecordOf pick out the record and its tool; the tool is
// dropped, as callers already know it. The check is an EXPECT because ASSERT macros need a
// function returning void, so after a failure the record is returned as it stands.
PropertyList recordOf(const QString &text)
{
    PropertyListTextError parseError;
    const PropertyList given = propertyListFromText(text, &parseError);
    PropertyList record;
    const ToolDescription *tool = nullptr;
    QString error;
    EXPECT_TRUE(actionRecordOf(given, &record, &tool, &error)) << error.toStdString();
    return record;
}

} // namespace

// The compression and factor a save keeps come with the bitmap: the file's
// own for a raster, LZW with factor 0 for a picture Ghostscript rendered.
// What cannot be edited gives its reason and no bitmap.
TEST(OpenForEditing, KeepsHowTheFileStoredItsPixels)
{
    QTemporaryDir dir;
    const QString eps = writtenFile(dir.path(), QStringLiteral("box.eps"),
                                    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 30 20\n%%EndComments\n"
                                    "0 0 1 setrgbcolor 0 0 15 20 rectfill showpage\n");
    const struct {
        QString path;
        int compression;
    } cases[] = {
        {corpusFile(QStringLiteral("libtiff/quad-lzw-compat.tiff")), TIFFCompression::LZW},
        {corpusFile(QStringLiteral("libtiff/quad-tile.jpg.tiff")), TIFFCompression::JPEG},
        {corpusFile(QStringLiteral("libtiff/minisblack-1c-8b.tiff")), TIFFCompression::None},
        {eps, TIFFCompression::LZW},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const OpenedImage opened = openForEditing(c.path);
        // Stops here on failure, since the checks below dereference the bitmap.
        ASSERT_TRUE(opened) << opened.error.toStdString();
        EXPECT_TRUE(opened.error.isEmpty());
        EXPECT_EQ(opened.compression, c.compression);
        EXPECT_EQ(opened.compression, opened.bitmap->compression());
        EXPECT_EQ(opened.factor, opened.bitmap->factor());
    }

    TIFFFixture cmykFixture;
    cmykFixture.width = 2;
    cmykFixture.height = 1;
    cmykFixture.samplesPerPixel = 4;
    cmykFixture.photometric = 5; // separated
    // One interleaved plane, four ink bytes per pixel: {0, 255, 0, 0} is full magenta, which takes
    // out green and gives (255, 0, 255); {255, 0, 0, 0} is full cyan, which takes out red.
    cmykFixture.planes = {{0, 255, 0, 0, 255, 0, 0, 0}};
    const QString cmyk = dir.filePath(QStringLiteral("cmyk.tiff"));
    ASSERT_TRUE(writeTIFFFixture(cmyk, cmykFixture));
    // CMYK opens as RGB: magenta ink, then cyan.
    const OpenedImage inks = openForEditing(cmyk);
    ASSERT_TRUE(inks) << inks.error.toStdString();
    EXPECT_EQ(pixelAt(*inks.bitmap, 0, 0), (Pixel{255, 0, 255}));
    EXPECT_EQ(pixelAt(*inks.bitmap, 1, 0), (Pixel{0, 255, 255}));
    // A path with no file, and a file whose suffix says TIFF while its bytes are plain text.
    const struct {
        QString path;
        QString error; // empty: any
    } refused[] = {
        {dir.filePath(QStringLiteral("missing.tiff")), {}},
        {writtenFile(dir.path(), QStringLiteral("text.tiff"), "not a picture\n"), {}},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        const OpenedImage opened = openForEditing(c.path);
        EXPECT_FALSE(opened);
        EXPECT_FALSE(opened.error.isEmpty());
        if (!c.error.isEmpty()) {
            EXPECT_EQ(opened.error, c.error);
        }
    }
}

// An EPS is rendered once, at its size in points: the bitmap edited is the
// raster info describes, pixel for pixel, and its frame is the bounding
// box as the file states it, fractions included.
TEST(OpenForEditing, EditsTheRasterGhostscriptRendered)
{
    QTemporaryDir dir;
    const QString eps = writtenFile(dir.path(), QStringLiteral("half.eps"),
                                    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10.5 7.25\n%%EndComments\n"
                                    "1 0 0 setrgbcolor 0 0 5 7.25 rectfill showpage\n");
    const OpenedImage opened = openForEditing(eps);
    ASSERT_TRUE(opened) << opened.error.toStdString();
    // 10.5 and 7.25 are exact in binary floating point, so plain equality holds without a
    // tolerance.
    EXPECT_EQ(opened.bitmap->frame().width, 10.5f);
    EXPECT_EQ(opened.bitmap->frame().height, 7.25f);
    EXPECT_EQ(opened.factor, 0.0f);

    DecodeResult decoded = imageRepWithContentsOfFile(eps);
    ASSERT_TRUE(decoded);
    // Has to be asked before the move below gives the representation away.
    ASSERT_EQ(decoded.rep->asBitmap(), nullptr) << "a vector picture";
    QString error;
    const std::unique_ptr<ImageRep> raster = rasterForEditing(std::move(decoded.rep), &error);
    ASSERT_TRUE(raster && raster->asBitmap()) << error.toStdString();
    const std::unique_ptr<CompactBitmap> described = CompactBitmap::initWithBitmap(raster->asBitmap());
    ASSERT_TRUE(described);
    EXPECT_TRUE(samePixels(*described, *opened.bitmap));
    // Red on the left, white paper on the right.
    EXPECT_EQ(pixelAt(*opened.bitmap, 1, 4), (Pixel{255, 0, 0}));
    // Columns 1 and 9 lie well clear of the colour edge at x = 5, so blending along that edge
    // cannot affect either check.
    EXPECT_EQ(pixelAt(*opened.bitmap, 9, 4), (Pixel{255, 255, 255}));
}

// A tool's values given as field texts and given as the record its pane
// exports for those texts edit the same pixels, for every tool; the bitmap
// is edited in place.
TEST(RunTool, FieldTextsAndTheirRecordEditAlike)
{
    // The inner keys are field numbers. A field not listed, such as 1 and 3 of levels, is left out
    // of both routes alike, since the record is made from the same texts.
    const std::map<QString, ToolFieldTexts> settings = {
        {QStringLiteral("brightness"), {{0, QStringLiteral("20")}, {1, QStringLiteral("-15")}}},
        {QStringLiteral("levels"), {{0, QStringLiteral("5")}, {2, QStringLiteral("40")}, {4, QStringLiteral("90")}}},
        {QStringLiteral("balance"), {{0, QStringLiteral("30")}, {1, QStringLiteral("120")}}},
        {QStringLiteral("saturation"), {{0, QStringLiteral("40")}}},
        {QStringLiteral("tone"), {{0, QStringLiteral("40")}, {3, QStringLiteral("-20")}}},
        {QStringLiteral("sharpness"), {{0, QStringLiteral("80")}, {1, QStringLiteral("5")}}},
        {QStringLiteral("noise-reduction"), {{0, QStringLiteral("10")}, {1, QStringLiteral("60")}}},
    };
    const std::shared_ptr<CompactBitmap> original = bitmapOf(24, 16, assortedPixels(24 * 16, 7));
    for (const ToolDescription *tool : toolCatalog()) {
        SCOPED_TRACE(tool->name.toStdString());
        // Every catalogue tool needs an entry above; a new one without it ends the test here,
        // before settings.at would throw.
        ASSERT_TRUE(settings.count(tool->name)) << "a tool without settings here";
        const ToolFieldTexts &fields = settings.at(tool->name);

        const std::shared_ptr<CompactBitmap> byFields = copyOf(*original);
        QString error;
        ASSERT_TRUE(runTool(*tool, nullptr, fields, byFields, &error)) << error.toStdString();
        // Without this, a tool that did nothing by either route would still pass the comparison at
        // the end of the loop.
        EXPECT_FALSE(samePixels(*byFields, *original)) << "the settings change the picture";

        // The record travels out as text and back through the parser, so writing and reading it
        // are covered along with the edit.
        const PropertyList record = recordOf(toolRecordText(*tool, fields));
        const std::shared_ptr<CompactBitmap> byRecord = copyOf(*original);
        ASSERT_TRUE(runTool(*tool, &record, {}, byRecord, &error)) << error.toStdString();
        EXPECT_TRUE(samePixels(*byFields, *byRecord));
    }
}

// A record the engine refuses leaves the picture as it was, with the
// engine's reason.
TEST(RunTool, ARefusedRecordLeavesThePicture)
{
    const ToolDescription *saturation = findTool(QStringLiteral("saturation"));
    const ToolDescription *levels = findTool(QStringLiteral("levels"));
    ASSERT_TRUE(saturation && levels);
    PropertyList record = recordOf(toolRecordText(*saturation, {{0, QStringLiteral("40")}}));
    // Taken from the tool's description, so the expected error below names whatever key the tool
    // really uses.
    const QString key = saturation->fields[0].recordKey;
    ASSERT_FALSE(key.isEmpty());
    // The record was accepted whole when recordOf read it, so this one missing key is the reason
    // for the refusal.
    record.remove(key);

    const std::shared_ptr<CompactBitmap> original = bitmapOf(8, 8, assortedPixels(64, 3));
    const std::shared_ptr<CompactBitmap> bitmap = copyOf(*original);
    QString error;
    EXPECT_FALSE(runTool(*saturation, &record, {}, bitmap, &error));
    EXPECT_EQ(error, actionKeyMissing(key));
    // The edit works in place, so equality with the untouched original shows that a refused run
    // leaves no partial change behind.
    EXPECT_TRUE(samePixels(*bitmap, *original));
}
