#include "MemoryManagement.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct Record {
    explicit Record(std::string text) : text(std::move(text)) {}
    std::string text;
};
} // namespace

TEST(DedicatedZone, FirstObjectOwnsTheZoneUntilRecycled)
{
    QLZone *zone = nullptr;
    Record *first = allocInDedicatedZone<Record>(nullptr, &zone, "first");
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(first->text, "first");
    EXPECT_TRUE(zone->freesIndividually());
    EXPECT_EQ(QLFirstObjectInZone(zone), first);

    // A second object in the same zone does not take it over.
    Record *second = allocInDedicatedZone<Record>(zone, nullptr, "second");
    EXPECT_NE(static_cast<void *>(second), static_cast<void *>(first));
    EXPECT_EQ(QLFirstObjectInZone(zone), first);
    EXPECT_FALSE(QLRecycleZoneCreatedForObject(zone, second));
    EXPECT_EQ(QLFirstObjectInZone(zone), first);

    second->~Record();
    first->~Record();
    EXPECT_TRUE(QLRecycleZoneCreatedForObject(zone, first));
    EXPECT_EQ(QLFirstObjectInZone(zone), nullptr);
}

TEST(DedicatedZone, EveryAllocationGetsAZoneOfItsOwn)
{
    QLZone *a = nullptr;
    QLZone *b = nullptr;
    Record *one = allocInDedicatedZone<Record>(nullptr, &a, "one");
    Record *two = allocTemp<Record>(&b, "two");
    EXPECT_NE(a, b);
    EXPECT_FALSE(b->freesIndividually());
    EXPECT_EQ(QLFirstObjectInZone(b), two);
    one->~Record();
    two->~Record();
    EXPECT_TRUE(QLRecycleZoneCreatedForObject(a, one));
    EXPECT_TRUE(QLRecycleZoneCreatedForObject(b, two));
}
