// What saving asks and says: a picture with transparency saved to a type
// without alpha asks "Flatten onto white?" first (Cancel writes nothing,
// Flatten writes what vivenza-batch writes), a picture from the clipboard
// asks before its window closes, and the JPEG quality of the save dialog
// reaches the encoder while Save says which quality it took.

#include "AppTestSupport.h"
#include "BitmapWindow.h"
#include "BitmapWriting.h"
#include "CompactBitmap.h"
#include "EditHistory.h"
#include "EncoderCatalog.h"
#include "ImageFile.h"
#include "ImageMetadata.h"
#include "JPEGQuality.h"
#include "Preferences.h"
#include "SaveQuestions.h"
#include "Vivenza.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QSpinBox>
#include <QTranslator>

#include <gtest/gtest.h>

#include <optional>

namespace {

QByteArray fileBytes(const QString &path)
{
    // A file that is missing or cannot be opened gives an empty array, the same as an empty file.
    // Callers that compare two files therefore check first that there is something in them.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int qualityOf(const QByteArray &jpeg)
{
    // The quality is worked out from the encoded bytes alone, so it tells what the encoder really
    // used and not what it was asked for.
    return estimateJPEGQuality(reinterpret_cast<const uint8_t *>(jpeg.constData()), size_t(jpeg.size()));
}

// Colour ramps; with `transparent`, an alpha plane whose right half fades
// from opaque to clear (a plane that is opaque everywhere otherwise).
std::unique_ptr<CompactBitmap> picture(bool transparent, int bits = 8)
{
    auto bitmap = std::make_unique<CompactBitmap>(40, 30, bits, true);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // The ramps end at 39 * 6 = 234 and 29 * 8 = 232 and fit a byte. The product reaches
            // 39 * 29 = 1131 and needs the remainder.
            const int values[3] = {x * 6, y * 8, (x * y) % 256};
            for (int c = 0; c < 3; ++c) {
                // Deep pictures widen the same 8-bit values, so both depths show the same picture
                // and differ only in how a sample is stored.
                if (bits == 16)
                    bitmap->samplesAt(x, y)[c] = CompactBitmap::sixteenBitsOf(uint8_t(values[c]));
                else
                    bitmap->bytesAt(x, y)[c] = uint8_t(values[c]);
            }
            // Column 20 is still 255 and column 39, the last, is 255 - 19 * 13 = 8, so the fade
            // stays inside a byte without wrapping.
            const int alpha = transparent && x >= 20 ? 255 - (x - 20) * 13 : 255;
            if (bits == 16)
                *reinterpret_cast<uint16_t *>(bitmap->alphaAt(x, y)) = CompactBitmap::sixteenBitsOf(uint8_t(alpha));
            else
                *bitmap->alphaAt(x, y) = uint8_t(alpha);
        }
    return bitmap;
}

// The types with no place for alpha, as this program writes them.
bool flattens(ExportType type)
{
    // Written out here instead of read from the encoder table, so the tests hold the program's
    // answers against a list of their own. Plain and LZW TIFF are absent because they keep alpha.
    return type == ExportType::TIFFJPEG || type == ExportType::EPS || type == ExportType::EPSJPEG
        || type == ExportType::JPEG;
}

TEST(FlattenQuestion, IsAskedExactlyForTransparencyToATypeWithoutAlpha)
{
    // Having an alpha plane is not the same as being transparent: this one has a plane that is 255
    // throughout and must be treated like a picture with no plane.
    const std::unique_ptr<CompactBitmap> opaquePlane = picture(false);
    const std::unique_ptr<CompactBitmap> transparent = picture(true);
    const std::unique_ptr<CompactBitmap> deepTransparent = picture(true, 16);
    const CompactBitmap noPlane(40, 30);
    ASSERT_TRUE(opaquePlane->hasAlpha());
    ASSERT_TRUE(opaquePlane->isOpaque());
    ASSERT_FALSE(transparent->isOpaque());
    ASSERT_FALSE(deepTransparent->isOpaque());

    // Running over the whole table means an encoder added later is checked too, and fails here if
    // it asks without being listed in flattens().
    for (const Encoder &encoder : encoders()) {
        SCOPED_TRACE(encoder.name);
        EXPECT_FALSE(flattenQuestion(noPlane, encoder.type));
        EXPECT_FALSE(flattenQuestion(*opaquePlane, encoder.type));
        EXPECT_EQ(flattenQuestion(*transparent, encoder.type).has_value(), flattens(encoder.type));
        EXPECT_EQ(flattenQuestion(*deepTransparent, encoder.type).has_value(), flattens(encoder.type));

        // Only the first answer goes on; Cancel, Escape and a closed box stop.
        for (const int answer : {0, 1, -1}) {
            // Counted apart from the result, because going on without asking and going on after
            // Flatten return the same true.
            int asked = 0;
            const bool goesOn = mayGoOnSaving(*transparent, encoder.type, [&](const SaveQuestion &) {
                ++asked;
                return answer;
            });
            EXPECT_EQ(asked, flattens(encoder.type) ? 1 : 0);
            // For JPEG the answer 0 goes on while 1 and -1 stop. For PNG the handler is not
            // called, so even the answer 1 does not stop the save.
            EXPECT_EQ(goesOn, !flattens(encoder.type) || answer == 0) << answer;
        }
        EXPECT_TRUE(mayGoOnSaving(*opaquePlane, encoder.type, [](const SaveQuestion &) {
            ADD_FAILURE() << "asked for an opaque picture";
            return 1;
        }));
    }

    // The question names the format; Cancel is the default and Escape.
    const struct {
        // Both EPS types share one name in the question, while the JPEG-compressed TIFF is named
        // by its compression, since other TIFFs do have alpha.
        ExportType type;
        const char *informative;
    } named[] = {
        {ExportType::JPEG, "JPEG has no transparency: transparent areas become white."},
        {ExportType::EPS, "EPS has no transparency: transparent areas become white."},
        {ExportType::EPSJPEG, "EPS has no transparency: transparent areas become white."},
        {ExportType::TIFFJPEG, "JPEG-compressed TIFF has no transparency: transparent areas become white."},
    };
    for (const auto &n : named) {
        const std::optional<SaveQuestion> question = flattenQuestion(*transparent, n.type);
        // An ASSERT, because the lines after it read through the optional, which must not be empty
        // there.
        ASSERT_TRUE(question);
        EXPECT_EQ(question->text, QStringLiteral("Flatten onto white?"));
        EXPECT_EQ(question->informative, QLatin1String(n.informative));
        EXPECT_EQ(question->buttons, (QStringList{QStringLiteral("Flatten"), QStringLiteral("Cancel")}));
        // An index into the buttons above, where 0 is Flatten and 1 is Cancel.
        EXPECT_EQ(question->cancelButton, 1);
    }
}

TEST(SavedQualityNote, NamesTheQualityOfTheTypesWithJPEGData)
{
    EXPECT_EQ(savedQualityNote(ExportType::JPEG, 85), QStringLiteral("Saved at JPEG quality 85"));
    EXPECT_EQ(savedQualityNote(ExportType::EPSJPEG, 40), QStringLiteral("Saved at JPEG quality 40"));
    // A quality of 0 means none was chosen, and the note then gives the default of 75 instead of
    // the 0.
    EXPECT_EQ(savedQualityNote(ExportType::TIFFJPEG, 0), QStringLiteral("Saved at JPEG quality 75"));
    for (const ExportType type : {ExportType::TIFF, ExportType::TIFFLZW, ExportType::EPS, ExportType::PNG})
        EXPECT_TRUE(savedQualityNote(type, 85).isEmpty()) << int(type);
}

TEST(SaveQuestionTexts, GoThroughTheTranslation)
{
    // Installed before any text is made, because the question holds finished strings that a later
    // translator would not change. The pointer keeps it alive to the end of the test, and a
    // QTranslator removes itself when destroyed.
    const std::unique_ptr<QTranslator> marked = installMarkedTranslation();
    ASSERT_TRUE(marked);
    const std::optional<SaveQuestion> question = flattenQuestion(*picture(true), ExportType::JPEG);
    ASSERT_TRUE(question);
    QStringList texts = {question->title, question->text, question->informative,
                         savedQualityNote(ExportType::JPEG, 80)};
    texts << question->buttons;
    for (const QString &text : texts)
        EXPECT_TRUE(isMarkedText(text)) << text.toStdString();
    // The save dialog's field, made once and kept, is in the template.
    EXPECT_TRUE(translationTemplateSources().contains(QStringLiteral("JPEG quality:")));
}

// Documents saved through the application with the dialog and questions
// answered here.
class SavingAsks : public AppDocumentFixture {
protected:
    void SetUp() override
    {
        AppDocumentFixture::SetUp();
        // Reads `answer` at the moment of asking, so a test can change it between two saves
        // without setting the handler again.
        app().setQuestionHandler([this](const QString &, const QString &text, const QStringList &buttons) {
            questions << text;
            questionButtons << buttons;
            return answer;
        });
        app().setPanelHandler([this](QFileDialog &dialog) {
            dialog.selectFile(panelPath);
            // Picks the filter by the number of the type, which relies on the dialog listing its
            // filters in the order of ExportType.
            dialog.selectNameFilter(dialog.nameFilters().value(int(panelType)));
            auto *field = dialog.findChild<QSpinBox *>(QStringLiteral("jpegQuality"));
            EXPECT_TRUE(field);
            if (field) {
                // Noted before the field is changed, so this is what the dialog proposed and not
                // what the test put in.
                offeredQuality = field->value();
                if (panelQuality)
                    field->setValue(panelQuality);
            }
            return true;
        });
    }

    // A PNG file of the picture, opened as a document.
    ImageFile *openPNG(const QString &name, const CompactBitmap &bitmap)
    {
        // PNG is lossless and keeps the alpha plane, so the document opens with the transparency
        // of the bitmap handed in.
        const QString path = writtenFile(dir.path(), name, bitmapData(bitmap, ExportType::PNG, ImageMetadata()));
        return open(path);
    }

    // Save a Copy through the dialog; the file the type writes.
    QString saveCopy(ImageFile *document, const QString &base, ExportType type, bool *saved)
    {
        // The path goes in without an extension and comes back with that of the type, which the
        // application is expected to add. It is returned after a refused save too, so callers can
        // check that no file is there.
        panelPath = dir.filePath(base);
        panelType = type;
        *saved = app().saveImageAs(document, 12);
        return panelPath + QLatin1Char('.') + extensionForExportType(type);
    }

    QStringList questions;
    // Grows with each question. Tests that clear `questions` leave this list alone, so its index
    // counts from the start of the test.
    QList<QStringList> questionButtons;
    // What the number means depends on the question: 1 is Cancel when flattening but Don't Save
    // when a window closes.
    int answer = 1;
    QString panelPath;
    ExportType panelType = ExportType::TIFF;
    // 0 leaves the field as offered. It cannot be mistaken for a choice, as the field starts at 1.
    int panelQuality = 0;
    int offeredQuality = 0;
};

// The handler gets the question and its explanation as one text with an empty line between them;
// %1 is the encoder's format name.
const QString kFlattenText =
    QStringLiteral("Flatten onto white?\n\n%1 has no transparency: transparent areas become white.");

TEST_F(SavingAsks, OnlyTransparencyToATypeWithoutAlphaAndCancelWritesNothing)
{
    ImageFile *opaque = openPNG(QStringLiteral("opaque.png"), *picture(false));
    ImageFile *transparent = openPNG(QStringLiteral("clear.png"), *picture(true));
    ASSERT_TRUE(opaque && transparent);
    // Confirms that the alpha survived writing and reading the PNG. Without it no type would ask
    // and the loop would prove nothing.
    ASSERT_FALSE(transparent->bitmap()->isOpaque());

    for (const Encoder &encoder : encoders()) {
        for (ImageFile *document : {opaque, transparent}) {
            const bool asks = document == transparent && flattens(encoder.type);
            SCOPED_TRACE(std::string(encoder.name) + (document == transparent ? " transparent" : " opaque"));
            questions.clear();
            answer = 1; // Cancel
            bool saved = false;
            // Encoder and document both go into the name, so a file from an earlier pass cannot
            // pass for one written in this one.
            const QString base = QStringLiteral("%1-%2").arg(QLatin1String(encoder.name),
                                                             QFileInfo(document->filename()).completeBaseName());
            const QString path = saveCopy(document, base, encoder.type, &saved);
            EXPECT_EQ(questions.size(), asks ? 1 : 0);
            EXPECT_EQ(saved, !asks);
            EXPECT_EQ(QFileInfo::exists(path), !asks);
            if (!asks)
                continue;
            // value(0) gives an empty string for an empty list, so a question that was not asked
            // is a failed check and not a crash.
            EXPECT_EQ(questions.value(0), kFlattenText.arg(QLatin1String(encoder.formatName)));
            EXPECT_EQ(questionButtons.value(0), (QStringList{QStringLiteral("Flatten"), QStringLiteral("Cancel")}));
            // Flatten writes it.
            answer = 0;
            // The same name as the cancelled save, which left no file, so the bytes found next
            // come from this call.
            saveCopy(document, base, encoder.type, &saved);
            EXPECT_TRUE(saved);
            EXPECT_TRUE(fileBytes(path).size() > 0);
        }
    }
    // Choosing Cancel is not a failure, so none of the refused saves may have raised an alert.
    EXPECT_TRUE(appAlerts().isEmpty()) << appAlerts().join(QLatin1Char('\n')).toStdString();

    // Save As over a file that is there: Cancel leaves its bytes, and the
    // document keeps its name and edited mark.
    const QString old = writtenFile(dir.path(), QStringLiteral("old.jpg"), QByteArray("the old file"));
    const QString name = transparent->filename();
    // Set by hand, since a freshly opened document has no edits and a save that wrongly cleared
    // the mark would go unnoticed.
    transparent->setEdited(true);
    answer = 1;
    // Set directly and not through saveCopy(), which would report the path with a second
    // extension.
    panelPath = old;
    panelType = ExportType::JPEG;
    EXPECT_FALSE(app().saveImageAs(transparent, 11));
    EXPECT_EQ(fileBytes(old), QByteArray("the old file"));
    EXPECT_EQ(transparent->filename(), name);
    EXPECT_TRUE(transparent->isEdited());
    // Saving in place as its own PNG asks nothing.
    questions.clear();
    EXPECT_TRUE(app().autosaveImage(transparent));
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(SavingAsks, FlattenWritesTheBatchCommandsFile)
{
    // One file on disk feeds both sides: the document opens it here and the batch command reads it
    // below.
    const QString source = writtenFile(dir.path(), QStringLiteral("clear.png"),
                                       bitmapData(*picture(true), ExportType::PNG, ImageMetadata()));
    ImageFile *document = open(source);
    ASSERT_TRUE(document);
    answer = 0;
    for (const Encoder &encoder : encoders()) {
        if (!flattens(encoder.type))
            continue;
        SCOPED_TRACE(encoder.name);
        bool saved = false;
        const QString window =
            saveCopy(document, QStringLiteral("window-%1").arg(QLatin1String(encoder.name)), encoder.type, &saved);
        ASSERT_TRUE(saved) << appAlerts().join(QLatin1Char('\n')).toStdString();
        const QString batch =
            dir.filePath(QStringLiteral("batch-%1.%2").arg(QLatin1String(encoder.name), encoder.extension()));
        QProcess run;
        run.start(batchExecutable(),
                  {QStringLiteral("convert"), source, QStringLiteral("-o"), batch, QStringLiteral("--format"),
                   QLatin1String(encoder.name)});
        // Waits a minute at most, so a command that hangs fails the test and does not block the
        // run.
        ASSERT_TRUE(run.waitForFinished(60000));
        // The message is only evaluated when the check fails. Otherwise the error output stays
        // unread for the next check, which would find nothing if it had been taken here.
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        // The batch command says what it did; the window asked instead.
        EXPECT_TRUE(QString::fromUtf8(run.readAllStandardError()).contains(QStringLiteral("flattened onto white")));
        const QByteArray written = fileBytes(window);
        // Two files that could not be read would both be empty and compare as equal.
        ASSERT_FALSE(written.isEmpty());
        EXPECT_EQ(written, fileBytes(batch));
    }
}

TEST_F(SavingAsks, TheDialogsQualityReachesTheEncoder)
{
    // Opaque, so no flatten question comes up and the answer 1 left in the fixture, Cancel, does
    // not stop these saves.
    ImageFile *document = openPNG(QStringLiteral("photo.png"), *picture(false));
    ASSERT_TRUE(document);
    const std::unique_ptr<CompactBitmap> opaque = picture(false);
    // Offered at the preference (75 unless set).
    panelQuality = 0;
    bool saved = false;
    saveCopy(document, QStringLiteral("offered"), ExportType::JPEG, &saved);
    EXPECT_TRUE(saved);
    EXPECT_EQ(offeredQuality, 75);

    // One below and one above the default of 75, so an encoder that ignored the dialog fails for
    // both.
    for (const int quality : {30, 92}) {
        SCOPED_TRACE(quality);
        panelQuality = quality;
        const QString jpeg = saveCopy(document, QStringLiteral("q%1").arg(quality), ExportType::JPEG, &saved);
        ASSERT_TRUE(saved);
        EXPECT_EQ(qualityOf(fileBytes(jpeg)), quality);
        // The other types with JPEG data: the bytes of that quality, not
        // the default's.
        for (const ExportType type : {ExportType::EPSJPEG, ExportType::TIFFJPEG}) {
            const QString path = saveCopy(document, QStringLiteral("q%1-%2").arg(quality).arg(int(type)), type, &saved);
            ASSERT_TRUE(saved);
            // Encoded straight from the document's bitmap and metadata with the quality passed by
            // hand, so a difference can only come from what the application handed on.
            const QByteArray expected = bitmapData(*document->bitmap(), type, document->metadata(), nullptr, quality);
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_EQ(fileBytes(path), expected) << int(type);
            // Shows that the quality changes the bytes of this type at all. If it did not, the
            // comparison above would pass with any quality.
            EXPECT_NE(expected, bitmapData(*document->bitmap(), type, document->metadata(), nullptr, 75));
        }
        // The window says the quality written.
        EXPECT_EQ(document->window()->progressText()->text(), QStringLiteral("Saved at JPEG quality %1").arg(quality));
    }
}

TEST_F(SavingAsks, TheQualityFieldShowsForTheTypesWithJPEGData)
{
    ImageFile *document = openPNG(QStringLiteral("photo.png"), *picture(false));
    ASSERT_TRUE(document);
    QFileDialog *panel = app().savePanel();
    auto *field = panel->findChild<QSpinBox *>(QStringLiteral("jpegQuality"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->minimum(), 1);
    EXPECT_EQ(field->maximum(), 100);
    EXPECT_FALSE(field->accessibleName().isEmpty());
    // The user picks the format in the dialog's type box.
    auto *types = panel->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(types);
    for (const Encoder &encoder : encoders()) {
        SCOPED_TRACE(encoder.name);
        types->setCurrentIndex(int(encoder.type));
        // Setting the index from code changes the box but does not send the signals of a user's
        // choice, so they are sent by hand.
        Q_EMIT types->textActivated(types->currentText());
        Q_EMIT types->activated(types->currentIndex());
        // Asks whether the field itself was hidden. isVisible() would be false for every type
        // while the dialog around it is not on screen.
        EXPECT_EQ(!field->isHidden(), encoder.options.quality);
    }
}

TEST_F(SavingAsks, SaveOfAJPEGSaysTheQualityItTook)
{
    QSpinBox *preference = Preferences::sharedInstance(app().host()).jpegQualityField();
    // The preference is shared beyond this test. A destructor puts 75 back even when an ASSERT
    // leaves the test early, and other tests count on that default.
    struct Restore {
        QSpinBox *field;
        ~Restore() { field->setValue(75); }
    } restore{preference};
    ImageFile *document = openPNG(QStringLiteral("photo.png"), *picture(false));
    ASSERT_TRUE(document);
    bool saved = false;
    panelQuality = 0;
    // Makes the JPEG file to work on. Its note goes to the window of the PNG document, so the
    // window opened next starts without one.
    saveCopy(document, QStringLiteral("photo"), ExportType::JPEG, &saved);
    ImageFile *jpeg = open(dir.filePath(QStringLiteral("photo.jpg")));
    ASSERT_TRUE(jpeg);
    QLabel *line = jpeg->window()->progressText();
    EXPECT_TRUE(line->isHidden());
    // Two settings in a row, so the second pass fails if the line still shows the text of the
    // first.
    for (const int setting : {40, 75}) {
        preference->setValue(setting);
        // Saving in place opens no dialog, so the quality has to come from the preference and not
        // from `panelQuality`.
        ASSERT_TRUE(app().autosaveImage(jpeg));
        EXPECT_FALSE(line->isHidden());
        EXPECT_EQ(line->text(), QStringLiteral("Saved at JPEG quality %1").arg(setting));
        EXPECT_EQ(qualityOf(fileBytes(jpeg->filename())), setting);
    }
    // A save without JPEG data says nothing.
    ImageFile *png = open(dir.filePath(QStringLiteral("photo.png")));
    ASSERT_TRUE(png);
    ASSERT_TRUE(app().autosaveImage(png));
    EXPECT_TRUE(png->window()->progressText()->isHidden());
}

TEST_F(SavingAsks, APictureFromTheClipboardAsksBeforeItsWindowCloses)
{
    // Not deleted here, because the clipboard takes ownership of the data set on it.
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), bitmapData(*picture(false), ExportType::PNG, ImageMetadata()));
    app().pasteboard()->setMimeData(data);
    ImageFile *document = app().newDocument();
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->isEdited());

    // A step and its undo bring back the picture, which is still in no file.
    EditHistory &history = document->history();
    // The bitmap is left unchanged between the two calls, since only the count of steps matters
    // here.
    history.willCommit(*document->bitmap(), *app().tools()[0], QStringLiteral("Step"));
    history.didCommit();
    app().undo();
    // Position 0 usually means nothing to save. Here the edited mark has to stay, as the starting
    // picture itself was not saved.
    EXPECT_EQ(history.current(), 0);
    EXPECT_TRUE(document->isEdited());

    const QString question = QStringLiteral("Save changes to Clipboard Image?");
    answer = 2; // Cancel
    // close() returns false when the window refuses, which is how Cancel shows to the caller.
    EXPECT_FALSE(document->window()->close());
    EXPECT_EQ(questions, QStringList{question});
    EXPECT_EQ(questionButtons.value(0).size(), 3);
    EXPECT_TRUE(document->window()->isVisible());

    // Quitting asks as well, without Cancel; Don't Save lets it go.
    questions.clear();
    answer = 1;
    EXPECT_TRUE(app().applicationShouldTerminate());
    EXPECT_EQ(questions, QStringList{question});
    // Index 1 is the question asked on quitting; the one from closing the window is still at 0.
    EXPECT_EQ(questionButtons.value(1).size(), 2);
    // Pending events run first, so that closing can finish before the list of documents is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(app().documents().isEmpty());
}

} // namespace
