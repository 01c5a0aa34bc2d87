// libFuzzer target: the property-list text reader, on any bytes read as
// UTF-8 (what an action record is). A text it reads must come back as the
// same value once written (with strings quoted, and with them bare) and read
// again; a text it refuses must come with
// a position inside the text and a reason. The seeds are small records in
// corpus-property-list/, the dictionary property-list.dict its syntax.

#include "PropertyListText.h"

#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void collectKeys(const PropertyList &value, QSet<QString> &keys)
{
    if (value.isDictionary()) {
        for (const QString &key : value.keys()) {
            keys.insert(key);
            collectKeys(value.value(key), keys);
        }
    }
    for (int i = 0; i < value.count(); ++i)
        collectKeys(value.at(i), keys);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    PropertyListTextError error;
    const PropertyList value = propertyListFromText(text, &error);
    if (value.isNone()) {
        if (error.line < 1 || error.column < 1 || error.message.isEmpty())
            std::abort();
        return 0;
    }
    // Once with every string quoted, once with every key's string value
    // bare where it can be.
    QSet<QString> keys;
    collectKeys(value, keys);
    for (const QSet<QString> &bareKeys : {QSet<QString>(), keys}) {
        const PropertyList reread = propertyListFromText(textFromPropertyList(value, bareKeys));
        if (!(reread == value))
            std::abort();
    }
    return 0;
}
