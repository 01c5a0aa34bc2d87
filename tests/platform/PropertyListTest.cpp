/*
 * Checks a value type that holds a string, a number, an array, a dictionary or nothing. The tests
 * go from reading numbers out of strings, through a scanner that moves a position along a text, to
 * containers compared by content. The last test builds a large dictionary and then replaces,
 * removes and reinserts keys, so its steps depend on their order.
 */
#include "PropertyList.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(PropertyListTest, NumbersReadFromStrings)
{
    const struct {
        const char *text;
        double value;
        // The integer drops the fraction towards zero, so -2.7 gives -2, and is held to the int
        // range: 1e20 gives INT_MAX. Only the longest leading number counts; "0x10" stops at the x
        // and gives 0.
        int integer;
    } cases[] = {
        {"12abc", 12, 12},
        {"  -1.5e2x", -150, -150},
        {".5", 0.5, 0},
        {"2e", 2, 2},
        {"2.7", 2.7, 2},
        {"-2.7", -2.7, -2},
        {"abc", 0, 0},
        {"", 0, 0},
        {"nan", 0, 0},
        {"inf", 0, 0},
        {"0x10", 0, 0},
        {"+3", 3, 3},
        {"1e20", 1e20, INT_MAX},
        {"-1e20", -1e20, INT_MIN},
        {"-", 0, 0},
        {"1,5", 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const PropertyList value(c.text);
        EXPECT_EQ(value.doubleValue(), c.value);
        EXPECT_EQ(value.intValue(), c.integer);
    }
    EXPECT_EQ(PropertyList(3.75).intValue(), 3);
    EXPECT_EQ(PropertyList(NAN).intValue(), 0);
    EXPECT_EQ(PropertyList::dictionary().doubleValue(), 0.0);
}

TEST(PropertyListTest, ScanningNumbersInTurn)
{
    const QString text = QStringLiteral(" 0.250000 -1 x 3");
    qsizetype position = 0;
    double value = 0;
    ASSERT_TRUE(PropertyList::scanDouble(text, &position, &value));
    EXPECT_EQ(value, 0.25);
    ASSERT_TRUE(PropertyList::scanDouble(text, &position, &value));
    EXPECT_EQ(value, -1.0);
    EXPECT_FALSE(PropertyList::scanDouble(text, &position, &value));
    // Position 12 is just after "-1", at the blank before the x, so even skipped white space is
    // given back when no number follows.
    EXPECT_EQ(position, 12) << "a failed scan does not move";
    EXPECT_EQ(value, -1.0);
}

TEST(PropertyListTest, DictionariesAndArrays)
{
    PropertyList dictionary = PropertyList::dictionary();
    dictionary.insert("b", 1);
    dictionary.insert("a", "two");
    dictionary.insert("b", 3);
    EXPECT_EQ(dictionary.keys(), (QStringList{"b", "a"})) << "a replaced value keeps its place";
    EXPECT_EQ(dictionary.value("b"), PropertyList(3));
    EXPECT_TRUE(dictionary.value("missing").isNone());
    EXPECT_TRUE(PropertyList("text").value("b").isNone());

    PropertyList reordered = PropertyList::dictionary();
    reordered.insert("a", "two");
    reordered.insert("b", 3.0);
    // The two hold the same entries in a different order, b before a and a before b, so equality
    // does not look at order. It also takes 3 and 3.0 as the same number.
    EXPECT_EQ(dictionary, reordered);
    reordered.insert("c", 0);
    EXPECT_FALSE(dictionary == reordered);
    reordered.remove("c");
    reordered.remove("a");
    EXPECT_EQ(reordered.keys(), QStringList{"b"});
    // A string never equals a number here, though intValue() would read 3 from both.
    EXPECT_FALSE(PropertyList("3") == PropertyList(3));

    PropertyList array = PropertyList::array();
    array.append("x");
    array.append(dictionary);
    EXPECT_EQ(array.count(), 2);
    EXPECT_EQ(array.at(1).value("a"), PropertyList("two"));
    EXPECT_TRUE(array.at(2).isNone());
    EXPECT_TRUE(array.at(-1).isNone());
    EXPECT_EQ(PropertyList(0.25).stringValue(), QStringLiteral("0.25"));
}

// Enough keys that the index grows many times; the keys are inserted in a
// scrambled order and every seventh one twice.
TEST(PropertyListTest, ManyKeysKeepTheirOrderAndLookUpRight)
{
    constexpr int kKeys = 50000;
    // 7919 is prime and does not divide 50000, so the 50000 values of i give 50000 different keys.
    // The largest product, 49999 x 7919 = 395942081, still fits an int.
    auto keyAt = [](int i) { return QStringLiteral("k%1").arg((i * 7919) % kKeys); };
    PropertyList dictionary = PropertyList::dictionary();
    QStringList order;
    for (int i = 0; i < kKeys; ++i) {
        dictionary.insert(keyAt(i), i);
        order << keyAt(i);
    }
    for (int i = 0; i < kKeys; i += 7)
        dictionary.insert(keyAt(i), -i);
    ASSERT_EQ(dictionary.keys(), order) << "replacing a value keeps the key's first place";
    for (int i = 0; i < kKeys; ++i)
        ASSERT_EQ(dictionary.value(keyAt(i)), PropertyList(i % 7 == 0 ? -i : i)) << keyAt(i).toStdString();
    // The remainders end at 49999, so "k50000" was not inserted. "k1" was, which makes the next
    // line a check that keys are case sensitive.
    EXPECT_TRUE(dictionary.value(QStringLiteral("k%1").arg(kKeys)).isNone());
    EXPECT_FALSE(dictionary.contains(QStringLiteral("K1")));

    // Removal moves the later entries up; lookups still find each one.
    for (int i = 0; i < kKeys; i += 1000) {
        // Takes out 50 keys spread over the whole range, the first entry among them, so that
        // entries at many places have to move.
        dictionary.remove(keyAt(i));
        order.removeOne(keyAt(i));
    }
    ASSERT_EQ(dictionary.keys(), order);
    for (int i = 0; i < kKeys; ++i) {
        if (i % 1000 == 0)
            ASSERT_TRUE(dictionary.value(keyAt(i)).isNone()) << keyAt(i).toStdString();
        else
            ASSERT_EQ(dictionary.value(keyAt(i)), PropertyList(i % 7 == 0 ? -i : i)) << keyAt(i).toStdString();
    }
    dictionary.insert(keyAt(0), "back");
    EXPECT_EQ(dictionary.keys().last(), keyAt(0)) << "a key removed and inserted again goes last";

    PropertyList reversed = PropertyList::dictionary();
    // order lacks the first key since its removal, so that one is inserted separately below. With
    // the same 49951 entries in another order the two must be equal, and one changed value must
    // then end that.
    for (qsizetype i = order.size() - 1; i >= 0; --i)
        reversed.insert(order[i], dictionary.value(order[i]));
    reversed.insert(keyAt(0), "back");
    EXPECT_EQ(reversed, dictionary);
    reversed.insert(keyAt(1), "changed");
    EXPECT_FALSE(reversed == dictionary);
}

} // namespace
