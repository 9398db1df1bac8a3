/*
 * Turns a date range and sums in cents into what the statistics page shows. The length of the
 * range picks a granularity, which decides how trendPoints() splits it into labelled sub-ranges.
 * chartColumns() then takes one income and expense pair per column and lays out the bars on a
 * common scale. The functions keep no state, and "today" is passed in.
 */
#include "screens/money/stats_logic.h"

#include "screens/money/transaction_list_logic.h"
#include "utils/money_format.h"

#include <QHash>

#include <algorithm>

namespace StatsLogic {

using TimeRangeLogic::DateRange;

// Adding sum / 2 before the division rounds to the nearest. Groups of 100 and 200 cents give
// (10000 + 150) / 300 = 33 and (20000 + 150) / 300 = 67. Each share is rounded by itself, so three
// equal groups show 33 each and add up to 99. An index outside the list gives 0.
int sharePercent(const std::vector<Group> &groups, int index)
{
    qint64 sum = 0;
    for (const Group &g : groups)
        sum += g.cents;
    if (sum <= 0 || index < 0 || index >= int(groups.size()))
        return 0;
    return int((groups[size_t(index)].cents * 100 + sum / 2) / sum);
}

// Counts the steps between the days, not the days themselves: 1 to 31 January is 30, and a single
// day is 0.
int wholeDays(const DateRange &range)
{
    return int(range.start.daysTo(range.end));
}

// A full 31-day month has 30 steps and is still shown by day. 1 January to 31 December has 364
// steps, or 365 in a leap year, so a calendar year is shown by month.
Granularity granularity(const DateRange &range)
{
    const int days = wholeDays(range);
    if (days <= 30)
        return Granularity::Day;
    if (days > 365)
        return Granularity::Year;
    return Granularity::Month;
}

QString titleSuffix(Granularity g)
{
    switch (g) {
    case Granularity::Day: return QStringLiteral("（日）");
    case Granularity::Month: return QStringLiteral("（月）");
    case Granularity::Year: return QStringLiteral("（年）");
    }
    return {};
}

std::vector<Point> trendPoints(const DateRange &range, QDate today)
{
    std::vector<Point> points;
    // An invalid or reversed range gives no points, so the cases below can rely on start <= end.
    if (!range.start.isValid() || !range.end.isValid() || range.end < range.start)
        return points;
    switch (granularity(range)) {
    case Granularity::Day: {
        const int days = wholeDays(range);
        for (int i = 0; i <= days; ++i) {
            const QDate day = range.start.addDays(i);
            if (day > today)
                break;
            // The bare day number is used only when both ends of the range lie in this day's
            // month; otherwise 5 could mean two different days.
            const bool sameMonth = range.start.year() == day.year() && range.start.month() == day.month()
                                   && range.end.year() == day.year() && range.end.month() == day.month();
            const QString label = sameMonth ? QString::number(day.day())
                                            : QStringLiteral("%1/%2").arg(day.month()).arg(day.day());
            points.push_back({label, {day, day}});
        }
        break;
    }
    case Granularity::Month: {
        // November 2023 to February 2024 gives 12 + 2 - 11 + 1 = 4 months, with both end months
        // counted.
        const int count = (range.end.year() - range.start.year()) * 12 + range.end.month() - range.start.month() + 1;
        // Counting back from the 1st keeps addMonths() from shortening a date such as the 31st.
        const QDate endMonth(range.end.year(), range.end.month(), 1);
        for (int k = count - 1; k >= 0; --k) {
            const QDate first = endMonth.addMonths(-k);
            // Each point covers its whole calendar month, even when the range starts or ends
            // inside it. The last day is the day before the next 1st, which gives 29 for February
            // 2024.
            points.push_back({QString::number(first.month()) + QStringLiteral("月"),
                              {first, first.addMonths(1).addDays(-1)}});
        }
        break;
    }
    case Granularity::Year:
        for (int y = range.start.year(); y <= range.end.year(); ++y)
            points.push_back({QString::number(y) + QStringLiteral("年"), {QDate(y, 1, 1), QDate(y, 12, 31)}});
        break;
    }
    return points;
}

bool showsDailyRow(const DateRange &range, qint64 expenseCents)
{
    return wholeDays(range) >= 1 || expenseCents > 0;
}

QString dailyAverage(const DateRange &range, qint64 expenseCents)
{
    // wholeDays() is one less than the days covered, so 1 adds the missing day, and a reversed
    // range still divides by 1. From the 1st to the 10th, 100000 cents become 1000 / 10 = 100 a
    // day.
    const int divisor = std::max(0, wholeDays(range)) + 1;
    return formatMoney(double(expenseCents) / 100.0 / divisor);
}

QString ratioText(qint64 incomeCents, qint64 expenseCents)
{
    if (incomeCents <= 0)
        return QStringLiteral("--");
    // An expense of 5000 against an income of 8000 cents gives "62.5%"; the ratio goes above 100
    // when more is spent than earned.
    return QString::number(double(expenseCents) / double(incomeCents) * 100.0, 'f', 1) + QStringLiteral("%");
}

double barHeight(qint64 value, qint64 largest)
{
    if (largest <= 0)
        return 2.0;
    // With a largest value of 100, 25 gives a height of 14, while 1 would give 0.56 and is raised
    // to 2 so that it stays visible.
    return std::max(2.0, double(value) / double(largest) * 56.0);
}

std::vector<Column> chartColumns(const QRectF &area, const std::vector<std::pair<qint64, qint64>> &values)
{
    std::vector<Column> columns;
    if (values.empty())
        return columns;
    // One maximum over both series, so income and expense bars can be compared with each other.
    qint64 largest = 0;
    for (const auto &[in, out] : values)
        largest = std::max({largest, in, out});
    const double width = area.width() / double(values.size());
    const double labelHeight = 16;
    // A bar takes half its slot within limits: six values across 300 have slots of 50, and the 25
    // is cut to 24.
    const double barWidth = std::clamp(width * 0.5, 2.0, 24.0);
    // From the top: the income bar, the expense bar, the label; the stack
    // stands on the bottom of the area.
    const double labelTop = area.bottom() - labelHeight;
    for (size_t i = 0; i < values.size(); ++i) {
        const double centre = area.left() + width * (double(i) + 0.5);
        const double hIn = barHeight(values[i].first, largest);
        const double hOut = barHeight(values[i].second, largest);
        Column c;
        // Built upwards from the label, so the expense bar has to be placed before the income bar
        // that stands on it. The heights do not follow the area: with two full bars the stack
        // takes 16 + 4 + 56 + 2 + 56 = 134.
        c.expense = QRectF(centre - barWidth / 2, labelTop - 4 - hOut, barWidth, hOut);
        c.income = QRectF(centre - barWidth / 2, c.expense.top() - 2 - hIn, barWidth, hIn);
        c.label = QRectF(centre - width / 2, labelTop, width, labelHeight);
        columns.push_back(c);
    }
    return columns;
}

} // namespace StatsLogic
