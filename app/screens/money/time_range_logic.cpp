/*
 * Translates between named periods and date ranges. rangeFor() turns a name into dates and
 * periodOf() goes the other way by computing each named range and comparing, so both follow the
 * same definitions. Nothing here reads the clock; the caller passes in today.
 */
#include "screens/money/time_range_logic.h"

namespace TimeRangeLogic {

const QList<Period> &periods()
{
    static const QList<Period> all{Period::ThisMonth, Period::LastMonth, Period::ThisYear, Period::All,
                                   Period::Custom};
    return all;
}

QString label(Period period)
{
    switch (period) {
    case Period::ThisMonth: return QStringLiteral("本月");
    case Period::LastMonth: return QStringLiteral("上月");
    case Period::ThisYear: return QStringLiteral("本年");
    case Period::All: return QStringLiteral("全部");
    case Period::Custom: return QStringLiteral("自定义");
    }
    return {};
}

QDate defaultEarliest()
{
    return QDate(2020, 1, 1);
}

DateRange rangeFor(Period period, QDate today, std::optional<QDate> earliest)
{
    const QDate firstOfMonth(today.year(), today.month(), 1);
    switch (period) {
    case Period::ThisMonth: return {firstOfMonth, today};
    // On 10 March 2024 this gives 1 to 29 February: one month back from the 1st, and one day back
    // from the 1st.
    case Period::LastMonth: return {firstOfMonth.addMonths(-1), firstOfMonth.addDays(-1)};
    // Runs to the end of the year, so its end usually lies after today.
    case Period::ThisYear: return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case Period::All: return {earliest && earliest->isValid() ? *earliest : defaultEarliest(), today};
    case Period::Custom: return {today, today};
    }
    return {today, today};
}

Period periodOf(const DateRange &range, QDate today, std::optional<QDate> earliest)
{
    // The order settles ties. When the earliest date is the 1st of this month, 本月 and 全部 are the
    // same range, and 本月 is returned.
    for (Period p : {Period::ThisMonth, Period::LastMonth, Period::ThisYear}) {
        if (rangeFor(p, today, earliest) == range)
            return p;
    }
    // Without a known earliest date, a range from the default start up to today is named 自定义, not
    // 全部.
    if (earliest && earliest->isValid() && rangeFor(Period::All, today, earliest) == range)
        return Period::All;
    return Period::Custom;
}

QString dateText(Period period, QDate date)
{
    if (!date.isValid())
        return {};
    switch (period) {
    case Period::ThisMonth:
    case Period::LastMonth: return QString::number(date.day()) + QStringLiteral("日");
    case Period::ThisYear:
        return QString::number(date.month()) + QStringLiteral("月") + QString::number(date.day())
               + QStringLiteral("日");
    case Period::All:
    case Period::Custom: return date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return {};
}

DateRange startBounds(const DateRange &range)
{
    return {defaultEarliest(), range.end};
}

DateRange endBounds(const DateRange &range, QDate today)
{
    return {range.start, today};
}

} // namespace TimeRangeLogic
