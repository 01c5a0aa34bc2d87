/*
 * Stores an association as two lists in which the same index joins a key to its object, so each
 * change must touch both. Integer keys become decimal text and then take the ordinary path.
 */
#include "QLDoubleArray.h"

namespace {

QVariant intKey(int key) { return QVariant(QString::number(key)); }

} // namespace

void QLDoubleArray::setObject(const QVariant &object, const QVariant &key)
{
    m_keys.append(key);
    m_objects.append(object);
}

QVariant QLDoubleArray::objectForKey(const QVariant &key) const
{
    const qsizetype index = m_keys.indexOf(key);
    return index < 0 ? QVariant() : m_objects[index];
}

void QLDoubleArray::removeObjectForKey(const QVariant &key)
{
    // With keys a, b, a, removing a drops index 0 and leaves the later a to be found next.
    const qsizetype index = m_keys.indexOf(key);
    if (index < 0)
        return;
    m_keys.removeAt(index);
    m_objects.removeAt(index);
}

void QLDoubleArray::setObjectForIntKey(const QVariant &object, int key) { setObject(object, intKey(key)); }

QVariant QLDoubleArray::objectForIntKey(int key) const { return objectForKey(intKey(key)); }

void QLDoubleArray::removeObjectForIntKey(int key) { removeObjectForKey(intKey(key)); }

void QLDoubleArray::empty()
{
    m_keys.clear();
    m_objects.clear();
}
