#pragma once
// A length with its unit. Units, by index: 0 inch, 1 pica, 2 point,
// 3 pixel, 4 metre, 5 centimetre, 6 millimetre. Pixels convert through a
// resolution in dots per inch, 72 where none is given.

#include <QString>

class QLMeasurementUnit {
public:
    enum Unit { Inch = 0, Pica, Point, Pixel, Metre, Centimetre, Millimetre };
    static constexpr int kUnitCount = 7;
    static constexpr double kDefaultDpi = 72.0;

    // 0 points.
    QLMeasurementUnit() = default;
    // An index outside the table stands for points.
    QLMeasurementUnit(double value, int unit);
    // Parsed as setStringValue does.
    explicit QLMeasurementUnit(const QString &text);

    void setValue(double value) { m_value = value; }
    void setValue(double value, int unit);
    double value() const { return m_value; }
    int measurementUnit() const { return m_unit; }

    // The value expressed in another unit.
    double valueInUnit(int unit, double dpi = kDefaultDpi) const;
    // Converts the stored value into the unit and keeps that unit.
    void setMeasurementUnit(int unit, double dpi = kDefaultDpi);

    // The value in the unit, rounded to 1/1024 and printed with the unit's
    // decimals and name: "1.00 inch", "2.00 inches", "25.4 mm".
    QString stringValueInUnit(int unit, double dpi = kDefaultDpi) const;
    QString stringValue() const { return stringValueInUnit(m_unit); }
    // Eight decimals and the singular name: "3.50000000 cm".
    QString fullStringValue() const;
    // Rounds the value to the unit's decimals.
    void roundToDigits();

    // Reads "12", "3 IN", "2.5cm", "10\"": the leading number (a comma is
    // no decimal point) and the unit word at the end, case-insensitive; an
    // unknown or missing word means points.
    void setStringValue(const QString &text);

    // Names and figures of the unit table.
    static QString singularName(int unit);
    static QString pluralName(int unit);
    static double unitsPerInch(int unit);
    static int decimals(int unit);

private:
    double m_value = 0.0;
    int m_unit = Point;
};
