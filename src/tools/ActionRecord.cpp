#include "ActionRecord.h"

#include "BalanceModule.h"
#include "FieldValue.h"
#include "Module.h"
#include "PropertyListText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

const QString kCurve = QStringLiteral("Curve");

// The text of a number times 100. A plain decimal has its point moved two
// places, so the result reads as exactly the number a user would type
// ("0.1234" gives "12.34"); other forms are multiplied.
QString timesHundred(const QString &number)
{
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
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        whole += text[i++];
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            fraction += text[i++];
    }
    if (i != text.size() || (whole.isEmpty() && fraction.isEmpty()))
        return QString::number(fieldNumericValue(text) * 100.0, 'g', 17);
    while (fraction.size() < 2)
        fraction += QLatin1Char('0');
    whole += fraction.left(2);
    fraction = fraction.mid(2);
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole.remove(0, 1);
    return sign + whole + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
}

// A record's value that must be a number: a string holding one number or
// a bare number.
bool numberText(const PropertyList &value, QString *text)
{
    if (value.isNumber()) {
        *text = value.stringValue();
        return std::isfinite(value.doubleValue());
    }
    if (!value.isString() || !isWholeNumber(value.stringValue()))
        return false;
    *text = value.stringValue().trimmed();
    return std::isfinite(fieldNumericValue(*text));
}

QString describe(const PropertyList &value)
{
    if (value.isArray())
        return QStringLiteral("a list");
    if (value.isDictionary())
        return QStringLiteral("a dictionary");
    return QLatin1Char('"') + value.stringValue() + QLatin1Char('"');
}

QString missing(const QString &key) { return QStringLiteral("the record has no '%1'").arg(key); }

QString notANumber(const QString &key, const PropertyList &value)
{
    return QStringLiteral("'%1' is not a number: %2").arg(key, describe(value));
}

bool readNumber(const PropertyList &dictionary, const QString &key, const QString &name, QString *text,
                QString *error)
{
    if (!dictionary.contains(key)) {
        *error = missing(name);
        return false;
    }
    if (!numberText(dictionary.value(key), text)) {
        *error = notANumber(name, dictionary.value(key));
        return false;
    }
    return true;
}

} // namespace

const std::vector<ActionTool> &actionTools()
{
    static const std::vector<ActionTool> tools = {
        {QStringLiteral("brightness"), QStringLiteral("Brightness"), QStringLiteral("BrightnessContrast"),
         {QStringLiteral("Brightness"), QStringLiteral("Contrast"), QStringLiteral("Midtone")}},
        {QStringLiteral("levels"), QStringLiteral("Levels"), QStringLiteral("CorrectionCurve"), {}},
        {QStringLiteral("balance"), QStringLiteral("Balance"), QStringLiteral("ColorCast"), {}},
        {QStringLiteral("saturation"), QStringLiteral("Saturation"), QStringLiteral("ColorSaturation"),
         {QStringLiteral("Saturation")}},
        {QStringLiteral("tone"), QStringLiteral("Tone"), QStringLiteral("ToneGain"),
         {QStringLiteral("Red"), QStringLiteral("Yellow"), QStringLiteral("Green"), QStringLiteral("Cyan"),
          QStringLiteral("Blue"), QStringLiteral("Magenta")}},
        {QStringLiteral("sharpness"), QStringLiteral("Sharp"), QStringLiteral("UnsharpMask"),
         {QStringLiteral("Strength"), QStringLiteral("NoiseLevel"), QStringLiteral("MaxChange")}},
        {QStringLiteral("noise-reduction"), QStringLiteral("Noise Reduction"), QStringLiteral("NoiseReduction"),
         {QStringLiteral("NoiseLevel"), QStringLiteral("Reduction")}},
    };
    return tools;
}

const ActionTool *actionToolNamed(const QString &toolName)
{
    for (const ActionTool &tool : actionTools())
        if (tool.toolName == toolName)
            return &tool;
    return nullptr;
}

const ActionTool *actionToolTitled(const QString &title)
{
    for (const ActionTool &tool : actionTools())
        if (tool.title == title)
            return &tool;
    return nullptr;
}

QString actionNumber(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0.0;
    // Room for the 309 digits of the largest double and the decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString actionUpdateTime(const QDateTime &time)
{
    const int offset = time.offsetFromUtc() / 60;
    const int magnitude = std::abs(offset);
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss "))
        + QLatin1Char(offset < 0 ? '-' : '+')
        + QStringLiteral("%1%2").arg(magnitude / 60, 2, 10, QLatin1Char('0')).arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

QString actionRecordText(const PropertyList &record)
{
    static const QSet<QString> bare = {QStringLiteral("Compositing"), QStringLiteral("ModuleName"),
                                       QStringLiteral("SplineClass")};
    return textFromPropertyList(record, bare);
}

PropertyList actionRecordStart(const QString &toolName)
{
    PropertyList record = PropertyList::dictionary();
    if (const ActionTool *tool = actionToolNamed(toolName))
        record.insert(QStringLiteral("ActionTitle"), tool->title);
    return record;
}

void insertCompositing(PropertyList &record) { record.insert(QStringLiteral("Compositing"), QStringLiteral("Copy")); }

void insertIntensity(PropertyList &record) { record.insert(QStringLiteral("Intensity"), 1); }

void insertModuleName(PropertyList &record, const QString &toolName)
{
    if (const ActionTool *tool = actionToolNamed(toolName))
        record.insert(QStringLiteral("ModuleName"), tool->moduleName);
}

void insertUpdateTime(PropertyList &record) { record.insert(QStringLiteral("UpdateTime"), actionUpdateTime()); }

QString actionPasteboardText(const QString &recordText)
{
    PropertyList list = PropertyList::array();
    list.append(recordText);
    return textFromPropertyList(list);
}

bool actionSettingsFromRecord(const PropertyList &given, ActionSettings *settings, QString *error)
{
    PropertyList record = given;
    if (record.isArray()) {
        if (record.count() != 1) {
            *error = QStringLiteral("a list must hold exactly one record, not %1").arg(record.count());
            return false;
        }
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
        *error = missing(titleKey);
        return false;
    }
    const ActionTool *tool = record.value(titleKey).isString()
        ? actionToolTitled(record.value(titleKey).stringValue())
        : nullptr;
    if (!tool) {
        QStringList titles;
        for (const ActionTool &entry : actionTools())
            titles << entry.title;
        *error = QStringLiteral("'%1' names no tool: %2 (tools: %3)")
                     .arg(titleKey, describe(record.value(titleKey)), titles.join(QStringLiteral(", ")));
        return false;
    }

    ActionSettings result;
    result.tool = tool;
    if (tool->toolName == QLatin1String("levels")) {
        if (!record.contains(kCurve)) {
            *error = missing(kCurve);
            return false;
        }
        const PropertyList &curve = record.value(kCurve);
        if (!curve.isDictionary()) {
            *error = QStringLiteral("'%1' is not a dictionary: %2").arg(kCurve, describe(curve));
            return false;
        }
        for (int k = 0; k < 5; ++k) {
            const QString key = QStringLiteral("Coordinate%1").arg(k + 1);
            const QString name = kCurve + QLatin1Char('.') + key;
            if (!curve.contains(key)) {
                *error = missing(name);
                return false;
            }
            // "x y": the mark is x.
            const PropertyList &pair = curve.value(key);
            const QStringList numbers = pair.isString()
                ? pair.stringValue().split(QLatin1Char(' '), Qt::SkipEmptyParts)
                : QStringList();
            QString mark;
            QString level;
            if (numbers.size() != 2 || !numberText(numbers[0], &mark) || !numberText(numbers[1], &level)) {
                *error = QStringLiteral("'%1' is not a pair of numbers: %2").arg(name, describe(pair));
                return false;
            }
            result.fields.append({k, timesHundred(mark)});
        }
    } else if (tool->toolName == QLatin1String("balance")) {
        std::array<double, 3> cast{};
        const QString keys[3] = {QStringLiteral("Cyan"), QStringLiteral("Magenta"), QStringLiteral("Yellow")};
        for (int i = 0; i < 3; ++i) {
            QString text;
            if (!readNumber(record, keys[i], keys[i], &text, error))
                return false;
            cast[size_t(i)] = fieldNumericValue(text);
        }
        result.cast = cast;
    } else {
        for (int row = 0; row < tool->valueKeys.size(); ++row) {
            const QString &key = tool->valueKeys[row];
            QString text;
            if (!readNumber(record, key, key, &text, error))
                return false;
            result.fields.append({row, timesHundred(text)});
        }
    }
    *settings = result;
    return true;
}

void applyActionSettings(Module &tool, const ActionSettings &settings)
{
    for (const auto &[row, text] : settings.fields)
        tool.setFieldText(row, text);
    auto *balance = qobject_cast<BalanceModule *>(&tool);
    if (balance && settings.cast)
        balance->setCast({(*settings.cast)[0], (*settings.cast)[1], (*settings.cast)[2]});
    else
        tool.parametersChanged(nullptr);
}
