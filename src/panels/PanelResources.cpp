#include "PanelResources.h"

#include "QLDefaults.h"

#include <QFile>

#include <cstdio>

namespace {

QString &configuredPath()
{
    static QString path = QStringLiteral(":/Main.strings");
    return path;
}

class Scanner {
public:
    explicit Scanner(const QString &text) : m_text(text) {}

    // Skips white space and comments; false at the end of the text.
    bool skip()
    {
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            if (c.isSpace()) {
                ++m_at;
            } else if (m_text.mid(m_at, 2) == QLatin1String("//")) {
                while (m_at < m_text.size() && m_text[m_at] != QLatin1Char('\n'))
                    ++m_at;
            } else if (m_text.mid(m_at, 2) == QLatin1String("/*")) {
                const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_at + 2);
                m_at = end < 0 ? m_text.size() : end + 2;
            } else {
                return true;
            }
        }
        return false;
    }

    bool take(QChar expected)
    {
        if (!skip() || m_text[m_at] != expected)
            return false;
        ++m_at;
        return true;
    }

    // A double-quoted string with escapes.
    bool quoted(QString *out)
    {
        if (!take(QLatin1Char('"')))
            return false;
        out->clear();
        while (m_at < m_text.size()) {
            QChar c = m_text[m_at++];
            if (c == QLatin1Char('"'))
                return true;
            if (c == QLatin1Char('\\') && m_at < m_text.size()) {
                c = m_text[m_at++];
                if (c == QLatin1Char('n'))
                    c = QLatin1Char('\n');
                else if (c == QLatin1Char('t'))
                    c = QLatin1Char('\t');
            }
            out->append(c);
        }
        return false;
    }

private:
    const QString &m_text;
    qsizetype m_at = 0;
};

} // namespace

QHash<QString, QString> parseStringsText(const QString &text)
{
    QHash<QString, QString> table;
    Scanner scanner(text);
    QString key, value;
    while (scanner.skip()) {
        if (!scanner.quoted(&key) || !scanner.take(QLatin1Char('=')) || !scanner.quoted(&value)
            || !scanner.take(QLatin1Char(';')))
            break;
        table.insert(key, value);
    }
    return table;
}

PanelResources::PanelResources(const QString &stringsPath)
{
    QFile file(stringsPath);
    if (file.open(QIODevice::ReadOnly))
        m_strings = parseStringsText(QString::fromUtf8(file.readAll()));
}

QString PanelResources::localizedString(const QString &key) const
{
    const auto it = m_strings.constFind(key);
    if (it != m_strings.constEnd())
        return *it;
    std::fprintf(stderr, "Unknown localized string %s requested\n", qPrintable(key));
    return key;
}

QString PanelResources::stringsPath() { return configuredPath(); }
void PanelResources::setStringsPath(const QString &path) { configuredPath() = path; }

QString PanelResources::makerWebAddress()
{
    const QString stored = QLStringForKey(QStringLiteral("MakerWebAddress"));
    return stored.isEmpty() ? QStringLiteral("https://vivenza.example.org/") : stored;
}

QString PanelResources::bugReportAddress()
{
    const QString stored = QLStringForKey(QStringLiteral("BugReportAddress"));
    return stored.isEmpty() ? QStringLiteral("bugs@vivenza.example.org") : stored;
}
