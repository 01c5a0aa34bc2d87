/*
 * Exercises the small support containers and byte helpers through their public calls, with each
 * test working on objects it builds itself. The expectations pin down the edges callers meet: text
 * terminators, ranges that touch the end, duplicate keys, and integer keys stored both as a number
 * and as text. Only the semaphore test starts a second thread, which it joins before it reads the
 * final count.
 */
#include "DataRemoveBytes.h"
#include "DictionaryProcess.h"
#include "HexDump.h"
#include "QLDoubleArray.h"
#include "QLNumber.h"
#include "QLRefArcContainer.h"
#include "QLSemaphore.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(HexDumpTest, WritesLowerCaseDigitsHighNibbleFirst)
{
    const uint8_t bytes[] = {0x01, 0xAB, 0x00, 0xF0};
    // Four bytes make eight digits plus the terminator, so nine chars. The fill of 'x' lets a
    // missing terminator show.
    char text[9];
    std::memset(text, 'x', sizeof text);
    hexdump(bytes, 4, text);
    EXPECT_STREQ(text, "01ab00f0");

    // An empty dump still writes its terminator, so the buffer needs room for one char even then.
    char none[1] = {'x'};
    hexdump(bytes, 0, none);
    EXPECT_EQ(none[0], '\0');
}

TEST(HexDumpTest, ReadsPairsBack)
{
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = uint8_t(i);
    // 256 bytes take 2 * 256 digits and one terminator, 513 in all.
    std::vector<char> text(513);
    hexdump(all.data(), all.size(), text.data());
    std::vector<uint8_t> back(256);
    EXPECT_EQ(unhexdump(text.data(), back.data()), 256u);
    EXPECT_EQ(back, all);

    // The 0x55 is a marker: "c3f" holds one full pair, so the second byte must stay as it was.
    uint8_t out[2] = {0, 0x55};
    EXPECT_EQ(unhexdump("c3f", out), 1u); // the lone digit is ignored
    EXPECT_EQ(out[0], 0xC3);
    EXPECT_EQ(out[1], 0x55);
}

TEST(RemoveBytesTest, CutsTheRange)
{
    QByteArray data("0123456789");
    EXPECT_TRUE(removeBytesInRange(data, 2, 3));
    EXPECT_EQ(data, QByteArray("0156789"));
    // Seven bytes are left, so location 7 is the end itself: an empty range there is accepted.
    // Next, 5 + 2 = 7 just reaches the end and drops "89".
    EXPECT_TRUE(removeBytesInRange(data, 7, 0));
    EXPECT_TRUE(removeBytesInRange(data, 5, 2));
    EXPECT_EQ(data, QByteArray("01567"));
    // Against five bytes: 4 + 2 passes the end, 6 starts beyond it even with no length, negatives
    // are refused, and 1 + LLONG_MAX would overflow if simply added.
    const struct {
        qsizetype location, length;
    } bad[] = {{4, 2}, {6, 0}, {-1, 1}, {0, -1}, {1, LLONG_MAX}};
    for (const auto &c : bad)
        EXPECT_FALSE(removeBytesInRange(data, c.location, c.length)) << c.location << "+" << c.length;
    EXPECT_EQ(data, QByteArray("01567"));
}

TEST(QLDoubleArrayTest, KeepsDuplicatesAndFindsTheFirst)
{
    QLDoubleArray array;
    array.setObject(QStringLiteral("a"), QStringLiteral("k"));
    array.setObject(QStringLiteral("b"), QStringLiteral("k"));
    array.setObjectForIntKey(QStringLiteral("c"), 7);
    EXPECT_EQ(array.objectForKey(QStringLiteral("k")).toString(), QStringLiteral("a"));
    EXPECT_EQ(array.objectForKey(QStringLiteral("7")).toString(), QStringLiteral("c"));
    EXPECT_EQ(array.objectForIntKey(7).toString(), QStringLiteral("c"));
    EXPECT_FALSE(array.objectForKey(QStringLiteral("none")).isValid());

    // Only the first match goes, which uncovers the later pair under the same key.
    array.removeObjectForKey(QStringLiteral("k"));
    EXPECT_EQ(array.objectForKey(QStringLiteral("k")).toString(), QStringLiteral("b"));
    array.removeObjectForIntKey(7);
    EXPECT_EQ(array.allKeys(), QList<QVariant>{QVariant(QStringLiteral("k"))});
    EXPECT_EQ(array.allObjects(), QList<QVariant>{QVariant(QStringLiteral("b"))});
    array.empty();
    EXPECT_TRUE(array.allKeys().isEmpty());
    EXPECT_TRUE(array.allObjects().isEmpty());
}

TEST(DictionaryProcessTest, IntegerKeysTryTheNumberThenItsText)
{
    // The number 5 and the text "5" are separate keys. The text answers only while the number is
    // absent.
    QLDictionary dictionary;
    dictionary[QLDictionaryKey(QString::fromLatin1("5"))] = QStringLiteral("text five");
    EXPECT_EQ(objectForIntKey(dictionary, 5).toString(), QStringLiteral("text five"));
    dictionary[QLDictionaryKey(qint64(5))] = QStringLiteral("number five");
    EXPECT_EQ(objectForIntKey(dictionary, 5).toString(), QStringLiteral("number five"));
    EXPECT_FALSE(objectForIntKey(dictionary, 6).isValid());

    // Storing by integer writes the text form of the key, and removing by integer takes out the
    // text entry, so the number entry outlives the removal below.
    setObjectForIntKey(dictionary, QStringLiteral("minus"), -12);
    EXPECT_EQ(dictionary.count(QLDictionaryKey(QString::fromLatin1("-12"))), 1u);
    removeObjectForIntKey(dictionary, 5);
    EXPECT_EQ(objectForIntKey(dictionary, 5).toString(), QStringLiteral("number five"));
    EXPECT_EQ(dictionary.count(QLDictionaryKey(QString::fromLatin1("5"))), 0u);
}

TEST(QLRefArcContainerTest, ArchivesReferencesAsDecimalTexts)
{
    QLRefArcContainer container = QLRefArcContainer::container();
    container.addObject(-5);
    container.addObjectsFromArray({0, INT32_MAX});
    EXPECT_EQ(container.archivedTexts(),
              (QStringList{QStringLiteral("-5"), QStringLiteral("0"), QStringLiteral("2147483647")}));

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        container.encodeWithCoder(out);
    }
    QDataStream in(bytes);
    EXPECT_EQ(QLRefArcContainer::initWithCoder(in).allObjects(), container.allObjects());

    // Leading blanks and a plus sign are accepted and reading stops at the first non-digit. A text
    // without digits gives 0, and one below the range is held at INT32_MIN.
    const QLRefArcContainer read =
        QLRefArcContainer::fromArchivedTexts({QStringLiteral("12"), QStringLiteral(" 7x"), QStringLiteral("abc"),
                                              QStringLiteral("-99999999999"), QStringLiteral("+3")});
    EXPECT_EQ(read.allObjects(), (std::vector<int32_t>{12, 7, 0, INT32_MIN, 3}));
}

TEST(QLNumberTest, DescriptionIsQuoted)
{
    EXPECT_EQ(QLNumber(qint64(12)).description(), QStringLiteral("\"12\""));
    EXPECT_EQ(QLNumber(1.5).description(), QStringLiteral("\"1.5\""));
    EXPECT_EQ(QLNumber(-0.25).description(), QStringLiteral("\"-0.25\""));
}

TEST(QLSemaphoreTest, DownWaitsForUp)
{
    QLSemaphore semaphore;
    std::atomic<int> passed{0};
    std::thread waiter([&] {
        semaphore.down();
        ++passed;
        semaphore.down();
        ++passed;
    });
    // The pause gives a waiter that wrongly passes time to show itself. A thread that starts late
    // cannot fail the check, since zero is then right too.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(passed.load(), 0);
    semaphore.up();
    semaphore.up();
    waiter.join();
    EXPECT_EQ(passed.load(), 2);
    EXPECT_EQ(semaphore.count(), 0);

    // A starting count of two lets two downs through without any up; otherwise this thread would
    // block here.
    QLSemaphore two(2);
    two.down();
    two.down();
    EXPECT_EQ(two.count(), 0);
}

} // namespace
