// What every tool of the catalogue owes, checked for each of them from its
// description alone: a tool added to the catalogue is held to all of it.

#include "ActionRecord.h"
#include "CompactBitmap.h"
#include "FieldValue.h"
#include "Module.h"
#include "PropertyListText.h"
#include "SliderFieldPane.h"
#include "ToolCatalog.h"
#include "ToolPane.h"
#include "ToolTestSupport.h"
#include "WidgetAudit.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <tuple>

// Test names and messages show the tool's name.
void PrintTo(const ToolDescription *tool, std::ostream *os) { *os << tool->name.toStdString(); }

namespace {

// Another value than the default for every field, inside its slider's
// range: 0.1, 0.3, 0.6, ... of the way up, plus 0.5. Odd rows are written
// with an exponent ("-3.95e1"), as a user may type them.
QStringList settingTexts(const ToolDescription &tool)
{
    // For a range of -100 to 100, row 0 gives -100 + 200 * 0.1 + 0.5 = -79.5 and row 1 gives
    // -39.5, written as -3.95e1. From the seventh row on, the fractions repeat.
    const double fractions[] = {0.1, 0.3, 0.6, 0.75, 0.9, 0.2};
    QStringList texts;
    for (size_t row = 0; row < tool.fields.size(); ++row) {
        const ToolField &field = tool.fields[row];
        const double value = field.minimum + (field.maximum - field.minimum) * fractions[row % 6] + 0.5;
        texts << (row % 2 ? QString::number(value / 10.0, 'g', 6) + QStringLiteral("e1")
                          : QString::number(value, 'f', 1));
    }
    return texts;
}

QStringList defaultTexts(const ToolDescription &tool)
{
    QStringList texts;
    for (const ToolField &field : tool.fields)
        texts << field.defaultText;
    return texts;
}

QStringList fieldTexts(const Module &engine)
{
    QStringList texts;
    for (int row = 0; row < engine.fieldCount(); ++row)
        texts << engine.fieldText(row);
    return texts;
}

// Every byte value in every channel: pixel (x, y) is (x, y, x ^ y), smooth
// in red and green, rough in blue.
std::shared_ptr<CompactBitmap> richImage()
{
    std::vector<Pixel> pixels;
    // Rows run on the outside, as the bitmap is filled row by row. Red and green change by at most
    // 1 between neighbours, while blue can jump by 255: in row 127 it goes from 0 at x = 127 to
    // 255 at x = 128. This gives tools that look at neighbouring pixels both small and large
    // differences to work on.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            pixels.push_back({uint8_t(x), uint8_t(y), uint8_t(x ^ y)});
    return bitmapOf(256, 256, pixels);
}

// The pixel bytes of two bitmaps of one size are the same (padding aside).
bool samePixels(const CompactBitmap &a, const CompactBitmap &b)
{
    // The sizes must agree first, since the loop reads b with a's width and height.
    if (a.pixelsWide() != b.pixelsWide() || a.pixelsHigh() != b.pixelsHigh())
        return false;
    // Compares three bytes per pixel, one row at a time, because rows may end in padding whose
    // content doesn't matter.
    for (int y = 0; y < a.pixelsHigh(); ++y)
        if (std::memcmp(a.bytesAt(0, y), b.bytesAt(0, y), size_t(3) * size_t(a.pixelsWide())) != 0)
            return false;
    return true;
}

// The record without its UpdateTime line, for comparing two records.
QString withoutTime(const QString &record)
{
    QStringList lines = record.split(QLatin1Char('\n'));
    // The prefix includes the indent of four spaces, so a line with that key at another depth
    // stays in the comparison.
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("    UpdateTime = ")); });
    return lines.join(QLatin1Char('\n'));
}

// Runs each test once per catalogue entry, with a new fixture and so a new host whose edit and
// redraw counts start afresh. The engines are used through the Module interface alone, which is
// what lets one test body serve different tools.
class ToolContract : public ::testing::TestWithParam<const ToolDescription *> {
protected:
    ToolContract() { host.hasDocument = false; }

    // Refers to the catalogue's own entry and not to a copy, so the tests can compare addresses
    // with &tool().
    const ToolDescription &tool() const { return *GetParam(); }
    // A fresh engine with its fields at `texts` (the defaults without),
    // tables built.
    std::unique_ptr<Module> engineAt(const QStringList &texts = {})
    {
        std::unique_ptr<Module> engine = tool().make(host);
        // With no texts the loop does nothing, and the rebuild below works from the defaults the
        // engine was made with.
        for (int row = 0; row < texts.size(); ++row)
            engine->setFieldText(row, texts[row]);
        engine->parametersChanged(nullptr);
        return engine;
    }
    // What the engine's preview makes of (a copy of) `image`.
    static CompactBitmap previewOf(Module &engine, const CompactBitmap &image)
    {
        // The engine gets its own copy of the image, so the caller's pixels remain available for
        // comparison.
        preview(engine, std::make_shared<CompactBitmap>(image));
        // Returns a copy of the destination, so a later preview or a direct write to the engine's
        // bitmap can't change a result already taken.
        return CompactBitmap(*engine.destination());
    }

    FakeHost host;
};

std::string toolTestName(const testing::TestParamInfo<const ToolDescription *> &info)
{
    // GoogleTest doesn't accept hyphens in test names, but tool names may contain them. The name
    // is copied first because replace works in place.
    return QString(info.param->name).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
}

TEST_P(ToolContract, DescriptionIsWholeAndTheEngineFollowsIt)
{
    const QRegularExpression lowerCase(QStringLiteral("^[a-z][a-z0-9-]*$"));
    const QRegularExpression bareWord(QStringLiteral("^[A-Za-z]+$"));
    EXPECT_TRUE(lowerCase.match(tool().name).hasMatch()) << tool().name.toStdString();
    EXPECT_FALSE(tool().title.isEmpty());
    EXPECT_TRUE(bareWord.match(tool().moduleName).hasMatch()) << tool().moduleName.toStdString();
    // Both lookups must return this very entry, so two tools that share a name or an action title
    // can't both pass.
    EXPECT_EQ(findTool(tool().name), &tool());
    EXPECT_EQ(findToolTitled(tool().actionTitle), &tool());
    ASSERT_FALSE(tool().fields.empty());
    QSet<QString> keys;
    QSet<QString> recordKeys;
    const QStringList setting = settingTexts(tool());
    for (size_t row = 0; row < tool().fields.size(); ++row) {
        const ToolField &field = tool().fields[row];
        SCOPED_TRACE(field.key.toStdString());
        EXPECT_TRUE(lowerCase.match(field.key).hasMatch());
        keys.insert(field.key);
        EXPECT_FALSE(field.label.isEmpty());
        // A record key is optional, but one that is given must be a bare word of letters.
        if (!field.recordKey.isEmpty()) {
            EXPECT_TRUE(bareWord.match(field.recordKey).hasMatch()) << field.recordKey.toStdString();
            recordKeys.insert(field.recordKey);
        }
        EXPECT_TRUE(isWholeNumber(field.defaultText)) << field.defaultText.toStdString();
        EXPECT_LT(field.minimum, field.maximum);
        // The setting the tests below use changes every field.
        EXPECT_NE(fieldNumericValue(setting[qsizetype(row)]), fieldNumericValue(field.defaultText));
    }
    // The set merges equal keys, so a smaller count means that two fields share one.
    EXPECT_EQ(keys.size(), qsizetype(tool().fields.size())) << "keys name one field each";

    std::unique_ptr<Module> engine = tool().make(host);
    ASSERT_TRUE(engine);
    // Checks identity and not equal content: the engine must point to the entry it was made from.
    EXPECT_EQ(engine->description(), &tool());
    EXPECT_EQ(engine->fieldKeys(), tool().keys());
    EXPECT_EQ(fieldTexts(*engine), defaultTexts(tool()));
    // The title is copied before its spaces are removed, as remove would otherwise change the
    // description itself.
    EXPECT_EQ(engine->nibName(), QString(tool().title).remove(QLatin1Char(' ')));
}

TEST_P(ToolContract, DefaultsLeaveEveryByteAlone)
{
    const std::shared_ptr<CompactBitmap> image = richImage();
    // This engine has had no parametersChanged call, so its initial tables are tested. The next
    // check covers tables rebuilt from the default texts, which could go wrong separately.
    EXPECT_TRUE(samePixels(previewOf(*tool().make(host), *image), *image)) << "a new engine";
    EXPECT_TRUE(samePixels(previewOf(*engineAt(), *image), *image)) << "the defaults' tables";
    // Guards the two checks above: an engine that never changed a pixel would pass them as well.
    EXPECT_FALSE(samePixels(previewOf(*engineAt(settingTexts(tool())), *image), *image))
        << "the setting changes pixels";
}

TEST_P(ToolContract, ResetRestoresTheDefaults)
{
    const std::shared_ptr<CompactBitmap> image = richImage();
    std::unique_ptr<Module> engine = engineAt(settingTexts(tool()));
    // Makes sure there is something to reset, or the comparison at the end would prove nothing.
    ASSERT_FALSE(samePixels(previewOf(*engine, *image), *image));

    // The spy and the redraw count start after the setup, so they see the reset alone.
    QSignalSpy resets(engine.get(), &Module::fieldsReset);
    const int redraws = host.redraws;
    engine->resetInspector();
    EXPECT_EQ(fieldTexts(*engine), defaultTexts(tool()));
    EXPECT_EQ(resets.count(), 1);
    // One redraw for the whole reset, however many fields the tool has.
    EXPECT_EQ(host.redraws, redraws + 1);
    // The tables are the defaults' again.
    EXPECT_TRUE(samePixels(previewOf(*engine, *image), previewOf(*engineAt(), *image)));
}

TEST_P(ToolContract, ProcessRowTouchesOnlyItsRun)
{
    // 6 x 3: rows of 18 pixel bytes padded to 24.
    std::unique_ptr<Module> engine = engineAt(settingTexts(tool()));
    // The reference is a separate copy, which the memset on the engine's own destination below
    // leaves intact.
    const CompactBitmap reference = previewOf(*engine, *bitmapOf(6, 3, assortedPixels(18, 4242)));
    CompactBitmap &out = *engine->destination();
    // The source must be another bitmap, or the fill below would destroy the input the row is
    // computed from.
    ASSERT_NE(engine->source(), engine->destination());
    ASSERT_EQ(out.bytesPerRow(), 24);
    const size_t bytes = size_t(out.bytesPerRow()) * size_t(out.pixelsHigh());
    // Fills the padding too, so the loop also notices writes past the end of a row's pixels.
    std::memset(out.bitmapData(), 0xA5, bytes);

    // Asks for column 2, row 1 and 3 pixels. Row 1 starts at byte 24 and two pixels take 6 bytes,
    // so the run covers bytes 30 to 38.
    engine->processRowAt(2, 1, 3);

    // Pixels 2 ... 4 of row 1, as the whole preview had them.
    const size_t first = 24 + 6;
    // Inside the run every differing byte is reported. Outside it the first one ends the test,
    // which keeps a stray write from flooding the output.
    for (size_t i = 0; i < bytes; ++i) {
        if (i >= first && i < first + 9)
            EXPECT_EQ(out.bitmapData()[i], reference.bitmapData()[i]) << "byte " << i;
        else
            ASSERT_EQ(out.bitmapData()[i], 0xA5) << "byte " << i << " outside the run";
    }
}

TEST_P(ToolContract, CommitProcessesInPlaceLikeThePreview)
{
    // 5 x 4 (rows of 15 bytes padded to 16) with assorted colours.
    auto image = bitmapOf(5, 4, assortedPixels(20, 12345));
    // Five pixels fill bytes 0 to 14 of each row, so byte 15 is padding. Its mark shows later
    // whether commit wrote beyond the pixels.
    for (int y = 0; y < 4; ++y)
        image->bitmapData()[size_t(y) * image->bytesPerRow() + 15] = 0x5A;
    std::unique_ptr<Module> engine = engineAt(settingTexts(tool()));
    // Has to be taken before the commit, which overwrites the image. The preview itself works on a
    // copy.
    const CompactBitmap reference = previewOf(*engine, *image);
    ASSERT_FALSE(samePixels(reference, *image));

    QSignalSpy resets(engine.get(), &Module::fieldsReset);
    // Hands over the image itself and not a copy, so the result can be read from it after the
    // commit.
    engine->setCurrentBitmap(image);
    engine->commit(engine.get());

    EXPECT_TRUE(samePixels(*image, reference));
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(image->bitmapData()[size_t(y) * image->bytesPerRow() + 15], 0x5A) << "padding of row " << y;
    // The commit must reach the host as exactly one edit.
    EXPECT_EQ(host.edits, 1);
    // Commit ends with a reset.
    EXPECT_EQ(fieldTexts(*engine), defaultTexts(tool()));
    EXPECT_EQ(resets.count(), 1);
    // Equal texts don't prove that the tables were rebuilt, so the output of the committed engine
    // is compared with that of a fresh one.
    const std::shared_ptr<CompactBitmap> rich = richImage();
    EXPECT_TRUE(samePixels(previewOf(*engine, *rich), previewOf(*engineAt(), *rich)));
}

// vivenza-batch runs the very code of the window: `apply` over the sample
// image gives, byte for byte, what activating the tool, typing its fields
// and committing gives in process.
TEST_P(ToolContract, BatchEqualsTheCommit)
{
    const QStringList setting = settingTexts(tool());
    QTemporaryDir dir;
    const QString output = dir.filePath(tool().name + QStringLiteral(".tiff"));
    QStringList arguments{QStringLiteral("apply"), QStringLiteral("--tool"), tool().name};
    // Each field becomes one key=value argument. The texts with an exponent go through unchanged,
    // so the batch program has to read numbers just as the engine does.
    for (size_t row = 0; row < tool().fields.size(); ++row)
        arguments << QStringLiteral("--set") << tool().fields[row].key + QLatin1Char('=') + setting[qsizetype(row)];
    arguments << sampleImage() << QStringLiteral("-o") << output;
    QProcess batch;
    batch.start(batchExecutable(), arguments);
    // The exit code and the output file mean something only once the process has ended. It gets
    // two minutes.
    ASSERT_TRUE(batch.waitForFinished(120000)) << "vivenza-batch did not finish";
    ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    const auto written = CompactBitmap::initWithContentsOfFile(output);
    ASSERT_TRUE(written);

    // The same in process: the image in front, the tool activated, the
    // fields typed, Commit.
    std::shared_ptr<CompactBitmap> image = CompactBitmap::initWithContentsOfFile(sampleImage());
    ASSERT_TRUE(image);
    // The commit changes the bitmap in place, so the last check needs a copy of the original.
    const CompactBitmap original(*image);
    // The host needs its bitmap before the tool is activated, since activation is where the engine
    // takes up the image in front.
    host.bitmap = image;
    std::unique_ptr<Module> engine = tool().make(host);
    engine->inspectorDidChangeTo(nullptr, nullptr);
    for (int row = 0; row < setting.size(); ++row)
        engine->setFieldText(row, setting[row]);
    // One rebuild after the last field is enough, and it must come before the commit.
    engine->parametersChanged(nullptr);
    engine->commit(nullptr);

    // Compares decoded pixels, so how the TIFF was encoded plays no part.
    EXPECT_TRUE(samePixels(*written, *image));
    EXPECT_FALSE(samePixels(original, *image)) << "the tool changed nothing";
}

TEST_P(ToolContract, RecordRoundTrips)
{
    const QString text = engineAt(settingTexts(tool()))->quillaryActionRepresentation();
    // Text -> value -> text gives the same bytes.
    PropertyListTextError parseError;
    const PropertyList given = propertyListFromText(text, &parseError);
    ASSERT_TRUE(given.isDictionary()) << parseError.toString().toStdString();
    // Requires the same bytes and not just equal values, so the order of keys, the indent and the
    // quoting have to survive as well.
    EXPECT_EQ(actionRecordText(given), text);
    // As does its pasteboard form.
    EXPECT_EQ(propertyListFromText(actionPasteboardText(text)).at(0), PropertyList(text));

    // The record names its tool, and a fresh engine given its values writes
    // the same record.
    PropertyList record;
    const ToolDescription *named = nullptr;
    QString error;
    // Fills in both the record and the tool it names. Being fatal, it keeps the lines below from
    // using them after a failure.
    ASSERT_TRUE(actionRecordOf(given, &record, &named, &error)) << error.toStdString();
    EXPECT_EQ(named, &tool());
    // Starts from the defaults, so each changed value in its record must come from the record it
    // is given.
    std::unique_ptr<Module> copy = engineAt();
    ASSERT_TRUE(copy->takeActionRecord(record, &error)) << error.toStdString();
    // The time line is left out because the two records are written at different moments.
    EXPECT_EQ(withoutTime(copy->quillaryActionRepresentation()), withoutTime(text));
    // Shows that the setting appears in the record at all. If it didn't, the comparison above
    // would hold without any value being carried over.
    EXPECT_NE(withoutTime(engineAt()->quillaryActionRepresentation()), withoutTime(text));
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ToolContract, ::testing::ValuesIn(toolCatalog()), toolTestName);

// --- the panes ------------------------------------------------------------

class ToolPaneContract : public ToolContract {
protected:
    // Runs before the test body, because the widgets and the translator need an application
    // object.
    ToolPaneContract() { ensureApplication(); }

    // Where a slider of the row stands for a field's text.
    int sliderPlace(const QSlider &slider, const QString &text) const
    {
        // Scales, rounds and only then clamps, so a text beyond the range stands at the slider's
        // end. At a scale of 100, -39.5 would stand at -3950.
        return std::clamp(roundToInt32(fieldNumericValue(text) * SliderFieldPane::kSliderScale), slider.minimum(),
                          slider.maximum());
    }
};

TEST_P(ToolPaneContract, ShowsTheDescriptionAndTheEngineTexts)
{
    std::unique_ptr<Module> engine = tool().make(host);
    const QStringList setting = settingTexts(tool());
    // The texts are set before the pane exists, so it has to read them from the engine when it is
    // built instead of showing the defaults.
    for (int row = 0; row < setting.size(); ++row)
        engine->setFieldText(row, setting[row]);
    const std::unique_ptr<QWidget> pane = makeToolPane(*engine);
    ASSERT_TRUE(pane) << "every tool of the catalogue has a pane";
    EXPECT_EQ(pane->windowTitle(), tool().title) << "the tool panel's name for it";

    // Relies on the pane creating its fields in the order of the description's rows, as the index
    // is used as the row number from here on.
    const QList<QLineEdit *> fields = pane->findChildren<QLineEdit *>();
    ASSERT_EQ(fields.size(), qsizetype(tool().fields.size()));
    for (int row = 0; row < setting.size(); ++row)
        EXPECT_EQ(fields[row]->text(), setting[row]) << "row " << row;

    // A pane is either the common one with rows of sliders or one of the tool's own. The cast
    // tells them apart and gives access to the sliders by row.
    if (auto *rows = qobject_cast<SliderFieldPane *>(pane.get())) {
        QStringList labels;
        for (const QLabel *label : pane->findChildren<QLabel *>())
            labels << label->text();
        QStringList described;
        for (const ToolField &field : tool().fields)
            described << field.label;
        // Comparing whole lists also catches a label too many, a missing one or a wrong order.
        EXPECT_EQ(labels, described);
        for (int row = 0; row < setting.size(); ++row) {
            SCOPED_TRACE(testing::Message() << "row " << row);
            const ToolField &field = tool().fields[size_t(row)];
            const QSlider *slider = rows->slider(row);
            ASSERT_TRUE(slider);
            // The row accessor and the search through the children must lead to the same widget.
            EXPECT_EQ(rows->field(row), fields[row]);
            EXPECT_EQ(slider->minimum(), roundToInt32(field.minimum * SliderFieldPane::kSliderScale));
            EXPECT_EQ(slider->maximum(), roundToInt32(field.maximum * SliderFieldPane::kSliderScale));
            EXPECT_EQ(slider->value(), sliderPlace(*slider, setting[row]));
        }
    } else {
        // A pane of its own names each field in its tip.
        for (int row = 0; row < setting.size(); ++row)
            EXPECT_EQ(fields[row]->toolTip(), tool().fields[size_t(row)].label) << "row " << row;
    }
}

TEST_P(ToolPaneContract, ShowsItsTextsInTheUsersLanguage)
{
    // Installed before the pane is built, so texts translated during construction pass through it.
    // The pointer must stay in scope, as destroying a QTranslator removes it from the application.
    const std::unique_ptr<QTranslator> marked = installMarkedTranslation();
    ASSERT_TRUE(marked);
    std::unique_ptr<Module> engine = tool().make(host);
    const std::unique_ptr<QWidget> pane = makeToolPane(*engine);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->windowTitle().toStdString(), markedText(tool().title).toStdString())
        << "the tool panel's name for it";

    // Every text the pane shows or speaks came through the translation, the
    // fields' names among them.
    const QStringList shown = widget_audit::shownTexts(pane.get(), true);
    // Texts without words, such as plain numbers, have nothing to translate and are let through.
    for (const QString &text : shown)
        EXPECT_TRUE(!widget_audit::hasWords(text) || isMarkedText(text)) << text.toStdString();
    // The loop above accepts a pane that leaves a field's name out, so each label is looked for by
    // itself.
    for (const ToolField &field : tool().fields)
        EXPECT_TRUE(shown.contains(markedText(field.label))) << field.label.toStdString();
}

TEST_P(ToolPaneContract, EveryControlHasANameInTheUsersLanguage)
{
    const std::unique_ptr<QTranslator> marked = installMarkedTranslation();
    ASSERT_TRUE(marked);
    std::unique_ptr<Module> engine = tool().make(host);
    const std::unique_ptr<QWidget> pane = makeToolPane(*engine);
    ASSERT_TRUE(pane);
    const QList<QWidget *> operable = widget_audit::operableWidgets(pane.get());
    // Covers every control a user can operate, also those that belong to no field, and names the
    // widget when its spoken name is untranslated.
    for (QWidget *control : operable) {
        const QString name = widget_audit::spokenName(control);
        EXPECT_TRUE(isMarkedText(name)) << widget_audit::describe(control).toStdString() << ": \"" << name.toStdString()
                                        << '"';
    }
    // Each field, and the slider of its row, says which of the tool's
    // fields it sets.
    const QList<QLineEdit *> fields = pane->findChildren<QLineEdit *>();
    ASSERT_EQ(fields.size(), qsizetype(tool().fields.size()));
    auto *rows = qobject_cast<SliderFieldPane *>(pane.get());
    for (int row = 0; row < fields.size(); ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        const std::string label = markedText(tool().fields[size_t(row)].label).toStdString();
        EXPECT_TRUE(operable.contains(fields[row]));
        EXPECT_EQ(widget_audit::spokenName(fields[row]).toStdString(), label);
        // A pane of the tool's own has no rows, so there only the fields are checked. In the
        // common pane, slider and field must carry the same name.
        if (rows) {
            EXPECT_TRUE(operable.contains(rows->slider(row)));
            EXPECT_EQ(widget_audit::spokenName(rows->slider(row)).toStdString(), label);
        }
    }
}

// Each slider is long enough for fine settings by hand, and a wheel notch
// over it moves its field by a hundredth of the slider's range (a tenth of
// that with Shift), as a change of the user's.
TEST_P(ToolPaneContract, SlidersAreLongAndTheWheelMovesAHundredthOfTheRange)
{
    std::unique_ptr<Module> engine = tool().make(host);
    const std::unique_ptr<QWidget> pane = makeToolPane(*engine);
    ASSERT_TRUE(pane);
    auto *rows = qobject_cast<SliderFieldPane *>(pane.get());
    if (!rows) {
        EXPECT_TRUE(pane->findChildren<QSlider *>().isEmpty()) << "a pane of its own has no field sliders";
        return;
    }
    pane->show();
    // The width is final only after the window has been laid out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    for (int row = 0; row < int(tool().fields.size()); ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        const ToolField &field = tool().fields[size_t(row)];
        QSlider *slider = rows->slider(row);
        ASSERT_TRUE(slider);
        EXPECT_GE(slider->width(), 240);
        // Starting from the middle leaves room both ways, so neither end of the slider can cut a
        // step short. For -100 to 100, a notch up gives 2.0, and two notches down with Shift then
        // give 2.0 - 0.4 = 1.6.
        double value = (field.minimum + field.maximum) / 2.0;
        const double hundredth = (field.maximum - field.minimum) / 100.0;
        rows->field(row)->selectAll();
        QTest::keyClicks(rows->field(row), QString::number(value, 'f', 1));
        for (const auto &[modifiers, notches, moved] :
             {std::tuple{Qt::NoModifier, 1, hundredth}, std::tuple{Qt::ShiftModifier, -2, -hundredth / 5.0}}) {
            const int redraws = host.redraws;
            const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
            // Qt reports one wheel notch as an angle of 120, so the second case sends two downward
            // notches in a single event.
            QWheelEvent notch(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                              Qt::NoScrollPhase, false);
            // sendEvent returns after the event is handled, so the result can be checked at once.
            QCoreApplication::sendEvent(slider, &notch);
            value += moved;
            // The value is kept unrounded between the two steps, and only the expected text is cut
            // to one decimal.
            const QString expected = QString::asprintf("%.1f", value);
            EXPECT_EQ(rows->field(row)->text(), expected);
            EXPECT_EQ(engine->fieldText(row), expected);
            // One redraw per event, also when the event carries two notches.
            EXPECT_EQ(host.redraws, redraws + 1);
        }
    }
}

TEST_P(ToolPaneContract, EngineResetShowsTheDefaults)
{
    std::unique_ptr<Module> engine = tool().make(host);
    const std::unique_ptr<QWidget> pane = makeToolPane(*engine);
    ASSERT_TRUE(pane);
    pane->show();
    const QList<QLineEdit *> fields = pane->findChildren<QLineEdit *>();
    const QStringList setting = settingTexts(tool());
    ASSERT_EQ(fields.size(), setting.size());
    for (int row = 0; row < setting.size(); ++row) {
        // Selecting the old text makes the first key replace it, where it would otherwise be added
        // to.
        fields[row]->selectAll();
        QTest::keyClicks(fields[row], setting[row]);
    }
    EXPECT_EQ(fieldTexts(*engine), setting) << "typing reaches the engine";

    // Typing has caused redraws of its own, so the count is taken again before the reset.
    const int redraws = host.redraws;
    engine->resetInspector();
    const QStringList defaults = defaultTexts(tool());
    for (int row = 0; row < defaults.size(); ++row) {
        EXPECT_EQ(fields[row]->text(), defaults[row]) << "row " << row;
        // Fields and sliders are set back separately, so both are compared. A pane without slider
        // rows ends with the text check.
        if (auto *rows = qobject_cast<SliderFieldPane *>(pane.get())) {
            EXPECT_EQ(rows->slider(row)->value(), sliderPlace(*rows->slider(row), defaults[row])) << "row " << row;
        }
    }
    // A slider moved by the reset must not report back, or each such move would add a rebuild and
    // could write its own text over the default.
    EXPECT_EQ(host.redraws, redraws + 1) << "the controls' moves must not count as user changes";
}

// A derived fixture forms a suite of its own, so it needs its own instantiation. The tests of the
// base fixture aren't run again through it.
INSTANTIATE_TEST_SUITE_P(Catalogue, ToolPaneContract, ::testing::ValuesIn(toolCatalog()), toolTestName);

} // namespace
