#pragma once
// Dedicated memory zones: an object (with whatever else is allocated for
// it) lives in a memory resource of its own, and the whole zone goes away
// at once when the object that caused its creation is released.
//
// Typical use, for a controller that should leave nothing behind:
//     auto *controller = allocWithDedicatedZone<Controller>(args...);
//     ...
//     releaseDedicatedObject(controller); // destroys it, recycles its zone
// Objects made here must be released with releaseDedicatedObject (or
// deallocInZone), never with delete and never by a Qt parent.

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

class QLZone {
public:
    // A zone that frees memory block by block, or one that only releases
    // everything at once when it is recycled (for temporaries).
    enum class Kind { FreedIndividually, ReleasedAsWhole };

    // Both kinds start with two pages and grow by two pages at a time.
    explicit QLZone(Kind kind);
    QLZone(const QLZone &) = delete;
    QLZone &operator=(const QLZone &) = delete;

    Kind kind() const { return m_kind; }
    std::pmr::memory_resource *resource() { return m_resource.get(); }

    void *allocate(size_t bytes, size_t alignment) { return m_resource->allocate(bytes, alignment); }
    // Gives the memory back (to the zone, not the system, until recycling).
    void deallocate(void *p, size_t bytes, size_t alignment);

    static size_t pageSize();

private:
    Kind m_kind;
    std::unique_ptr<std::pmr::memory_resource> m_resource;
};

// A new zone, kept by the zone registry until it is recycled.
QLZone *QLCreateZone(QLZone::Kind kind);
// The zone an object was allocated in by this family; nullptr for others.
QLZone *zoneOfObject(const void *object);
// If the registry records object as the first object allocated in zone,
// forgets the entry, frees the whole zone and answers true; otherwise
// answers false. Objects still in the zone are not destroyed: their memory
// simply goes.
bool QLRecycleZoneCreatedForObject(QLZone *zone, const void *object);
// Number of zones the registry holds (made and not yet recycled).
size_t dedicatedZoneCount();

namespace zonedetail {
void *allocateIn(QLZone *zone, size_t bytes, size_t alignment);
void recordObject(QLZone *zone, const void *object, size_t bytes, size_t alignment);
void forgetObject(const void *object, size_t *bytes, size_t *alignment);
} // namespace zonedetail

// Allocates and constructs a T in zone; with zone nullptr in a new zone that
// frees individually. The first object allocated in a zone is recorded as
// the one the zone was created for.
template <class T, class... Args>
T *allocWithDedicatedZone(QLZone *zone, Args &&...args)
{
    if (!zone)
        zone = QLCreateZone(QLZone::Kind::FreedIndividually);
    void *memory = zonedetail::allocateIn(zone, sizeof(T), alignof(T));
    T *object;
    try {
        object = ::new (memory) T(std::forward<Args>(args)...);
    } catch (...) {
        zone->deallocate(memory, sizeof(T), alignof(T));
        throw;
    }
    zonedetail::recordObject(zone, object, sizeof(T), alignof(T));
    return object;
}

// The same in a new zone.
template <class T, class... Args>
requires(sizeof...(Args) == 0 || !std::is_convertible_v<std::tuple_element_t<0, std::tuple<Args...>>, QLZone *>)
    T *allocWithDedicatedZone(Args &&...args)
{
    return allocWithDedicatedZone<T>(static_cast<QLZone *>(nullptr), std::forward<Args>(args)...);
}

// The same in a new zone whose memory is released only as a whole.
template <class T, class... Args>
T *allocTemp(Args &&...args)
{
    return allocWithDedicatedZone<T>(QLCreateZone(QLZone::Kind::ReleasedAsWhole), std::forward<Args>(args)...);
}

// Destroys an object made by this family and gives its memory back to its
// zone; the zone itself stays. Returns the zone.
template <class T>
QLZone *deallocInZone(T *object)
{
    if (!object)
        return nullptr;
    QLZone *zone = zoneOfObject(object);
    object->~T();
    size_t bytes = sizeof(T), alignment = alignof(T);
    zonedetail::forgetObject(object, &bytes, &alignment);
    if (zone)
        zone->deallocate(static_cast<void *>(object), bytes, alignment);
    return zone;
}

// Destroys the object and, when its zone was created for it, recycles the
// zone. Answers whether the zone was recycled.
template <class T>
bool releaseDedicatedObject(T *object)
{
    const void *identity = object;
    QLZone *zone = deallocInZone(object);
    return zone && QLRecycleZoneCreatedForObject(zone, identity);
}
