/*
 * Builds the text records that carry a tool's settings and reads them back into a dictionary plus
 * the tool they name. Going out, actionRecord arranges the lines, actionRecordText turns them into
 * text, and actionPasteboardText or actionChainText wraps that text in a list. Coming in,
 * actionRecordsOf splits a chain and hands each entry to actionRecordOf, which unwraps, parses and
 * looks up the tool. The remaining functions convert single numbers and word the error messages.
 * They keep no state between calls, apart from one constant key set.
 */
#include "ActionRecord.h"

#include "FieldValue.h"
#include "PropertyListText.h"
#include "ToolCatalog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace {

QString notANumber(const QString &key, const PropertyList &value)
{
    // Both arguments go into a single arg call, so a value that itself contains "%1" is shown as
    // it is and not substituted again.
    return QStringLiteral("'%1' is not a number: %2").arg(key, actionValueText(value));
}

} // namespace

QString actionNumber(double value, int decimals)
{
    // to_chars would write "inf" or "nan" here, which is no fixed-point number.
    if (!std::isfinite(value))
        value = 0.0;
    // Room for the 309 digits of the largest double and the decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString actionUpdateTime(const QDateTime &time)
{
    // Whole minutes east of UTC. An offset of -12600 seconds gives -210, written as "-0330".
    const int offset = time.offsetFromUtc() / 60;
    const int magnitude = std::abs(offset);
    // The sign comes from the full offset, not from the hour part: at -30 minutes the hours are 0
    // and would lose the minus of "-0030".
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + QLatin1Char(offset < 0 ? '-' : '+')
        + QStringLiteral("%1%2")
              .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
              .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

QString actionRecordText(const PropertyList &record)
{
    static const QSet<QString> bare = {QStringLiteral("Compositing"), QStringLiteral("ModuleName"),
                                       QStringLiteral("SplineClass")};
    return textFromPropertyList(record, bare);
}

PropertyList actionRecord(const ToolDescription &tool, const QList<QPair<QString, PropertyList>> &values)
{
    // The first five lines have fixed places: the rotation below relies on ModuleName being index
    // 3 and UpdateTime index 4. Adding or moving a line here means changing those offsets too.
    const QList<QPair<QString, PropertyList>> lines =
        QList<QPair<QString, PropertyList>>{
            {QStringLiteral("ActionTitle"), tool.actionTitle},
            {QStringLiteral("Compositing"), QStringLiteral("Copy")},
            {QStringLiteral("Intensity"), 1},
            {QStringLiteral("ModuleName"), tool.moduleName},
            {QStringLiteral("UpdateTime"), actionUpdateTime()},
        }
        + values;
    // The order of the lines, by index: the tool's values after the fourth
    // (ModuleName), or every key in alphabetical order.
    std::vector<qsizetype> order(size_t(lines.size()));
    std::iota(order.begin(), order.end(), 0);
    // Moves UpdateTime from index 4 to the end. With two tool values the order 0 1 2 3 4 5 6
    // becomes 0 1 2 3 5 6 4; with no values nothing moves.
    if (tool.recordOrder == ToolDescription::RecordOrder::RowsAfterModuleName)
        std::rotate(order.begin() + 4, order.begin() + 5, order.end());
    else
        std::stable_sort(order.begin(), order.end(),
                         [&lines](qsizetype a, qsizetype b) { return lines[a].first < lines[b].first; });
    // Insertion order is what the text shows, so the lines must be inserted in the computed order.
    PropertyList record = PropertyList::dictionary();
    for (qsizetype i : order)
        record.insert(lines[i].first, lines[i].second);
    return record;
}

QString actionPasteboardText(const QString &recordText)
{
    // The record goes in as a string, not as a dictionary, so a reader has to parse twice: first
    // the list, then the text inside it. actionRecordOf does the second parse.
    PropertyList list = PropertyList::array();
    list.append(recordText);
    return textFromPropertyList(list);
}

QString actionChainText(const QStringList &recordTexts)
{
    // No texts give an empty list, which actionRecordsOf refuses when it is read back.
    PropertyList list = PropertyList::array();
    for (const QString &text : recordTexts)
        list.append(text);
    return textFromPropertyList(list);
}

bool actionRecordsOf(const PropertyList &given, QList<ActionStep> *steps, QString *error)
{
    QList<ActionStep> read;
    // A list of exactly one goes to the other branch, so its errors carry no "record 1:" prefix.
    if (given.isArray() && given.count() != 1) {
        if (given.count() == 0) {
            *error = QStringLiteral("the list holds no record");
            return false;
        }
        for (int i = 0; i < given.count(); ++i) {
            // Each entry is wrapped in a list of its own because actionRecordOf parses text only
            // when it finds it inside a one-element list.
            PropertyList one = PropertyList::array();
            one.append(PropertyList(given.at(i)));
            ActionStep step;
            QString reason;
            if (!actionRecordOf(one, &step.record, &step.tool, &reason)) {
                *error = QStringLiteral("record %1: %2").arg(i + 1).arg(reason);
                return false;
            }
            read.append(step);
        }
    } else {
        ActionStep step;
        if (!actionRecordOf(given, &step.record, &step.tool, error))
            return false;
        read.append(step);
    }
    *steps = read;
    return true;
}

bool actionRecordOf(const PropertyList &given, PropertyList *dictionary, const ToolDescription **tool, QString *error)
{
    PropertyList record = given;
    if (record.isArray()) {
        if (record.count() != 1) {
            *error = QStringLiteral("a list must hold exactly one record, not %1").arg(record.count());
            return false;
        }
        // Only one level of list is opened. A list inside the list, or text that parses to one,
        // fails the dictionary check below.
        record = PropertyList(given.at(0));
        if (record.isString()) {
            PropertyListTextError parseError;
            record = propertyListFromText(given.at(0).stringValue(), &parseError);
            if (record.isNone()) {
                *error = QStringLiteral("the record in the list: ") + parseError.toString();
                return false;
            }
        }
    }
    if (!record.isDictionary()) {
        *error = QStringLiteral("not an action record (a dictionary, or a list holding one)");
        return false;
    }

    const QString titleKey = QStringLiteral("ActionTitle");
    if (!record.contains(titleKey)) {
        *error = actionKeyMissing(titleKey);
        return false;
    }
    // A title that is not a string counts as unknown and gets the same message, which lists the
    // valid titles.
    const ToolDescription *named =
        record.value(titleKey).isString() ? findToolTitled(record.value(titleKey).stringValue()) : nullptr;
    if (!named) {
        QStringList titles;
        for (const ToolDescription *entry : toolCatalog())
            titles << entry->actionTitle;
        *error = QStringLiteral("'%1' names no tool: %2 (tools: %3)")
                     .arg(titleKey, actionValueText(record.value(titleKey)), titles.join(QStringLiteral(", ")));
        return false;
    }
    *dictionary = record;
    *tool = named;
    return true;
}

// --- reading values ----------------------------------------------------------

bool actionNumberText(const PropertyList &value, QString *text)
{
    // The text is stored before the finite check, so it means something only when the result is
    // true.
    if (value.isNumber()) {
        *text = value.stringValue();
        return std::isfinite(value.doubleValue());
    }
    if (!value.isString() || !isWholeNumber(value.stringValue()))
        return false;
    *text = value.stringValue().trimmed();
    return std::isfinite(fieldNumericValue(*text));
}

bool readActionNumber(const PropertyList &dictionary, const QString &key, QString *text, QString *error)
{
    if (!dictionary.contains(key)) {
        *error = actionKeyMissing(key);
        return false;
    }
    if (!actionNumberText(dictionary.value(key), text)) {
        *error = notANumber(key, dictionary.value(key));
        return false;
    }
    return true;
}

// Traced for "0.1234": whole "0" and fraction "1234" become "012" and "34", and dropping the
// leading zero gives "12.34". Trailing zeros stay, so "0.5000" gives "50.00". A leading plus is
// dropped.
QString actionFieldText(const QString &number)
{
    // A plain decimal has its point moved two places, so the result reads
    // as exactly the number a user would type; other forms are multiplied.
    const QString text = number.trimmed();
    qsizetype i = 0;
    QString sign;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        if (text[i] == QLatin1Char('-'))
            sign = QStringLiteral("-");
        ++i;
    }
    QString whole;
    QString fraction;
    // isDigit also accepts digits of other scripts, so the code limit keeps this to ASCII.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        whole += text[i++];
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            fraction += text[i++];
    }
    // Anything left over, such as the exponent in "1e-3", or no digit at all means the text is not
    // a plain decimal.
    if (i != text.size() || (whole.isEmpty() && fraction.isEmpty()))
        return QString::number(fieldNumericValue(text) * 100.0, 'g', 17);
    // Padding guarantees two digits to move across the point: "5" becomes "500" and ".5" becomes
    // "50".
    while (fraction.size() < 2)
        fraction += QLatin1Char('0');
    whole += fraction.left(2);
    fraction = fraction.mid(2);
    // Stops at one digit so that zero stays "0" and not an empty text.
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole.remove(0, 1);
    return sign + whole + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
}

QString actionKeyMissing(const QString &key) { return QStringLiteral("the record has no '%1'").arg(key); }

QString actionValueText(const PropertyList &value)
{
    if (value.isArray())
        return QStringLiteral("a list");
    if (value.isDictionary())
        return QStringLiteral("a dictionary");
    return QLatin1Char('"') + value.stringValue() + QLatin1Char('"');
}
