/*
 * Hands out numbered names to windows and takes the numbers back for reuse. A window carries its
 * name as a dynamic property, while the numbers of each root live in one process-wide list of
 * records. Naming by root takes a number from that record; unsetting splits the name at its last
 * point to find the record and the number to free.
 */
#include "FrameSaving.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <deque>

namespace {

constexpr const char *kNameProperty = "frameAutosaveName";

std::deque<Occupancy> &names()
{
    // A deque's emplace_back leaves references to existing records valid, so callers may keep what
    // occupancyForRoot returns.
    static std::deque<Occupancy> records;
    return records;
}

} // namespace

int Occupancy::takeNextFree()
{
    std::sort(m_taken.begin(), m_taken.end());
    std::sort(m_free.begin(), m_free.end());
    if (!m_free.empty()) {
        // With 0 and 2 taken and 1 free, this returns 1 and the taken list becomes 0, 1, 2.
        const int n = m_free.front();
        m_free.erase(m_free.begin());
        m_taken.insert(std::upper_bound(m_taken.begin(), m_taken.end(), n), n);
        return n;
    }
    // With nothing free, the taken numbers are exactly 0 to size - 1, so the size is the next new
    // one.
    const int n = int(m_taken.size());
    m_taken.push_back(n);
    return n;
}

void Occupancy::freeNumber(int number)
{
    const auto found = std::find(m_taken.begin(), m_taken.end(), number);
    if (found == m_taken.end())
        return;
    m_taken.erase(found);
    m_free.push_back(number);
}

Occupancy &occupancyForRoot(const QString &root)
{
    for (Occupancy &record : names())
        if (record.rootName() == root)
            return record;
    return names().emplace_back(root);
}

QString frameAutosaveName(const QWidget *window)
{
    return window ? window->property(kNameProperty).toString() : QString();
}

bool setFrameAutosaveName(QWidget *window, const QString &name)
{
    if (!window)
        return false;
    if (!name.isEmpty() && qobject_cast<QApplication *>(QCoreApplication::instance()))
        for (const QWidget *other : QApplication::topLevelWidgets())
            if (other != window && frameAutosaveName(other) == name)
                return false;
    window->setProperty(kNameProperty, name);
    return true;
}

bool setFrameAutosaveNameRoot(QWidget *window, const QString &root)
{
    const int n = occupancyForRoot(root).takeNextFree();
    return setFrameAutosaveName(window, QStringLiteral("%1.%2").arg(root).arg(n));
}

void unsetFrameAutosave(QWidget *window)
{
    const QString name = frameAutosaveName(window);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return;
    // Only a name this scheme gave out: digits after the last point.
    const QString digits = name.mid(dot + 1);
    // Testing the characters first keeps out signs and spaces, which toInt would accept; a number
    // too big for int fails in toInt.
    bool ok =
        !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const int n = ok ? digits.toInt(&ok) : 0;
    if (!ok)
        return;
    const QString root = name.left(dot);
    for (Occupancy &record : names())
        if (record.rootName() == root)
            record.freeNumber(n);
    setFrameAutosaveName(window, QString());
}
