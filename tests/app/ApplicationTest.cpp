// The program end to end in its windows: the split preview, the divider
// under the mouse and the Tab key, commit, saving in every format, copies,
// revert, the close question and quitting, and the menus' enabling.

#include "AppTestSupport.h"
#include "BitmapImageRep.h"
#include "BitmapView.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "Divider.h"
#include "DividerPainting.h"
#include "EncoderCatalog.h"
#include "ExportType.h"
#include "FloatSwitchPanel.h"
#include "ImageFile.h"
#include "ImageRep.h"
#include "JPEGQuality.h"
#include "Module.h"
#include "PasteboardTypes.h"
#include "Q3SView.h"
#include "Q3SWindow.h"
#include "ToolInspector.h"
#include "Vivenza.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike to the callers.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The TIFF compression tag of a file as libtiff reads it; 0 for none.
int tiffCompression(const QString &path)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return 0;
    // TIFFGetField takes its result pointer through variable arguments and stores 16 bits for this
    // tag, so the variable must have exactly this type. It stays 0 if the tag cannot be read.
    uint16_t compression = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFClose(tiff);
    return compression;
}

// A small picture with some detail: a colour ramp.
std::shared_ptr<CompactBitmap> rampBitmap(int width = 64, int height = 48)
{
    auto bitmap = std::make_shared<CompactBitmap>(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = bitmap->bitmapData() + size_t(y) * size_t(bitmap->bytesPerRow());
        for (int x = 0; x < width; ++x) {
            // At the default 64 x 48 the values stay within a byte: red ends at 252, green at 235
            // and blue at 74. Red equals blue at no column there, since 4x = 200 - 2x has no whole
            // solution, so a grey pixel in a test comes from the tool. Wider pictures wrap at 256.
            row[3 * x] = uint8_t(4 * x);
            row[3 * x + 1] = uint8_t(5 * y);
            row[3 * x + 2] = uint8_t(200 - 2 * x);
        }
    }
    return bitmap;
}

// Runs the program without a person at it: questions are answered with the button index in
// `answer`, and file dialogs are filled from panelPath and panelType or cancelled. Both handlers
// also record what they were given, for the tests to check. Each test starts with the Saturation
// tool selected and reachable through `tool`.
class ApplicationTest : public AppDocumentFixture {
protected:
    void SetUp() override
    {
        AppDocumentFixture::SetUp();
        // The handlers capture this fixture, while the application object outlives it; the base
        // TearDown sets both back to null before the fixture is destroyed.
        app().setQuestionHandler([this](const QString &, const QString &text, const QStringList &buttons) {
            questions << text;
            buttonCounts << int(buttons.size());
            return answer;
        });
        app().setPanelHandler([this](QFileDialog &dialog) {
            panelFilters = dialog.nameFilters();
            // Gives -1 when the selected filter is not in the list, which differs from the initial
            // -2 that stands for no dialog at all.
            panelFilter = int(panelFilters.indexOf(dialog.selectedNameFilter()));
            panelDirectory = dialog.directory().absolutePath();
            ++panels;
            // An empty panelPath plays the user cancelling. The filters, the folder and the count
            // are recorded before this, so tests can inspect a cancelled dialog too.
            if (panelPath.isEmpty())
                return false;
            dialog.selectFile(panelPath);
            // Without a panelType the filter the program preselected stays. The enum value serves
            // as the row in the filter list, so the dialog has to list the formats in the order of
            // ExportType.
            if (panelType)
                dialog.selectNameFilter(dialog.nameFilters().value(int(*panelType)));
            return true;
        });
        selectTool(QStringLiteral("Saturation"));
    }

    void selectTool(const QString &name)
    {
        for (size_t i = 0; i < app().tools().size(); ++i)
            if (app().tools()[i]->nibName() == name) {
                // The inspector's index and the position in tools() must agree, as the same i is
                // used for both.
                app().toolInspector().setInspectorIndex(int(i));
                tool = app().tools()[i].get();
            }
        ASSERT_TRUE(tool);
    }

    // The saturation tool at -100: the processed side turns grey.
    void greyOut()
    {
        // At -100 the factor (1 + s)^2 is 0, so all three channels fall onto the grey level. The
        // ramp's pixel (10, 10) is (40, 50, 180), its level (40 + 100 + 180) >> 2 = 80, and it
        // becomes (80, 80, 80).
        tool->setFieldText(0, QStringLiteral("-100"));
        // Called by hand because the text is set from code here; this is the call that has the
        // tool take up its fields' values.
        tool->parametersChanged(tool);
    }

    // Writes the ramp as TIFF with the compression and factor; writePicture
    // writes any picture, LZW unless told.
    QString writeTIFF(const QString &name, int compression, float factor)
    {
        return writePicture(name, *rampBitmap(), compression, factor);
    }
    QString writePicture(const QString &name, const CompactBitmap &picture, int compression = 5, float factor = 0.0f)
    {
        // The qualified name is needed: the writeTIFF above hides the base class's one of the same
        // name.
        return AppDocumentFixture::writeTIFF(name, picture, compression, factor);
    }

    static Q3SView *viewOf(ImageFile *document) { return qobject_cast<Q3SView *>(document->view()); }
    static QImage shown(ImageFile *document)
    {
        // grab() renders the widget at once, so no paint event has to be awaited. RGB888 has no
        // alpha channel, so pixel() reports opaque values that compare equal to those made by
        // qRgb.
        return viewOf(document)->grab().toImage().convertToFormat(QImage::Format_RGB888);
    }

    Module *tool = nullptr;
    int answer = 1;
    QStringList questions;
    QList<int> buttonCounts;
    // Empty means that the next dialog is cancelled.
    QString panelPath;
    std::optional<ExportType> panelType;
    QStringList panelFilters;
    int panelFilter = -2;
    QString panelDirectory;
    int panels = 0;
};

QRgb samplePixel(const CompactBitmap &bitmap, int x, int y)
{
    // Rows are stepped by bytesPerRow, not by three times the width, because a row may end in
    // padding. The pixel itself is read as three 8-bit samples.
    const uint8_t *p = bitmap.bitmapData() + size_t(y) * size_t(bitmap.bytesPerRow()) + 3 * size_t(x);
    return qRgb(p[0], p[1], p[2]);
}

bool isGrey(QRgb pixel) { return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel); }

// A picture unlike the ramp: diagonal stripes.
std::shared_ptr<CompactBitmap> stripedBitmap(int width, int height)
{
    auto bitmap = std::make_shared<CompactBitmap>(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = bitmap->bitmapData() + size_t(y) * size_t(bitmap->bytesPerRow());
        for (int x = 0; x < width; ++x) {
            // Bands of eight along x + y: at (20, 20) the sum 40 gives 5, which is odd, so the
            // pixel is (230, 60, 40). Red and blue differ in both kinds of band, so this picture
            // has no grey pixel of its own.
            const bool stripe = (x + y) / 8 % 2 != 0;
            row[3 * x] = stripe ? 230 : 20;
            row[3 * x + 1] = uint8_t(3 * y);
            row[3 * x + 2] = stripe ? 40 : 180;
        }
    }
    return bitmap;
}

// Whether two images are alike, or where they first differ.
testing::AssertionResult samePixels(const QImage &shown, const QImage &expected)
{
    if (shown.size() != expected.size())
        return testing::AssertionFailure() << "size " << shown.width() << "x" << shown.height() << " instead of "
                                           << expected.width() << "x" << expected.height();
    // The count is raised just for pixels that differ, because && stops before the increment when
    // they agree. The comparison with 0 then holds once, which keeps the first difference in row
    // order.
    int differing = 0;
    QPoint first;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y) && differing++ == 0)
                first = QPoint(x, y);
    if (differing == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels differ, the first at " << first.x() << ", " << first.y()
                                       << ": " << QString::number(shown.pixel(first), 16).toStdString()
                                       << " instead of " << QString::number(expected.pixel(first), 16).toStdString();
}

// The document's own picture at zoom 1 as its window must show it without
// a tool: untouched, with the vertical centre line and the two bottom
// labels when its switch is on.
QImage ownPicture(ImageFile *document)
{
    CompactBitmap expected(*document->bitmap());
    if (document->divider().flag()) {
        // The line is a x + b y = d with a = 1 and b close to 0, so d is the column it runs
        // through: 120 for a picture 240 pixels wide.
        const double d = expected.pixelsWide() / 2.0;
        insertDivider(expected, 1, 1e-5, d);
        insertLabels(expected, 1, 1e-5, d, *Module::currentLabel(), *Module::originalLabel());
    }
    QImage image(expected.pixelsWide(), expected.pixelsHigh(), QImage::Format_RGB888);
    // Copied pixel by pixel through samplePixel, so the two row strides need not agree.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, samplePixel(expected, x, y));
    return image;
}

// --- the preview in the window ---------------------------------------------

TEST_F(ApplicationTest, TheWindowShowsTheSplitPreviewWithLineAndLabels)
{
    // The tool is set before the document opens, so the first preview drawn is already the grey
    // one.
    greyOut();
    ImageFile *document = open(sampleImage());
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->divider().showsDivider() && document->divider().showsLabels());
    const CompactBitmap &picture = *document->bitmap();
    const QImage view = shown(document);
    ASSERT_EQ(view.size(), QSize(480, 360));

    // Left of the line the image as it is, right of it the greyed one
    // (above the labels' rows).
    int untouched = 0, grey = 0;
    // Every third pixel is taken. Columns 237 to 243 count for neither side, which leaves room for
    // the line around column 240.
    for (int y = 0; y < 300; y += 3)
        for (int x = 0; x < 480; x += 3) {
            if (x <= 236 && view.pixel(x, y) == samplePixel(picture, x, y))
                ++untouched;
            if (x >= 246 && isGrey(view.pixel(x, y)))
                ++grey;
        }
    // Rows 0 to 297 in steps of 3 make 100. On the left, columns 0 to 234 make 79 per row; on the
    // right, 246 to 477 make 78. The totals therefore demand that every sampled pixel matches.
    EXPECT_EQ(untouched, 79 * 100);
    EXPECT_EQ(grey, 78 * 100);
    // The line: white in column 240, where the sample is not white.
    for (int y : {5, 100, 200, 299})
        EXPECT_EQ(view.pixel(240, y), qRgb(255, 255, 255)) << y;

    // "Original" 10 pixels in from the lower-left corner, "Current" from the
    // lower-right one; their non-bluish pixels replace the preview's.
    struct Placed {
        const CompactBitmap *label;
        int left;
    } labels[] = {{Module::originalLabel(), 10},
                  {Module::currentLabel(), 479 - 10 - Module::currentLabel()->pixelsWide()}};
    // 479 and 359 are the last column and row of the view. A label 60 pixels wide would start at
    // column 409 and end at 468.
    for (const Placed &placed : labels) {
        const CompactBitmap &label = *placed.label;
        const int top = 359 - 10 - label.pixelsHigh();
        int compared = 0;
        for (int j = 0; j < label.pixelsHigh(); ++j)
            for (int i = 0; i < label.pixelsWide(); ++i) {
                const QRgb l = samplePixel(label, i, j);
                // A pixel whose blue exceeds both other channels counts as see-through: the
                // preview shows there, so it cannot be compared with the label.
                if (qBlue(l) > qRed(l) && qBlue(l) > qGreen(l))
                    continue;
                ++compared;
                ASSERT_EQ(view.pixel(placed.left + i, top + j), l) << i << ", " << j;
            }
        // Guards against a label that is see-through almost everywhere, for which the loop would
        // pass without having compared much.
        EXPECT_GT(compared, 20);
    }
}

TEST_F(ApplicationTest, DraggingMovesTheLineAndNearTheBorderTurnsIt)
{
    ImageFile *document = open(sampleImage());
    ASSERT_TRUE(document);
    Q3SView *view = viewOf(document);
    Divider &line = document->divider();

    // Inside the central box: the line moves through the point, step by step.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 180));
    // While a is 1 and b is 0, d is simply the column of the line, so pressing at x = 100 puts it
    // there before any movement.
    EXPECT_DOUBLE_EQ(line.dividerD(), 100.0);
    QTest::mouseMove(view, QPoint(120, 170));
    EXPECT_DOUBLE_EQ(line.dividerD(), 120.0);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(150, 170));
    EXPECT_DOUBLE_EQ(line.dividerA(), 1.0);
    EXPECT_DOUBLE_EQ(line.dividerB(), 0.0);
    // The release point counts as a last step: the line ends at 150 although the last move went to
    // 120.
    EXPECT_DOUBLE_EQ(line.dividerD(), 150.0);

    // On the line, 5 pixels below the top edge: it turns about (150, 180).
    // From the anchor to (250, 355) is (100, -175) in the divider frame;
    // the normal (-175, -100) / |v| is turned around to keep the sides.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(150, 5));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(250, 5));
    const double length = std::sqrt(100.0 * 100.0 + 175.0 * 175.0);
    // The length is about 201.56, which gives a = 0.868 and b = 0.496. With the anchor (150, 180),
    // d is about 219.5, and the release point (250, 5) gives the same value, so the line runs
    // through both.
    EXPECT_NEAR(line.dividerA(), 175.0 / length, 1e-6);
    EXPECT_NEAR(line.dividerB(), 100.0 / length, 1e-6);
    // The line still passes through the anchor (150, 180): in preview
    // pixels a x + b y = d there.
    EXPECT_NEAR(line.dividerA() * 150 + line.dividerB() * 180, line.dividerD(), 1e-3);

    // A right click does nothing to the line.
    const double d = line.dividerD();
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(300, 100));
    EXPECT_DOUBLE_EQ(line.dividerD(), d);
}

TEST_F(ApplicationTest, TabHidesLineAndLabelsButKeepsTheSplit)
{
    greyOut();
    ImageFile *document = open(sampleImage());
    ASSERT_TRUE(document);
    Q3SView *view = viewOf(document);
    document->window()->activateWindow();
    // A widget has keyboard focus only in an active window, so the focus check and the keys below
    // have to wait for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(document->window()));
    EXPECT_TRUE(view->hasFocus());

    // Another key first, to show that the switch answers to Tab and not to just any key press.
    QTest::keyClick(view, Qt::Key_A);
    EXPECT_TRUE(document->divider().flag());
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_FALSE(document->divider().flag());
    // Qt normally uses Tab to move the focus to the next widget; here the view must keep it, or
    // the second Tab below would go elsewhere.
    EXPECT_TRUE(view->hasFocus());

    const QImage image = shown(document);
    const CompactBitmap &picture = *document->bitmap();
    // No line, no labels: left of the centre the image, right of it grey.
    for (int y : {5, 100, 200, 350}) {
        // Columns 239 and 240 are neighbours on either side of the centre, so the split itself
        // must still be exactly there. Row 350 and column 20 reach into the lower part of the
        // view, near where the labels belong.
        EXPECT_EQ(image.pixel(239, y), samplePixel(picture, 239, y)) << y;
        EXPECT_TRUE(isGrey(image.pixel(240, y))) << y;
        EXPECT_EQ(image.pixel(20, y), samplePixel(picture, 20, y)) << y;
    }
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(document->divider().flag());
    EXPECT_EQ(shown(document).pixel(240, 100), qRgb(255, 255, 255));
}

// --- windows that are not the tool's document ------------------------------------

TEST_F(ApplicationTest, AWindowNotInFrontShowsItsOwnPicture)
{
    greyOut();
    // Two pictures of different content and size, and one from the clipboard.
    ImageFile *file = open(writePicture(QStringLiteral("back.tiff"), *rampBitmap(240, 160)));
    ASSERT_TRUE(file);
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/tiff"), stripedBitmap(200, 150)->TIFFRepresentation());
    // The clipboard takes ownership of the data object, so the test does not delete it.
    app().pasteboard()->setMimeData(data);
    ImageFile *pasted = app().newDocument();
    ASSERT_TRUE(pasted);
    // Opened last, so it becomes the active document and the one the tool works on; the two before
    // it are now in the back.
    ImageFile *front = open(writePicture(QStringLiteral("front.tiff"), *stripedBitmap(300, 200)));
    ASSERT_TRUE(front);
    ASSERT_EQ(app().activeImageFile(), front);
    ASSERT_EQ(tool->currentBitmap(), front->bitmap());

    for (ImageFile *back : {file, pasted}) {
        SCOPED_TRACE(back->filename().toStdString());
        EXPECT_TRUE(samePixels(shown(back), ownPicture(back)));
        // With its switch off, exactly its pixels.
        back->divider().toggleDivider();
        EXPECT_TRUE(samePixels(shown(back), ownPicture(back)));
        EXPECT_FALSE(back->divider().flag());
    }
    // The front window still shows the tool's split preview.
    const QImage preview = shown(front);
    // The centre of this view is column 150, so x = 20 lies on the untouched side and x = 280 on
    // the processed one, both well above the bottom labels.
    EXPECT_EQ(preview.pixel(20, 20), samplePixel(*front->bitmap(), 20, 20));
    EXPECT_TRUE(isGrey(preview.pixel(280, 20)));
    // The source pixel is (230, 60, 40), so the grey seen in the window can only come from the
    // tool.
    EXPECT_FALSE(isGrey(samplePixel(*front->bitmap(), 280, 20)));
}

TEST_F(ApplicationTest, WithTheToolPanelClosedEveryWindowShowsItsPicture)
{
    greyOut();
    ImageFile *back = open(writePicture(QStringLiteral("back.tiff"), *rampBitmap(240, 160)));
    ImageFile *front = open(writePicture(QStringLiteral("front.tiff"), *stripedBitmap(300, 200)));
    ASSERT_TRUE(back && front);
    // Closing the panel makes the tool inactive without resetting its field. Reopening it further
    // down therefore brings the grey half back with no second greyOut().
    app().toolInspector().panel()->close();
    ASSERT_FALSE(tool->isActive());
    for (ImageFile *document : {front, back})
        EXPECT_TRUE(samePixels(shown(document), ownPicture(document))) << document->filename().toStdString();
    app().toolInspector().showPanel();
    ASSERT_TRUE(tool->isActive());
    EXPECT_TRUE(isGrey(shown(front).pixel(280, 20)));
}

// Whether the label's opaque pixels show with its top-left pixel at (left, top).
bool showsLabel(const QImage &view, const CompactBitmap &label, int left, int top)
{
    for (int j = 0; j < label.pixelsHigh(); ++j)
        for (int i = 0; i < label.pixelsWide(); ++i) {
            const QRgb l = samplePixel(label, i, j);
            if ((qBlue(l) > qRed(l) && qBlue(l) > qGreen(l)))
                continue;
            // The bounds come first: in a small view a label may reach past the edge, and then it
            // does not show whole. One wrong pixel is enough to end the search.
            if (!view.valid(left + i, top + j) || view.pixel(left + i, top + j) != l)
                return false;
        }
    return true;
}

// The corners, top-left, top-right, bottom-left, bottom-right, at which the
// label shows whole ("TR BL").
std::string cornersShowing(const QImage &view, const CompactBitmap &label)
{
    QStringList corners;
    for (const char *corner : {"TL", "TR", "BL", "BR"}) {
        // The first letter picks the row and the second the column. In a view 120 pixels wide, a
        // label of 40 placed at the right would start at 69. This follows the same placing as the
        // full-size test, where the last column is width - 1.
        const int left = corner[1] == 'R' ? view.width() - 11 - label.pixelsWide() : 10;
        const int top = corner[0] == 'B' ? view.height() - 11 - label.pixelsHigh() : 10;
        if (showsLabel(view, label, left, top))
            corners << QLatin1String(corner);
    }
    return corners.join(QLatin1Char(' ')).toStdString();
}

TEST_F(ApplicationTest, AQuarterSizeViewLabelsEachSideOnce)
{
    // This repoints `tool` from Saturation to Brightness, so the field text, the update and the
    // reset at the end all go to the Brightness tool.
    selectTool(QStringLiteral("Brightness"));
    tool->setFieldText(0, QStringLiteral("-40"));
    tool->parametersChanged(tool);
    ImageFile *document = open(sampleImage());
    ASSERT_TRUE(document);
    Q3SView *view = viewOf(document);
    const CompactBitmap &current = *Module::currentLabel();
    const CompactBitmap &original = *Module::originalLabel();
    const QRgb white = qRgb(255, 255, 255);

    // The line moved 90 pixels left of the centre, then the view shrunk to
    // 120 x 90: the line lies outside, all of the view is processed, and
    // one label says so.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(150, 180));
    // A quarter of 480 x 360 is 120 x 90, so a line left at column 150 has no place within the new
    // width.
    document->zoomToFactor(0.25, false);
    QImage image = shown(document);
    ASSERT_EQ(image.size(), QSize(120, 90));
    EXPECT_EQ(cornersShowing(image, current), "TR");
    EXPECT_EQ(cornersShowing(image, original), "");

    // Back through the centre: "Original" at the bottom left; "Current" has
    // no room beside it and goes to the top right. The line shows above,
    // between and below the labels.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(60, 45));
    image = shown(document);
    EXPECT_EQ(cornersShowing(image, original), "BL");
    EXPECT_EQ(cornersShowing(image, current), "TR");
    for (int y : {5, 45, 85})
        EXPECT_EQ(image.pixel(60, y), white) << y;
    tool->reset(nullptr);
}

TEST_F(ApplicationTest, NothingIsDrawnWhileDisplayIsDisabled)
{
    ImageFile *document = open(sampleImage());
    ASSERT_TRUE(document);
    Q3SView *view = viewOf(document);
    // A surplus call must leave the count at 0. Were it to fall to -1, the first of the two
    // disableDisplay() calls below would just bring it back to 0.
    view->reenableDisplay();
    EXPECT_EQ(view->disabled(), 0);
    view->disableDisplay();
    view->disableDisplay();
    // Used as a marker: drawing the preview sets the tool's width to that of the view, 480, so a 0
    // read back later means that nothing was drawn. repaint() works at once, so each check can
    // follow directly.
    tool->setPixelsWide(0);
    view->repaint();
    EXPECT_EQ(tool->pixelsWide(), 0);
    view->reenableDisplay();
    view->repaint();
    // Two calls disabled the display, so one reenabling is not enough; the last one below brings
    // the count to 0 and the drawing back.
    EXPECT_EQ(tool->pixelsWide(), 0);
    view->reenableDisplay();
    view->repaint();
    EXPECT_EQ(tool->pixelsWide(), 480);
}

TEST_F(ApplicationTest, CommitMarksTheWindowEditedAndChangesTheImage)
{
    greyOut();
    ImageFile *document = open(sampleImage());
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->isEdited());
    app().toolInspector().commit(nullptr);
    EXPECT_TRUE(document->isEdited());
    EXPECT_TRUE(document->window()->isWindowModified());
    const CompactBitmap &picture = *document->bitmap();
    // Steps of 17 and 13 test 22 x 37 = 814 points over the whole picture, including the left half
    // that the preview had shown unprocessed.
    for (int y = 0; y < 360; y += 17)
        for (int x = 0; x < 480; x += 13)
            ASSERT_TRUE(isGrey(samplePixel(picture, x, y))) << x << ", " << y;
    // The tool is back at its defaults: the preview shows the committed
    // image on both sides.
    EXPECT_EQ(tool->fieldText(0), QStringLiteral("0.0"));
}

// --- saving -------------------------------------------------------------------

TEST_F(ApplicationTest, SaveRewritesTIFFAsItWasReadOrAsLZW)
{
    // Uncompressed and LZW files keep their form. JPEG within TIFF is kept at factor 10 but
    // becomes LZW at factor 5, and PackBits, 32773, becomes LZW as well. The last column is what
    // libtiff must find in the rewritten file.
    const struct {
        const char *name;
        int compression;
        float factor;
        ExportType expectedType;
        int libtiffCompression;
    } cases[] = {
        {"none.tiff", 1, 0.0f, ExportType::TIFF, COMPRESSION_NONE},
        {"lzw.tiff", 5, 0.0f, ExportType::TIFFLZW, COMPRESSION_LZW},
        {"jpeg10.tiff", 6, 10.0f, ExportType::TIFFJPEG, COMPRESSION_JPEG},
        {"jpeg5.tiff", 6, 5.0f, ExportType::TIFFLZW, COMPRESSION_LZW},
        {"packbits.tiff", 32773, 0.0f, ExportType::TIFFLZW, COMPRESSION_LZW},
    };
    for (const auto &c : cases) {
        const QString path = writeTIFF(QLatin1String(c.name), c.compression, c.factor);
        ImageFile *document = open(path);
        ASSERT_TRUE(document) << c.name;
        EXPECT_EQ(Vivenza::prudentExportTypeForFile(document), c.expectedType) << c.name;
        // Marked edited by hand, so that the cleared flag after saving is the save's doing and not
        // just the state a newly opened document has.
        document->setEdited(true);
        // With the old file gone, the compression read below must come from what saveImage()
        // wrote. For the uncompressed case a save that did nothing would otherwise pass.
        QFile::remove(path);
        app().saveImage();
        EXPECT_EQ(tiffCompression(path), c.libtiffCompression) << c.name;
        EXPECT_FALSE(document->isEdited()) << c.name;
        EXPECT_TRUE(document->isRevertable()) << c.name;
        EXPECT_EQ(panels, 0) << c.name;
        document->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(ApplicationTest, SaveRewritesJPEGAtQuality75)
{
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    // Written at quality 30, so the estimate of 75 at the end shows that the picture was encoded
    // anew and that the old quality was not carried over.
    ASSERT_TRUE(rampBitmap()->nsBitmapRepresentation()->wrappedImage().save(path, "JPEG", 30));
    ImageFile *document = open(path);
    ASSERT_TRUE(document);
    app().saveImage();
    const QByteArray written = fileBytes(path);
    ASSERT_TRUE(written.startsWith("\xFF\xD8"));
    EXPECT_TRUE(written.contains("JFIF"));
    EXPECT_EQ(estimateJPEGQuality(reinterpret_cast<const uint8_t *>(written.constData()), size_t(written.size())), 75);
}

TEST_F(ApplicationTest, TheOpenDialogOffersEveryTypeTheDecoderReads)
{
    app().loadImage();
    ASSERT_EQ(panels, 1);
    ASSERT_FALSE(panelFilters.isEmpty());
    // "Images (*.tiff *.tif ...)": the patterns between the parentheses.
    QString images = panelFilters.first();
    // Cuts after the opening parenthesis and then drops the closing one: "Images (*.tiff *.tif)"
    // leaves "*.tiff *.tif", which splits at the blank into patterns.
    images = images.mid(images.indexOf(QLatin1Char('(')) + 1);
    images.chop(1);
    const QStringList patterns = images.split(QLatin1Char(' '));

    const QStringList types = imageFileTypes();
    for (const char *type : {"tiff", "tif", "eps", "epsf", "epsi", "ps", "png", "jpg", "gif", "pnm", "ppm"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;
    for (const QString &type : types) {
        // Both spellings are asked for, since a pattern in lower case alone does not match
        // PHOTO.JPG where names are compared by case.
        EXPECT_TRUE(patterns.contains(QStringLiteral("*.") + type)) << type.toStdString();
        EXPECT_TRUE(patterns.contains(QStringLiteral("*.") + type.toUpper())) << type.toStdString();
    }
}

TEST_F(ApplicationTest, OtherExtensionsGoThroughTheSaveDialogWithLZWPreselected)
{
    const QString tif = writeTIFF(QStringLiteral("upper.TIFF"), 1, 0.0f);
    const QString gif = dir.filePath(QStringLiteral("small.gif"));
    // save() returns false where Qt has no writer for GIF; then the corpus file is copied in its
    // place.
    ASSERT_TRUE(rampBitmap()->nsBitmapRepresentation()->wrappedImage().save(gif, "GIF")
                || QFile::copy(corpusFile(QStringLiteral("libtiff/palette-1c-8b.gif")), gif));
    for (const QString &path : {tif, gif}) {
        ImageFile *document = open(path);
        ASSERT_TRUE(document);
        const QByteArray before = fileBytes(path);
        // The count runs on through the loop, so it is cleared to make the 1 below belong to this
        // save alone.
        panels = 0;
        app().saveImage(); // the dialog is cancelled
        EXPECT_EQ(panels, 1);
        EXPECT_EQ(exportTypeAt(panelFilter), ExportType::TIFFLZW);
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(app().savePanel()->windowTitle(), app().localizedString(QStringLiteral("SaveAs")));
        document->close();
    }
}

TEST_F(ApplicationTest, TheChosenFormatForcesItsExtension)
{
    const struct {
        ExportType type;
        const char *extension;
        const char *magic;
        bool tiff; // either byte order
    } types[] = {
        {ExportType::TIFF, "tiff", "MM", true},
        {ExportType::TIFFLZW, "tiff", "MM", true},
        {ExportType::TIFFJPEG, "tiff", "MM", true},
        {ExportType::EPS, "eps", "%!PS-Adobe-3.0 EPSF", false},
        {ExportType::EPSJPEG, "eps", "%!PS-Adobe-3.0 EPSF", false},
        {ExportType::JPEG, "jpg", "\xFF\xD8", false},
    };
    for (const auto &t : types) {
        // The extension follows the format chosen last: the three TIFF kinds share "tiff" and the
        // two EPS kinds share "eps".
        app().outFormatChanged(t.type);
        EXPECT_EQ(app().requiredExtension(), QLatin1String(t.extension)) << int(t.type);
    }

    // A clipboard document saved as JPEG under a name without extension.
    QMimeData *data = new QMimeData;
    // copy() gives the clipboard an image with pixels of its own, as the ramp bitmap is a
    // temporary that ends with this statement.
    data->setImageData(rampBitmap()->nsBitmapRepresentation()->wrappedImage().copy());
    app().pasteboard()->setMimeData(data);
    ImageFile *document = app().newDocument();
    ASSERT_TRUE(document);
    // A document from the clipboard has no file whose format could be kept, so saving it has to go
    // through the dialog.
    EXPECT_EQ(Vivenza::prudentExportTypeForFile(document), std::nullopt);
    panelPath = dir.filePath(QStringLiteral("pasted"));
    panelType = ExportType::JPEG;
    EXPECT_TRUE(app().autosaveImage(document));
    const QString saved = dir.filePath(QStringLiteral("pasted.jpg"));
    EXPECT_TRUE(fileBytes(saved).startsWith("\xFF\xD8"));
    // A save that is not a copy moves the document over to the new file: name, title and
    // revertability follow, and the edited mark goes.
    EXPECT_EQ(document->filename(), saved);
    EXPECT_TRUE(document->isRevertable());
    EXPECT_FALSE(document->isEdited());
    EXPECT_TRUE(document->window()->windowTitle().startsWith(QStringLiteral("pasted.jpg")));

    // Every type writes what it says, with its extension.
    for (const auto &t : types) {
        panelPath = dir.filePath(QStringLiteral("type%1").arg(int(t.type)));
        panelType = t.type;
        // The number 12 is the tag of "Save a Copy…", so the same document can be written in every
        // format in turn.
        ASSERT_TRUE(app().saveImageAs(document, 12)) << int(t.type);
        const QByteArray bytes = fileBytes(panelPath + QLatin1Char('.') + QLatin1String(t.extension));
        // A TIFF file begins with MM or II, depending on its byte order, and either is accepted;
        // the other formats have one fixed beginning.
        EXPECT_TRUE(bytes.startsWith(t.magic) || (t.tiff && bytes.startsWith("II"))) << int(t.type);
    }
    // Files are named after the enum value, so type2 is the one written as JPEG within TIFF. Its
    // first bytes look like those of the other TIFF kinds, and only the compression tag tells them
    // apart.
    EXPECT_EQ(tiffCompression(dir.filePath(QStringLiteral("type2.tiff"))), COMPRESSION_JPEG);
}

TEST_F(ApplicationTest, ATypedExtensionOfTheChosenFormatIsNotDoubled)
{
    ImageFile *document = open(writeTIFF(QStringLiteral("ramp.tiff"), 5, 0.0f));
    ASSERT_TRUE(document);
    // An extension of a known format is replaced whatever its case, even if it belongs to another
    // format than the chosen one: d.jpeg saved as LZW becomes d.tiff, not d.jpeg.tiff.
    const struct {
        const char *typed;
        ExportType type;
        const char *written;
    } cases[] = {
        {"a.tif", ExportType::TIFFLZW, "a.tiff"},
        {"b.TIFF", ExportType::TIFF, "b.tiff"},
        {"c.JPEG", ExportType::JPEG, "c.jpg"},
        {"d.jpeg", ExportType::TIFFLZW, "d.tiff"},
        {"e.EPS", ExportType::EPS, "e.eps"},
        {"f.eps", ExportType::JPEG, "f.jpg"},
        {"i.png", ExportType::JPEG, "i.jpg"},
        // Not a name of a written format: kept as part of the name.
        {"g.gif", ExportType::JPEG, "g.gif.jpg"},
        {"h.2024", ExportType::TIFF, "h.2024.tiff"},
    };
    for (const auto &c : cases) {
        // The format is chosen first, then the name typed as it stands (the
        // dialog itself rewrites a name's extension when the format changes).
        app().setPanelHandler([&](QFileDialog &dialog) {
            dialog.selectNameFilter(dialog.nameFilters().value(int(c.type)));
            dialog.selectFile(dir.filePath(QLatin1String(c.typed)));
            return true;
        });
        ASSERT_TRUE(app().saveImageAs(document, 12)) << c.typed;
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QLatin1String(c.written)))) << c.typed;
    }
}

TEST_F(ApplicationTest, SaveACopyLeavesTheDocumentAlone)
{
    const QString path = writeTIFF(QStringLiteral("original.tiff"), 5, 0.0f);
    ImageFile *document = open(path);
    ASSERT_TRUE(document);
    // Set beforehand, because an ordinary save clears this mark: finding it still set at the end
    // shows that the copy did not count as saving the document.
    document->setEdited(true);
    const QString title = document->window()->windowTitle();
    panelPath = dir.filePath(QStringLiteral("copy.tiff"));
    panelType = ExportType::TIFF;
    QAction *copy = app().menuAction(QStringLiteral("Save a Copy…"));
    ASSERT_TRUE(copy);
    copy->trigger();
    // The document itself is LZW, so finding no compression shows that the format chosen in the
    // dialog was used for the copy.
    EXPECT_EQ(tiffCompression(panelPath), COMPRESSION_NONE);
    EXPECT_EQ(document->filename(), path);
    EXPECT_TRUE(document->isEdited());
    EXPECT_EQ(document->window()->windowTitle(), title);
}

TEST_F(ApplicationTest, RevertAsksBeforeThrowingAwayChangesThenReadsTheFileAgain)
{
    const QString path = writeTIFF(QStringLiteral("revert.tiff"), 5, 0.0f);
    // The pixel is (40, 50, 180) on disk and (80, 80, 80) after the grey commit, so one comparison
    // tells whether the file was read again.
    const QRgb onDisk = samplePixel(*rampBitmap(), 10, 10);
    const struct {
        const char *name;
        bool edit;
        int answer; // 0 Revert, 1 Cancel
        bool asked;
        bool reverted;
    } cases[] = {
        {"unedited: read again without a question", false, 1, false, true},
        {"edited, Cancel: the changes stay", true, 1, true, false},
        {"edited, Revert: read again", true, 0, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        buttonCounts.clear();
        ImageFile *document = open(path);
        ASSERT_TRUE(document);
        if (c.edit) {
            greyOut();
            app().toolInspector().commit(nullptr);
            ASSERT_TRUE(isGrey(samplePixel(*document->bitmap(), 10, 10)));
        }
        answer = c.answer;
        // A QPointer turns null when its object is deleted. If reverting made a new document, the
        // comparison below would fail even if the new one happened to get the same address.
        QPointer<ImageFile> old(document);
        app().revertImage();
        QCoreApplication::processEvents();
        // Stops here on a wrong count, because questions[0] below needs an entry.
        ASSERT_EQ(questions.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_TRUE(questions[0].contains(QLatin1String("revert.tiff")));
            EXPECT_EQ(buttonCounts, QList<int>{2});
        }
        ASSERT_EQ(app().documents().size(), 1);
        ImageFile *now = app().documents().first();
        // Read again into the same document and window.
        EXPECT_EQ(now, old.data());
        EXPECT_EQ(now->filename(), path);
        EXPECT_EQ(now->isEdited(), !c.reverted);
        EXPECT_TRUE(now->isRevertable());
        // The pixel matches the disk after a revert or when nothing was changed. In the Cancel
        // case both conditions are false, so the committed grey must still be there.
        EXPECT_EQ(samplePixel(*now->bitmap(), 10, 10) == onDisk, c.reverted || !c.edit);
        now->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(ApplicationTest, AFailedWriteIsShownAndChangesNothing)
{
    const QString path = writeTIFF(QStringLiteral("keep.tiff"), 1, 0.0f);
    ImageFile *document = open(path);
    ASSERT_TRUE(document);
    document->setEdited(true);
    const QByteArray before = fileBytes(path);
    // A disk that takes no more than 1 KiB per file.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit tight = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards. The ramp takes
    // 64 x 48 x 3 = 9216 bytes uncompressed, so writing it runs into the 1024.
    tight.rlim_cur = 1024;
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, and the program can report it.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tight);
    const bool saved1 = app().autosaveImage(document);
    // Limit and signal handler are put back before the first check, because the limit holds for
    // the whole process and a failing ASSERT would leave the function early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved1);
    ASSERT_EQ(appAlerts().size(), 1);
    EXPECT_TRUE(appAlerts()[0].contains(path)) << appAlerts()[0].toStdString();
    EXPECT_TRUE(appAlerts()[0].contains(QLatin1String("too large"))) << appAlerts()[0].toStdString();
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(document->filename(), path);
    EXPECT_TRUE(document->isEdited());
    EXPECT_TRUE(document->isRevertable());
    // The untouched original is the one file in the folder, so the failed attempt has left no
    // partial or temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// --- names ----------------------------------------------------------------------

TEST_F(ApplicationTest, FilesNamedRelativelyOpenUnderTheirWholePath)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("img")));
    const QString path = QDir(dir.path()).absoluteFilePath(QStringLiteral("img/relative.tiff"));
    ASSERT_TRUE(QFile::rename(writeTIFF(QStringLiteral("relative.tiff"), 5, 0.0f), path));
    const QString folder = QDir::currentPath();
    // The working folder belongs to the whole process. The destructor puts it back even when an
    // ASSERT returns early, so later tests are not affected.
    struct Back {
        QString folder;
        ~Back() { QDir::setCurrent(folder); }
    } back{folder};
    ASSERT_TRUE(QDir::setCurrent(dir.path()));

    // Opened directly, as the open dialog's choices are.
    ImageFile *document = open(QStringLiteral("img/../img/relative.tiff"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->filename().toStdString(), path.toStdString());
    EXPECT_EQ(document->origFilename().toStdString(), path.toStdString());
    // "[*]" is Qt's placeholder for the mark of a modified window; windowTitle() returns it as it
    // was set.
    EXPECT_EQ(
        document->window()->windowTitle().toStdString(),
        QStringLiteral("relative.tiff — %1[*]").arg(QDir::toNativeSeparators(QFileInfo(path).path())).toStdString());
    // Save As starts in the file's folder.
    app().saveImageAs(document);
    EXPECT_EQ(panelDirectory.toStdString(), QFileInfo(path).path().toStdString());
    document->close();
    QCoreApplication::processEvents();

    // From the command line or a drop: the name counts from the folder the
    // program was in when it was asked, not when the file opens.
    app().applicationOpenFile(QStringLiteral("img/relative.tiff"));
    // The folder is changed before the event loop runs again. A name resolved at opening time
    // would be looked for in the wrong place and end in an alert, which is why the wait below also
    // stops on one.
    ASSERT_TRUE(QDir::setCurrent(folder));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app().documents().isEmpty() || !appAlerts().isEmpty(); }, 3000));
    ASSERT_EQ(app().documents().size(), 1) << appAlerts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(app().documents().first()->filename().toStdString(), path.toStdString());
}

// --- the file manager ----------------------------------------------------------

TEST_F(ApplicationTest, ShowInFileManagerSaysWhyItFailed)
{
    ImageFile *document = open(writeTIFF(QStringLiteral("shown.tiff"), 5, 0.0f));
    ASSERT_TRUE(document);
    const QString folder = QFileInfo(document->filename()).path();
    const QByteArray path = qgetenv("PATH");
    struct Back {
        QByteArray path;
        ~Back() { qputenv("PATH", path); }
    } back{path};

    // A folder of its own for each stand-in opener, alone on the PATH.
    struct Case {
        const char *what;
        const char *script; // none: no opener at all
        const char *reason; // in the alert; none: no alert
    };
    const Case cases[] = {
        {"no file manager answers", "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n",
         "no method available for opening"},
        {"silent failure", "#!/bin/sh\nexit 4\n", "4"},
        {"cannot start", "#!/nonexistent/interpreter\n", "xdg-open"},
        {"no opener", nullptr, "file manager"},
        {"opened", "#!/bin/sh\necho \"$1\" > \"${0%/*}/asked\"\n", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir bin;
        if (c.script) {
            QFile opener(bin.filePath(QStringLiteral("xdg-open")));
            ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
            opener.write(c.script);
            // Closed before it is run, so that its contents are on disk and Linux does not refuse
            // to execute a file still open for writing.
            opener.close();
            opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // PATH holds nothing but this folder, so a real xdg-open on the machine is not found. The
        // scripts manage with that, as they name /bin/sh in full and otherwise use what the shell
        // has built in.
        qputenv("PATH", QFile::encodeName(bin.path()));
        appAlerts().clear();
        app().showInFileManager();
        if (c.reason) {
            ASSERT_TRUE(QTest::qWaitFor([] { return !appAlerts().isEmpty(); }, 5000));
            ASSERT_EQ(appAlerts().size(), 1);
            EXPECT_TRUE(appAlerts()[0].contains(folder)) << appAlerts()[0].toStdString();
            EXPECT_TRUE(appAlerts()[0].contains(QLatin1String(c.reason))) << appAlerts()[0].toStdString();
        } else {
            const QString asked = bin.filePath(QStringLiteral("asked"));
            // The shell creates the file before echo fills it, so its existence alone is not
            // enough.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(asked) && !fileBytes(asked).isEmpty(); }, 5000));
            // Leaves time for an alert that would come late; without the pause, the check that
            // there is none could run too early.
            QTest::qWait(100);
            EXPECT_EQ(fileBytes(asked).trimmed(), QFile::encodeName(folder));
            EXPECT_TRUE(appAlerts().isEmpty()) << appAlerts().join(QLatin1Char('\n')).toStdString();
        }
    }
}

// --- closing and quitting -------------------------------------------------------

TEST_F(ApplicationTest, ClosingAnEditedWindowAsksAndDoesWhatTheAnswerSays)
{
    const QString path = writeTIFF(QStringLiteral("close.tiff"), 1, 0.0f);
    ImageFile *unedited = open(path);
    ASSERT_TRUE(unedited);
    // close() returns whether the window agreed to close. An unedited document closes without a
    // question.
    EXPECT_TRUE(unedited->window()->close());
    EXPECT_TRUE(questions.isEmpty());

    const QByteArray before = fileBytes(path);
    // Cancel: the window stays, still edited.
    ImageFile *document = open(path);
    ASSERT_TRUE(document);
    document->setEdited(true);
    // The buttons count as 0 for Save, 1 for Don't save and 2 for Cancel.
    answer = 2;
    EXPECT_FALSE(document->window()->close());
    ASSERT_EQ(buttonCounts, QList<int>{3});
    EXPECT_TRUE(questions[0].contains(QLatin1String("close.tiff")));
    EXPECT_TRUE(document->isEdited());
    // Don't save: closed, the file as it was.
    answer = 1;
    EXPECT_TRUE(document->window()->close());
    EXPECT_EQ(fileBytes(path), before);
    QCoreApplication::processEvents();
    EXPECT_TRUE(app().documents().isEmpty());

    // Save: written, then closed.
    greyOut();
    document = open(path);
    ASSERT_TRUE(document);
    // Changes the picture itself, so that the saved file must differ from the earlier bytes.
    // Setting the edited mark alone would not ensure that.
    app().toolInspector().commit(nullptr);
    answer = 0;
    EXPECT_TRUE(document->window()->close());
    EXPECT_NE(fileBytes(path), before);
    EXPECT_EQ(tiffCompression(path), COMPRESSION_NONE);
}

TEST_F(ApplicationTest, AWindowWhoseSaveDoesNotHappenStaysOpen)
{
    // A clipboard document has no file: Save runs the dialog, which is
    // cancelled here.
    QMimeData *data = new QMimeData;
    data->setImageData(rampBitmap()->nsBitmapRepresentation()->wrappedImage().copy());
    app().pasteboard()->setMimeData(data);
    ImageFile *document = app().newDocument();
    ASSERT_TRUE(document);
    document->setEdited(true);
    // Save is chosen, but panelPath is empty and the dialog is therefore cancelled. Nothing is
    // saved, so the window has to refuse to close, or the picture would be lost.
    answer = 0;
    EXPECT_FALSE(document->window()->close());
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(document->window()->isVisible());
    EXPECT_TRUE(document->isEdited());
    ASSERT_EQ(appAlerts().size(), 1);

    // At termination the program then does not quit.
    EXPECT_FALSE(app().applicationShouldTerminate());
    EXPECT_EQ(app().documents().size(), 1);
    EXPECT_TRUE(Q3SWindow::canCancel());
}

TEST_F(ApplicationTest, TheCloseQuestionSavesThatWindowsOwnDocument)
{
    const QString front = writeTIFF(QStringLiteral("front.tiff"), 1, 0.0f);
    const QString back = writeTIFF(QStringLiteral("back.tiff"), 1, 0.0f);
    ImageFile *behind = open(back);
    ImageFile *inFront = open(front);
    ASSERT_TRUE(behind && inFront);
    ASSERT_EQ(app().activeImageFile(), inFront);
    // Both edited, but only the back one's picture changed.
    inFront->setEdited(true);
    std::shared_ptr<CompactBitmap> picture = behind->bitmap();
    // Writes through the shared pointer into the document's own picture: the first byte is the red
    // of pixel (0, 0), which the ramp leaves at 0.
    picture->bitmapData()[0] = 7;
    behind->setEdited(true);
    const QByteArray frontBefore = fileBytes(front);
    answer = 0;
    EXPECT_TRUE(behind->window()->close());
    EXPECT_EQ(fileBytes(front), frontBefore);
    // Both files were written from the same ramp, so they differ only if the back document's
    // changed picture went into its own file. The front file is checked separately, as it is the
    // active document that a save might wrongly pick.
    EXPECT_NE(fileBytes(back), fileBytes(front));
    EXPECT_EQ(panels, 0);
}

TEST_F(ApplicationTest, QuittingAsksForEveryEditedWindowWithoutCancel)
{
    const QString one = writeTIFF(QStringLiteral("one.tiff"), 1, 0.0f);
    const QString two = writeTIFF(QStringLiteral("two.tiff"), 1, 0.0f);
    ImageFile *first = open(one);
    ImageFile *second = open(two);
    ASSERT_TRUE(first && second);
    first->setEdited(true);
    second->setEdited(true);
    // Don't save, for both windows. While quitting, each question offers two buttons instead of
    // the three of an ordinary close, so a count of 2 shows that Cancel was left out.
    answer = 1;
    EXPECT_TRUE(app().applicationShouldTerminate());
    EXPECT_EQ(buttonCounts, (QList<int>{2, 2}));
    // From the last window to the first.
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].contains(QLatin1String("two.tiff")));
    EXPECT_TRUE(questions[1].contains(QLatin1String("one.tiff")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(app().documents().isEmpty());
}

// --- menus and the clipboard ----------------------------------------------------

TEST_F(ApplicationTest, MenuItemsAreEnabledByTheirTags)
{
    const struct {
        const char *text;
        int tag;
    } items[] = {{"Revert", 10}, {"Save", 11}, {"Save As…", 11}, {"Save a Copy…", 12}, {"Show in File Manager", 13},
                 {"Open…", 0},   {"Copy", 0}};
    // An unknown text records a failure and counts as disabled, so the null pointer is not
    // followed.
    auto enabled = [&](const char *text) {
        QAction *action = app().menuAction(QString::fromUtf8(text));
        EXPECT_TRUE(action) << text;
        return action && action->isEnabled();
    };
    // No document: 10 to 13 off, the rest on.
    for (const auto &item : items)
        EXPECT_EQ(enabled(item.text), item.tag == 0) << item.text;
    EXPECT_FALSE(app().validateMenuItem(10));
    // 14 lies just past the tags that depend on a document, so it is enabled even with none open.
    EXPECT_TRUE(app().validateMenuItem(14));

    ImageFile *document = open(writeTIFF(QStringLiteral("menu.tiff"), 5, 0.0f));
    ASSERT_TRUE(document);
    for (const auto &item : items)
        EXPECT_TRUE(enabled(item.text)) << item.text;

    QMimeData *data = new QMimeData;
    data->setImageData(rampBitmap()->nsBitmapRepresentation()->wrappedImage().copy());
    app().pasteboard()->setMimeData(data);
    ASSERT_TRUE(app().newDocument());
    // The clipboard document is now in front and has no file: reverting, tag 10, and showing it in
    // the file manager, tag 13, have nothing to act on, while saving stays possible.
    for (const auto &item : items)
        EXPECT_EQ(enabled(item.text), item.tag != 10 && item.tag != 13) << item.text;
}

TEST_F(ApplicationTest, CopyOffersTIFFWithItsCompressionAndPNG)
{
    // Compression 6 at factor 10 is the JPEG form that saving also keeps; the clipboard has to
    // carry both numbers on.
    ImageFile *document = open(writeTIFF(QStringLiteral("jpeg.tiff"), 6, 10.0f));
    ASSERT_TRUE(document);
    QAction *copy = app().menuAction(QStringLiteral("Copy"));
    ASSERT_TRUE(copy);
    copy->trigger();
    const QMimeData *data = app().pasteboard()->mimeData();
    ASSERT_TRUE(data);
    // The order is part of the check: TIFF comes first and PNG second.
    EXPECT_EQ(data->formats(), (QStringList{QStringLiteral("image/tiff"), QStringLiteral("image/png")}));

    DecodeResult tiff = imageRepWithData(ImageBytes::fromByteArray(data->data(QStringLiteral("image/tiff"))));
    ASSERT_TRUE(tiff);
    int compression = 0;
    float factor = 0.0f;
    tiff.rep->asBitmap()->getCompression(&compression, &factor);
    EXPECT_EQ(compression, 6);
    EXPECT_FLOAT_EQ(factor, 10.0f);

    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data(QStringLiteral("image/png")), "PNG"));
    EXPECT_EQ(png.size(), QSize(64, 48));
    // The mask leaves out alpha and compares the colours alone. The expected value comes from the
    // document and not from the ramp, because JPEG compression has already altered the pixels.
    EXPECT_EQ(png.pixel(10, 10) & 0xffffff, samplePixel(*document->bitmap(), 10, 10) & 0xffffff);

    // A new document from that clipboard keeps the compression.
    ImageFile *pasted = app().newDocument();
    ASSERT_TRUE(pasted);
    pasted->getCompression(&compression, &factor);
    EXPECT_EQ(compression, 6);
}

TEST_F(ApplicationTest, NewFromClipboardReadsEveryTypeOffered)
{
    const QImage ramp = rampBitmap()->nsBitmapRepresentation()->wrappedImage().copy();
    // Encodes in memory. A format that Qt cannot write is recorded as a failure and gives an empty
    // array, at which the loop below stops.
    auto encoded = [&](const char *format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(ramp.save(&buffer, format)) << format;
        return bytes;
    };
    struct Case {
        const char *type;
        QByteArray bytes;
    };
    std::vector<Case> cases = {
        {"image/jpeg", encoded("JPEG")},
        {"image/bmp", encoded("BMP")},
        {"image/x-portable-pixmap", encoded("PPM")},
        {"image/gif", fileBytes(corpusFile(QStringLiteral("libtiff/palette-1c-8b.gif")))},
    };
    // This case is added only when gs, Ghostscript, is on the PATH. The small program fills its 12
    // x 8 bounding box with a middle grey.
    if (!QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
        cases.push_back({"application/postscript",
                         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 12 8\n"
                         "0.5 setgray 0 0 12 8 rectfill\nshowpage\n%%EOF\n"});
    const QStringList offered = typesConvertableTo(QStringLiteral("image/tiff"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // The GIF bytes come from a corpus file and are empty if it cannot be read; stopping here
        // tells that apart from a clipboard type that failed to open.
        ASSERT_FALSE(c.bytes.isEmpty());
        EXPECT_TRUE(offered.contains(QLatin1String(c.type)));
        // Only this one type on the clipboard.
        auto *data = new QMimeData;
        data->setData(QLatin1String(c.type), c.bytes);
        app().pasteboard()->setMimeData(data);
        ImageFile *document = app().newDocument();
        ASSERT_TRUE(document) << appAlerts().join(QLatin1Char('\n')).toStdString();
        EXPECT_GT(document->bitmap()->pixelsWide(), 0);
        // Closed in each turn, so the next type starts without a document from the one before.
        document->close();
        QCoreApplication::processEvents();
    }
}

} // namespace
