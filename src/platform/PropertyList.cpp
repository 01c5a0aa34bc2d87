#include "PropertyList.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>

namespace {

const PropertyList &nothing()
{
    static const PropertyList none;
    return none;
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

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
        return scanDouble(*string, &position, &value) ? value : 0.0;
    }
    return 0.0;
}

int PropertyList::intValue() const
{
    const double value = std::trunc(doubleValue());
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
    if (const auto *items = std::get_if<DictionaryItems>(&m_value))
        for (const auto &[name, item] : *items)
            if (name == key)
                return item;
    return nothing();
}

void PropertyList::insert(const QString &key, PropertyList item)
{
    auto *items = std::get_if<DictionaryItems>(&m_value);
    if (!items)
        return;
    for (auto &[name, existing] : *items)
        if (name == key) {
            existing = std::move(item);
            return;
        }
    items->emplace_back(key, std::move(item));
}

void PropertyList::remove(const QString &key)
{
    if (auto *items = std::get_if<DictionaryItems>(&m_value))
        std::erase_if(*items, [&](const auto &pair) { return pair.first == key; });
}

QStringList PropertyList::keys() const
{
    QStringList names;
    if (const auto *items = std::get_if<DictionaryItems>(&m_value))
        for (const auto &pair : *items)
            names << pair.first;
    return names;
}

bool operator==(const PropertyList &a, const PropertyList &b)
{
    if (a.type() != b.type())
        return false;
    if (const auto *items = std::get_if<PropertyList::DictionaryItems>(&a.m_value)) {
        const auto &others = std::get<PropertyList::DictionaryItems>(b.m_value);
        if (items->size() != others.size())
            return false;
        for (const auto &[name, item] : *items)
            if (!(b.value(name) == item))
                return false;
        return true;
    }
    return a.m_value == b.m_value;
}
