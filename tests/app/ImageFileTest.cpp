/*
 * Opens, renames, closes and pastes image documents through the running application and checks
 * what the rest of the program then sees. Loading a file makes its document the active one and
 * hands its bitmap to the active tool; closing the window or the tool panel takes that bitmap away
 * again. The tests follow this shared state from the document to the tool and the commit button.
 * Files that can't be read have to leave it as it was and report through an alert, which the
 * fixture collects instead of showing.
 */
#include "BitmapView.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "EPSJPGWrite.h"
#include "ImageFile.h"
#include "ImageWindow.h"
#include "AppTestSupport.h"
#include "FloatSwitchPanel.h"
#include "Module.h"
#include "QLDefaults.h"
#include "TestSupport.h"
#include "ToolInspector.h"
#include "Vivenza.h"

#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using DocumentTest = AppDocumentFixture;

// Each file stays open while the next one loads, so the checks on the active document also show
// that a new one takes over from the one before.
TEST_F(DocumentTest, OpensCorpusFilesWithTheirTitleAndPicture)
{
    Vivenza &app = *Vivenza::instance();
    for (const char *name : {"rgb-3c-8b.tiff", "palette-1c-8b.gif", "minisblack-1c-8b.pgm", "quad-tile.jpg.tiff"}) {
        SCOPED_TRACE(name);
        const QString path = corpusFile(QStringLiteral("libtiff/") + name);
        ImageFile *document = app.loadFile(path);
        ASSERT_TRUE(document) << appAlerts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(document->window()->windowTitle().startsWith(QLatin1String(name)));
        EXPECT_TRUE(document->isRevertable());
        EXPECT_FALSE(document->isEdited());
        EXPECT_EQ(document->filename(), path);
        EXPECT_EQ(document->origFilename(), path);
        // The file is decoded a second time, apart from the document, as the reference for size
        // and pixels.
        auto reference = CompactBitmap::initWithContentsOfFile(path);
        ASSERT_TRUE(reference);
        EXPECT_EQ(document->bitmap()->pixelsWide(), reference->pixelsWide());
        // Compares whole rows, bytes per row times height, so any padding at the row ends counts
        // too.
        EXPECT_EQ(0,
                  std::memcmp(document->bitmap()->bitmapData(), reference->bitmapData(),
                              size_t(reference->bytesPerRow()) * reference->pixelsHigh()));
        // The new document is in front and the active tool works on it.
        EXPECT_EQ(app.activeImageFile(), document);
        EXPECT_EQ(app.activeModule()->currentBitmap(), document->bitmap());
    }
    // The last file loaded, quad-tile.jpg.tiff, is the active one here, so these values are its
    // own. Both start at 0 to show that the call filled them in.
    int compression = 0;
    float factor = 0;
    app.activeImageFile()->getCompression(&compression, &factor);
    EXPECT_EQ(compression, 6);
    EXPECT_GT(factor, 0.0f);
}

TEST_F(DocumentTest, AnUnreadableFileShowsAnAlertAndNoWindow)
{
    Vivenza &app = *Vivenza::instance();
    const int before = int(app.documents().size());
    // No document comes back; the one alert has to name both the file and the reason.
    EXPECT_FALSE(app.loadFile(corpusFile(QStringLiteral("libtiff/logluv-3c-16b.tiff"))));
    ASSERT_EQ(appAlerts().size(), 1);
    EXPECT_TRUE(appAlerts()[0].contains(QLatin1String("logluv-3c-16b.tiff")));
    EXPECT_TRUE(appAlerts()[0].contains(QLatin1String("LogLuv")));
    EXPECT_EQ(int(app.documents().size()), before);
    EXPECT_FALSE(app.activeImageFile());
}

TEST_F(DocumentTest, AnEPSOfOurOwnOpensAtItsSizeInPoints)
{
    // A 40 x 20 pixel image of 80 x 40 points, written by our EPS writer.
    CompactBitmap picture(40, 20);
    // 40 pixels across 80 points, so each pixel covers 2 x 2 points. Opened again, the picture has
    // one pixel per point: 80 x 40, not the 40 x 20 it was written from.
    picture.setFrame({0, 0, 80, 40});
    QString error;
    const QByteArray eps = writeLevel1EPS(*picture.nsBitmapRepresentation(), &error);
    ASSERT_FALSE(eps.isEmpty()) << error.toStdString();
    QFile file(dir.filePath("picture.eps"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(eps);
    // Closing flushes the buffered bytes; the load below opens the file by name and would
    // otherwise find it incomplete.
    file.close();
    ImageFile *document = Vivenza::instance()->loadFile(file.fileName());
    ASSERT_TRUE(document) << appAlerts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(document->bitmap()->pixelsWide(), 80);
    EXPECT_EQ(document->bitmap()->pixelsHigh(), 40);
    int compression = 0;
    // Starts at 1, so the 0 expected below must have come from the document.
    float factor = 1;
    document->getCompression(&compression, &factor);
    EXPECT_EQ(compression, 5);
    EXPECT_EQ(factor, 0.0f);
}

TEST_F(DocumentTest, ClipboardDocumentsAreNamedAndNotRevertable)
{
    QMimeData data;
    const QByteArray tiff = CompactBitmap(12, 8).TIFFRepresentationUsingCompression(6, 10.0f);
    data.setData(QStringLiteral("image/tiff"), tiff);
    // Made directly, not through the application, so the test owns this document and deletes it
    // itself.
    ImageFile *document = ImageFile::initWithContentsOfPasteboard(&data);
    ASSERT_TRUE(document);
    // A pasted picture has no path, so a localized name stands in for the file name. There is
    // nothing on disk to go back to either, hence not revertable.
    EXPECT_EQ(document->filename(), Vivenza::instance()->localizedString(QStringLiteral("ServicesDocument")));
    EXPECT_EQ(document->filename(), QStringLiteral("Clipboard Image"));
    EXPECT_FALSE(document->isRevertable());
    int compression = 0;
    float factor = 0;
    document->getCompression(&compression, &factor);
    EXPECT_EQ(compression, 6); // the program's own copy keeps its compression
    EXPECT_EQ(factor, 10.0f);
    delete document;

    // Without image data there is no document, and the reason comes back in the error string; no
    // alert is involved.
    QMimeData empty;
    QString error;
    EXPECT_FALSE(ImageFile::initWithContentsOfPasteboard(&empty, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(DocumentTest, NamesAndEditedFlags)
{
    ImageFile *document = Vivenza::instance()->loadFile(corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff")));
    ASSERT_TRUE(document);
    // Only the name changes: nothing is written to that path. The document counts as edited from
    // here on, while origFilename still gives the file it was read from.
    document->setFilename(QStringLiteral("/tmp/elsewhere.tiff"));
    EXPECT_TRUE(document->isEdited());
    EXPECT_TRUE(document->window()->windowTitle().startsWith(QLatin1String("elsewhere.tiff")));
    EXPECT_NE(document->origFilename(), document->filename());
    // Takes the present state as the one to revert to, which clears the edited flag although the
    // new name stays.
    document->makeRevertable();
    EXPECT_FALSE(document->isEdited());
    EXPECT_TRUE(document->isRevertable());
}

TEST_F(DocumentTest, TheDividerShowsWhenEitherPreferenceIsOn)
{
    // Has to come before the load, so that the document finds the start values of both preferences
    // when it sets up its divider.
    QLInitDefaults();
    Vivenza &app = *Vivenza::instance();
    ImageFile *document = app.loadFile(corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff")));
    ASSERT_TRUE(document);
    // With both preferences on (their start values) the switch starts on.
    EXPECT_TRUE(document->divider().flag());
    EXPECT_EQ(document->divider().flag(), document->preferenceShowDivider() || document->preferenceShowsLabels());
}

TEST_F(DocumentTest, RequestsWithoutAnImageWindow)
{
    Vivenza &app = *Vivenza::instance();
    EXPECT_FALSE(app.activeImageFile());
    EXPECT_FALSE(app.activeBitmap());
    // With no window to ask, zoom and visible rectangle fall back to neutral values: a factor of 1
    // and an empty rectangle.
    EXPECT_EQ(app.zoom(), 1.0);
    EXPECT_EQ(app.visibleRectangle(), QRectF());
    // The action text comes from the active tool and needs no picture.
    EXPECT_TRUE(app.quillaryActionRepresentation().startsWith(QLatin1String("{\n    ActionTitle = \"Brightness\";\n")));
    // A key without a translation comes back unchanged.
    EXPECT_EQ(app.localizedString(QStringLiteral("NoSuchKey")), QStringLiteral("NoSuchKey"));
    // The tool panel: the tools built so far, pane 0 active, commit off.
    EXPECT_EQ(app.activeModule(), app.tools().front().get());
    EXPECT_FALSE(app.toolInspector().commitButton()->isEnabled());
}

TEST_F(DocumentTest, ClosingTheWindowEndsTheDocument)
{
    Vivenza &app = *Vivenza::instance();
    ImageFile *document = app.loadFile(corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff")));
    ASSERT_TRUE(document);
    EXPECT_TRUE(app.toolInspector().commitButton()->isEnabled());
    // A QPointer turns null when its object is destroyed, so it can be tested after the close,
    // where the plain pointer would dangle.
    QPointer<ImageFile> watch(document);
    document->close();
    // The document is deleted by a posted event. No event loop runs here to deliver it, so it is
    // sent by hand; without this the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);
    EXPECT_FALSE(app.activeImageFile());
    EXPECT_FALSE(app.activeModule()->currentBitmap());
    EXPECT_FALSE(app.toolInspector().commitButton()->isEnabled());
}

TEST_F(DocumentTest, ThePreviewComesBackWhenTheToolPanelIsShownAgain)
{
    Vivenza &app = *Vivenza::instance();
    ImageFile *document = app.loadFile(corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff")));
    ASSERT_TRUE(document);
    EXPECT_TRUE(qobject_cast<ImageWindow *>(document->window()));
    Module *tool = app.activeModule();
    ASSERT_TRUE(tool);
    // The tool works on the document's own bitmap, not on a copy: the pointers are equal.
    EXPECT_EQ(tool->currentBitmap(), document->bitmap());

    // Closing the panel ends the tool: it holds no bitmap, draws nothing.
    app.toolInspector().panel()->close();
    EXPECT_FALSE(tool->currentBitmap());
    // Showing the panel again brings the tool and its preview back.
    app.toolInspector().showPanel();
    EXPECT_EQ(app.activeModule(), tool);
    EXPECT_EQ(tool->currentBitmap(), document->bitmap());
    // A marker: the width is set to 0, and grab below paints the window. Only drawing through the
    // tool sets it again, so a width above 0 shows that the preview is back.
    tool->setPixelsWide(0);
    const QImage shown = document->window()->grab().toImage();
    EXPECT_GT(tool->pixelsWide(), 0); // the view drew through the tool
    EXPECT_FALSE(shown.isNull());
}

} // namespace
