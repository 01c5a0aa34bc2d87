// Edit > Undo and Redo over a document's commits: every state comes back
// byte for byte, from the copies kept or worked out again from the picture
// as read, and the edited mark and the menu follow the history.

#include "AppTestSupport.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "EditHistory.h"
#include "FloatSwitchPanel.h"
#include "HistoryPanel.h"
#include "InspectorView.h"
#include "ImageFile.h"
#include "Module.h"
#include "ToolDescription.h"
#include "ToolInspector.h"
#include "Vivenza.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <QApplication>
#include <QDropEvent>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One commit as data: the tool's name as its description gives it, and the texts to set first. A
// field not listed keeps whatever the tool holds when the step is made.
struct Step {
    const char *tool;
    // key = text, for the fields that change.
    std::vector<std::pair<const char *, const char *>> fields;
};

// The name goes into the test's own name and the failure trace. Each step must change the pixels
// of the picture left by the step before, which the chain test asserts.
struct Sequence {
    const char *name;
    std::vector<Step> steps;
};

// The parameterized suite picks its sequences from here by index, so the position in the table
// matters and the range given there has to match the table's length.
const std::vector<Sequence> &sequences()
{
    // Built on the first call and kept, so the returned reference stays good and the test names
    // can be made from it when the suite is registered.
    static const std::vector<Sequence> table = {
        {"saturation-brightness-sharpness",
         {{"saturation", {{"saturation", "-40"}}},
          {"brightness", {{"brightness", "20.0"}, {"contrast", "10.0"}}},
          {"sharpness", {{"strength", "60"}}}}},
        {"tone-levels-balance-noise",
         {{"tone", {{"red", "30"}, {"cyan", "-15.5"}}},
          {"levels", {{"mark0", "10"}, {"mark4", "90"}}},
          {"balance", {{"amount", "40"}, {"hue", "120"}}},
          {"noise-reduction", {{"noise-level", "8"}}}}},
        // One tool again and again: each step from the one before.
        {"brightness-thrice",
         {{"brightness", {{"brightness", "12.345678"}}},
          {"brightness", {{"midtone", "-30"}}},
          {"brightness", {{"contrast", "25"}}}}},
    };
    return table;
}

// Shared base for the history tests. It makes commits through the tool panel's own path and finds
// the Undo and Redo items by the text they should have at that moment.
class EditHistoryTest : public AppDocumentFixture {
protected:
    void SetUp() override
    {
        AppDocumentFixture::SetUp();
        // Answers 0 to whatever the app asks, so a test never waits for a user.
        app().setQuestionHandler([](const QString &, const QString &, const QStringList &) { return 0; });
    }

    // Makes the tool of that name the active one.
    static Module *choose(const char *name)
    {
        // Tools are matched by the name in their description, not by their title. The position in
        // tools() is then used as the inspector's index, so both must run in the same order.
        for (size_t i = 0; i < app().tools().size(); ++i)
            if (app().tools()[i]->description()->name == QLatin1String(name)) {
                app().toolInspector().setInspectorIndex(int(i));
                return app().tools()[i].get();
            }
        // ADD_FAILURE records the failure without leaving the function, so the caller goes on with
        // null and has to check for it.
        ADD_FAILURE() << "no tool " << name;
        return nullptr;
    }

    // The step as a user makes it: the tool, its fields, Commit.
    static void commit(const Step &step)
    {
        // An ASSERT here leaves only this helper, not the test that called it. The test goes on
        // without the commit and meets the failure again in its own checks of pixels or count.
        Module *tool = choose(step.tool);
        ASSERT_TRUE(tool);
        const QStringList keys = tool->fieldKeys();
        for (const auto &[key, text] : step.fields) {
            // indexOf gives -1 for a key the tool does not have. That is caught before the number
            // is used as a row.
            const int row = int(keys.indexOf(QLatin1String(key)));
            ASSERT_GE(row, 0) << key;
            tool->setFieldText(row, QLatin1String(text));
        }
        // The tool is told once, after all the fields are set, and before the commit, so a step
        // with two fields makes one history entry and not two.
        tool->parametersChanged(tool);
        app().toolInspector().commit(nullptr);
    }

    // The item's text changes with the history, so it is looked up afresh on each call. Finding it
    // by the expected text also checks the title, and callers test the pointer first.
    static QAction *undoItem() { return app().menuAction(currentText(30)); }
    static QAction *redoItem() { return app().menuAction(currentText(31)); }
    // The text the Undo (30) or Redo (31) item has now.
    static QString currentText(int tag)
    {
        // The items are brought up to date first. Otherwise the lookup would compare the expected
        // text with the one left from the state before.
        app().validateMenus();
        const ImageFile *document = app().activeImageFile();
        // No document and no step to undo both come out as an empty title, which gives the bare
        // verb. With a step titled Tone, tag 30 gives "Undo Tone".
        const QString title = !document ? QString()
            : tag == 30                 ? document->history().undoTitle()
                                        : document->history().redoTitle();
        const QString verb = tag == 30 ? QStringLiteral("Undo") : QStringLiteral("Redo");
        return title.isEmpty() ? verb : verb + QLatin1Char(' ') + title;
    }
};

// --- byte identity ----------------------------------------------------------------

class EditHistoryChainTest : public EditHistoryTest, public testing::WithParamInterface<std::tuple<int, bool>> {};

// Takes the states down to the original, up to the last and two down again, comparing pixels at
// each stop. It runs once with copies kept and once without.
TEST_P(EditHistoryChainTest, UndoAndRedoGiveBackEveryStateByteForByte)
{
    const Sequence &sequence = sequences()[size_t(std::get<0>(GetParam()))];
    // Without memory for copies the states are worked out again from the
    // file as read.
    const bool noCopies = std::get<1>(GetParam());
    SCOPED_TRACE(sequence.name);
    ImageFile *document = open(writeTIFF(QStringLiteral("chain.tiff"), *testPicture(160, 120)));
    ASSERT_TRUE(document);
    // The budget is set before the first commit, so it governs the whole chain. Zero leaves no
    // room for a copy; 1 << 30 bytes is far more than a few pictures of 160 by 120 need.
    document->history().setBudget(noCopies ? 0 : size_t(1) << 30);

    // states[n] holds the pixels after n commits, with states[0] as read, so an index here is the
    // same number as history().current().
    std::vector<QByteArray> states{pixels(*document->bitmap())};
    for (const Step &step : sequence.steps) {
        commit(step);
        states.push_back(pixels(*document->bitmap()));
        // If a step left the pixels alone, two neighbouring states would be equal and an undo that
        // did nothing would pass unseen.
        ASSERT_NE(states.back(), states[states.size() - 2]) << step.tool << " changed nothing";
    }
    const int last = int(sequence.steps.size());
    ASSERT_EQ(document->history().count(), last);
    if (noCopies) {
        // Shows that the undos below really have no copies to draw on, so this run tests the
        // replay.
        EXPECT_EQ(document->history().memoryUsed(), 0u);
    }

    // With three steps this visits states 2, 1 and 0.
    for (int state = last - 1; state >= 0; --state) {
        // Checked before triggering, since a disabled action ignores trigger() and the failure
        // would then show only as a wrong state.
        ASSERT_TRUE(undoItem() && undoItem()->isEnabled()) << state;
        undoItem()->trigger();
        // Stops at the first wrong position, as the pixel comparisons after it would all be off by
        // the same step.
        ASSERT_EQ(document->history().current(), state);
        EXPECT_TRUE(pixels(*document->bitmap()) == states[size_t(state)]) << "undo to state " << state;
        // The tool previews the picture shown.
        EXPECT_EQ(app().activeModule()->currentBitmap(), document->bitmap());
    }
    // 30 is the Undo item and 31 the Redo item. At state 0 there is nothing left to undo.
    EXPECT_FALSE(app().validateMenuItem(30));
    // Redo starts from state 0, so the first trigger must give state 1.
    for (int state = 1; state <= last; ++state) {
        ASSERT_TRUE(redoItem() && redoItem()->isEnabled()) << state;
        redoItem()->trigger();
        EXPECT_TRUE(pixels(*document->bitmap()) == states[size_t(state)]) << "redo to state " << state;
    }
    EXPECT_FALSE(app().validateMenuItem(31));
    // And down again, now from the states redo left behind.
    app().undo();
    // Two undos from the last state land on last - 2: state 1 for a sequence of three steps, state
    // 2 for the one of four.
    app().undo();
    EXPECT_TRUE(pixels(*document->bitmap()) == states[size_t(last - 2)]);
    // Alerts are collected rather than shown, so one raised on the way would go unnoticed without
    // this check.
    EXPECT_TRUE(appAlerts().isEmpty()) << appAlerts().join(QLatin1Char('\n')).toStdString();
}

// Range(0, 3) gives the indexes 0, 1 and 2, one for each entry of the table. Combined with both
// values of the flag, that makes six tests.
INSTANTIATE_TEST_SUITE_P(Sequences, EditHistoryChainTest, testing::Combine(testing::Range(0, 3), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<int, bool>> &info) {
                             std::string name = sequences()[size_t(std::get<0>(info.param))].name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "brightness-thrice" becomes "brightness_thrice_replayed"
                             // or "brightness_thrice_copied".
                             for (char &c : name)
                                 if (c == '-')
                                     c = '_';
                             return name + (std::get<1>(info.param) ? "_replayed" : "_copied");
                         });

TEST_F(EditHistoryTest, ACommitAfterUndoDropsWhatCouldBeRedone)
{
    // The history goes from two steps back to none, then takes one new step from the original.
    ImageFile *document = open(writeTIFF(QStringLiteral("branch.tiff"), *testPicture(64, 48)));
    ASSERT_TRUE(document);
    const QByteArray original = pixels(*document->bitmap());
    commit({"saturation", {{"saturation", "-100"}}});
    commit({"brightness", {{"brightness", "30"}}});
    app().undo();
    app().undo();
    EXPECT_EQ(pixels(*document->bitmap()), original);
    // Redo names the step nearest above the current state, which at state 0 is the first one made
    // and not the last one undone in time order before it.
    EXPECT_EQ(currentText(31), QStringLiteral("Redo Saturation"));
    commit({"tone", {{"red", "40"}}});
    // One, not three: the commit at state 0 discarded both undone steps before adding its own.
    EXPECT_EQ(document->history().count(), 1);
    EXPECT_FALSE(app().validateMenuItem(31));
    EXPECT_EQ(redoItem()->text(), QStringLiteral("Redo"));
    EXPECT_EQ(undoItem()->text(), QStringLiteral("Undo Tone"));
    // Going back from the new step gives the original, which shows that it was made from state 0
    // and not from a dropped state.
    app().undo();
    EXPECT_EQ(pixels(*document->bitmap()), original);
}

TEST_F(EditHistoryTest, TheMenuNamesTheStepAndIsOffWithoutOne)
{
    // No document is open yet, so both items must be off without a history to ask.
    EXPECT_FALSE(app().validateMenuItem(30));
    EXPECT_FALSE(app().validateMenuItem(31));
    ImageFile *document = open(writeTIFF(QStringLiteral("menu.tiff"), *testPicture(40, 30)));
    ASSERT_TRUE(document);
    // Fetched while the texts are still the bare verbs. The pointers stay with the same two
    // actions when the texts change later.
    QAction *undo = app().menuAction(QStringLiteral("Undo"));
    QAction *redo = app().menuAction(QStringLiteral("Redo"));
    ASSERT_TRUE(undo && redo);
    app().validateMenus();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_TRUE(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
    EXPECT_TRUE(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));

    commit({"noise-reduction", {{"noise-level", "10"}}});
    // No validateMenus() call stands between the commit and these checks, so the commit itself has
    // to refresh the items. The same holds for undo() below.
    EXPECT_TRUE(undo->isEnabled());
    // The menu shows the tool's title, "Noise Reduction", and not the name "noise-reduction" it is
    // chosen by.
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Noise Reduction"));
    EXPECT_FALSE(redo->isEnabled());
    app().undo();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(redo->text(), QStringLiteral("Redo Noise Reduction"));
}

// --- the edited mark ----------------------------------------------------------------

TEST_F(EditHistoryTest, TheEditedMarkFollowsTheHistoryAcrossSaves)
{
    // Follows which state matches the file: state 0 after reading, state 1 after the save, and
    // none once the saved state has been dropped.
    const QString path = writeTIFF(QStringLiteral("saved.tiff"), *testPicture(50, 40));
    ImageFile *document = open(path);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->isEdited());
    commit({"saturation", {{"saturation", "50"}}});
    EXPECT_TRUE(document->isEdited());
    app().undo();
    EXPECT_FALSE(document->isEdited()); // back to the picture as read
    app().redo();
    EXPECT_TRUE(document->isEdited());
    // Saving at state 1 moves the unedited mark there. From now on state 0 counts as edited,
    // though it was the picture as read.
    app().saveImage();
    EXPECT_FALSE(document->isEdited());
    commit({"brightness", {{"brightness", "-20"}}});
    EXPECT_TRUE(document->isEdited());
    app().undo();
    EXPECT_FALSE(document->isEdited()); // the state saved
    app().undo();
    EXPECT_TRUE(document->isEdited()); // before the save
    app().redo();
    EXPECT_FALSE(document->isEdited());
    app().redo();
    EXPECT_TRUE(document->isEdited());
    // A new branch below the saved state: no state matches the file now.
    app().undo();
    // From state 2 these two undos pass the saved state 1 and stop at 0. The commit that follows
    // drops states 1 and 2, and the saved one with them.
    app().undo();
    commit({"tone", {{"red", "10"}}});
    app().undo();
    // State 0 is still the picture as read, but the file was overwritten by the save, so being
    // back at the start does not make it unedited.
    EXPECT_TRUE(document->isEdited());
    EXPECT_TRUE(appAlerts().isEmpty()) << appAlerts().join(QLatin1Char('\n')).toStdString();
}

// --- the picture as read ---------------------------------------------------------------

TEST_F(EditHistoryTest, AFileChangedOnDiskLeavesNoWayBackWithoutCopies)
{
    const QString path = writeTIFF(QStringLiteral("changed.tiff"), *testPicture(60, 40));
    ImageFile *document = open(path);
    ASSERT_TRUE(document);
    // With no copies, every undo here depends on the file still being the one that was read.
    document->history().setBudget(0);
    commit({"saturation", {{"saturation", "-60"}}});
    commit({"tone", {{"green", "20"}}});
    EXPECT_TRUE(app().validateMenuItem(30));
    // Another program writes the file (other size, other time).
    {
        // The inner block closes the file at its end, so the bytes are on disk before the history
        // looks at it. One pixel more in width, 61 against 60, makes the contents differ.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testPicture(61, 40)->TIFFRepresentationUsingCompression(1, 0.0f));
    }
    EXPECT_FALSE(document->history().originalFileUnchanged());
    // The same item was on a moment ago and no step was made since; only the file changed. The
    // check therefore has to look at the disk again and cannot rest on an earlier answer.
    EXPECT_FALSE(app().validateMenuItem(30));
    app().validateMenus();
    EXPECT_FALSE(undoItem()->isEnabled());
    // An item that is off for want of the original still names its step, unlike one with no step
    // to undo, which shows the bare verb.
    EXPECT_EQ(undoItem()->text(), QStringLiteral("Undo Tone"));
    const QByteArray now = pixels(*document->bitmap());
    app().undo(); // as the key would: an alert, nothing else
    EXPECT_EQ(pixels(*document->bitmap()), now);
    // The position must stay at 2 as well as the pixels. If it moved alone, the history and the
    // picture would disagree from then on.
    EXPECT_EQ(document->history().current(), 2);

    // With the copies kept, the file does not matter.
    const QString other = writeTIFF(QStringLiteral("kept.tiff"), *testPicture(60, 40));
    // The budget of 0 was set on the other document's history. This one keeps its own, which has
    // room for the copy.
    ImageFile *kept = open(other);
    ASSERT_TRUE(kept);
    const QByteArray original = pixels(*kept->bitmap());
    commit({"saturation", {{"saturation", "-60"}}});
    // Removed only after the commit, so the copy of state 0 is the sole source left for the undo.
    QFile::remove(other);
    EXPECT_TRUE(app().validateMenuItem(30));
    app().undo();
    EXPECT_EQ(pixels(*kept->bitmap()), original);
}

TEST_F(EditHistoryTest, TheBudgetDropsTheOldestCopiesFirst)
{
    ImageFile *document = open(writeTIFF(QStringLiteral("budget.tiff"), *testPicture(100, 100)));
    ASSERT_TRUE(document);
    // The size of one copy: bytes per row times the 100 rows of the picture.
    const size_t one = size_t(document->bitmap()->bytesPerRow()) * 100;
    // Exactly two copies fit, with no byte to spare, so the limit itself must still count as
    // within the budget.
    document->history().setBudget(2 * one);
    for (const char *value : {"10", "20", "30", "40"})
        commit({"brightness", {{"brightness", value}}});
    EditHistory &history = document->history();
    // Four commits leave states 0 to 3 behind the current state 4. Two copies fit, so 2 and 3 stay
    // and 0 and 1 go. The current picture does not count towards the budget.
    EXPECT_EQ(history.memoryUsed(), 2 * one);
    EXPECT_FALSE(history.hasCopy(0)); // the file keeps it
    EXPECT_FALSE(history.hasCopy(1));
    EXPECT_TRUE(history.hasCopy(2));
    EXPECT_TRUE(history.hasCopy(3));

    // A picture with no file keeps its original whatever the budget.
    auto pasted = testPicture(30, 30);
    // The object belongs to the test, which closes and deletes it at the end.
    ImageFile *unnamed = ImageFile::initWithBitmap(pasted, QStringLiteral("Untitled"));
    ASSERT_TRUE(unnamed);
    unnamed->history().setBudget(0);
    // The commit is made by hand, since this document was not opened through the app. willCommit()
    // comes before the change and gets the picture as it was; didCommit() completes the step. No
    // pixels need to change in between.
    unnamed->history().willCommit(*pasted, *app().tools()[0], QStringLiteral("T"));
    unnamed->history().didCommit();
    // State 0 could not be read again from anywhere, so its copy stays even with a budget of 0,
    // and undo remains possible.
    EXPECT_TRUE(unnamed->history().hasCopy(0));
    EXPECT_TRUE(unnamed->history().canUndo());
    unnamed->close();
    delete unnamed;
}

TEST_F(EditHistoryTest, SavingOverTheFileKeepsTheOriginalInMemory)
{
    const QString path = writeTIFF(QStringLiteral("over.tiff"), *testPicture(50, 50));
    ImageFile *document = open(path);
    ASSERT_TRUE(document);
    const QByteArray original = pixels(*document->bitmap());
    document->history().setBudget(0);
    commit({"saturation", {{"saturation", "-80"}}});
    // Before the save the file on disk still is the original, so no copy is needed.
    EXPECT_FALSE(document->history().hasCopy(0));
    // The save overwrites the only source of state 0, so the history has to take the original into
    // memory before the file is written, over a budget of 0.
    app().saveImage();
    EXPECT_TRUE(document->history().hasCopy(0));
    ASSERT_TRUE(app().validateMenuItem(30));
    app().undo();
    EXPECT_EQ(pixels(*document->bitmap()), original);
    EXPECT_TRUE(document->isEdited()); // the file holds the step now
}

TEST_F(EditHistoryTest, RevertAndOpeningStartWithNoHistory)
{
    const QString path = writeTIFF(QStringLiteral("revert.tiff"), *testPicture(40, 40));
    ImageFile *document = open(path);
    ASSERT_TRUE(document);
    commit({"saturation", {{"saturation", "-50"}}});
    ASSERT_TRUE(app().validateMenuItem(30));
    // The document is fetched from the app again afterwards, and the old pointer is not used any
    // more, as reverting may put another object in its place.
    app().revertImage();
    ImageFile *reverted = app().activeImageFile();
    ASSERT_TRUE(reverted);
    // The step made before is gone from the count, so it can be neither undone nor redone.
    EXPECT_EQ(reverted->history().count(), 0);
    EXPECT_FALSE(app().validateMenuItem(30));
    EXPECT_FALSE(app().validateMenuItem(31));
}

// --- the history panel ------------------------------------------------------------------

TEST_F(EditHistoryTest, TheHistoryPanelListsTheStepsAndGoesToTheOneChosen)
{
    ImageFile *document = open(writeTIFF(QStringLiteral("panel.tiff"), *testPicture(60, 40)));
    ASSERT_TRUE(document);
    std::vector<QByteArray> states{pixels(*document->bitmap())};
    commit({"saturation", {{"saturation", "-40"}}});
    states.push_back(pixels(*document->bitmap()));
    commit({"brightness", {{"brightness", "20.0"}, {"contrast", "10.0"}}});
    states.push_back(pixels(*document->bitmap()));
    commit({"tone", {{"red", "30"}}});
    states.push_back(pixels(*document->bitmap()));

    app().showHistoryPanel();
    HistoryPanel *history = app().historyPanel();
    ASSERT_TRUE(history);
    QListWidget *list = history->list();
    // Gives each line's text, with " *" after the ones in bold, so the mark for the current state
    // can be compared together with the texts.
    auto lines = [list] {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text() + (list->item(i)->font().bold() ? QStringLiteral(" *") : QString());
        return texts;
    };
    // Three commits make four lines, as the original comes first; a row number is therefore the
    // state's number. Fields left at their default are listed too, such as the third value of
    // Brightness.
    EXPECT_EQ(lines(),
              QStringList({QStringLiteral("Original"), QStringLiteral("Saturation -40"),
                           QStringLiteral("Brightness 20.0 / 10.0 / 0.0"),
                           QStringLiteral("Tone 30 / 0.0 / 0.0 / 0.0 / 0.0 / 0.0 *")}));

    // A click on a line goes there, back or forward, and the mark follows.
    for (int state : {1, 0, 3, 2}) {
        SCOPED_TRACE(state);
        QListWidgetItem *item = list->item(state);
        ASSERT_TRUE(item);
        // The click goes to the viewport because visualItemRect() gives its rectangle in viewport
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        // Waits with events running, as the jump may come only after the click has been handled.
        QTRY_COMPARE(document->history().current(), state);
        EXPECT_TRUE(pixels(*document->bitmap()) == states[size_t(state)]);
        // Going back must not shorten the list: the steps ahead stay there to be chosen. The item
        // is fetched again below, as the lines may have been made anew.
        ASSERT_EQ(list->count(), 4);
        EXPECT_TRUE(list->item(state)->font().bold());
        EXPECT_EQ(list->currentRow(), state);
    }
    // Another picture in front shows its own history.
    ImageFile *other = open(writeTIFF(QStringLiteral("other.tiff"), *testPicture(30, 30)));
    ASSERT_TRUE(other);
    // The lambda still reads the same list widget, so the panel has to refill it when another
    // document comes to the front.
    EXPECT_EQ(lines(), QStringList({QStringLiteral("Original *")}));
}

// --- the history as a preset chain -------------------------------------------------------

TEST_F(EditHistoryTest, ExportedHistoryAppliedByTheBatchCommandGivesTheWindowsImage)
{
    // Runs the same steps twice, in the window and in a separate process from the exported chain,
    // and compares the pixels. The input file is never saved over, so both start from the same
    // picture.
    const QString input = writeTIFF(QStringLiteral("chain-in.tiff"), *testPicture(90, 70));
    ImageFile *document = open(input);
    ASSERT_TRUE(document);
    // 33 is the item for exporting the history; with no step made there is nothing to export.
    EXPECT_FALSE(app().validateMenuItem(33));
    const std::vector<Step> steps = {
        {"tone", {{"red", "30"}, {"cyan", "-15.5"}}},
        {"levels", {{"mark0", "10"}, {"mark4", "90"}}},
        {"balance", {{"amount", "40"}, {"hue", "120"}}},
        {"brightness", {{"brightness", "20"}, {"contrast", "10"}}},
        {"sharpness", {{"strength", "60"}}},
        // Undone below: not part of the picture shown, so not exported.
        {"saturation", {{"saturation", "-100"}}},
    };
    for (const Step &step : steps)
        commit(step);
    app().undo();
    ASSERT_TRUE(app().validateMenuItem(33));

    const QString chain = dir.filePath(QStringLiteral("chain.plist"));
    // Takes the place of the user in the file dialog: picks the path and accepts. It holds the
    // path by reference, so it is good only while this test runs.
    app().setPanelHandler([&](QFileDialog &dialog) {
        dialog.selectFile(chain);
        return true;
    });
    ASSERT_TRUE(app().exportHistory());
    QFile written(chain);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    // Each record carries one ActionTitle. Six steps less the one undone leave five.
    EXPECT_EQ(text.count(QStringLiteral("ActionTitle")), 5) << text.toStdString();

    const QString output = dir.filePath(QStringLiteral("chain-out.tiff"));
    QProcess batch;
    batch.start(batchExecutable(),
                {QStringLiteral("apply"), QStringLiteral("--action"), chain, input, QStringLiteral("-o"), output});
    // Allows the other process 60 seconds. The exit code is checked next, so its error text is
    // shown before a missing output file can confuse matters.
    ASSERT_TRUE(batch.waitForFinished(60000));
    ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    const std::unique_ptr<CompactBitmap> applied = CompactBitmap::initWithContentsOfFile(output);
    ASSERT_TRUE(applied);
    EXPECT_TRUE(pixels(*applied) == pixels(*document->bitmap()));
}

// --- presets into the panel ---------------------------------------------------------------

class PresetTest : public EditHistoryTest {
protected:
    QString writeText(const QString &name, const char *text)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        // The file is closed on return, before the app reads it.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    // The texts the active pane's fields show.
    static QStringList shownFields()
    {
        QStringList texts;
        // The search also finds fields of panes that are not showing, so these are filtered out.
        // isVisibleTo() asks relative to the panel and works even when the panel itself is not on
        // screen.
        for (QLineEdit *field : app().toolInspector().panel()->findChildren<QLineEdit *>())
            if (field->isVisibleTo(app().toolInspector().panel()))
                texts << field->text();
        return texts;
    }
};

// Values are fractions here and hundred times that in the fields: 0.125 becomes 12.5, -0.3 becomes
// -30 and 0.05 becomes 5.
constexpr const char *kBrightnessRecord = "{\n    ActionTitle = \"Brightness\";\n    Brightness = \"0.125000\";\n"
                                          "    Contrast = \"-0.300000\";\n    Midtone = \"0.050000\";\n}\n";

TEST_F(PresetTest, LoadPresetFillsTheRecordsToolAndCommitsNothing)
{
    ImageFile *document = open(writeTIFF(QStringLiteral("preset.tiff"), *testPicture(40, 30)));
    ASSERT_TRUE(document);
    const QByteArray before = pixels(*document->bitmap());
    // Starts on another tool, so the check of the name below proves that loading switched to the
    // record's own.
    choose("saturation");
    const QString path = writeText(QStringLiteral("bright.plist"), kBrightnessRecord);
    app().setPanelHandler([&](QFileDialog &dialog) {
        dialog.selectFile(path);
        return true;
    });
    app().loadPreset();
    Module *tool = app().activeModule();
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->description()->name, QStringLiteral("brightness"));
    // As apply --action reads the record: each value x 100.
    EXPECT_DOUBLE_EQ(tool->fieldValue(0), 12.5);
    EXPECT_DOUBLE_EQ(tool->fieldValue(1), -30.0);
    EXPECT_DOUBLE_EQ(tool->fieldValue(2), 5.0);
    const QStringList shown = shownFields();
    // Guards the comparison of the first three. The pane may show further fields, and these are
    // left out of it.
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown.mid(0, 3), QStringList({tool->fieldText(0), tool->fieldText(1), tool->fieldText(2)}));
    // Loading may change only the preview: the document's pixels, history and edited mark stay as
    // they were.
    EXPECT_EQ(pixels(*document->bitmap()), before);
    EXPECT_EQ(document->history().count(), 0);
    EXPECT_FALSE(document->isEdited());
    EXPECT_TRUE(appAlerts().isEmpty()) << appAlerts().join(QLatin1Char('\n')).toStdString();
    // The user commits what the preview shows.
    app().toolInspector().commit(nullptr);
    // The loaded values make an ordinary step, which can be undone like one typed by hand.
    EXPECT_EQ(document->history().count(), 1);
    EXPECT_EQ(app().validateMenuItem(30), true);
}

TEST_F(PresetTest, BadPresetsAreNamedAndLeaveThePanelAsItWas)
{
    const struct {
        const char *name;
        const char *text;
        const char *said;
    } cases[] = {
        {"short.plist", "{ ActionTitle = \"Brightness\"; Brightness = \"0.1\"; }", "the record has no 'Contrast'"},
        {"word.plist", "{ ActionTitle = Saturation; Saturation = much; }", "'Saturation' is not a number"},
        {"broken.plist", "{ ActionTitle = \"Tone\"\n}\n", "line 2, column 1"},
        {"chain.plist",
         "({ ActionTitle = Saturation; Saturation = \"0.5\"; }, { ActionTitle = Saturation; "
         "Saturation = \"0.2\"; })",
         "no picture open"},
    };
    Module *saturation = choose("saturation");
    ASSERT_TRUE(saturation);
    // A value other than the default, so that a load that failed halfway and reset or filled the
    // panel would be noticed.
    saturation->setFieldText(0, QStringLiteral("-12"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that exactly one alert can be expected from each load.
        appAlerts().clear();
        EXPECT_FALSE(app().loadPresetFile(writeText(QLatin1String(c.name), c.text)));
        ASSERT_EQ(appAlerts().size(), 1);
        EXPECT_TRUE(appAlerts()[0].contains(QLatin1String(c.name))) << appAlerts()[0].toStdString();
        EXPECT_TRUE(appAlerts()[0].contains(QLatin1String(c.said))) << appAlerts()[0].toStdString();
        EXPECT_EQ(app().activeModule(), saturation);
        EXPECT_EQ(saturation->fieldText(0), QStringLiteral("-12"));
    }
    // The tool belongs to the app and not to the test, so its default is put back.
    saturation->setFieldText(0, saturation->description()->fields[0].defaultText);
}

TEST_F(PresetTest, ARecordDroppedOnThePanelGoesIntoItsTool)
{
    choose("saturation");
    QWidget *box = app().toolInspector().inspectorView();
    ASSERT_TRUE(box);
    // Sends the events straight to the view, with no real drag. The enter event comes first, as in
    // a real drop, and both must be accepted. Pending events are then run, in case the record is
    // taken up after the drop has returned.
    auto drop = [box](QMimeData *data) {
        const QPoint at = box->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        QCoreApplication::processEvents();
    };
    // As the action well drags it: a list holding the record's text.
    QMimeData dragged;
    // The record becomes one quoted string inside a list, so its own quotes get a backslash and
    // its line breaks become the two characters \n. Reading it back takes two rounds: the list
    // first, then the record in the string.
    dragged.setData(QStringLiteral("ActionType"),
                    QByteArray("(\"") + QByteArray(kBrightnessRecord).replace("\"", "\\\"").replace("\n", "\\n")
                        + QByteArray("\")"));
    drop(&dragged);
    ASSERT_TRUE(app().activeModule());
    EXPECT_EQ(app().activeModule()->description()->name, QStringLiteral("brightness"));
    EXPECT_DOUBLE_EQ(app().activeModule()->fieldValue(1), -30.0);

    // Plain text holding a record, and a record file.
    QMimeData typed;
    // Each drop is for another tool than the one now showing, so the name checked after it can
    // only come from that drop. Here 0.25 gives 25 in the field.
    typed.setText(QStringLiteral("{ ActionTitle = Saturation; Saturation = \"0.25\"; }"));
    drop(&typed);
    EXPECT_EQ(app().activeModule()->description()->name, QStringLiteral("saturation"));
    EXPECT_DOUBLE_EQ(app().activeModule()->fieldValue(0), 25.0);
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(writeText(QStringLiteral("drop.plist"), kBrightnessRecord))});
    drop(&file);
    EXPECT_EQ(app().activeModule()->description()->name, QStringLiteral("brightness"));
    EXPECT_TRUE(appAlerts().isEmpty()) << appAlerts().join(QLatin1Char('\n')).toStdString();
    app().activeModule()->resetInspector();
    choose("saturation")->resetInspector();
}

// --- keys in the tool panel ---------------------------------------------------------------

TEST_F(EditHistoryTest, TheToolPanelTakesTheKeysOfCommitUndoRedoAndReset)
{
    ImageFile *document = open(writeTIFF(QStringLiteral("keys.tiff"), *testPicture(40, 30)));
    ASSERT_TRUE(document);
    const QByteArray original = pixels(*document->bitmap());
    Module *tool = choose("saturation");
    ASSERT_TRUE(tool);
    QWidget *panel = app().toolInspector().panel();
    panel->show();
    QLineEdit *field = nullptr;
    // Takes the first visible field, expected to be the tool's field 0; the check after typing
    // confirms it.
    for (QLineEdit *candidate : panel->findChildren<QLineEdit *>())
        if (candidate->isVisible() && !field)
            field = candidate;
    ASSERT_TRUE(field);
    // The panel takes the keyboard once a field is clicked.
    QTest::mouseClick(field, Qt::LeftButton);
    panel->activateWindow();
    // The window system activates a window in its own time, and keys sent before that could miss
    // the shortcuts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    field->setFocus();
    // The typed text replaces the default instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("-100"));
    ASSERT_EQ(tool->fieldText(0), QStringLiteral("-100"));

    // Ctrl+Return commits; the field keeps its own undo for its typing
    // until then, and after the commit Ctrl+Z is the menu's.
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(document->history().count(), 1);
    const QByteArray committed = pixels(*document->bitmap());
    EXPECT_NE(committed, original);
    // A commit puts the field back to its default, so the same change is not made a second time by
    // the next commit.
    EXPECT_EQ(tool->fieldText(0), tool->description()->fields[0].defaultText);
    // The focus is still in the field, and a line edit normally takes Ctrl+Z for its own typing.
    // The document's pixels show that the key reached the history instead.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pixels(*document->bitmap()), original);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pixels(*document->bitmap()), committed);
    // Undone once more so that Ctrl+Y has a step to redo; both redo keys are tried this way.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(pixels(*document->bitmap()), committed);

    // Typing, then Escape: the tool's defaults again, nothing committed.
    QTest::keyClicks(field, QStringLiteral("5"));
    // Makes sure the typing arrived, or Escape would have nothing to put back and the next check
    // would prove nothing.
    EXPECT_NE(tool->fieldText(0), tool->description()->fields[0].defaultText);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(tool->fieldText(0), tool->description()->fields[0].defaultText);
    EXPECT_EQ(document->history().count(), 1);
    EXPECT_EQ(pixels(*document->bitmap()), committed);
}

} // namespace
