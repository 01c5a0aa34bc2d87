/*
 * Turns zoom factors into percentage text and typed percentages back into factors held within the
 * allowed range; text() itself prints whatever factor it is given.
 */
#include "ZoomFactor.h"

#include "FieldValue.h"

#include <algorithm>
#include <cmath>

namespace ZoomFactor {

double clamped(double factor) { return std::clamp(factor, kMinimum, kMaximum); }

QString text(double factor)
{
    const double percent = factor * 100.0;
    const int decimals = percent >= 10.0 ? 1 : 2;
    QString digits = QString::number(percent, 'f', decimals);
    // There is always at least one decimal, so the point stops this loop: "100.0" ends as "100",
    // not "1".
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.endsWith(QLatin1Char('.')))
        digits.chop(1);
    return digits + QLatin1Char('%');
}

std::optional<double> typed(const QString &text)
{
    const double percent = fieldNumericValue(text);
    if (!std::isfinite(percent) || !(percent > 0.0))
        return std::nullopt;
    return clamped(percent / 100.0);
}

double openingStep(int n)
{
    if (n < 0)
        return 0.0;
    // n = 3 gives 1/4, n = 4 gives 1/8 and n = 9 the minimum, 1/256; n = 10 falls below it.
    double factor = n < 4 ? 1.0 / (n + 1) : 0.25 / std::ldexp(1.0, n - 3);
    return factor >= kMinimum ? factor : 0.0;
}

} // namespace ZoomFactor
