// A photo opened in the window keeps what it carries through Commit and
// Save in every TIFF and JPEG type: exiftool reads it back from each file.
#include "AppTestSupport.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "ExportType.h"
#include "ImageFile.h"
#include "MetadataFixture.h"
#include "Module.h"
#include "ToolInspector.h"
#include "Vivenza.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string_view>

namespace {

using WindowMetadata = AppDocumentFixture;

// Each test drives the application object as a user would: a file is loaded, its window, title and
// metadata are checked, and the document is closed before the next case. This one enters a tool
// value, commits it and saves the same document in four types, handing each written file to
// expectCarried. It does so for a JPEG and a TIFF input, and is skipped where exiftool is missing.
TEST_F(WindowMetadata, CommitAndSaveKeepWhatThePhotoCarries)
{
    if (exiftoolExecutable().isEmpty())
        GTEST_SKIP() << "exiftool is not installed (scripts/install-deps installs it)";
    Vivenza &app = *Vivenza::instance();
    QString panelPath;
    ExportType panelType = ExportType::TIFF;
    // The handler captures both variables by reference, so the loop below steers each save by
    // assigning them just before saveImageAs. The filter is picked by the type's number, which
    // ties the order of the dialog's name filters to the values of ExportType.
    app.setPanelHandler([&](QFileDialog &dialog) {
        dialog.selectFile(panelPath);
        dialog.selectNameFilter(dialog.nameFilters().value(int(panelType)));
        return true;
    });
    Module *tool = nullptr;
    // The index found here also selects the pane in the inspector, so the tool list and the
    // inspector must keep the same order.
    for (size_t i = 0; i < app.tools().size(); ++i)
        if (app.tools()[i]->nibName() == QLatin1String("Saturation")) {
            app.toolInspector().setInspectorIndex(int(i));
            tool = app.tools()[i].get();
        }
    ASSERT_TRUE(tool);

    for (const bool tiffInput : {false, true}) {
        SCOPED_TRACE(tiffInput ? "TIFF input" : "JPEG input");
        // Each input gets its own folder because the saved names depend on the export type alone;
        // in a shared one the second round would meet the first round's files.
        const QString folder = dir.filePath(tiffInput ? QStringLiteral("tiff") : QStringLiteral("jpeg"));
        QDir().mkpath(folder);
        CameraFixture fixture;
        ASSERT_TRUE(makeCameraFixture(folder, tiffInput, &fixture));
        ImageFile *document = app.loadFile(fixture.path);
        ASSERT_TRUE(document) << appAlerts().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
        EXPECT_EQ(document->bitmap()->pixelsWide(), fixture.upright.width());
        EXPECT_EQ(document->bitmap()->pixelsHigh(), fixture.upright.height());

        tool->setFieldText(0, QStringLiteral("5"));
        tool->parametersChanged(tool);
        app.toolInspector().commit(nullptr);
        EXPECT_TRUE(document->isEdited());
        // Checked before any save, so a profile lost by the commit is told apart from one lost in
        // writing.
        EXPECT_EQ(document->metadata().icc, fixture.icc);

        for (const ExportType type : {ExportType::TIFF, ExportType::TIFFLZW, ExportType::TIFFJPEG, ExportType::JPEG}) {
            SCOPED_TRACE("export type " + std::to_string(int(type)));
            // The number in the name keeps the TIFF variants apart. The name has no extension: the
            // save has to add it, since the check below looks for the name with the type's
            // extension.
            panelPath = QDir(folder).filePath(QStringLiteral("saved%1").arg(int(type)));
            panelType = type;
            ASSERT_TRUE(app.saveImageAs(document, 12)) << appAlerts().join(QLatin1Char('\n')).toStdString();
            expectCarried(panelPath + QLatin1Char('.') + extensionForExportType(type), fixture);
        }
        document->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(WindowMetadata, TheTitleSaysWhenDeepSamplesWereReduced)
{
    Vivenza &app = *Vivenza::instance();
    // 16-bit CMYK is read at 8 bits; 16-bit RGB is kept at 16.
    QTemporaryDir dir;
    TIFFFixture cmyk;
    cmyk.width = cmyk.height = 2;
    cmyk.bitsPerSample = 16;
    cmyk.samplesPerPixel = 4;
    cmyk.photometric = 5; // separated
    // One interleaved plane: 2 x 2 pixels, 4 samples each, 2 bytes per sample, 32 bytes in all.
    // With both bytes equal, every sample reads 0x4040 in either byte order.
    cmyk.planes = {std::vector<uint8_t>(2 * 2 * 4 * 2, 0x40)};
    const QString cmykPath = dir.filePath(QStringLiteral("cmyk.tiff"));
    ASSERT_TRUE(writeTIFFFixture(cmykPath, cmyk));
    // The 16-bit RGB file shows that depth alone doesn't bring the note, the 8-bit one that an
    // ordinary file has none.
    const struct {
        QString file;
        bool noted;
    } cases[] = {{cmykPath, true},
                 {corpusFile(QStringLiteral("libtiff/rgb-3c-16b.tiff")), false},
                 {corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff")), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ImageFile *document = app.loadFile(c.file);
        ASSERT_TRUE(document) << appAlerts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(document->window()->windowTitle().contains(QStringLiteral("(16 bits per sample, reduced to 8)")),
                  c.noted)
            << document->window()->windowTitle().toStdString();
        document->close();
        QCoreApplication::processEvents();
    }
}

// A photo whose EXIF block or ICC profile is damaged opens with its pixels,
// and the title says which was dropped (so saving cannot keep it); without
// its profile the picture is shown as sRGB.
TEST_F(WindowMetadata, TheTitleSaysWhenADamagedBlockWasDropped)
{
    QImage picture(24, 16, QImage::Format_RGB888);
    picture.fill(QColor(200, 120, 40));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(picture.save(&buffer, "JPEG", 95));
    }
    // A JPEG segment's length is big-endian and counts its own two bytes but not the marker. The
    // 14-byte EXIF body below gives 16, written 00 10. The body can have at most 65533 bytes.
    auto segment = [](char marker, const QByteArray &body) {
        QByteArray out("\xff", 1);
        out.append(marker).append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff));
        return out + body;
    };
    // An APP1 EXIF block whose first directory lies far past its end.
    const QByteArray exif = QByteArray("Exif\0\0II*\0", 10) + QByteArray("\x00\xff\xff\x7f", 4);
    // An APP2 sRGB profile whose tag table claims 4 billion entries.
    QByteArray icc = QColorSpace(QColorSpace::SRgb).iccProfile();
    // The tag count is the big-endian number right after the 128-byte ICC header. Replacing four
    // bytes with four leaves the profile's length as it was, so only the count is wrong.
    icc.replace(128, 4, QByteArray("\xff\xff\xff\xf0", 4));
    // The explicit 14 takes in the zero byte that ends the identifier, then chunk number 1 of 1;
    // without it the literal would stop at that zero.
    const QByteArray profile = QByteArray("ICC_PROFILE\0\x01\x01", 14) + icc;
    // Each damaged block goes in right after the two-byte start-of-image marker, and the rest of
    // the stream is unchanged, so the pixels still decode. The last case is the control without a
    // block.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *note; // nullptr: none
    } cases[] = {
        {"damaged.jpg", jpeg.left(2) + segment('\xe1', exif) + jpeg.mid(2), "damaged EXIF data dropped"},
        {"profile.jpg", jpeg.left(2) + segment('\xe2', profile) + jpeg.mid(2), "damaged ICC profile dropped"},
        {"sound.jpg", jpeg, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        ImageFile *document = open(path);
        ASSERT_TRUE(document);
        EXPECT_EQ(document->bitmap()->pixelsWide(), picture.width());
        EXPECT_EQ(document->bitmap()->pixelsHigh(), picture.height());
        EXPECT_TRUE(document->metadata().exif.isEmpty());
        EXPECT_TRUE(document->metadata().icc.isEmpty());
        const QString title = document->window()->windowTitle();
        // Both notes are looked for in every case, so the wrong note fails as well as a missing
        // one. Testing c.note first keeps a null pointer out of string_view.
        for (const char *note : {"damaged EXIF data dropped", "damaged ICC profile dropped"})
            EXPECT_EQ(title.contains(QLatin1String(note)), c.note && std::string_view(c.note) == note)
                << note << " in " << title.toStdString();
        EXPECT_EQ(document->metadata().notes.size(), c.note ? 1 : 0);
        // A new name keeps the note: the block is still gone.
        document->setFilename(dir.filePath(QStringLiteral("renamed.jpg")));
        if (c.note)
            EXPECT_TRUE(document->window()->windowTitle().contains(QLatin1String(c.note)));
        document->close();
        QCoreApplication::processEvents();
    }
}

} // namespace
