/*
 * Implements a variant value in which a read that does not fit the stored type gets an empty
 * string, 0 or a shared None value. Dictionaries hold their pairs in a vector in insertion order,
 * with a hash index of slots beside it. Lookup, insert and remove find their slot through
 * findSlot; insert and remove call reindex to keep the index in step with the vector and at least
 * half of its slots empty.
 */
#include "PropertyList.h"

#include <QHash>
#include <QLocale>

#include <cmath>
#include <cstdlib>

namespace {

const PropertyList &nothing()
{
    // One static object, so that at and value have something to refer to when they find nothing.
    static const PropertyList none;
    return none;
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Seeded per process, so that no record can be made to collide on purpose.
uint32_t hashOf(const QString &key)
{
    const size_t hash = qHash(key, QHashSeed::globalSeed());
    return uint32_t(hash ^ (uint64_t(hash) >> 32));
}

// The slot that holds the key, or the empty slot where it would go.
size_t findSlot(const PropertyList::DictionaryItems &items, const QString &key, uint32_t hash)
{
    // The mask works only for a power-of-two size, so callers must not come here with no slots. At
    // least one slot must be empty, or the search for a missing key would not end.
    const size_t mask = items.slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = items.slots[i];
        if (slot == 0)
            return i;
        if (uint32_t(slot >> 32) == hash && items.entries[uint32_t(slot) - 1].first == key)
            return i;
    }
}

// Rebuilds the index with at least twice as many slots as entries, counting
// `room` more (so that a probe soon meets an empty slot).
void reindex(PropertyList::DictionaryItems &items, size_t room)
{
    // When insert calls this with 4 entries and room for 5, the size doubles from 8 until it
    // reaches 2 * 9 = 18, which gives 32.
    size_t size = 8;
    while (size < 2 * (items.entries.size() + room))
        size *= 2;
    items.slots.assign(size, 0);
    for (size_t n = 0; n < items.entries.size(); ++n) {
        const uint32_t hash = hashOf(items.entries[n].first);
        // Adding one to the position keeps a used slot from being 0, even for the first entry with
        // a hash of 0.
        items.slots[findSlot(items, items.entries[n].first, hash)] = (uint64_t(hash) << 32) | uint64_t(n + 1);
    }
}

} // namespace

bool PropertyList::scanDouble(const QString &text, qsizetype *position, double *value)
{
    qsizetype i = *position;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(text[i]))
            ++i, ++digits;
    }
    // Digits on either side of the point are enough: "5." and ".5" are numbers, "." is not.
    // *position has not been touched yet.
    if (digits == 0)
        return false;
    // An exponent counts only when it has digits ("2e" is 2 followed by "e").
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    // Only ASCII characters were taken, so Latin-1 is exact; strtod sees a
    // plain decimal number and no locale-dependent decimal separator.
    const QByteArray number = text.mid(start, i - start).toLatin1();
    *value = std::strtod(number.constData(), nullptr);
    *position = i;
    return true;
}

QString PropertyList::stringValue() const
{
    if (const auto *string = std::get_if<QString>(&m_value))
        return *string;
    if (const auto *number = std::get_if<double>(&m_value))
        return QString::number(*number, 'g', QLocale::FloatingPointShortest);
    return QString();
}

double PropertyList::doubleValue() const
{
    if (const auto *number = std::get_if<double>(&m_value))
        return *number;
    if (const auto *string = std::get_if<QString>(&m_value)) {
        qsizetype position = 0;
        double value = 0.0;
        // Text after the number is ignored, so "12px" gives 12.
        return scanDouble(*string, &position, &value) ? value : 0.0;
    }
    return 0.0;
}

int PropertyList::intValue() const
{
    const double value = std::trunc(doubleValue());
    // Only a NaN differs from itself. Both range tests below are false for it, and converting it
    // to int would be undefined.
    if (!(value == value))
        return 0;
    if (value <= -2147483648.0)
        return INT32_MIN;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return int(value);
}

int PropertyList::count() const
{
    if (const auto *items = std::get_if<ArrayItems>(&m_value))
        return int(items->size());
    return 0;
}

const PropertyList &PropertyList::at(int index) const
{
    const auto *items = std::get_if<ArrayItems>(&m_value);
    if (!items || index < 0 || size_t(index) >= items->size())
        return nothing();
    // The reference points into the array, so a later append may leave it dangling.
    return (*items)[size_t(index)];
}

void PropertyList::append(PropertyList item)
{
    if (auto *items = std::get_if<ArrayItems>(&m_value))
        items->push_back(std::move(item));
}

bool PropertyList::contains(const QString &key) const { return !value(key).isNone(); }

const PropertyList &PropertyList::value(const QString &key) const
{
    if (const auto *items = std::get_if<DictionaryItems>(&m_value)) {
        if (items->slots.empty())
            return nothing();
        const uint64_t slot = items->slots[findSlot(*items, key, hashOf(key))];
        if (slot != 0)
            return items->entries[uint32_t(slot) - 1].second;
    }
    return nothing();
}

void PropertyList::insert(const QString &key, PropertyList item)
{
    auto *items = std::get_if<DictionaryItems>(&m_value);
    if (!items)
        return;
    // Must come before the slot is looked up, since reindex replaces the slots that the reference
    // below points into. The first insert creates the index here. Eight slots take 4 entries; the
    // fifth asks for 10 and makes the index grow.
    if (2 * (items->entries.size() + 1) > items->slots.size())
        reindex(*items, items->entries.size() + 1);
    const uint32_t hash = hashOf(key);
    uint64_t &slot = items->slots[findSlot(*items, key, hash)];
    if (slot != 0) {
        items->entries[uint32_t(slot) - 1].second = std::move(item);
        return;
    }
    items->entries.emplace_back(key, std::move(item));
    // Only entries has changed, so slot still refers to its place. The new size equals the
    // position of the added entry plus one.
    slot = (uint64_t(hash) << 32) | uint64_t(items->entries.size());
}

void PropertyList::remove(const QString &key)
{
    auto *items = std::get_if<DictionaryItems>(&m_value);
    if (!items || items->slots.empty())
        return;
    const uint64_t slot = items->slots[findSlot(*items, key, hashOf(key))];
    if (slot == 0)
        return;
    // The entries after it move up one place, so the index is made again.
    items->entries.erase(items->entries.begin() + qsizetype(uint32_t(slot) - 1));
    // Clearing just the one slot would also cut off keys that were placed further along the same
    // probe.
    reindex(*items, 0);
}

QStringList PropertyList::keys() const
{
    QStringList names;
    if (const auto *items = std::get_if<DictionaryItems>(&m_value))
        for (const auto &pair : items->entries)
            names << pair.first;
    return names;
}

bool operator==(const PropertyList &a, const PropertyList &b)
{
    if (a.type() != b.type())
        return false;
    if (const auto *items = std::get_if<PropertyList::DictionaryItems>(&a.m_value)) {
        const auto &others = std::get<PropertyList::DictionaryItems>(b.m_value);
        if (items->entries.size() != others.entries.size())
            return false;
        for (const auto &[name, item] : items->entries)
            if (!(b.value(name) == item))
                return false;
        return true;
    }
    // Arrays compare item by item through this same operator, so dictionaries inside them ignore
    // order too.
    return a.m_value == b.m_value;
}
