/*
 * Parses text of the form "key" = "value"; into a StringTable, from a string or from a .strings
 * resource. fromStringsText drives a Reader that moves one position forward through the text,
 * skipping blanks and comments between tokens. Parsing stops at the first malformed entry and
 * keeps those before it.
 */
#include "StringTable.h"

#include <QFile>

namespace {

class Reader {
public:
    explicit Reader(const QString &text) : m_text(text) {}

    // Skips blanks and comments; false at the end.
    bool skip()
    {
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            if (c.isSpace()) {
                ++m_at;
            } else if (m_text.mid(m_at, 2) == QLatin1String("/*")) {
                // A comment that is never closed swallows the rest of the text.
                const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_at + 2);
                m_at = end < 0 ? m_text.size() : end + 2;
            } else if (m_text.mid(m_at, 2) == QLatin1String("//")) {
                const qsizetype end = m_text.indexOf(QLatin1Char('\n'), m_at);
                m_at = end < 0 ? m_text.size() : end + 1;
            } else {
                return true;
            }
        }
        return false;
    }

    // On a mismatch the position stays at the unexpected character, past any blanks.
    bool take(QChar expected)
    {
        if (!skip() || m_text[m_at] != expected)
            return false;
        ++m_at;
        return true;
    }

    // A quoted string with its escapes resolved.
    bool quoted(QString *out)
    {
        if (!take(QLatin1Char('"')))
            return false;
        out->clear();
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at++];
            if (c == QLatin1Char('"'))
                return true;
            if (c == QLatin1Char('\\') && m_at < m_text.size()) {
                const QChar e = m_text[m_at++];
                *out += e == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                    : e == QLatin1Char('t')   ? QChar(QLatin1Char('\t'))
                                              : e;
            } else {
                *out += c;
            }
        }
        // The text ended before the closing quote; out holds what was read so far.
        return false;
    }

private:
    // A reference, so the text must outlive the reader.
    const QString &m_text;
    qsizetype m_at = 0;
};

} // namespace

StringTable StringTable::fromStringsText(const QString &text)
{
    StringTable table;
    Reader reader(text);
    QString key, value;
    while (reader.skip()) {
        // An entry counts only once its semicolon is read.
        if (!reader.quoted(&key) || !reader.take(QLatin1Char('=')) || !reader.quoted(&value)
            || !reader.take(QLatin1Char(';')))
            break;
        table.m_texts.insert(key, value);
    }
    return table;
}

StringTable StringTable::fromResource(const QString &name)
{
    QFile file(QStringLiteral(":/") + name + QStringLiteral(".strings"));
    // A resource that cannot be opened gives an empty table, with no error reported.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromStringsText(QString::fromUtf8(file.readAll()));
}
