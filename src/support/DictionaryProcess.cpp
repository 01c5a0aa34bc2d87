/*
 * Turns an int into a dictionary key, reading under two key forms but writing under one.
 */
#include "DictionaryProcess.h"

QVariant objectForIntKey(const QLDictionary &dictionary, int n)
{
    auto found = dictionary.find(QLDictionaryKey(qint64(n)));
    // When 7 and "7" are both keys, the number wins.
    if (found == dictionary.end())
        found = dictionary.find(QLDictionaryKey(QString::number(n)));
    return found == dictionary.end() ? QVariant() : found->second;
}

void setObjectForIntKey(QLDictionary &dictionary, const QVariant &object, int n)
{
    dictionary[QLDictionaryKey(QString::number(n))] = object;
}

void removeObjectForIntKey(QLDictionary &dictionary, int n) { dictionary.erase(QLDictionaryKey(QString::number(n))); }
