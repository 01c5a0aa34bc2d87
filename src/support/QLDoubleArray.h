#pragma once
// Keys and objects in two parallel lists: a small association that keeps
// every entry in insertion order, duplicates included; lookups find the
// first equal key.

#include <QList>
#include <QVariant>

class QLDoubleArray {
public:
    // Appends without looking for an existing key.
    void setObject(const QVariant &object, const QVariant &key);
    // The object of the first equal key; an invalid QVariant when none.
    QVariant objectForKey(const QVariant &key) const;
    // Removes the first equal key and its object.
    void removeObjectForKey(const QVariant &key);

    // The same with the decimal text of the integer as the key.
    void setObjectForIntKey(const QVariant &object, int key);
    QVariant objectForIntKey(int key) const;
    void removeObjectForIntKey(int key);

    QList<QVariant> allKeys() const { return m_keys; }
    QList<QVariant> allObjects() const { return m_objects; }
    // Removes everything.
    void empty();

private:
    QList<QVariant> m_keys;
    QList<QVariant> m_objects;
};
