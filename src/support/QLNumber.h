#pragma once
// A number whose description is quoted: "12", "1.5".

#include <QString>
#include <QVariant>

class QLNumber {
public:
    explicit QLNumber(qint64 value) : m_value(value) {}
    explicit QLNumber(double value) : m_value(value) {}

    QVariant value() const { return m_value; }
    // The number's plain text in double quotes (kept as it is when it
    // already starts with one).
    QString description() const;

private:
    QVariant m_value;
};
