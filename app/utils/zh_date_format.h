#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Chinese date texts built by the program itself (independent of the
// formatting library's locale).

// "2024-03-05 周二": year without leading zeros, two-digit month and day,
// a blank, then the weekday "周一" … "周日".
QString zhDateHeader(const QDateTime &dateTime);
QString zhDateHeader(const QDate &date);
// "周一" for Monday … "周日" for Sunday (Qt day numbers 1–7).
QString zhWeekday(int dayOfWeek);
