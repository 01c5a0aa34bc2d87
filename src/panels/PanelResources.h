#pragma once
// What the launch and information panels share: the string table read from
// the strings file "Main", the four colours of their styling, and the
// address for bug reports (a setting, with a default).

#include <QColor>
#include "StringTable.h"

#include <QHash>
#include <QString>

class PanelResources {
public:
    // Reads the strings file (lines of "key" = "value"; with /* */ and //
    // comments and \" \\ \n \t escapes); a missing or unreadable file gives
    // an empty table.
    explicit PanelResources(const QString &stringsPath);

    // The text for the key; a missing key is logged as
    // "Unknown localized string <key> requested" and the key is returned.
    QString localizedString(const QString &key) const;
    bool contains(const QString &key) const { return m_strings.contains(key); }

    // Where the panels read their string table on first use.
    static QString stringsPath();
    // Changes that place; only panels made afterwards see it.
    static void setStringsPath(const QString &path);

    // The styling colours.
    static QColor white() { return QColor::fromRgbF(1, 1, 1, 1); }
    // A near-black dark brown, used as the shadow colour.
    static QColor black() { return QColor::fromRgbF(0.25f, 0.1f, 0.0f, 1.0f); }
    static QColor darkBlue() { return QColor::fromRgbF(0.0f, 0.0f, 0.4f, 1.0f); }
    static QColor orange() { return QColor::fromRgbF(1.0f, 0.6f, 0.0f, 1.0f); }

    // Where the exception alert asks users to send backtraces (defaults key
    // "BugReportAddress"); empty when none is set.
    static QString bugReportAddress();

private:
    StringTable m_strings;
};
