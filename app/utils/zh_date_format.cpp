/*
 * Turns Qt dates into Chinese header text; an invalid date or day number gives an empty string.
 */
#include "utils/zh_date_format.h"

QString zhWeekday(int dayOfWeek)
{
    static const char *const names[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return QString();
    // Monday is day 1 in Qt but sits at position 0 here.
    return QString::fromUtf8(names[dayOfWeek - 1]);
}

QString zhDateHeader(const QDate &date)
{
    if (!date.isValid())
        return QString();
    return QStringLiteral("%1-%2-%3 %4")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(zhWeekday(date.dayOfWeek()));
}

QString zhDateHeader(const QDateTime &dateTime)
{
    // Takes the date in the value's own time zone, without converting.
    return zhDateHeader(dateTime.date());
}
