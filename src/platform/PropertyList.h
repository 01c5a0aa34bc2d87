#pragma once
// A property-list value: a string, a number, an array of values or a
// dictionary from strings to values, or nothing at all. Dictionaries keep
// their keys in the order they were first inserted.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

class PropertyList {
public:
    enum class Type { None, String, Number, Array, Dictionary };
    using ArrayItems = std::vector<PropertyList>;
    // The entries in insertion order, and an open-addressing index over
    // them so that a lookup takes constant time however many keys there
    // are: a power-of-two number of slots, each 0 (empty) or a key's 32-bit
    // hash above its entry's position plus one.
    struct DictionaryItems {
        std::vector<std::pair<QString, PropertyList>> entries;
        std::vector<uint64_t> slots;
        friend bool operator==(const DictionaryItems &a, const DictionaryItems &b) { return a.entries == b.entries; }
    };

    // Nothing (what a lookup of a missing key gives).
    PropertyList() = default;
    PropertyList(const QString &string) : m_value(string) {}
    PropertyList(const char *string) : m_value(QString::fromUtf8(string)) {}
    PropertyList(double number) : m_value(number) {}
    PropertyList(int number) : m_value(double(number)) {}
    // An empty array or dictionary.
    static PropertyList array() { return PropertyList(ArrayItems()); }
    static PropertyList dictionary() { return PropertyList(DictionaryItems()); }

    Type type() const { return Type(m_value.index()); }
    bool isNone() const { return type() == Type::None; }
    bool isString() const { return type() == Type::String; }
    bool isNumber() const { return type() == Type::Number; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // The string itself; a number in its shortest exact form ("0.25");
    // empty for anything else.
    QString stringValue() const;
    // The number itself; for a string its leading decimal number (0 when it
    // has none, and no "nan", "inf" or hexadecimal forms); 0 otherwise.
    double doubleValue() const;
    // doubleValue truncated toward zero and limited to the 32-bit range
    // (a NaN gives 0).
    int intValue() const;

    // Arrays: the number of items, the item at an index (nothing outside)
    // and appending. Other values have no items; appending to them does
    // nothing.
    int count() const;
    const PropertyList &at(int index) const;
    void append(PropertyList item);

    // Dictionaries: lookup (nothing for a missing key or a value that is no
    // dictionary), insertion that replaces an existing key's value in its
    // place, removal, and the keys in order.
    bool contains(const QString &key) const;
    const PropertyList &value(const QString &key) const;
    void insert(const QString &key, PropertyList item);
    void remove(const QString &key);
    QStringList keys() const;

    // Reads a decimal number ([+-] digits [. digits] [e [+-] digits]) after
    // any white space at *position, advancing past it. Without a number it
    // returns false and leaves *position alone.
    static bool scanDouble(const QString &text, qsizetype *position, double *value);

    // Same type and equal contents; dictionaries compare as sets of pairs.
    friend bool operator==(const PropertyList &a, const PropertyList &b);

private:
    explicit PropertyList(ArrayItems items) : m_value(std::move(items)) {}
    explicit PropertyList(DictionaryItems items) : m_value(std::move(items)) {}

    std::variant<std::monostate, QString, double, ArrayItems, DictionaryItems> m_value;
};
