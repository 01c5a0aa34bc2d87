/*
 * Checks a panel that shows one of several panes at a time, and the parts it is made of. An
 * Inspector keeps the list of panes with their owners and follows radio buttons or a pop-up; on a
 * change it tells the old owner, asks the new one, places the pane in an InspectorView and tells
 * the new one again. The view borrows the pane from its parent, aligns it and gives it back later.
 * Owners that write to a common log make the order of these calls visible. The view also takes
 * dropped image files, and the radio buttons are tested as a group on their own.
 */
#include "Inspector.h"
#include "InspectorView.h"
#include "PanelTestSupport.h"
#include "QLRadioButton.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMimeData>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// An owner that writes what it is told into a shared log.
class RecordingOwner : public QObject, public InspectorOwner {
public:
    // The log is held by reference, so several owners can write to one list and the order between
    // them is kept. The list has to outlive the owners.
    RecordingOwner(QString name, QStringList &log) : m_name(std::move(name)), m_log(log) {}

    void inspectorWillEnd(Inspector *inspector, QWidget *view) override
    {
        // At this point the old pane must still be the active one. The suffix appears only if it
        // is not, so a plain "A.willEnd" in an expected list checks that as well.
        m_log << m_name + ".willEnd" + (view == inspector->activeInspector() ? "" : "(other view)");
    }
    QWidget *inspectorWillChangeTo(Inspector *, QWidget *proposedView) override
    {
        m_log << m_name + ".willChangeTo";
        // Without a substitute the proposed pane is accepted unchanged.
        return substitute ? substitute : proposedView;
    }
    void inspectorDidChangeTo(Inspector *inspector, QWidget *view) override
    {
        // The pane is in the box by now.
        const bool shown = inspector->inspectorView()->inspector() == view;
        m_log << m_name + ".didChangeTo" + (shown ? "" : "(not shown)");
    }

    QWidget *substitute = nullptr;

private:
    QString m_name;
    QStringList &m_log;
};

QWidget *makePane(QWidget *parent, int width, int height)
{
    auto *pane = new QWidget(parent);
    pane->resize(width, height);
    return pane;
}

// Two panes with owners A and B, chosen by two radio buttons.
class InspectorTest : public testing::Test {
protected:
    // The application has to exist before the first widget. The buttons are complete, with tags
    // equal to the pane indexes, before the inspector takes them over.
    void SetUp() override
    {
        ensureApplication();
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
        // Owned by window, as the buttons are, so the fixture keeps plain pointers to them.
        view = new InspectorView(window.get());
        view->setGeometry(0, 40, 300, 160);
        for (int i = 0; i < 2; ++i) {
            buttons[i] = new QLRadioButton(QString::number(i), window.get());
            // The buttons start at x 10 and 70, are 50 wide and end at y 30, above the view at y
            // 40. Nothing overlaps, so a simulated click reaches the button that is meant.
            buttons[i]->setGeometry(10 + 60 * i, 5, 50, 25);
            buttons[i]->setTag(i);
        }
        mothers = std::make_unique<QWidget>();
        panes[0] = makePane(mothers.get(), 100, 50);
        panes[1] = makePane(mothers.get(), 120, 60);
        owners[0] = std::make_unique<RecordingOwner>("A", log);
        owners[1] = std::make_unique<RecordingOwner>("B", log);
        // Only the first button is handed over. The second reaches the inspector as its sibling,
        // since buttons of this class under one parent form a group.
        inspector = std::make_unique<Inspector>(view, buttons[0], true);
        // The signal goes into the owners' log, which fixes its place after their calls.
        QObject::connect(inspector.get(), &Inspector::inspectorChanged, [this] { log << "InspectorChanged"; });
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(inspector->addInspector(panes[i], owners[i].get()));
        window->show();
    }

    // Members are destroyed from the bottom up: the inspector before the owners it calls, the
    // window with its view before mothers, which gets the borrowed pane back, and last the log the
    // owners write to.
    QStringList log;
    std::unique_ptr<QWidget> mothers;
    std::unique_ptr<QWidget> window;
    InspectorView *view = nullptr;
    QLRadioButton *buttons[2] = {};
    QWidget *panes[2] = {};
    std::unique_ptr<RecordingOwner> owners[2];
    std::unique_ptr<Inspector> inspector;
};

TEST_F(InspectorTest, ChoosingAnotherPaneEndsTheOldOwnerThenStartsTheNew)
{
    // Adding panes makes none of them active; until the first choice the tag is -1 and there is no
    // owner.
    EXPECT_EQ(inspector->activeTag(), -1);
    EXPECT_EQ(inspector->activeOwner(), nullptr);
    inspector->setInspectorIndex(0);
    // No willEnd here, as no owner was active before.
    EXPECT_EQ(log, (QStringList{"A.willChangeTo", "A.didChangeTo", "InspectorChanged"}));
    // A choice made in code must move the buttons too, not only the pane.
    EXPECT_TRUE(buttons[0]->isChecked());

    log.clear();
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{"A.willEnd", "B.willChangeTo", "B.didChangeTo", "InspectorChanged"}));
    EXPECT_EQ(inspector->activeOwner(), owners[1].get());
    EXPECT_EQ(inspector->activeInspector(), panes[1]);
    EXPECT_EQ(inspector->activeTag(), 1);
    EXPECT_FALSE(buttons[0]->isChecked());
    EXPECT_TRUE(buttons[1]->isChecked());
    // The pane that left is back where it lives.
    EXPECT_EQ(panes[0]->parentWidget(), mothers.get());
    EXPECT_EQ(panes[1]->parentWidget(), view);
}

TEST_F(InspectorTest, ClickingTheActiveButtonDoesNothing)
{
    inspector->setInspectorIndex(1);
    log.clear();
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    EXPECT_TRUE(buttons[1]->isChecked());
    EXPECT_EQ(inspector->activeOwner(), owners[1].get());
}

TEST_F(InspectorTest, RefusesTwiceRegisteredPanesAndIgnoresIndexesOutside)
{
    // The pane alone decides: a different owner does not make it a new entry.
    EXPECT_FALSE(inspector->addInspector(panes[0], owners[1].get()));
    EXPECT_EQ(inspector->count(), 2);
    inspector->setInspectorIndex(0);
    log.clear();
    // With two panes, 2 is the first index past the end. Like -1 it is ignored before any owner is
    // told.
    inspector->setInspectorIndex(2);
    inspector->setInspectorIndex(-1);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(inspector->activeTag(), 0);
    // A pane can also be chosen by its owner or, below, by the pane itself; both lead to its
    // index.
    inspector->setInspectorOwner(owners[1].get());
    EXPECT_EQ(inspector->activeTag(), 1);
    inspector->setInspectorBox(panes[0]);
    EXPECT_EQ(inspector->activeTag(), 0);
}

TEST_F(InspectorTest, OwnerMaySubstituteAnotherPane)
{
    // This pane was not added to the inspector. An owner may still return it, and it then counts
    // as the active one.
    QWidget *other = makePane(mothers.get(), 80, 40);
    owners[1]->substitute = other;
    inspector->setInspectorIndex(1);
    EXPECT_EQ(inspector->activeInspector(), other);
    EXPECT_EQ(view->inspector(), other);
    // The proposed pane was not used, so it must not have left its parent.
    EXPECT_EQ(panes[1]->parentWidget(), mothers.get());
}

TEST_F(InspectorTest, ClosingThePanelEndsTheOwnerAndShowingItStartsItAgain)
{
    inspector->setPanel(window.get());
    inspector->setInspectorIndex(0);
    log.clear();
    window->close();
    EXPECT_EQ(log, QStringList{"A.willEnd"});
    // Closing tells the owner to end but does not deselect it, which is how the panel knows whom
    // to start when it is shown again.
    EXPECT_EQ(inspector->activeOwner(), owners[0].get());
    window->show();
    // Showing the panel sends didChangeTo alone: the pane was settled before, so the owner is not
    // asked again and no change is signalled.
    EXPECT_EQ(log, (QStringList{"A.willEnd", "A.didChangeTo"}));
    // Choosing another pane after that ends A once, as usual.
    log.clear();
    inspector->setInspectorIndex(1);
    EXPECT_EQ(log.first(), QStringLiteral("A.willEnd"));
    // The willEnd sent on closing must not leave the owner ended twice, or skipped, at the next
    // change.
    EXPECT_EQ(log.count(QStringLiteral("A.willEnd")), 1);
}

TEST(PopupInspectorTest, ItemsGetTagsAndKeyEquivalents)
{
    ensureApplication();
    QWidget mother; // outlives the box, which hands its pane back
    QWidget window;
    auto *view = new InspectorView(&window);
    auto *popup = new QComboBox(&window);
    // An item from before, which must be gone once the first pane is added.
    popup->addItem(QStringLiteral("left over"));
    Inspector inspector(view, popup, true);
    QStringList log;
    RecordingOwner a("A", log), b("B", log), c("C", log);
    QWidget *paneA = makePane(&mother, 10, 10), *paneB = makePane(&mother, 10, 10), *paneC = makePane(&mother, 10, 10);
    // One key letter for each pane index, in order. The letters are in use while panes are added,
    // so the property is set before the calls below.
    qApp->setProperty("alternatives", QStringLiteral("bl"));
    EXPECT_TRUE(inspector.addInspectorNamedOwner(paneA, QStringLiteral("Brightness"), &a));
    EXPECT_TRUE(inspector.addInspectorNamedOwner(paneB, QStringLiteral("Levels"), &b));
    // Refused for its title alone, since pane and owner are new. It takes up no index, so Balance
    // becomes 2 and not 3.
    EXPECT_FALSE(inspector.addInspectorNamedOwner(paneC, QStringLiteral("Levels"), &c));
    EXPECT_TRUE(inspector.addInspectorNamedOwner(paneC, QStringLiteral("Balance"), &c));
    // The property belongs to the application and would otherwise carry over into later tests.
    qApp->setProperty("alternatives", QVariant());

    ASSERT_EQ(popup->count(), 3); // the first pane cleared the pop-up
    EXPECT_EQ(popup->itemText(0), QStringLiteral("Brightness"));
    QStringList keys;
    for (QShortcut *shortcut : popup->findChildren<QShortcut *>())
        keys << shortcut->key().toString();
    // The order in which findChildren returns the shortcuts is not what is tested.
    keys.sort();
    // "bl" covers indexes 0 and 1; index 2 falls back to '1' + 2.
    EXPECT_EQ(keys, (QStringList{"Ctrl+3", "Ctrl+B", "Ctrl+L"}));

    popup->setCurrentIndex(2);
    // QComboBox sends activated only when the user chooses, not for setCurrentIndex, so the test
    // sends it itself.
    Q_EMIT popup->activated(2);
    EXPECT_EQ(inspector.activeOwner(), &c);
    // The signal is emitted directly, which spares the test a shown and focused window.
    for (QShortcut *shortcut : popup->findChildren<QShortcut *>())
        if (shortcut->key().toString() == QStringLiteral("Ctrl+L"))
            Q_EMIT shortcut->activated();
    EXPECT_EQ(inspector.activeOwner(), &b);
    EXPECT_EQ(popup->currentIndex(), 1);

    // After a removal the items' tags are their new indexes again.
    inspector.removeInspector(paneA);
    ASSERT_EQ(popup->count(), 2);
    EXPECT_EQ(inspector.activeOwner(), &b);
    EXPECT_EQ(inspector.activeTag(), 0);
    popup->setCurrentIndex(1);
    Q_EMIT popup->activated(1);
    EXPECT_EQ(inspector.activeOwner(), &c);
    EXPECT_EQ(view->inspector(), paneC);
}

TEST(QLRadioButtonTest, SiblingsOfTheSameClassActAsOneGroup)
{
    ensureApplication();
    QWidget parent;
    QLRadioButton *group[3];
    // The tags are neither sorted nor equal to the positions, so code that mixes up tag and index
    // fails.
    const int tags[3] = {5, 0, 7};
    for (int i = 0; i < 3; ++i) {
        group[i] = new QLRadioButton(QString::number(tags[i]), &parent);
        group[i]->setTag(tags[i]);
        group[i]->adjustSize(); // a click lands on the indicator or label
        group[i]->move(0, 30 * i);
    }
    // A sibling of the plain Qt class. Qt's own exclusion is switched off for it, so if its state
    // changed, the group's code would be the cause.
    auto *stranger = new QRadioButton(&parent);
    stranger->setAutoExclusive(false);
    stranger->setChecked(true);
    parent.show();

    EXPECT_EQ(group[0]->selectedTag(), 0); // none on
    group[2]->selectCellWithTag(7);
    EXPECT_EQ(group[0]->selectedTag(), 7);
    group[0]->setState(1);
    EXPECT_TRUE(group[0]->isChecked());
    EXPECT_FALSE(group[2]->isChecked());
    // Switches this button on without switching off group[0], so two are on at once and
    // selectedTag has to pick one.
    group[2]->setStateNoDeselect(1);
    EXPECT_EQ(group[1]->selectedTag(), 5); // the first that is on
    group[1]->resetPeers();
    EXPECT_EQ(group[1]->selectedTag(), 0);
    EXPECT_TRUE(stranger->isChecked());

    // A click on a button that is on leaves it on.
    group[1]->setState(1);
    QSignalSpy actions(group[1], &QLRadioButton::action);
    QTest::mouseClick(group[1], Qt::LeftButton);
    EXPECT_TRUE(group[1]->isChecked());
    // The click changes no state but still counts as an action, so listeners hear of it.
    EXPECT_EQ(actions.count(), 1);
    QTest::mouseClick(group[2], Qt::LeftButton);
    EXPECT_FALSE(group[1]->isChecked());
    EXPECT_TRUE(group[2]->isChecked());

    // Enabling and disabling spread to the whole group, whichever button is called;
    // setSingleEnabled below reaches only its own.
    group[0]->setEnabled(false);
    for (QLRadioButton *button : group)
        EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(stranger->isEnabled());
    group[1]->setSingleEnabled(true);
    EXPECT_TRUE(group[1]->isEnabled());
    EXPECT_FALSE(group[2]->isEnabled());
}

TEST(InspectorViewTest, AlignsThePaneByTheCodes)
{
    ensureApplication();
    struct Case {
        int hor, vert, viewWidth, viewHeight;
        // Code 0 centres: (200 - 50) / 2 = 75 and (100 - 30) / 2 = 35. A horizontal 2 is the right
        // edge, 200 - 50 = 150, and a vertical 1 gives 100 - 30 = 70. At 201 x 101 the halves 75.5
        // and 35.5 lose their fraction. A view smaller than the pane gives negative origins: (40 -
        // 50) / 2 = -5.
        QPoint origin;
    };
    // Pane 50 x 30. Vertical code 1 is the bottom, as the codes count y up.
    const Case cases[] = {
        {0, 0, 200, 100, {75, 35}}, {1, 1, 200, 100, {0, 70}}, {2, 2, 200, 100, {150, 0}},
        {0, 0, 201, 101, {75, 35}}, {0, 0, 40, 20, {-5, -5}},  {2, 1, 40, 20, {-10, -10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hor << "/" << c.vert << " in " << c.viewWidth << "x" << c.viewHeight);
        InspectorView view;
        view.resize(c.viewWidth, c.viewHeight);
        view.setHorAlignment(c.hor);
        view.setVertAlignment(c.vert);
        QWidget mother;
        QWidget *pane = makePane(&mother, 50, 30);
        view.setInspector(pane);
        EXPECT_EQ(pane->pos(), c.origin);
        // mother is declared after view and so is destroyed before it. Giving the pane back now,
        // while she exists, lets her delete it.
        view.invalidate();
    }
}

TEST(InspectorViewTest, ReturnsEachPaneToWhereItCameFrom)
{
    ensureApplication();
    InspectorView view;
    view.resize(200, 100);
    QWidget mother;
    QWidget *first = makePane(&mother, 50, 30);
    // A position other than the origin, so that its return can be checked below.
    first->move(3, 4);
    auto second = std::make_unique<QWidget>(); // lives in no widget
    second->resize(60, 20);

    view.setInspector(first);
    EXPECT_EQ(first->parentWidget(), &view);
    EXPECT_EQ(view.inspector(), first);
    // Placing the second pane is enough to send the first one home; no invalidate is needed in
    // between.
    view.setInspector(second.get());
    EXPECT_EQ(first->parentWidget(), &mother);
    EXPECT_EQ(first->pos(), QPoint(3, 4));
    // isHidden rather than isVisible: mother is not shown, so the pane cannot be visible, but it
    // must not be left hidden explicitly.
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(second->parentWidget(), &view);
    view.invalidate();
    EXPECT_EQ(second->parentWidget(), nullptr);
    // Without a parent a visible widget would be a window of its own on the screen.
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(view.inspector(), nullptr);
}

TEST(InspectorViewTest, OpensDroppedImageFilesOnlyAfterATenthOfASecond)
{
    ensureApplication();
    InspectorView view;
    QSignalSpy opened(&view, &InspectorView::openRequested);
    // The test does not create these files, so the view has to choose by the URL alone.
    const QString tiff = QStringLiteral("/tmp/pictures/photo.tiff");
    const QString upper = QStringLiteral("/tmp/pictures/SCAN.TIF");

    QMimeData textOnly;
    textOnly.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt"))});
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &textOnly, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &refused);
    EXPECT_FALSE(refused.isAccepted());

    QMimeData mixed;
    // Two local image files, one with its extension in capitals, between a text file and a remote
    // address. The drag is accepted for the sake of the two, and only they may be opened.
    mixed.setUrls({QUrl::fromLocalFile(tiff), QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt")),
                   QUrl(QStringLiteral("https://example.org/remote.tiff")), QUrl::fromLocalFile(upper)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &mixed, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The source offers copying and moving; the view must settle on copying, so that the source
    // does not remove its files.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);

    QElapsedTimer clock;
    // Started before the drop, so the measured time cannot come out shorter than the view's own
    // delay by more than rounding.
    clock.start();
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
    // event is protected in QWidget but public in QObject. The call is virtual, so it still
    // arrives at the view's own handling.
    static_cast<QObject &>(view).event(&drop);
    EXPECT_TRUE(drop.isAccepted());
    // Runs whatever is pending now. A request sent at once or through a timer of zero would
    // already be counted here.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.count(), 0);
    ASSERT_TRUE(opened.wait(1000));
    // 1 ms allowed for the clocks' rounding.
    EXPECT_GE(clock.elapsed(), InspectorView::kOpenDelay - 1);
    // wait returns at the first signal; this leaves time for the second, and for a surplus one
    // that the count would reveal.
    QTest::qWait(20);
    ASSERT_EQ(opened.count(), 2);
    // The requests come in the order of the URLs in the drop.
    EXPECT_EQ(opened.at(0).at(0).toString(), tiff);
    EXPECT_EQ(opened.at(1).at(0).toString(), upper);
}

} // namespace
