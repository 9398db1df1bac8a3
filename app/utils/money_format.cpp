/*
 * Turns amounts into display text. Rounding to two decimals happens first, and the sign and the
 * separators are then worked out from the rounded text, so they agree with the digits shown.
 */
#include "utils/money_format.h"

#include <cmath>

namespace {

// Groups the digits of a non-negative fixed-point text ("1234567.89") in
// threes.
QString groupThousands(const QString &fixed)
{
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? fixed : fixed.left(dot);
    const QString fraction = dot < 0 ? QString() : fixed.mid(dot);
    QString grouped;
    grouped.reserve(whole.size() + whole.size() / 3 + fraction.size());
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: "1234567" gets one with 6
        // left and one with 3 left, giving "1,234,567".
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped.append(QLatin1Char(','));
        grouped.append(whole.at(i));
    }
    return grouped + fraction;
}

} // namespace

QString formatMoney(std::optional<double> amount)
{
    const double value = amount.value_or(0.0);
    if (!std::isfinite(value))
        return QStringLiteral("0.00");
    QString fixed = QString::number(std::fabs(value), 'f', 2);
    // Compared after rounding, so -0.004 gives "0.00" and not "-0.00".
    const bool negative = value < 0 && fixed != QLatin1String("0.00");
    return (negative ? QStringLiteral("-") : QString()) + groupThousands(fixed);
}

QString formatMoneyCompact(double amount)
{
    const QString sign = amount < 0 ? QStringLiteral("-") : QString();
    const double a = std::fabs(amount);
    if (a >= 1000000.0)
        return sign + QString::number(a / 10000.0, 'f', 2) + QStringLiteral("万");
    return sign + formatMoney(a);
}
