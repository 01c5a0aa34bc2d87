/*
 * Looks up panel texts in a table read once, when the object is built. A file that cannot be
 * opened leaves the table empty, and lookups then give back their keys.
 */
#include "PanelResources.h"

#include "QLDefaults.h"
#include "StringTable.h"

#include <QFile>

#include <cstdio>

namespace {

QString &configuredPath()
{
    static QString path = QStringLiteral(":/Main.strings");
    return path;
}

} // namespace

PanelResources::PanelResources(const QString &stringsPath)
{
    QFile file(stringsPath);
    if (file.open(QIODevice::ReadOnly))
        m_strings = StringTable::fromStringsText(QString::fromUtf8(file.readAll()));
}

QString PanelResources::localizedString(const QString &key) const
{
    // Asking contains first lets a key with an empty text count as known.
    if (m_strings.contains(key))
        return m_strings.value(key);
    std::fprintf(stderr, "Unknown localized string %s requested\n", qPrintable(key));
    return key;
}

QString PanelResources::stringsPath() { return configuredPath(); }
// Tables already built keep their texts.
void PanelResources::setStringsPath(const QString &path) { configuredPath() = path; }

QString PanelResources::bugReportAddress()
{
    return QLStringForKey(QStringLiteral("BugReportAddress"));
}
