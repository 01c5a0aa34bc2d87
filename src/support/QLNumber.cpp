/*
 * Prints a number's text in double quotes without doubling existing ones.
 */
#include "QLNumber.h"

QString QLNumber::description() const
{
    const QString plain = m_value.toString();
    if (plain.startsWith(u'"'))
        return plain;
    return u'"' + plain + u'"';
}
