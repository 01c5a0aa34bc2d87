#pragma once
// A table of texts by key, read from a strings file: lines of
// "key" = "value"; with /* */ and // comments and \" \\ \n \t escapes.

#include <QHash>
#include <QString>

class StringTable {
public:
    // Parses the text; keys that cannot be read end the parse there.
    static StringTable fromStringsText(const QString &text);
    // The resource ":/<name>.strings"; empty when it is missing.
    static StringTable fromResource(const QString &name);

    // The text, or a null string when the key is missing.
    QString value(const QString &key) const { return m_texts.value(key); }
    bool contains(const QString &key) const { return m_texts.contains(key); }
    int size() const { return int(m_texts.size()); }

private:
    QHash<QString, QString> m_texts;
};
