#pragma once
// Dedicated memory zones: an object made in a zone of its own keeps its
// memory apart from everything else, and the whole zone can be handed back
// at once. Zones live in a process-wide table until they are recycled; the
// registry `zones` remembers the first object allocated in each zone.
//
// Everything here is inline so that any library can use it without linking.
// Main thread only, like the rest of the program's objects.

#include <cstddef>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <new>
#include <utility>

#include <unistd.h>

class QLZone {
public:
    // startSize bytes are reserved at once; a zone whose memory is freed
    // individually reuses freed blocks, the other kind only grows until it
    // is recycled as a whole.
    QLZone(std::size_t startSize, bool freesIndividually)
        : m_arena(startSize)
    {
        if (freesIndividually)
            m_pool.emplace(std::pmr::pool_options{}, &m_arena);
    }
    QLZone(const QLZone &) = delete;
    QLZone &operator=(const QLZone &) = delete;

    bool freesIndividually() const { return m_pool.has_value(); }
    std::pmr::memory_resource *resource()
    {
        return m_pool ? static_cast<std::pmr::memory_resource *>(&*m_pool) : &m_arena;
    }
    void *allocate(std::size_t bytes, std::size_t alignment)
    {
        return resource()->allocate(bytes, alignment);
    }
    void deallocate(void *p, std::size_t bytes, std::size_t alignment)
    {
        resource()->deallocate(p, bytes, alignment);
    }

private:
    std::pmr::monotonic_buffer_resource m_arena;
    std::optional<std::pmr::unsynchronized_pool_resource> m_pool;
};

namespace qlzones {
struct Table {
    std::map<QLZone *, std::unique_ptr<QLZone>> owned;
    std::map<const QLZone *, const void *> firstObjects; // the registry `zones`
};
inline Table &table()
{
    static Table *t = new Table; // never destroyed: zones may outlive static destructors
    return *t;
}
inline std::size_t twoPages()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    return 2 * std::size_t(page > 0 ? page : 4096);
}
} // namespace qlzones

// Makes a zone (start size two pages) kept until QLRecycleZone.
inline QLZone *QLCreateZone(bool freesIndividually = true)
{
    auto zone = std::make_unique<QLZone>(qlzones::twoPages(), freesIndividually);
    QLZone *raw = zone.get();
    qlzones::table().owned.emplace(raw, std::move(zone));
    return raw;
}

// Releases the zone and all its memory; objects in it must be gone already.
inline void QLRecycleZone(QLZone *zone)
{
    qlzones::table().firstObjects.erase(zone);
    qlzones::table().owned.erase(zone);
}

// The first object allocated in the zone, or null.
inline const void *QLFirstObjectInZone(const QLZone *zone)
{
    const auto &first = qlzones::table().firstObjects;
    const auto it = first.find(zone);
    return it == first.end() ? nullptr : it->second;
}

// The zone whose first object is object, or null.
inline QLZone *QLZoneCreatedForObject(const void *object)
{
    for (const auto &[zone, first] : qlzones::table().firstObjects)
        if (first == object)
            return const_cast<QLZone *>(zone);
    return nullptr;
}

// allocWithDedicatedZone: constructs a T in zone z (a new zone when z is null); the first object of
// a zone is recorded as its owner. *zoneOut, when given, receives the zone.
template <class T, class... Args>
T *allocInDedicatedZone(QLZone *z, QLZone **zoneOut, Args &&...args)
{
    QLZone *zone = z ? z : QLCreateZone(true);
    void *memory = zone->allocate(sizeof(T), alignof(T));
    T *object = nullptr;
    try {
        object = new (memory) T(std::forward<Args>(args)...);
    } catch (...) {
        zone->deallocate(memory, sizeof(T), alignof(T));
        if (!z)
            QLRecycleZone(zone);
        throw;
    }
    qlzones::table().firstObjects.emplace(zone, object);
    if (zoneOut)
        *zoneOut = zone;
    return object;
}

// Constructs a T in a new zone of its own.
template <class T, class... Args>
T *allocWithDedicatedZone(Args &&...args)
{
    return allocInDedicatedZone<T>(nullptr, nullptr, std::forward<Args>(args)...);
}

// Constructs a T in a new zone whose memory is released only as a whole.
template <class T, class... Args>
T *allocTemp(QLZone **zoneOut, Args &&...args)
{
    QLZone *zone = QLCreateZone(false);
    try {
        return allocInDedicatedZone<T>(zone, zoneOut, std::forward<Args>(args)...);
    } catch (...) {
        QLRecycleZone(zone);
        throw;
    }
}

// If object is recorded as the first object of zone: forgets it, recycles
// the zone and answers true; otherwise answers false and changes nothing.
inline bool QLRecycleZoneCreatedForObject(QLZone *zone, const void *object)
{
    if (!object || QLFirstObjectInZone(zone) != object)
        return false;
    QLRecycleZone(zone);
    return true;
}
