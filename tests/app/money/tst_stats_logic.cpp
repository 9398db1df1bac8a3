// The statistics page's rules: the groups' shares, the
// trend's points and labels by calendar arithmetic, the derived summary
// figures and the chart's bars.

#include "screens/money/stats_logic.h"

#include <QtTest>

using namespace StatsLogic;
using TimeRangeLogic::DateRange;

namespace {
// Takes the labels in order, so one comparison covers the number of points, their order and their
// text.
QStringList labels(const std::vector<Point> &points)
{
    QStringList out;
    for (const Point &p : points)
        out << p.label;
    return out;
}
} // namespace

// Pure calculations with no screen or database: every case passes its dates and amounts in, today
// included, so the results do not depend on the day of the run.
class TstStatsLogic : public QObject {
    Q_OBJECT

private slots:
    void shares()
    {
        // The total is 27000, so the first share is 25.9, rounded to 26, and the last 7.4, rounded
        // to 7. An index past the end, an empty list and a total that is not positive all give 0
        // instead of a bad access or a senseless share.
        const std::vector<Group> top{{"b", 7000}, {"c", 6000}, {"d", 5000}, {"e", 4000}, {"f", 3000}, {"g", 2000}};
        QCOMPARE(sharePercent(top, 0), 26); // 70 / 270
        QCOMPARE(sharePercent(top, 5), 7);
        QCOMPARE(sharePercent(top, 6), 0);
        QCOMPARE(sharePercent({}, 0), 0);
        QCOMPARE(sharePercent({{"refund", -500}}, 0), 0);
    }

    void trend_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("Nov to Feb across a year") << QDate(2024, 11, 1) << QDate(2025, 2, 28) << QDate(2025, 3, 1)
                                                  << "（月）" << QStringList{"11月", "12月", "1月", "2月"};
        // Within one month the day number is enough; the next row crosses a month end and so puts
        // the month in front.
        QTest::newRow("one day") << QDate(2024, 3, 5) << QDate(2024, 3, 5) << QDate(2024, 3, 5) << "（日）"
                                 << QStringList{"5"};
        // The range runs to 5 April, but today is the 28th, so the points end there and no empty
        // future days are drawn.
        QTest::newRow("across a month end, stops after today")
            << QDate(2024, 3, 25) << QDate(2024, 4, 5) << QDate(2024, 3, 28) << "（日）"
            << QStringList{"3/25", "3/26", "3/27", "3/28"};
        // Where the clocks change on 31 March that day has 23 hours; stepping by calendar day
        // still gives each date once.
        QTest::newRow("across the DST change (calendar days)")
            << QDate(2024, 3, 29) << QDate(2024, 4, 1) << QDate(2024, 4, 30) << "（日）"
            << QStringList{"3/29", "3/30", "3/31", "4/1"};
        // 1 January to 1 February is 31 days from start to end, which is already too long for
        // daily points.
        QTest::newRow("31 days are months") << QDate(2024, 1, 1) << QDate(2024, 2, 1) << QDate(2024, 12, 31)
                                            << "（月）" << QStringList{"1月", "2月"};
        // The first and last year are only partly covered and still get a point each.
        QTest::newRow("over a year is years") << QDate(2022, 6, 1) << QDate(2024, 3, 1) << QDate(2024, 3, 1)
                                              << "（年）" << QStringList{"2022年", "2023年", "2024年"};
    }
    void trend()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QDate, today);
        QFETCH(QString, suffix);
        QFETCH(QStringList, labels);
        const DateRange range{start, end};
        QCOMPARE(titleSuffix(granularity(range)), suffix);
        const std::vector<Point> points = trendPoints(range, today);
        // The global scope is named because the fetched variable labels hides the function of the
        // same name.
        QCOMPARE(::labels(points), labels);
    }

    void monthRanges()
    {
        const auto points = trendPoints({QDate(2024, 11, 1), QDate(2025, 2, 28)}, QDate(2025, 3, 1));
        // Each point carries the full month it stands for, first to last day, also across the
        // change of year.
        QCOMPARE(points[0].range, (DateRange{QDate(2024, 11, 1), QDate(2024, 11, 30)}));
        QCOMPARE(points[1].range, (DateRange{QDate(2024, 12, 1), QDate(2024, 12, 31)}));
        QCOMPARE(points[3].range, (DateRange{QDate(2025, 2, 1), QDate(2025, 2, 28)}));
    }

    void summaryFigures()
    {
        const DateRange day{QDate(2024, 3, 5), QDate(2024, 3, 5)};
        // The range is the same in both calls, so for a single day the amount alone decides
        // whether the row appears.
        QVERIFY(!showsDailyRow(day, 0));
        QVERIFY(showsDailyRow(day, 1));
        // 9 whole days: 11.00 over 10 days.
        QCOMPARE(dailyAverage({QDate(2024, 3, 1), QDate(2024, 3, 10)}, 1100), QStringLiteral("1.10"));
        // The first argument is the divisor: zero gives the dashes instead of a division, and
        // 10000 / 30000 gives 33.3%.
        QCOMPARE(ratioText(0, 5000), QStringLiteral("--"));
        QCOMPARE(ratioText(30000, 10000), QStringLiteral("33.3%"));
    }

    void chart()
    {
        const QRectF area(0, 0, 300, 160);
        // One scale serves both kinds of bar: the largest value, 100, takes the full 56 and so 50
        // takes 28.
        const auto columns = chartColumns(area, {{100, 50}, {0, 0}, {25, 100}});
        QCOMPARE(int(columns.size()), 3);
        QCOMPARE(columns[0].income.height(), 56.0);
        QCOMPARE(columns[0].expense.height(), 28.0);
        QCOMPARE(columns[1].income.height(), 2.0); // zero still shows a sliver
        // Seen from the top, a column holds the income bar, the expense bar and the label, and
        // none of them may overlap.
        QVERIFY(columns[0].income.bottom() <= columns[0].expense.top());
        QVERIFY(columns[2].expense.bottom() <= columns[2].label.top());
        // The small tolerance allows for rounding where neighbouring columns meet.
        QVERIFY(columns[0].label.right() <= columns[1].label.left() + 0.001);
        // With no amounts at all the largest value is 0; the bar keeps its minimum height and no 0
        // / 0 reaches the drawing.
        QCOMPARE(barHeight(0, 0), 2.0);
        QVERIFY(chartColumns(area, {}).empty());
    }
};

QTEST_MAIN(TstStatsLogic)
#include "tst_stats_logic.moc"
