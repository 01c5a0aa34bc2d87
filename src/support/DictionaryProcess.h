#pragma once
// Integer keys for dictionaries whose keys are numbers or texts: a lookup
// tries the number and then its decimal text; stores and removals use the
// decimal text.

#include <QString>
#include <QVariant>

#include <map>
#include <variant>

using QLDictionaryKey = std::variant<qint64, QString>;
using QLDictionary = std::map<QLDictionaryKey, QVariant>;

// The object for the number n, or failing that for the text of n; an
// invalid QVariant when there is neither.
QVariant objectForIntKey(const QLDictionary &dictionary, int n);
void setObjectForIntKey(QLDictionary &dictionary, const QVariant &object, int n);
void removeObjectForIntKey(QLDictionary &dictionary, int n);
