/*
 * Builds year-month-day text from a QDate, and its JSON form with null when there is no usable
 * date.
 */
#include "utils/service_date.h"

QString serviceDateText(const QDate &date)
{
    return QString::number(date.year()) + QLatin1Char('-')
           + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('-')
           + QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

Json serviceDate(const std::optional<QDate> &date)
{
    // The empty test has to come first, since an empty optional must not be dereferenced.
    if (!date || !date->isValid())
        return nullptr;
    return serviceDateText(*date).toStdString();
}
