/*
 * Checks the functions that keep numbers, strings and booleans under string keys and carry them
 * between a QSettings store and Qt controls. A Register call with From in its name reads the
 * control, stores the value and returns it; a ForKey call reads the store; an Init call puts a
 * stored value into a control and leaves the control alone if there is none. Matrices are handled
 * cell by cell, with row and column added to the key. The same functions without the QL prefix
 * work on a second, separate store.
 */
#include "Defaults.h"
#include "PanelTestSupport.h"
#include "QLDefaults.h"
#include "QLMatrix.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class DefaultsTest : public testing::Test {
protected:
    void SetUp() override { ensureApplication(); }

    // Sorted, so that the tests can compare whole lists without relying on the order in which
    // QSettings returns the keys.
    QStringList storedKeys() const
    {
        QStringList keys = QLDefaultsStore()->allKeys();
        keys.sort();
        return keys;
    }

    // A new one for each test, as the fixture is rebuilt. NullKeyDoesNothing relies on starting
    // with no keys at all.
    TemporaryDefaults defaults;
};

// rows x columns of line edits, owned by the test.
struct EditGrid {
    EditGrid(int rows, int columns, const QString &text)
    {
        std::vector<std::vector<QWidget *>> cells(static_cast<size_t>(rows));
        for (auto &row : cells)
            for (int column = 0; column < columns; ++column) {
                // The matrix gets plain pointers to the edits. When this vector grows it moves the
                // unique_ptrs but not the edits themselves, so the pointers stay valid.
                edits.push_back(std::make_unique<QLineEdit>(text));
                row.push_back(edits.back().get());
            }
        matrix = std::make_unique<QLWidgetMatrix>(cells);
    }
    // The cast holds because the constructor puts nothing but line edits into the matrix.
    QLineEdit *at(int row, int column) const { return static_cast<QLineEdit *>(matrix->cellAt(row, column)); }
    std::vector<std::unique_ptr<QLineEdit>> edits;
    // Declared after edits so that it is destroyed first, while the cells it points to still
    // exist.
    std::unique_ptr<QLWidgetMatrix> matrix;
};

TEST_F(DefaultsTest, DoublesComeBackInSinglePrecision)
{
    QLRegisterDouble(QStringLiteral("gain"), 0.1);
    // 0.1 as a float is 13421773 / 2^27.
    EXPECT_EQ(QLDoubleForKey(QStringLiteral("gain")), 0.100000001490116119384765625);
    EXPECT_NE(QLDoubleForKey(QStringLiteral("gain")), 0.1);

    // The storing operation hands back the control's own double.
    QLineEdit field(QStringLiteral("0.1"));
    // Rounding to a float happens only on the way into the store. A caller that goes on with the
    // returned value therefore has a slightly different number from one that reads the key again.
    EXPECT_EQ(QLRegisterDoubleFrom(QStringLiteral("field"), &field), 0.1);
    EXPECT_EQ(QLDoubleForKey(QStringLiteral("field")), 0.100000001490116119384765625);
}

TEST_F(DefaultsTest, BooleanFromAControlIsItsIntegerValueAboveZero)
{
    struct Case {
        QString text;
        bool stored;
    };
    // Above zero is the rule, not unequal to zero: -1 gives false. "abc" has the integer value 0
    // and is false as well.
    const Case cases[] = {{"2", true}, {"-1", false}, {"0", false}, {"1", true}, {"abc", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Stores the opposite first, so the read below can only succeed if QLRegisterBoolFrom
        // really wrote.
        QLRegisterBool(QStringLiteral("flag"), !c.stored);
        QLineEdit control(c.text);
        EXPECT_EQ(QLRegisterBoolFrom(QStringLiteral("flag"), &control), c.stored);
        EXPECT_EQ(QLBoolForKey(QStringLiteral("flag")), c.stored);
    }
    // A check box in its mixed state has the integer value -1.
    QCheckBox box;
    box.setTristate(true);
    box.setCheckState(Qt::PartiallyChecked);
    // A mere test for nonzero would turn the mixed state into true.
    EXPECT_FALSE(QLRegisterBoolFrom(QStringLiteral("box"), &box));
    box.setCheckState(Qt::Checked);
    EXPECT_TRUE(QLRegisterBoolFrom(QStringLiteral("box"), &box));
}

TEST_F(DefaultsTest, MatrixCellsAreKeyedRowThenColumn)
{
    EditGrid grid(2, 3, QString());
    const char *texts[2][3] = {{"a", "b", "c"}, {"d", "e", "f"}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            grid.at(row, column)->setText(QString::fromLatin1(texts[row][column]));
    QLRegisterMatrix(QStringLiteral("grid"), grid.matrix.get());
    EXPECT_EQ(storedKeys(), (QStringList{"grid.0.0", "grid.0.1", "grid.0.2", "grid.1.0", "grid.1.1", "grid.1.2"}));
    // Settles the order of the indexes: row 1, column 0 holds "d", whereas keys with the column
    // first would give "b" here.
    EXPECT_EQ(QLStringForKey(QStringLiteral("grid.1.0")), QStringLiteral("d"));
    EXPECT_EQ(QLStringForKey(QStringLiteral("grid.0.2")), QStringLiteral("c"));

    // Cells with nothing stored keep their text.
    EditGrid other(2, 3, QStringLiteral("keep"));
    QLRegisterString(QStringLiteral("half.0.1"), QStringLiteral("x"));
    // Empty but not null, so it counts as stored and must clear the cell, unlike a key that is
    // absent.
    QLRegisterString(QStringLiteral("half.1.2"), QString(""));
    QLInitMatrixIn(QStringLiteral("half"), other.matrix.get());
    EXPECT_EQ(other.at(0, 1)->text(), QStringLiteral("x"));
    EXPECT_EQ(other.at(1, 2)->text(), QString());
    EXPECT_EQ(other.at(0, 0)->text(), QStringLiteral("keep"));
    EXPECT_EQ(other.at(1, 0)->text(), QStringLiteral("keep"));
}

TEST_F(DefaultsTest, StoredValuesGoIntoControls)
{
    // Read as an integer, this skips the leading space and stops at the first character that is no
    // digit, which leaves 42.
    QLRegisterString(QStringLiteral("count"), QStringLiteral(" 42 apples"));
    QLRegisterDouble(QStringLiteral("amount"), 2.5);
    QLRegisterInt(QStringLiteral("choice"), 1);
    QLRegisterBool(QStringLiteral("on"), false);
    QLRegisterString(QStringLiteral("name"), QStringLiteral("Tone"));

    QLineEdit count, amount, name;
    QLInitIntIn(QStringLiteral("count"), &count);
    QLInitDoubleIn(QStringLiteral("amount"), &amount);
    QLInitStringIn(QStringLiteral("name"), &name);
    EXPECT_EQ(count.text(), QStringLiteral("42"));
    EXPECT_EQ(amount.text(), QStringLiteral("2.5"));
    EXPECT_EQ(name.text(), QStringLiteral("Tone"));

    QComboBox popup;
    popup.addItems({"none", "LZW", "JPEG"});
    // Starts on an item other than the stored 1, so the selection has to move for the check to
    // pass.
    popup.setCurrentIndex(2);
    QLInitPopupIn(QStringLiteral("choice"), &popup);
    EXPECT_EQ(popup.currentIndex(), 1);
    EXPECT_EQ(QLRegisterPopupFrom(QStringLiteral("choice2"), &popup), 1);
    // The pop-up has items 0 to 2. An index outside them leaves the selection alone instead of
    // clearing it.
    QLRegisterInt(QStringLiteral("choice"), 9); // no such item
    QLInitPopupIn(QStringLiteral("choice"), &popup);
    EXPECT_EQ(popup.currentIndex(), 1);

    QCheckBox box;
    box.setChecked(true);
    QLInitBoolIn(QStringLiteral("on"), &box);
    EXPECT_FALSE(box.isChecked());

    // Tags run 0 1 2 / 3 4 5 by default: 4 is row 1, column 1.
    std::vector<std::unique_ptr<QPushButton>> buttons;
    std::vector<std::vector<QWidget *>> cells(2);
    for (auto &row : cells)
        for (int column = 0; column < 3; ++column) {
            buttons.push_back(std::make_unique<QPushButton>());
            buttons.back()->setCheckable(true);
            row.push_back(buttons.back().get());
        }
    QLWidgetMatrix matrix(cells);
    // A button in another cell is on beforehand, so choosing tag 4 has to switch it off as well.
    // The test itself sets up no exclusion between the buttons.
    static_cast<QPushButton *>(matrix.cellAt(0, 0))->setChecked(true);
    QLRegisterInt(QStringLiteral("tag"), 4);
    QLInitTagIn(QStringLiteral("tag"), &matrix);
    EXPECT_TRUE(static_cast<QPushButton *>(matrix.cellAt(1, 1))->isChecked());
    EXPECT_FALSE(static_cast<QPushButton *>(matrix.cellAt(0, 0))->isChecked());
    // The way back: the tag is worked out from the cell that is on, 1 * 3 + 1 = 4.
    EXPECT_EQ(QLRegisterTagFrom(QStringLiteral("tag2"), &matrix), 4);
    EXPECT_EQ(QLIntForKey(QStringLiteral("tag2")), 4);
}

TEST_F(DefaultsTest, NothingStoredLeavesControlsAsTheyWere)
{
    // One field serves all three calls. If any of them wrote the 0 or the null string that a
    // missing key reads as, the 7 would be gone.
    QLineEdit field(QStringLiteral("7"));
    QLInitIntIn(QStringLiteral("never"), &field);
    QLInitDoubleIn(QStringLiteral("never"), &field);
    QLInitStringIn(QStringLiteral("never"), &field);
    EXPECT_EQ(field.text(), QStringLiteral("7"));

    QComboBox popup;
    popup.addItems({"a", "b", "c"});
    // Not 0, because a missing integer reads as 0 and selecting that would go unnoticed.
    popup.setCurrentIndex(2);
    QLInitPopupIn(QStringLiteral("never"), &popup);
    EXPECT_EQ(popup.currentIndex(), 2);

    // The read gives false, yet the switch keeps its state.
    QCheckBox box;
    box.setChecked(true);
    QLInitBoolIn(QStringLiteral("never"), &box);
    EXPECT_TRUE(box.isChecked());
    EXPECT_FALSE(QLBoolForKey(QStringLiteral("never")));
    EXPECT_TRUE(QLStringForKey(QStringLiteral("never")).isNull());
}

TEST_F(DefaultsTest, NullKeyDoesNothing)
{
    // A default-constructed QString is null. The controls below all hold values other than zero or
    // empty, so a result of 0, false or null shows that the control's value was not handed back.
    const QString none;
    QLineEdit field(QStringLiteral("7"));
    QCheckBox box;
    box.setChecked(true);
    QComboBox popup;
    popup.addItems({"a", "b"});
    popup.setCurrentIndex(1);
    EditGrid grid(1, 2, QStringLiteral("cell"));

    QLRegisterInt(none, 3);
    QLRegisterString(none, QStringLiteral("x"));
    QLRegisterDouble(none, 1.5);
    QLRegisterBool(none, true);
    QLRegisterMatrix(none, grid.matrix.get());
    EXPECT_EQ(QLRegisterIntFrom(none, &field), 0);
    EXPECT_EQ(QLRegisterTagFrom(none, grid.matrix.get()), 0);
    EXPECT_EQ(QLRegisterPopupFrom(none, &popup), 0);
    EXPECT_FALSE(QLRegisterBoolFrom(none, &box));
    EXPECT_TRUE(QLRegisterStringFrom(none, &field).isNull());
    EXPECT_EQ(QLRegisterDoubleFrom(none, &field), 0.0);
    // Asked once after all the Register calls, so a key written by any of them would show.
    EXPECT_TRUE(storedKeys().isEmpty());

    EXPECT_EQ(QLIntForKey(none), 0);
    EXPECT_EQ(QLDoubleForKey(none), 0.0);
    EXPECT_TRUE(QLStringForKey(none).isNull());
    EXPECT_FALSE(QLBoolForKey(none));

    // The second half: with a null key the Init calls must not touch their controls either.
    QLInitIntIn(none, &field);
    QLInitDoubleIn(none, &field);
    QLInitStringIn(none, &field);
    QLInitBoolIn(none, &box);
    QLInitPopupIn(none, &popup);
    QLInitMatrixIn(none, grid.matrix.get());
    QLInitTagIn(none, grid.matrix.get());
    EXPECT_EQ(field.text(), QStringLiteral("7"));
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(popup.currentIndex(), 1);
    EXPECT_EQ(grid.at(0, 0)->text(), QStringLiteral("cell"));
}

TEST_F(DefaultsTest, FlushWritesTheFileAndEachCopyKeepsItsOwnStore)
{
    QLRegisterInt(QStringLiteral("n"), 5);
    QLFlushDefaults();
    EXPECT_EQ(QSettings(defaults.libraryFile(), QSettings::IniFormat).value(QStringLiteral("n")).toInt(), 5);

    // From here on the functions without the prefix are used. Each side stores one key, n or d,
    // and the two null checks below show that neither store sees the other's.
    registerDouble(QStringLiteral("d"), 0.1);
    EXPECT_EQ(doubleForKey(QStringLiteral("d")), 0.100000001490116119384765625);
    EXPECT_TRUE(QLStringForKey(QStringLiteral("d")).isNull());
    EXPECT_TRUE(stringForKey(QStringLiteral("n")).isNull());

    QLineEdit minus(QStringLiteral("-1"));
    // True first, so the false that reaches the box below must come from registerBoolFrom. The
    // rule of above zero holds in this copy too.
    registerBool(QStringLiteral("b"), true);
    EXPECT_FALSE(registerBoolFrom(QStringLiteral("b"), &minus));
    QCheckBox box;
    box.setChecked(true);
    initBoolIn(QStringLiteral("b"), &box);
    EXPECT_FALSE(box.isChecked());
}

TEST_F(DefaultsTest, StandardStoreIsTheProgramsOwnFile)
{
    // Replaces the fixture's temporary store with the user's real one. The checks up to the switch
    // back only read names, and a Register call among them would end up in real settings.
    QLInitDefaults();
    // Fatal, because the lines below dereference the store.
    ASSERT_NE(QLDefaultsStore(), nullptr);
    EXPECT_EQ(QLDefaultsStore()->organizationName(), QStringLiteral("Vivenza"));
    EXPECT_EQ(QLDefaultsStore()->applicationName(), QStringLiteral("Vivenza"));
    // Only the end of the path is compared, as the configuration directory before it depends on
    // the user and the environment.
    EXPECT_TRUE(QLDefaultsStore()->fileName().endsWith(QStringLiteral("/Vivenza/Vivenza.conf")))
        << QLDefaultsStore()->fileName().toStdString();
    // Goes back to the temporary file before the fixture is taken down.
    QLInitDefaultsWithFile(defaults.libraryFile()); // nothing was written
}

} // namespace
