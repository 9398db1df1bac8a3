#pragma once

#include "logic/record_fields.h"

#include <QDate>
#include <QString>

#include <optional>

// Chinese lunisolar dates through ICU's Chinese calendar. A lunar year is
// named by the Gregorian year in which it begins, so lunar year 2024 runs
// from 2024-02-10 to 2025-01-28 and its months 11 and 12 may fall in the next
// Gregorian year.
namespace logic {

struct LunarDate {
    int year = 0;   // the Gregorian year in which the lunar year begins
    int month = 0;  // 1..12
    int day = 0;    // 1..30
    bool isLeapMonth = false;

    bool operator==(const LunarDate &) const = default;
};

// Lunar years this service converts.
inline constexpr int kFirstLunarYear = 1901;
inline constexpr int kLastLunarYear = 2099;

// The solar date of a lunar date; none when the date does not exist (a
// month the year lacks, a leap month the year does not have, a day past the
// month's end, a year out of range). `error` then receives a Chinese
// explanation such as "农历日期无效：2024年农历十二月只有29天".
std::optional<QDate> lunarToSolar(const LunarDate &lunar, QString *error = nullptr);

// The lunar date of a solar date; none outside the supported years.
std::optional<LunarDate> solarToLunar(const QDate &solar);

// Number of days of that month (29 or 30), 0 when the month does not exist.
int lunarMonthLength(int year, int month, bool isLeapMonth = false);

// The month that is doubled in that lunar year (e.g. 2 for 2023), or none.
std::optional<int> leapMonthOf(int year);

// A yearly anniversary on lunar month/day (regular month) in lunar year
// `year`; a day the month lacks falls on the month's last day.
std::optional<QDate> lunarAnniversaryInYear(int year, int month, int day);

// The first solar date on or after `from` that is the anniversary of lunar
// month/day (as lunarAnniversaryInYear).
std::optional<QDate> nextLunarAnniversary(int month, int day, const QDate &from);

// GET /tasks/lunar-to-solar?year&month&day[&leap]: the reply body
// {"solar_date": "yyyy-MM-dd", "year", "month", "day", "is_leap_month"}, or
// an error text for a 400 answer's `detail` (texts that are not whole
// numbers, or a date the calendar does not have). A missing `leap` means the
// regular month; "1"/"true" the leap month.
struct LunarAnswer {
    Json body;
    QString error;  // non-empty: answer 400 with this detail
};
LunarAnswer lunarToSolarAnswer(const QString &year, const QString &month, const QString &day,
                               const QString &leap = {});

// Chinese name of a lunar month: 1 -> "正月", 11 -> "冬月", 12 -> "腊月";
// with `leap` "闰" in front.
QString lunarMonthName(int month, bool leap = false);

} // namespace logic
