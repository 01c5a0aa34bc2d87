/*
 * Keeps a length as a number and a unit index, and converts, prints and parses it through one
 * table. Each row gives the unit's names, how many fit in an inch and its decimals; the row's
 * position is its value in the Unit enum, so the two must keep the same order. Indexes from
 * callers go through validUnit before they reach the table, which lets the methods index by m_unit
 * directly.
 */
#include "QLMeasurementUnit.h"

#include <clocale>
#include <cmath>
#include <cstdlib>

namespace {

struct UnitRow {
    // Unused slots are null. The first name is the one printed; the others serve only for parsing.
    const char *singular[3];
    const char *plural[3];
    double perInch; // the pixel row is scaled by the resolution
    int decimals;
};

const UnitRow kUnits[QLMeasurementUnit::kUnitCount] = {
    {{"inch", "in", "\""}, {"inches"}, 1.0, 2},
    {{"pica", "pp"}, {"picas"}, 6.0, 1},
    {{"point", "pt"}, {"points"}, 72.0, 1},
    {{"pixel"}, {"pixels"}, 1.0, 0},
    {{"m", "meter", "metre"}, {"m", "meters", "metres"}, 0.0254, 3},
    {{"cm"}, {"cm"}, 2.54, 2},
    {{"mm"}, {"mm"}, 25.4, 1},
};

int validUnit(int unit) { return unit >= 0 && unit < QLMeasurementUnit::kUnitCount ? unit : QLMeasurementUnit::Point; }

bool namesContain(const char *const (&names)[3], const QString &word)
{
    for (const char *name : names)
        if (name && word == QLatin1String(name))
            return true;
    return false;
}

// The leading decimal number, read in the "C" locale; 0 when there is none
// or it is not finite.
double leadingNumber(const QString &text)
{
    // The process locale may use a decimal comma, and strtod would then stop at the point in
    // "2.5cm". The locale object is made once and kept.
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    const QByteArray bytes = text.toUtf8();
    char *end = nullptr;
    const double value = c ? strtod_l(bytes.constData(), &end, c) : std::strtod(bytes.constData(), &end);
    return (end == bytes.constData() || !std::isfinite(value)) ? 0.0 : value;
}

} // namespace

QLMeasurementUnit::QLMeasurementUnit(double value, int unit) : m_value(value), m_unit(validUnit(unit)) {}

QLMeasurementUnit::QLMeasurementUnit(const QString &text) { setStringValue(text); }

void QLMeasurementUnit::setValue(double value, int unit)
{
    m_value = value;
    m_unit = validUnit(unit);
}

QString QLMeasurementUnit::singularName(int unit) { return QLatin1String(kUnits[validUnit(unit)].singular[0]); }

QString QLMeasurementUnit::pluralName(int unit) { return QLatin1String(kUnits[validUnit(unit)].plural[0]); }

double QLMeasurementUnit::unitsPerInch(int unit) { return kUnits[validUnit(unit)].perInch; }

int QLMeasurementUnit::decimals(int unit) { return kUnits[validUnit(unit)].decimals; }

double QLMeasurementUnit::valueInUnit(int unit, double dpi) const
{
    unit = validUnit(unit);
    if (unit == m_unit)
        return m_value;
    // Goes through inches: 144 pixels at 144 dpi are 1 inch, then 72 points. Pixels have the
    // factor 1 in the table, so only dpi scales them.
    double v = m_value;
    if (m_unit == Pixel)
        v /= dpi;
    v = v * kUnits[unit].perInch / kUnits[m_unit].perInch;
    if (unit == Pixel)
        v *= dpi;
    return v;
}

void QLMeasurementUnit::setMeasurementUnit(int unit, double dpi)
{
    m_value = valueInUnit(unit, dpi);
    m_unit = validUnit(unit);
}

QString QLMeasurementUnit::stringValueInUnit(int unit, double dpi) const
{
    unit = validUnit(unit);
    // Rounded to a multiple of 1/1024 (truncating after adding a half).
    const double v = std::trunc(valueInUnit(unit, dpi) * 1024.0 + 0.5) / 1024.0;
    // The rounding above makes this exact comparison work: 0.9999 inch becomes 1024/1024 and
    // prints "1.00 inch".
    const QString name = v == 1.0 ? singularName(unit) : pluralName(unit);
    return QString::asprintf("%.*f ", kUnits[unit].decimals, v) + name;
}

QString QLMeasurementUnit::fullStringValue() const
{
    return QString::asprintf("%.8f ", m_value) + singularName(m_unit);
}

void QLMeasurementUnit::roundToDigits()
{
    const double scale = std::pow(10.0, kUnits[m_unit].decimals);
    // For 2.346 inches, 234.6 plus a half floors to 235, giving 2.35.
    m_value = std::floor(m_value * scale + 0.5) / scale;
}

void QLMeasurementUnit::setStringValue(const QString &text)
{
    QString s = text.toLower();
    // A trailing blank would stop the scan below at once and leave no unit word.
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].isSpace())
        --end;
    s.truncate(end);
    // Walks back to the last digit, blank, point or comma: "2.5cm" leaves "cm".
    qsizetype start = s.size();
    while (start > 0) {
        const QChar c = s[start - 1];
        if ((c >= u'0' && c <= u'9') || c.isSpace() || c == u'.' || c == u',')
            break;
        --start;
    }
    const QString word = s.mid(start);
    m_unit = Point;
    for (int unit = 0; unit < kUnitCount; ++unit)
        if (namesContain(kUnits[unit].singular, word) || namesContain(kUnits[unit].plural, word))
            m_unit = unit;
    m_value = leadingNumber(s);
}
