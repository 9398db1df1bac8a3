#pragma once

#include "models/money_totals.h"
#include "models/transaction.h"
#include "models/transaction_category.h"
#include "screens/money/time_range_logic.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <vector>

// The rules of the statistics page, free of widgets: the groups' shares,
// the trend's points, the summary's derived figures and
// the chart's geometry. Sums are in whole cents.
namespace StatsLogic {

// One of the largest expense or income groups (summed over the local copy,
// MoneyQueries::groupTotals, which names them).
using Group = GroupTotal;
constexpr int kShownGroups = 6;
// A group's whole percentage of the shown groups' sum (0 when that is not
// above 0), rounded to the nearest.
int sharePercent(const std::vector<Group> &groups, int index);

enum class Granularity { Day, Month, Year };
// Whole calendar days from start to end.
int wholeDays(const TimeRangeLogic::DateRange &range);
// Up to 30 days: days; more than 365: years; else months.
Granularity granularity(const TimeRangeLogic::DateRange &range);
// "（日）", "（月）", "（年）".
QString titleSuffix(Granularity g);

struct Point {
    QString label;
    TimeRangeLogic::DateRange range;
};
// The trend's points in order, each asked for with its own range. Days
// stop at the first day after `today`; labels are the day ("5"), or
// "month/day" when the period crosses a month; months are "11月" (each in
// its own year); years "2024年".
std::vector<Point> trendPoints(const TimeRangeLogic::DateRange &range, QDate today);

// "日均支出" shows when the period has a whole day or an expense; the
// average divides by the whole days + 1.
bool showsDailyRow(const TimeRangeLogic::DateRange &range, qint64 expenseCents);
QString dailyAverage(const TimeRangeLogic::DateRange &range, qint64 expenseCents);
// Expense / income with one decimal and "%", or "--" without income.
QString ratioText(qint64 incomeCents, qint64 expenseCents);

// The chart: one column per point across `area`; in each, from the top,
// the income bar, the expense bar and the label, standing on the bottom. A bar is value / largest × 56 high,
// at least 2.
struct Column {
    QRectF income;
    QRectF expense;
    QRectF label;
};
double barHeight(qint64 value, qint64 largest);
std::vector<Column> chartColumns(const QRectF &area, const std::vector<std::pair<qint64, qint64>> &values);

} // namespace StatsLogic
