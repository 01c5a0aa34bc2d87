/*
 * Turns text into a PropertyList and back. Reader is a recursive-descent parser: readValue picks a
 * form by its first character, and readDictionary and readArray call it again for what they hold.
 * One cursor, m_pos, moves through the text, and the first failure is recorded with its place and
 * passed up as false. Writer walks a value the other way and, before leaving a word unquoted,
 * applies the character and number tests that Reader relies on.
 */
#include "PropertyListText.h"

#include <QLocale>

#include <cmath>

namespace {

// Deeper nesting than this is refused rather than risking the stack.
constexpr int kMaxDepth = 256;

// Only ASCII letters, digits and the signs below count, so a word with an accented letter or a
// space needs quotes. Reader and Writer share this test, so a change here alters both what is
// accepted and what is written.
bool isBareCharacter(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    switch (u) {
    case u'_':
    case u'$':
    case u'+':
    case u'/':
    case u':':
    case u'.':
    case u'-': return true;
    default: return false;
    }
}

// Whether the text can be written without quotes and read back as the same
// text: bare characters only, not starting a comment ("//", "/*").
bool isBareWord(const QString &text)
{
    // A slash is a bare character, so "a//b" is read as one word, but two slashes at the start
    // would be skipped as a comment.
    if (text.isEmpty() || text.startsWith(QLatin1String("//")) || text.startsWith(QLatin1String("/*")))
        return false;
    for (QChar c : text)
        if (!isBareCharacter(c))
            return false;
    return true;
}

// Whether a string value can be written bare: a bare word that would not
// read back as a number.
bool isBareString(const QString &text)
{
    if (!isBareWord(text))
        return false;
    qsizetype position = 0;
    double number = 0.0;
    // The number has to span the whole word: in "12px" the scan stops after two characters, so it
    // may stay bare, while "12" needs quotes to remain a string. "1e999" overflows to infinity,
    // which Reader keeps as a word, so it may stay bare too.
    return !(PropertyList::scanDouble(text, &position, &number) && position == text.size() && std::isfinite(number));
}

bool isOctal(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('7'); }

// 0 ... 15, or -1 for a character that is no hexadecimal digit.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Refers to the text without copying it, so the string must outlive the reader. On success the
// functions for one item leave m_pos just past it, and their callers skip the blanks that follow.
class Reader {
public:
    explicit Reader(const QString &text) : m_text(text) {}

    PropertyList read(PropertyListTextError *error)
    {
        PropertyList value;
        if (skipBlanks()) {
            if (atEnd())
                fail(m_pos, QStringLiteral("no value in the text"));
            else if (readValue(&value, 0) && skipBlanks() && !atEnd())
                fail(m_pos, QStringLiteral("unexpected text after the value"));
        }
        // A successful read gives a string, number, array or dictionary, so None means failure
        // even to a caller that passes no error pointer. A complete value is dropped as well when
        // other text follows it.
        if (m_failed) {
            if (error)
                *error = m_error;
            return PropertyList();
        }
        return value;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return m_text[m_pos]; }

    // Returns false in every case, so that callers can return its result directly. Only the first
    // message is kept. Line and column start at 1 and are counted from the start of the text, a
    // column being one UTF-16 unit.
    bool fail(qsizetype at, const QString &message)
    {
        if (m_failed)
            return false;
        m_failed = true;
        int line = 1;
        int column = 1;
        for (qsizetype i = 0; i < at && i < m_text.size(); ++i) {
            if (m_text[i] == QLatin1Char('\n')) {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        m_error = {line, column, message};
        return false;
    }

    // Skips white space and comments; false after an unterminated comment.
    bool skipBlanks()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                ++m_pos;
            } else if (c == QLatin1Char('/') && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == QLatin1Char('/')) {
                while (!atEnd() && peek() != QLatin1Char('\n'))
                    ++m_pos;
            } else if (c == QLatin1Char('/') && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == QLatin1Char('*')) {
                const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
                if (end < 0)
                    return fail(m_pos, QStringLiteral("unterminated comment"));
                m_pos = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool readValue(PropertyList *value, int depth)
    {
        if (!skipBlanks())
            return false;
        if (atEnd())
            return fail(m_pos, QStringLiteral("expected a value at the end of the text"));
        const QChar c = peek();
        if (c == QLatin1Char('{') || c == QLatin1Char('(')) {
            // depth is the number of containers already open around this value. The outermost one
            // is met at 0, so 256 nested containers are read and the 257th is refused before the
            // recursion goes further.
            if (depth >= kMaxDepth)
                return fail(m_pos, QStringLiteral("values nested more than %1 deep").arg(kMaxDepth));
            return c == QLatin1Char('{') ? readDictionary(value, depth + 1) : readArray(value, depth + 1);
        }
        if (c == QLatin1Char('"')) {
            QString string;
            if (!readQuoted(&string))
                return false;
            *value = PropertyList(string);
            return true;
        }
        if (isBareCharacter(c)) {
            // The whole run of bare characters is taken first and then judged: "007" becomes the
            // number 7, while "1.2.3" scans only as far as "1.2" and stays a string.
            const QString word = readBare();
            qsizetype position = 0;
            double number = 0.0;
            // A number past the double range stays its word: no number the
            // writer puts down reads back as an infinity.
            if (PropertyList::scanDouble(word, &position, &number) && position == word.size() && std::isfinite(number))
                *value = PropertyList(number);
            else
                *value = PropertyList(word);
            return true;
        }
        if (c == QLatin1Char('<'))
            return fail(m_pos, QStringLiteral("data values (<...>) are not supported"));
        return fail(m_pos, QStringLiteral("unexpected character '%1' where a value should be").arg(c));
    }

    QString readBare()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && isBareCharacter(peek()))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    bool readQuoted(QString *string)
    {
        // The place of the opening quote is kept for the error, since a missing closing quote
        // shows only at the end of the text. Line breaks between the quotes are part of the
        // string.
        const qsizetype open = m_pos++;
        QString result;
        while (true) {
            if (atEnd())
                return fail(open, QStringLiteral("unterminated string (no closing '\"')"));
            QChar c = m_text[m_pos++];
            if (c == QLatin1Char('"'))
                break;
            if (c != QLatin1Char('\\')) {
                result += c;
                continue;
            }
            if (atEnd())
                return fail(open, QStringLiteral("unterminated string (no closing '\"')"));
            c = m_text[m_pos++];
            switch (c.unicode()) {
            case u'n': result += QLatin1Char('\n'); break;
            case u't': result += QLatin1Char('\t'); break;
            case u'r': result += QLatin1Char('\r'); break;
            case u'a': result += QChar(7); break;
            case u'b': result += QChar(8); break;
            case u'f': result += QChar(12); break;
            case u'v': result += QChar(11); break;
            case u'U': {
                // \U and up to four hexadecimal digits: a UTF-16 code unit.
                int code = 0;
                int digits = 0;
                // Stops at four digits, so \U00e91 is the character U+00E9 followed by "1". A
                // character beyond U+FFFF takes two escapes, one for each half of its surrogate
                // pair.
                while (digits < 4 && !atEnd() && hexValue(peek()) >= 0) {
                    code = code * 16 + hexValue(m_text[m_pos++]);
                    ++digits;
                }
                // Only the U has been consumed, so two places back is the backslash.
                if (digits == 0)
                    return fail(m_pos - 2, QStringLiteral("\\U needs hexadecimal digits"));
                result += QChar(char16_t(code));
                break;
            }
            default:
                if (isOctal(c)) {
                    // Up to three octal digits: a character code below 256.
                    int code = c.unicode() - u'0';
                    // The first digit is already in code, hence the count from 1. \101 gives 64 +
                    // 0 + 1 = 65, the letter A; \777 gives 511, which the mask below cuts to 255.
                    for (int n = 1; n < 3 && !atEnd() && isOctal(peek()); ++n)
                        code = code * 8 + (m_text[m_pos++].unicode() - u'0');
                    result += QChar(char16_t(code & 0xff));
                } else {
                    // \" \\ and any other escaped character stand for themselves.
                    result += c;
                }
            }
        }
        *string = result;
        return true;
    }

    bool readKey(QString *key)
    {
        if (!atEnd() && peek() == QLatin1Char('"'))
            return readQuoted(key);
        if (!atEnd() && isBareCharacter(peek())) {
            *key = readBare();
            return true;
        }
        return fail(m_pos, QStringLiteral("expected a key or '}'"));
    }

    // Reads pairs up to the closing brace; the semicolon is required after the last pair too. A
    // repeated key keeps its first place but takes the later value: { a = 1; b = 2; a = 3; } gives
    // a = 3, then b = 2. *value is set only once the brace has been found.
    bool readDictionary(PropertyList *value, int depth)
    {
        const qsizetype open = m_pos++;
        PropertyList dictionary = PropertyList::dictionary();
        while (true) {
            if (!skipBlanks())
                return false;
            if (atEnd())
                return fail(m_pos,
                            QStringLiteral("expected '}' to close the dictionary that opens at %1").arg(where(open)));
            if (peek() == QLatin1Char('}')) {
                ++m_pos;
                break;
            }
            QString key;
            if (!readKey(&key) || !skipBlanks())
                return false;
            if (atEnd() || peek() != QLatin1Char('='))
                return fail(m_pos, QStringLiteral("expected '=' after the key '%1'").arg(key));
            ++m_pos;
            PropertyList item;
            if (!readValue(&item, depth) || !skipBlanks())
                return false;
            if (atEnd() || peek() != QLatin1Char(';'))
                return fail(m_pos, QStringLiteral("expected ';' after the value of '%1'").arg(key));
            ++m_pos;
            dictionary.insert(key, std::move(item));
        }
        *value = std::move(dictionary);
        return true;
    }

    // One comma may follow the last item: in (1, 2,) the loop comes round after the second comma,
    // meets the parenthesis and ends with two items. (,) is refused, since a comma cannot start a
    // value.
    bool readArray(PropertyList *value, int depth)
    {
        const qsizetype open = m_pos++;
        PropertyList array = PropertyList::array();
        while (true) {
            if (!skipBlanks())
                return false;
            if (atEnd())
                return fail(m_pos, QStringLiteral("expected ')' to close the array that opens at %1").arg(where(open)));
            if (peek() == QLatin1Char(')')) {
                ++m_pos;
                break;
            }
            PropertyList item;
            if (!readValue(&item, depth) || !skipBlanks())
                return false;
            array.append(std::move(item));
            // Tested again after the item, because peek does not check for the end itself.
            if (atEnd())
                return fail(m_pos, QStringLiteral("expected ')' to close the array that opens at %1").arg(where(open)));
            if (peek() == QLatin1Char(',')) {
                ++m_pos;
                continue;
            }
            if (peek() != QLatin1Char(')'))
                return fail(m_pos, QStringLiteral("expected ',' or ')' after an array item"));
        }
        *value = std::move(array);
        return true;
    }

    // "line L, column C" of a position.
    QString where(qsizetype at) const
    {
        int line = 1;
        int column = 1;
        for (qsizetype i = 0; i < at; ++i) {
            if (m_text[i] == QLatin1Char('\n')) {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return QStringLiteral("line %1, column %2").arg(line).arg(column);
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    bool m_failed = false;
    PropertyListTextError m_error;
};

QString quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        default:
            // Padded to three octal digits so that a digit after it is not drawn into the escape:
            // character 1 followed by "2" is written \0012 and reads back as \001 and "2".
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\%1").arg(int(c.unicode()), 3, 8, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Appends to m_out while walking the value. indent is the indentation of the line the value starts
// on; its items go four spaces further in and its closing bracket returns to it. bare permits an
// unquoted string but does not force one. The set of keys is held by reference and must outlive
// the writer.
class Writer {
public:
    explicit Writer(const QSet<QString> &bareKeys) : m_bareKeys(bareKeys) {}

    void write(const PropertyList &value, int indent, bool bare)
    {
        switch (value.type()) {
        case PropertyList::Type::None: m_out += QLatin1String("\"\""); break;
        case PropertyList::Type::String: {
            const QString string = value.stringValue();
            m_out += bare && isBareString(string) ? string : quoted(string);
            break;
        }
        case PropertyList::Type::Number: {
            // A finite number comes out as, say, 0.25 or 1e+20, made of bare characters only, so
            // it reads back as a number without quotes.
            const double number = value.doubleValue();
            // Not finite: no bare word reads back as it, so it goes as text.
            m_out += std::isfinite(number) ? value.stringValue() : quoted(value.stringValue());
            break;
        }
        case PropertyList::Type::Array:
            if (value.count() == 0) {
                m_out += QLatin1String("()");
                break;
            }
            m_out += QLatin1String("(\n");
            for (int i = 0; i < value.count(); ++i) {
                m_out += QString(indent + 4, QLatin1Char(' '));
                write(value.at(i), indent + 4, false);
                m_out += i + 1 < value.count() ? QLatin1String(",\n") : QLatin1String("\n");
            }
            m_out += QString(indent, QLatin1Char(' ')) + QLatin1Char(')');
            break;
        case PropertyList::Type::Dictionary: {
            const QStringList keys = value.keys();
            if (keys.isEmpty()) {
                m_out += QLatin1String("{}");
                break;
            }
            m_out += QLatin1String("{\n");
            for (const QString &key : keys) {
                m_out += QString(indent + 4, QLatin1Char(' '));
                // A key that looks like a number may stay bare, since readKey does not convert it;
                // a string value of the same form is quoted.
                m_out += isBareWord(key) ? key : quoted(key);
                m_out += QLatin1String(" = ");
                // The permission covers only a string directly under the key. An array passes
                // false to its items, and a nested dictionary looks up its own keys.
                write(value.value(key), indent + 4, m_bareKeys.contains(key));
                m_out += QLatin1String(";\n");
            }
            m_out += QString(indent, QLatin1Char(' ')) + QLatin1Char('}');
            break;
        }
        }
    }

    QString take() { return std::move(m_out); }

private:
    const QSet<QString> &m_bareKeys;
    QString m_out;
};

} // namespace

QString PropertyListTextError::toString() const
{
    return QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
}

PropertyList propertyListFromText(const QString &text, PropertyListTextError *error)
{
    return Reader(text).read(error);
}

QString textFromPropertyList(const PropertyList &value, const QSet<QString> &bareKeys)
{
    Writer writer(bareKeys);
    // A string at the top has no key that could permit a bare word, so it is quoted.
    writer.write(value, 0, false);
    return writer.take() + QLatin1Char('\n');
}
