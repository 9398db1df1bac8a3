#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// Dates as people write them in a bookkeeping line, relative to "today":
// 今天, 昨天, 前天, 大前天, 明天; 上周五, 周三, 星期日, 上上周一, 下周二;
// 3月5日, 三月五号, 2024年3月5日, 2024-03-05; 5号 (this month, or the last
// month when that day is still to come).
namespace logic {

struct DatePhrase {
    qsizetype start = 0;
    qsizetype length = 0;
    // None when the phrase names an impossible date ("2月30日", "13月5日").
    std::optional<QDate> date;
};

// Every date phrase in `text`, in text order, not overlapping. A month and
// day without a year is the latest such date not after `today`; a weekday
// without 上/下 is the one of this week, or of last week when it is still
// to come.
std::vector<DatePhrase> findDatePhrases(const QString &text, const QDate &today);

} // namespace logic
