// The period selector of the money screens: the ranges and names of the
// periods by calendar arithmetic, the date texts, and the widget's handling
// of the owner's period, the custom dates and the day it reads from the clock.

#include "controls/drop_down_box.h"
#include "screens/money/time_range_logic.h"
#include "screens/money/time_range_selector.h"
#include "utils/clock.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace TimeRangeLogic;

Q_DECLARE_METATYPE(TimeRangeLogic::Period)

namespace {
QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}
void setToday(QDate day, QTime time = QTime(10, 0))
{
    Clock::setNowForTesting(QDateTime(day, time));
}
} // namespace

class TstTimeRangeSelector : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Clock::setNowForTesting(std::nullopt); }

    void rangeOfEachPeriod_data()
    {
        QTest::addColumn<Period>("period");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("earliest"); // invalid: none known
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::newRow("this month, mid-month") << Period::ThisMonth << d(2024, 3, 15) << QDate() << d(2024, 3, 1) << d(2024, 3, 15);
        QTest::newRow("this month, on the 1st") << Period::ThisMonth << d(2024, 3, 1) << QDate() << d(2024, 3, 1) << d(2024, 3, 1);
        QTest::newRow("last month in January") << Period::LastMonth << d(2025, 1, 10) << QDate() << d(2024, 12, 1) << d(2024, 12, 31);
        QTest::newRow("last month is a leap February") << Period::LastMonth << d(2024, 3, 31) << QDate() << d(2024, 2, 1) << d(2024, 2, 29);
        QTest::newRow("last month across the spring DST day") << Period::LastMonth << d(2024, 4, 2) << QDate() << d(2024, 3, 1) << d(2024, 3, 31);
        QTest::newRow("this year") << Period::ThisYear << d(2024, 6, 30) << QDate() << d(2024, 1, 1) << d(2024, 12, 31);
        QTest::newRow("all without earliest") << Period::All << d(2024, 6, 30) << QDate() << d(2020, 1, 1) << d(2024, 6, 30);
        QTest::newRow("all from the earliest") << Period::All << d(2024, 6, 30) << d(2018, 7, 4) << d(2018, 7, 4) << d(2024, 6, 30);
        QTest::newRow("custom starts on today") << Period::Custom << d(2024, 6, 30) << d(2018, 7, 4) << d(2024, 6, 30) << d(2024, 6, 30);
    }
    void rangeOfEachPeriod()
    {
        QFETCH(Period, period);
        QFETCH(QDate, today);
        QFETCH(QDate, earliest);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        const std::optional<QDate> e = earliest.isValid() ? std::optional(earliest) : std::nullopt;
        const DateRange r = rangeFor(period, today, e);
        QCOMPARE(r.start, start);
        QCOMPARE(r.end, end);
        // Every named range is named back as itself, except 全部 without a
        // known earliest date, which cannot be told from a custom range.
        const Period back = periodOf(r, today, e);
        QCOMPARE(back, period == Period::All && !e ? Period::Custom : period);
    }

    void nameOfARange_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QDate>("earliest");
        QTest::addColumn<QString>("label");
        QTest::newRow("1st to today") << d(2024, 3, 1) << d(2024, 3, 15) << QDate() << "本月";
        QTest::newRow("1st to yesterday") << d(2024, 3, 1) << d(2024, 3, 14) << QDate() << "自定义";
        QTest::newRow("whole last month") << d(2024, 2, 1) << d(2024, 2, 29) << QDate() << "上月";
        QTest::newRow("last month short a day") << d(2024, 2, 1) << d(2024, 2, 28) << QDate() << "自定义";
        QTest::newRow("whole year") << d(2024, 1, 1) << d(2024, 12, 31) << QDate() << "本年";
        QTest::newRow("last year") << d(2023, 1, 1) << d(2023, 12, 31) << QDate() << "自定义";
        QTest::newRow("earliest to today") << d(2021, 5, 2) << d(2024, 3, 15) << d(2021, 5, 2) << "全部";
        QTest::newRow("2020 to today, no earliest") << d(2020, 1, 1) << d(2024, 3, 15) << QDate() << "自定义";
        QTest::newRow("earliest to yesterday") << d(2021, 5, 2) << d(2024, 3, 14) << d(2021, 5, 2) << "自定义";
    }
    void nameOfARange()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QDate, earliest);
        QFETCH(QString, label);
        const std::optional<QDate> e = earliest.isValid() ? std::optional(earliest) : std::nullopt;
        QCOMPARE(TimeRangeLogic::label(periodOf({start, end}, d(2024, 3, 15), e)), label);
    }

    void dateTexts_data()
    {
        QTest::addColumn<Period>("period");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("this month") << Period::ThisMonth << d(2024, 3, 5) << "5日";
        QTest::newRow("last month") << Period::LastMonth << d(2024, 2, 29) << "29日";
        QTest::newRow("this year") << Period::ThisYear << d(2024, 1, 1) << "1月1日";
        QTest::newRow("all") << Period::All << d(2024, 3, 5) << "2024-03-05";
        QTest::newRow("custom") << Period::Custom << d(2024, 12, 31) << "2024-12-31";
    }
    void dateTexts()
    {
        QFETCH(Period, period);
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(dateText(period, date), text);
    }

    // The owner's month-to-date period shows 本月 with day numbers; the
    // widening to the whole year shows 本年; handing the same period back
    // again changes nothing.
    void followsTheOwnersPeriod()
    {
        setToday(d(2024, 3, 15));
        TimeRangeSelector selector({d(2024, 3, 1), d(2024, 3, 15)});
        QCOMPARE(selector.dropDown()->currentText(), QStringLiteral("本月"));
        QCOMPARE(selector.startButton()->text(), QStringLiteral("1日"));
        QCOMPARE(selector.endButton()->text(), QStringLiteral("15日"));
        QVERIFY(!selector.startButton()->isEnabled());

        QSignalSpy changed(&selector, &TimeRangeSelector::rangeChanged);
        selector.setPeriod({d(2024, 1, 1), d(2024, 12, 31)});
        QCOMPARE(selector.dropDown()->currentText(), QStringLiteral("本年"));
        QCOMPARE(selector.startButton()->text(), QStringLiteral("1月1日"));
        QCOMPARE(selector.endButton()->text(), QStringLiteral("12月31日"));
        QCOMPARE(changed.count(), 0); // the owner's own change is not reported back
    }

    // 全部 without an earliest date runs from 2020; handed back by the owner
    // it is named 自定义. A later known earliest date names such a range 全部.
    void allWithoutEarliest()
    {
        setToday(d(2024, 3, 15));
        TimeRangeSelector selector({d(2024, 3, 1), d(2024, 3, 15)});
        QSignalSpy changed(&selector, &TimeRangeSelector::rangeChanged);
        selector.dropDown()->setCurrentIndex(3);
        emit selector.dropDown()->activated(3);
        QCOMPARE(changed.count(), 1);
        const DateRange all = changed.at(0).at(0).value<DateRange>();
        QCOMPARE(all.start, d(2020, 1, 1));
        QCOMPARE(all.end, d(2024, 3, 15));
        QCOMPARE(selector.period(), Period::All);
        selector.setPeriod(all);
        QCOMPARE(selector.dropDown()->currentText(), QStringLiteral("自定义"));
        selector.setEarliest(d(2020, 1, 1));
        QCOMPARE(selector.dropDown()->currentText(), QStringLiteral("全部"));
    }

    // 自定义 starts on today; its dates can be picked, the start never after
    // the end and the end never after today.
    void customDatesStayInOrder()
    {
        setToday(d(2024, 3, 15));
        TimeRangeSelector selector({d(2024, 3, 1), d(2024, 3, 15)});
        QSignalSpy changed(&selector, &TimeRangeSelector::rangeChanged);
        selector.choose(Period::Custom);
        QCOMPARE(selector.range(), (DateRange{d(2024, 3, 15), d(2024, 3, 15)}));
        QVERIFY(selector.startButton()->isEnabled());
        QCOMPARE(selector.startButton()->text(), QStringLiteral("2024-03-15"));

        selector.setStart(d(2024, 2, 10));
        QCOMPARE(selector.range().start, d(2024, 2, 10));
        selector.setEnd(d(2024, 2, 1)); // before the start: held at the start
        QCOMPARE(selector.range().end, d(2024, 2, 10));
        selector.setEnd(d(2024, 4, 1)); // after today: held at today
        QCOMPARE(selector.range().end, d(2024, 3, 15));
        selector.setStart(d(2024, 3, 1)); // now the range is month-to-date
        QCOMPARE(selector.period(), Period::ThisMonth);
        QVERIFY(!selector.startButton()->isEnabled());
        QCOMPARE(changed.count(), 5);
    }

    // A selector left open past midnight at the end of January reads the new
    // day at the next choice: 本月 is then February's first day alone.
    void readsTodayAtEachChoice()
    {
        setToday(d(2025, 1, 31), QTime(23, 59));
        TimeRangeSelector selector({d(2025, 1, 1), d(2025, 1, 31)});
        QCOMPARE(selector.period(), Period::ThisMonth);
        setToday(d(2025, 2, 1), QTime(0, 1));
        selector.choose(Period::ThisMonth);
        QCOMPARE(selector.range(), (DateRange{d(2025, 2, 1), d(2025, 2, 1)}));
        selector.choose(Period::LastMonth);
        QCOMPARE(selector.range(), (DateRange{d(2025, 1, 1), d(2025, 1, 31)}));
        QCOMPARE(selector.dropDown()->currentText(), QStringLiteral("上月"));
    }
};

QTEST_MAIN(TstTimeRangeSelector)
#include "tst_time_range_selector.moc"
