/*
 * Keeps memory zones and the objects placed in them in one registry behind a mutex. The allocation
 * templates construct an object in a zone and then record it; release forgets the object, returns
 * its block and then recycles the zone if that object was its first. The zones table therefore
 * keeps its entry when an object is forgotten, since recycling still compares against it. The lock
 * covers the registry's tables, not allocation inside a zone.
 */
#include "MemoryManagement.h"

#include <unistd.h>

#include <map>
#include <mutex>

namespace {

struct Allocation {
    QLZone *zone;
    size_t bytes;
    size_t alignment;
};

// The registry: every zone made and not recycled (owned here), the first
// object of each zone, and the zone of every object made in one.
struct Registry {
    std::mutex lock;
    std::map<QLZone *, std::unique_ptr<QLZone>> owned;
    std::map<QLZone *, const void *> zones;
    std::map<const void *, Allocation> objects;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

size_t QLZone::pageSize()
{
    static const size_t size = [] {
        const long page = sysconf(_SC_PAGESIZE);
        // sysconf answers -1 when it fails, and 4096 bytes is used then.
        return page > 0 ? size_t(page) : size_t(4096);
    }();
    return size;
}

QLZone::QLZone(Kind kind) : m_kind(kind)
{
    const size_t twoPages = 2 * pageSize();
    if (kind == Kind::ReleasedAsWhole) {
        // A monotonic resource ignores deallocate, so its blocks come back only when the zone is
        // destroyed.
        m_resource = std::make_unique<std::pmr::monotonic_buffer_resource>(twoPages);
    } else {
        std::pmr::pool_options options;
        // Zero leaves this limit to the library. Requests above two pages bypass the pools and go
        // to the upstream resource.
        options.max_blocks_per_chunk = 0;
        options.largest_required_pool_block = twoPages;
        m_resource = std::make_unique<std::pmr::unsynchronized_pool_resource>(options);
    }
}

void QLZone::deallocate(void *p, size_t bytes, size_t alignment)
{
    if (p)
        m_resource->deallocate(p, bytes, alignment);
}

QLZone *QLCreateZone(QLZone::Kind kind)
{
    auto zone = std::make_unique<QLZone>(kind);
    QLZone *raw = zone.get();
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.owned.emplace(raw, std::move(zone));
    return raw;
}

QLZone *zoneOfObject(const void *object)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto found = r.objects.find(object);
    return found == r.objects.end() ? nullptr : found->second.zone;
}

bool QLRecycleZoneCreatedForObject(QLZone *zone, const void *object)
{
    // Declared outside the locked block, so the zone's memory is freed after the lock is released.
    std::unique_ptr<QLZone> recycled;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        const auto entry = r.zones.find(zone);
        if (entry == r.zones.end() || entry->second != object)
            return false;
        r.zones.erase(entry);
        // Objects still recorded in the zone must go too, or zoneOfObject would return a dangling
        // pointer for their addresses.
        for (auto it = r.objects.begin(); it != r.objects.end();)
            it = it->second.zone == zone ? r.objects.erase(it) : std::next(it);
        const auto owner = r.owned.find(zone);
        if (owner != r.owned.end()) {
            recycled = std::move(owner->second);
            r.owned.erase(owner);
        }
    }
    return true;
}

size_t dedicatedZoneCount()
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.owned.size();
}

namespace zonedetail {

void *allocateIn(QLZone *zone, size_t bytes, size_t alignment) { return zone->allocate(bytes, alignment); }

void recordObject(QLZone *zone, const void *object, size_t bytes, size_t alignment)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.zones.emplace(zone, object); // keeps an existing first object
    r.objects[object] = Allocation{zone, bytes, alignment};
}

// For an unknown object the sizes stay as the caller set them; deallocInZone passes in those of T.
void forgetObject(const void *object, size_t *bytes, size_t *alignment)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto found = r.objects.find(object);
    if (found == r.objects.end())
        return;
    *bytes = found->second.bytes;
    *alignment = found->second.alignment;
    r.objects.erase(found);
}

} // namespace zonedetail
