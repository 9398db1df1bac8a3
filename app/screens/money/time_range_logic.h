#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// The rules of the period selector of the money screens, free of widgets.
// Periods are whole days: a range runs from its start day to its end day,
// both included, and every date is found by calendar arithmetic (months and
// years, never steps of 24 hours), so a change of summer time or the length
// of a month cannot shift a day.
namespace TimeRangeLogic {

struct DateRange {
    QDate start;
    QDate end;
    friend bool operator==(const DateRange &, const DateRange &) = default;
};

// The named periods in the order the drop-down offers them.
enum class Period { ThisMonth, LastMonth, ThisYear, All, Custom };

const QList<Period> &periods();
// "本月", "上月", "本年", "全部", "自定义".
QString label(Period period);

// The first day of the whole history when the earliest transaction date is
// not known.
QDate defaultEarliest();

// The range of a named period on the day `today`:
//   本月   the 1st of this month .. today
//   上月   the 1st of last month .. its last day (December before January)
//   本年   1 January .. 31 December of this year
//   全部   the earliest date (or 1 January 2020) .. today
//   自定义 today .. today
DateRange rangeFor(Period period, QDate today, std::optional<QDate> earliest);

// The name of a range on the day `today`: the first named period whose
// range it equals (本月, 上月, 本年, then 全部 only when the earliest date is
// known), otherwise 自定义.
Period periodOf(const DateRange &range, QDate today, std::optional<QDate> earliest);

// How a date of the range is written: "5日" for 本月 and 上月, "1月1日" for
// 本年, "2024-03-05" for 全部 and 自定义.
QString dateText(Period period, QDate date);

// The range a day may be picked from for the start and the end of a custom
// period: the start from 1 January 2020 up to the end, the end from the
// start up to today. So the start never passes the end.
DateRange startBounds(const DateRange &range);
DateRange endBounds(const DateRange &range, QDate today);

} // namespace TimeRangeLogic
