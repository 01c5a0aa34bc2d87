// An exported history taken in the window (Load Preset, File > Open, a drop
// on a window or on the tool panel): after asking, its records become steps
// of the front picture's history, each run as vivenza-batch runs it and
// undone and redone as a commit is; a bad record is named and nothing is
// applied.

#include "AppTestSupport.h"
#include "ActionRecord.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "EditHistory.h"
#include "HeadlessEdit.h"
#include "ImageFile.h"
#include "ToolCatalog.h"
#include "ToolDescription.h"
#include "ToolInspector.h"
#include "Vivenza.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

// One step of a test chain, written as a user would fill in the tool's pane: field texts by key,
// which chainText turns into a record.
struct ChainStep {
    const char *tool;
    std::vector<std::pair<const char *, const char *>> fields; // key, text
};

// The records the panes export for the steps, as one list (what Export
// History writes).
QString chainText(const std::vector<ChainStep> &steps)
{
    // A tool that isn't found is reported and left out, so the list can come out shorter than the
    // steps given.
    QStringList records;
    for (const ChainStep &step : steps) {
        const ToolDescription *tool = findTool(QLatin1String(step.tool));
        // ASSERT_TRUE needs a function returning void, so the lookup is only expected here and the
        // null pointer is skipped by hand before it is used.
        EXPECT_TRUE(tool) << step.tool;
        if (!tool)
            continue;
        ToolFieldTexts fields;
        for (const auto &[key, text] : step.fields) {
            // toolRecordText takes fields by row, so each key is turned into its index among the
            // tool's keys. A key the tool doesn't have gives -1 and fails the expectation below.
            const int row = int(tool->keys().indexOf(QLatin1String(key)));
            EXPECT_GE(row, 0) << key;
            fields.append({row, QLatin1String(text)});
        }
        records << toolRecordText(*tool, fields);
    }
    return actionChainText(records);
}

// Answers the program's questions without showing them and keeps what was asked, so a test can
// check both the wording and that a question came up at all.
class HistoryChainTest : public AppDocumentFixture {
protected:
    void SetUp() override
    {
        AppDocumentFixture::SetUp();
        // The answer is read when the question comes, not now, so a test can still change it after
        // SetUp. The handler points at this fixture object; gtest makes a new one for each test,
        // so each SetUp has to install it again.
        app().setQuestionHandler([this](const QString &title, const QString &text, const QStringList &buttons) {
            asked << title + QStringLiteral(" | ") + text;
            offered = buttons;
            return answer;
        });
    }

    // Returns the path of a file in the test's directory. The QFile goes out of scope here, which
    // closes it and flushes the text before the caller reads it. A name used twice is overwritten.
    QString writeText(const QString &name, const QString &text)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return path;
    }

    // A drag of the file onto the widget, entered and dropped.
    static void dropFile(QWidget *target, const QString &path)
    {
        // Both events only point at this data, so it has to live until the drop has been worked
        // off at the end of the function.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so whether the widget accepted the drag can be checked on
        // the next line. Qt sends no drop to a widget that refused the drag, hence the check
        // before the drop is made.
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        // The drop is taken once it has finished.
        QCoreApplication::processEvents();
    }

    // Each question as "title | text", in order, until a test clears it.
    QStringList asked;
    // The buttons of the latest question only.
    QStringList offered;
    // Index into the offered buttons: 0 is Apply, 1 is Cancel.
    int answer = 0;
};

// Five different tools, so a step in the wrong place shows up in the names as well as in the
// pixels. The 5 in the question text and in the loops below, and the undo title "Sharpness" of the
// last step, follow from this list and change with it.
const std::vector<ChainStep> kSteps = {
    {"tone", {{"red", "30"}, {"cyan", "-15.5"}}},
    {"levels", {{"mark0", "10"}, {"mark4", "90"}}},
    {"brightness", {{"brightness", "20"}, {"contrast", "10"}}},
    {"saturation", {{"saturation", "-40"}}},
    {"sharpness", {{"strength", "60"}}},
};

TEST_F(HistoryChainTest, AHistoryBecomesOneUndoableStepPerRecordAsTheBatchCommandAppliesIt)
{
    // The batch command and the window both read this one file, so their results can be compared
    // byte for byte.
    const QString input = writeTIFF(QStringLiteral("chain-in.tiff"), *testPicture(90, 70));
    const QString chain = writeText(QStringLiteral("chain.plist"), chainText(kSteps));
    const QString output = dir.filePath(QStringLiteral("chain-out.tiff"));
    QProcess batch;
    batch.start(batchExecutable(),
                {QStringLiteral("apply"), QStringLiteral("--action"), chain, input, QStringLiteral("-o"), output});
    // The output file is complete only once the process has ended, so it is read after the wait
    // (at most 60 seconds) and the check of the exit code.
    ASSERT_TRUE(batch.waitForFinished(60000));
    ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    const std::unique_ptr<CompactBitmap> byBatch = CompactBitmap::initWithContentsOfFile(output);
    ASSERT_TRUE(byBatch);

    enum class Way { LoadPreset, FileOpen, DropOnWindow, DropOnPanel };
    const struct {
        const char *name;
        Way way;
        size_t budget; // for the copies: 0 works every state out again
    } cases[] = {
        {"Load Preset", Way::LoadPreset, size_t(1) << 30},
        {"File > Open", Way::FileOpen, size_t(1) << 30},
        {"dropped on the window, no copies kept", Way::DropOnWindow, 0},
        {"dropped on the tool panel", Way::DropOnPanel, size_t(1) << 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        ImageFile *document = open(input);
        ASSERT_TRUE(document);
        // Set before the chain is applied, so the budget holds for the states of all five steps.
        document->history().setBudget(c.budget);
        // Taken before anything is applied; five undos have to lead back to exactly these bytes.
        const QByteArray original = pixels(*document->bitmap());
        // Stands in for the user in the file dialog: picks the chain and returns true to accept.
        // The two drops don't need it.
        app().setPanelHandler([&](QFileDialog &dialog) {
            dialog.selectFile(chain);
            return true;
        });
        switch (c.way) {
        case Way::LoadPreset: app().loadPreset(); break;
        case Way::FileOpen: app().loadImage(); break;
        case Way::DropOnWindow: dropFile(document->window(), chain); break;
        case Way::DropOnPanel: dropFile(app().toolInspector().inspectorView(), chain); break;
        }
        EXPECT_TRUE(appAlerts().isEmpty()) << appAlerts().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(asked.size(), 1);
        // The recorded text begins with the title, so this shows that the question itself stands
        // in the title. Only the start is compared, as more text follows.
        EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Apply the 5 steps of “chain.plist” to “chain-in.tiff”?")))
            << asked[0].toStdString();
        EXPECT_EQ(offered, QStringList({QStringLiteral("Apply"), QStringLiteral("Cancel")}));
        EXPECT_EQ(app().documents().size(), 1); // the history opened no window

        const EditHistory &history = document->history();
        // count is the number of steps kept and current the number of them in effect; they differ
        // only after an undo.
        ASSERT_EQ(history.count(), 5);
        EXPECT_EQ(history.current(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(history.entry(i).tool->name, QLatin1String(kSteps[size_t(i)].tool));
        EXPECT_TRUE(pixels(*document->bitmap()) == pixels(*byBatch));
        EXPECT_TRUE(document->isEdited());
        EXPECT_EQ(history.undoTitle(), QStringLiteral("Sharpness"));

        // One undo per record: had the chain gone in as a single step, the first undo would
        // already have taken back everything.
        for (int i = 0; i < 5; ++i)
            app().undo();
        EXPECT_EQ(history.current(), 0);
        EXPECT_TRUE(pixels(*document->bitmap()) == original);
        EXPECT_FALSE(document->isEdited());
        for (int i = 0; i < 5; ++i)
            app().redo();
        EXPECT_EQ(history.current(), 5);
        EXPECT_TRUE(pixels(*document->bitmap()) == pixels(*byBatch));
        EXPECT_TRUE(appAlerts().isEmpty()) << appAlerts().join(QLatin1Char('\n')).toStdString();
        // The next round expects exactly one open document, so this one has to be gone before it
        // starts.
        document->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(HistoryChainTest, CancelAppliesNothing)
{
    ImageFile *document = open(writeTIFF(QStringLiteral("cancel.tiff"), *testPicture(40, 30)));
    ASSERT_TRUE(document);
    const QByteArray original = pixels(*document->bitmap());
    // The second button, Cancel.
    answer = 1;
    EXPECT_FALSE(app().loadPresetFile(writeText(QStringLiteral("chain.plist"), chainText(kSteps))));
    // The question was asked once, so it is the answer that kept the history empty, not a file
    // that failed to load.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(document->history().count(), 0);
    EXPECT_TRUE(pixels(*document->bitmap()) == original);
    EXPECT_FALSE(document->isEdited());
}

TEST_F(HistoryChainTest, ABadRecordIsNamedAndNothingIsApplied)
{
    ImageFile *document = open(writeTIFF(QStringLiteral("bad.tiff"), *testPicture(40, 30)));
    ASSERT_TRUE(document);
    // Two steps, one undone: what can be redone must stay too.
    for (const char *text : {"-30", "-60"}) {
        // The record holds the field's value divided by 100: "-30" becomes -0.3 and "-60" becomes
        // -0.6. It stands alone in the file, not in a list.
        ASSERT_TRUE(app().loadPresetFile(writeText(QStringLiteral("one.plist"),
                                                   QStringLiteral("{ ActionTitle = Saturation; Saturation = \"%1\"; }")
                                                       .arg(QString::number(QByteArray(text).toDouble() / 100.0)))));
        // A single record takes a commit to become a step; two rounds of load and commit give the
        // two steps expected below.
        app().toolInspector().commit(nullptr);
    }
    ASSERT_EQ(document->history().count(), 2);
    // Now one of two steps is in effect. A chain that got as far as its first step would cut off
    // the undone one, which the count and the redo at the end would show.
    app().undo();
    const QByteArray before = pixels(*document->bitmap());
    const bool edited = document->isEdited();

    // A record as a quoted string inside the list, its own quotes escaped once more. The cases mix
    // it with records written out directly, so both forms are read.
    const QString good = QStringLiteral("\"{ ActionTitle = Saturation; Saturation = \\\"0.5\\\"; }\"");
    // Each case has a good record before the bad one, so applying records while checking them
    // would leave a trace. The first two cases fail on a tool's values and name the step and tool;
    // in the last two, the second element is no record of a known tool. Steps and records are
    // counted from 1 in the messages.
    const struct {
        const char *name;
        QString text;
        const char *said;
    } cases[] = {
        {"word.plist", QStringLiteral("(%1, { ActionTitle = Saturation; Saturation = much; }, %1)").arg(good),
         "Step 2 of 3 (Saturation): 'Saturation' is not a number"},
        {"short.plist", QStringLiteral("(%1, %1, { ActionTitle = \"Brightness\"; Brightness = \"0.1\"; })").arg(good),
         "Step 3 of 3 (Brightness): the record has no 'Contrast'"},
        {"nothing.plist", QStringLiteral("(%1, 12)").arg(good), "record 2: "},
        {"stranger.plist", QStringLiteral("(%1, { ActionTitle = Blur; })").arg(good), "record 2: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        appAlerts().clear();
        asked.clear();
        EXPECT_FALSE(app().loadPresetFile(writeText(QLatin1String(c.name), c.text)));
        ASSERT_EQ(appAlerts().size(), 1);
        const QString &alert = appAlerts()[0];
        EXPECT_TRUE(alert.contains(QLatin1String(c.name))) << alert.toStdString();
        EXPECT_TRUE(alert.contains(QLatin1String(c.said))) << alert.toStdString();
        EXPECT_TRUE(alert.contains(QLatin1String("Nothing was applied"))) << alert.toStdString();
        // The reason has to fit on one line of the alert.
        EXPECT_FALSE(alert.contains(QLatin1Char('\n'))) << alert.toStdString();
        // The records are checked before the user is asked, so a bad file never gets as far as the
        // question.
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_TRUE(pixels(*document->bitmap()) == before);
        EXPECT_EQ(document->history().count(), 2);
        EXPECT_EQ(document->history().current(), 1);
        EXPECT_EQ(document->isEdited(), edited);
    }
    app().redo();
    EXPECT_EQ(document->history().current(), 2);
}

TEST_F(HistoryChainTest, WithoutAPictureItSaysSo)
{
    appAlerts().clear();
    // The chain itself is good, so the missing picture is the only reason to refuse it, and that
    // comes before any question.
    EXPECT_FALSE(app().loadPresetFile(writeText(QStringLiteral("chain.plist"), chainText(kSteps))));
    ASSERT_EQ(appAlerts().size(), 1);
    EXPECT_TRUE(appAlerts()[0].contains(QLatin1String("no picture open"))) << appAlerts()[0].toStdString();
    EXPECT_TRUE(asked.isEmpty());
}

// The history's own promise, below any check of the records: a step that
// fails part way keeps none of the chain.
TEST_F(HistoryChainTest, AStepFailingPartWayKeepsNoneOfTheChain)
{
    ImageFile *document = open(writeTIFF(QStringLiteral("part.tiff"), *testPicture(40, 30)));
    ASSERT_TRUE(document);
    const QByteArray before = pixels(*document->bitmap());
    const ToolDescription *saturation = findTool(QStringLiteral("saturation"));
    ASSERT_TRUE(saturation);
    // Goes to the history directly, past the checks and the question of loadPresetFile.
    std::vector<EditHistory::Entry> entries(3);
    for (EditHistory::Entry &entry : entries) {
        entry.tool = saturation;
        entry.title = QStringLiteral("Saturation");
        entry.record = QStringLiteral("{ ActionTitle = Saturation; Saturation = \"-0.5\"; }");
    }
    // The middle record lacks its value, so the first step can succeed before the second fails.
    entries[1].record = QStringLiteral("{ ActionTitle = Saturation; }");
    int failed = -1;
    QString error;
    EXPECT_FALSE(document->history().apply(document->bitmap(), entries, &failed, &error));
    // Counted from 0, unlike the steps in the alerts: 1 is the second entry.
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(error.contains(QLatin1String("'Saturation'"))) << error.toStdString();
    EXPECT_EQ(document->history().count(), 0);
    EXPECT_EQ(document->history().current(), 0);
    EXPECT_TRUE(pixels(*document->bitmap()) == before);

    // With the second record mended, the same entries go through, which shows that the failed
    // attempt left nothing behind that blocks them.
    entries[1].record = entries[0].record;
    const std::shared_ptr<CompactBitmap> applied = document->history().apply(document->bitmap(), entries);
    ASSERT_TRUE(applied);
    EXPECT_EQ(document->history().count(), 3);
    // The picture before is kept as state 0; the document's own is untouched
    // until it takes the result.
    EXPECT_TRUE(pixels(*document->bitmap()) == before);
    EXPECT_FALSE(pixels(*applied) == before);
    // The history already stands at step 3 while the document still shows the old picture. Taking
    // the result brings the two in line before the undos.
    document->replaceBitmap(applied);
    for (int i = 0; i < 3; ++i)
        app().undo();
    EXPECT_EQ(document->history().current(), 0);
    EXPECT_TRUE(pixels(*document->bitmap()) == before);
}

} // namespace
