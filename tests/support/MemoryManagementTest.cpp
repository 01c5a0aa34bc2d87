/*
 * Checks how objects are tied to the memory zones they are allocated from. The first object made
 * in a zone is recorded as its owner, and releasing that object recycles the zone, while releasing
 * another leaves it in place. Tracked counts live objects, so destruction can be told apart from
 * recycling, and zone counts are compared with the count at the start of the test.
 */
#include "MemoryManagement.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Tests compare this with absolute numbers, so each has to destroy the objects it makes.
int liveObjects = 0;

struct Tracked {
    explicit Tracked(std::string name) : name(std::move(name)) { ++liveObjects; }
    ~Tracked() { --liveObjects; }
    std::string name;
};

struct Throwing {
    Throwing() { throw std::runtime_error("no"); }
};

TEST(MemoryManagementTest, AnObjectsOwnZoneGoesWithIt)
{
    const size_t zonesBefore = dedicatedZoneCount();
    auto *first = allocWithDedicatedZone<Tracked>("first");
    QLZone *zone = zoneOfObject(first);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->kind(), QLZone::Kind::FreedIndividually);
    EXPECT_EQ(dedicatedZoneCount(), zonesBefore + 1);
    EXPECT_EQ(first->name, "first");

    // A second object in the same zone is not the one it was made for.
    auto *second = allocWithDedicatedZone<Tracked>(zone, "second");
    EXPECT_EQ(zoneOfObject(second), zone);
    EXPECT_EQ(liveObjects, 2);
    // The result says whether the zone went too. Here the object is destroyed, as the count shows,
    // but the zone stays because first still owns it.
    EXPECT_FALSE(releaseDedicatedObject(second));
    EXPECT_EQ(liveObjects, 1);
    EXPECT_EQ(dedicatedZoneCount(), zonesBefore + 1);
    EXPECT_FALSE(QLRecycleZoneCreatedForObject(zone, second));

    EXPECT_TRUE(releaseDedicatedObject(first));
    EXPECT_EQ(liveObjects, 0);
    EXPECT_EQ(dedicatedZoneCount(), zonesBefore);
}

TEST(MemoryManagementTest, ZonesMadeByTheCallerAndTemporaryZones)
{
    const size_t zonesBefore = dedicatedZoneCount();
    QLZone *zone = QLCreateZone(QLZone::Kind::FreedIndividually);
    auto *object = allocWithDedicatedZone<Tracked>(zone, "in a given zone");
    EXPECT_EQ(zoneOfObject(object), zone);
    // This destroys the object and hands back its zone without recycling it, which is left to the
    // separate call below.
    EXPECT_EQ(deallocInZone(object), zone);
    EXPECT_EQ(liveObjects, 0);
    // The zone still records the released object as its first.
    EXPECT_TRUE(QLRecycleZoneCreatedForObject(zone, object));
    // The zone is already gone, so the same pair is refused the second time.
    EXPECT_FALSE(QLRecycleZoneCreatedForObject(zone, object));

    auto *temporary = allocTemp<Tracked>("temporary");
    EXPECT_EQ(zoneOfObject(temporary)->kind(), QLZone::Kind::ReleasedAsWhole);
    EXPECT_TRUE(releaseDedicatedObject(temporary));
    EXPECT_EQ(dedicatedZoneCount(), zonesBefore);

    int local = 0;
    EXPECT_EQ(zoneOfObject(&local), nullptr);
}

TEST(MemoryManagementTest, AFailedConstructionLeavesNoObject)
{
    QLZone *zone = QLCreateZone(QLZone::Kind::FreedIndividually);
    EXPECT_THROW(allocWithDedicatedZone<Throwing>(zone), std::runtime_error);
    // Nothing was recorded as the zone's first object.
    auto *object = allocWithDedicatedZone<Tracked>(zone, "after");
    // True means this object was recorded as the zone's first. A record left by the failed
    // construction would make it false and keep the zone.
    EXPECT_TRUE(releaseDedicatedObject(object));
}

TEST(MemoryManagementTest, ZoneMemoryIsUsable)
{
    QLZone zone(QLZone::Kind::ReleasedAsWhole);
    // Larger than the two starting pages: the zone grows.
    const size_t bytes = 3 * QLZone::pageSize();
    auto *block = static_cast<unsigned char *>(zone.allocate(bytes, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    // Touching every byte makes a page that is not usable fault here.
    for (size_t i = 0; i < bytes; ++i)
        block[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(block[bytes - 1], static_cast<unsigned char>(bytes - 1));
    zone.deallocate(block, bytes, 64);
}

} // namespace
