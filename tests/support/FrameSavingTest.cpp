/*
 * Checks how numbered frame names are handed out. Each root has a record of taken numbers; a
 * window gets the root, a dot and the smallest free number, and unsetting its name gives the
 * number back. The records outlive a single call and are reached by root, so the tests that name
 * windows use different roots.
 */
#include "FrameSaving.h"

#include "TestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(FrameSavingTest, NumbersAreReusedSmallestFirst)
{
    Occupancy record(QStringLiteral("Record"));
    EXPECT_EQ(record.takeNextFree(), 0);
    EXPECT_EQ(record.takeNextFree(), 1);
    EXPECT_EQ(record.takeNextFree(), 2);
    record.freeNumber(1);
    EXPECT_EQ(record.takeNextFree(), 1);
    record.freeNumber(2);
    record.freeNumber(0);
    record.freeNumber(7); // never taken: nothing happens
    // The gaps 0 and 2 are filled, lowest first, before the count moves on to 3.
    EXPECT_EQ(record.takeNextFree(), 0);
    EXPECT_EQ(record.takeNextFree(), 2);
    EXPECT_EQ(record.takeNextFree(), 3);
    EXPECT_TRUE(record.freeNumbers().empty());
}

TEST(FrameSavingTest, WindowsOfOneKindShareTheNumbers)
{
    ensureApplication();
    QWidget first, second, third, other;
    EXPECT_TRUE(setFrameAutosaveNameRoot(&first, QStringLiteral("Image")));
    EXPECT_TRUE(setFrameAutosaveNameRoot(&second, QStringLiteral("Image")));
    EXPECT_TRUE(setFrameAutosaveNameRoot(&other, QStringLiteral("Info")));
    EXPECT_EQ(frameAutosaveName(&first), QStringLiteral("Image.0"));
    EXPECT_EQ(frameAutosaveName(&second), QStringLiteral("Image.1"));
    EXPECT_EQ(frameAutosaveName(&other), QStringLiteral("Info.0"));

    // Number 0 comes free while the second window keeps 1, so the third gets 0 and not 2.
    unsetFrameAutosave(&first);
    EXPECT_EQ(frameAutosaveName(&first), QString());
    EXPECT_TRUE(setFrameAutosaveNameRoot(&third, QStringLiteral("Image")));
    EXPECT_EQ(frameAutosaveName(&third), QStringLiteral("Image.0"));
    EXPECT_EQ(occupancyForRoot(QStringLiteral("Info")).taken(), std::vector<int>{0});
}

TEST(FrameSavingTest, ANameInUseIsRefused)
{
    ensureApplication();
    QWidget holder, window;
    // This name is set directly, so the record does not know that 0 is in use. The first try takes
    // 0 and is refused but keeps it marked; the second try therefore moves on to 1.
    ASSERT_TRUE(setFrameAutosaveName(&holder, QStringLiteral("Sheet.0")));
    EXPECT_FALSE(setFrameAutosaveNameRoot(&window, QStringLiteral("Sheet")));
    EXPECT_EQ(frameAutosaveName(&window), QString());
    EXPECT_TRUE(setFrameAutosaveNameRoot(&window, QStringLiteral("Sheet")));
    EXPECT_EQ(frameAutosaveName(&window), QStringLiteral("Sheet.1"));

    // A name this scheme did not give out frees nothing.
    QWidget stranger;
    setFrameAutosaveName(&stranger, QStringLiteral("Sheet.x"));
    unsetFrameAutosave(&stranger);
    EXPECT_EQ(occupancyForRoot(QStringLiteral("Sheet")).taken(), (std::vector<int>{0, 1}));
}

} // namespace
