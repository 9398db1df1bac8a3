// Chinese lunar dates through ICU: conversions both ways, leap months, month
// lengths, impossible dates and the months 11-12 that fall in the next
// Gregorian year.
#include "logic/lunar_calendar.h"

#include <QtTest>

using logic::LunarDate;

// Table-driven tests: Qt runs toSolar, impossibleDates and anniversaries once per row of the _data
// slot of the same name. Expected dates are fixed values, so the lunar tables behind the functions
// are checked against known festivals, and the round trips then check that both directions agree.
class TstLogicLunarCalendar : public QObject {
    Q_OBJECT

private slots:
    void toSolar_data()
    {
        // Column names and types must match the QFETCH calls in toSolar, and the values in a row
        // follow the order of these lines.
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<bool>("leap");
        QTest::addColumn<int>("day");
        QTest::addColumn<QDate>("solar");
        QTest::newRow("spring festival 2023") << 2023 << 1 << false << 1 << QDate(2023, 1, 22);
        QTest::newRow("spring festival 2024") << 2024 << 1 << false << 1 << QDate(2024, 2, 10);
        QTest::newRow("spring festival 2025") << 2025 << 1 << false << 1 << QDate(2025, 1, 29);
        QTest::newRow("mid-autumn 2023") << 2023 << 8 << false << 15 << QDate(2023, 9, 29);
        QTest::newRow("mid-autumn 2024") << 2024 << 8 << false << 15 << QDate(2024, 9, 17);
        QTest::newRow("mid-autumn 2025") << 2025 << 8 << false << 15 << QDate(2025, 10, 6);
        QTest::newRow("dragon boat 2024") << 2024 << 5 << false << 5 << QDate(2024, 6, 10);
        // Month 2 occurs twice in 2023, and only the leap flag tells the two apart. The regular
        // one starts on 20 February and has 30 days, the leap one starts on 22 March and has 29,
        // so month 3 starts on 20 April.
        QTest::newRow("2023 second month") << 2023 << 2 << false << 1 << QDate(2023, 2, 20);
        QTest::newRow("2023 leap second month") << 2023 << 2 << true << 1 << QDate(2023, 3, 22);
        QTest::newRow("2023 third month after the leap") << 2023 << 3 << false << 1 << QDate(2023, 4, 20);
        QTest::newRow("2020 leap fourth month") << 2020 << 4 << true << 1 << QDate(2020, 5, 23);
        QTest::newRow("2020 dragon boat after the leap") << 2020 << 5 << false << 5 << QDate(2020, 6, 25);
        QTest::newRow("2025 leap sixth month") << 2025 << 6 << true << 1 << QDate(2025, 7, 25);
        QTest::newRow("2024 eleventh month") << 2024 << 11 << false << 1 << QDate(2024, 12, 1);
        QTest::newRow("2024 laba falls in 2025") << 2024 << 12 << false << 8 << QDate(2025, 1, 7);
        // One day before the 2025 spring festival above, so the twelfth month of 2024 ends on day
        // 29. That of 2023 reaches day 30 on 9 February 2024, the day before the 2024 festival.
        QTest::newRow("2024 new year's eve falls in 2025") << 2024 << 12 << false << 29 << QDate(2025, 1, 28);
        QTest::newRow("2023 laba falls in 2024") << 2023 << 12 << false << 8 << QDate(2024, 1, 18);
        QTest::newRow("2023 thirtieth of the twelfth month") << 2023 << 12 << false << 30 << QDate(2024, 2, 9);
    }
    void toSolar()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(bool, leap);
        QFETCH(int, day);
        QFETCH(QDate, solar);
        QString error;
        // LunarDate takes the day before the leap flag, while the table columns have leap before
        // day.
        const auto date = logic::lunarToSolar(LunarDate{year, month, day, leap}, &error);
        QVERIFY2(date, qPrintable(error));
        QCOMPARE(*date, solar);
        // And back.
        const auto lunar = logic::solarToLunar(solar);
        QVERIFY(lunar);
        // The leap flag is compared too: 22 March 2023 has to come back as leap month 2, not as
        // month 2. The extra parentheses keep the macro from splitting the braces at their commas.
        QCOMPARE(*lunar, (LunarDate{year, month, day, leap}));
    }

    void impossibleDates_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<bool>("leap");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("reason");
        // Day 30 is within the general range of 1 to 30, so it is refused only because this month
        // has 29 days. Day 31 further down fails the range check whatever the month.
        QTest::newRow("day the month lacks") << 2024 << 12 << false << 30 << "2024年农历腊月只有29天";
        QTest::newRow("day the leap month lacks") << 2025 << 6 << true << 30 << "2025年农历闰六月只有29天";
        QTest::newRow("leap month the year lacks") << 2024 << 2 << true << 1 << "2024年没有闰二月";
        // 2023 does have a leap month, but it is the second, so asking for a leap third month must
        // fail instead of falling back to the regular one.
        QTest::newRow("wrong leap month of a leap year") << 2023 << 3 << true << 1 << "2023年没有闰三月";
        QTest::newRow("month 13") << 2024 << 13 << false << 1 << "月份须在1到12之间";
        QTest::newRow("month 0") << 2024 << 0 << false << 1 << "月份须在1到12之间";
        QTest::newRow("day 31") << 2024 << 1 << false << 31 << "日期须在1到30之间";
        QTest::newRow("day 0") << 2024 << 1 << false << 0 << "日期须在1到30之间";
        QTest::newRow("year out of range") << 1800 << 1 << false << 1 << "年份须在1901到2099之间";
    }
    void impossibleDates()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(bool, leap);
        QFETCH(int, day);
        QFETCH(QString, reason);
        QString error;
        QVERIFY(!logic::lunarToSolar(LunarDate{year, month, day, leap}, &error));
        // The rows hold only the reason; the prefix is the same for each of them and is added
        // here.
        QCOMPARE(error, QStringLiteral("农历日期无效：") + reason);
    }

    void leapMonths()
    {
        QCOMPARE(logic::leapMonthOf(2020), std::optional<int>(4));
        QCOMPARE(logic::leapMonthOf(2023), std::optional<int>(2));
        QCOMPARE(logic::leapMonthOf(2025), std::optional<int>(6));
        QCOMPARE(logic::leapMonthOf(2033), std::optional<int>(11));
        // A year without a leap month gives an empty optional, not 0.
        QCOMPARE(logic::leapMonthOf(2024), std::nullopt);
        QCOMPARE(logic::lunarMonthLength(2023, 2, true), 29);
        // Length 0 means the month does not exist: 2024 has no leap second month.
        QCOMPARE(logic::lunarMonthLength(2024, 2, true), 0);
        // A leap month is its own month: the day after its end is the next
        // regular month's first.
        QCOMPARE(*logic::solarToLunar(QDate(2023, 4, 19)), (LunarDate{2023, 2, 29, true}));
        QCOMPARE(*logic::solarToLunar(QDate(2023, 4, 20)), (LunarDate{2023, 3, 1, false}));
    }

    void everyDayOfAYearRoundTrips()
    {
        // 2033 has a leap eleventh month crossing into 2034.
        for (QDate d(2033, 1, 1); d <= QDate(2034, 3, 1); d = d.addDays(1)) {
            const auto lunar = logic::solarToLunar(d);
            QVERIFY(lunar);
            // A failed conversion becomes an invalid QDate, which differs from d, so the test
            // reports the day instead of dereferencing an empty optional.
            QCOMPARE(logic::lunarToSolar(*lunar).value_or(QDate()), d);
        }
    }

    void queryAnswers()
    {
        const logic::LunarAnswer ok = logic::lunarToSolarAnswer("2024", "8", "15");
        QCOMPARE(ok.error, QString());
        QCOMPARE(ok.body["solar_date"], logic::Json("2024-09-17"));
        // The optional fourth argument selects the leap month. Without it the same numbers mean
        // the regular second month, which starts on 20 February 2023.
        QCOMPARE(logic::lunarToSolarAnswer("2023", "2", "1", "1").body["solar_date"], logic::Json("2023-03-22"));
        QCOMPARE(logic::lunarToSolarAnswer("2024", "12", "30").error,
                 QStringLiteral("农历日期无效：2024年农历腊月只有29天"));
        QCOMPARE(logic::lunarToSolarAnswer("2024", "八", "15").error,
                 QStringLiteral("农历日期无效：年、月、日须为整数"));
        // An empty field gets the same message as one that is not a number.
        QCOMPARE(logic::lunarToSolarAnswer("", "8", "15").error, QStringLiteral("农历日期无效：年、月、日须为整数"));
    }

    void anniversaries_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("next");
        QTest::newRow("this year still ahead") << 8 << 15 << QDate(2024, 9, 1) << QDate(2024, 9, 17);
        // The from day itself counts, so 17 September is its own answer, and one day later the
        // answer jumps to 2025.
        QTest::newRow("on the day") << 8 << 15 << QDate(2024, 9, 17) << QDate(2024, 9, 17);
        QTest::newRow("passed: next year") << 8 << 15 << QDate(2024, 9, 18) << QDate(2025, 10, 6);
        // In early January the lunar year is still 2024, so the search has to include the lunar
        // year that began in the previous Gregorian year. Starting with lunar 2025 would skip 7
        // January 2025 and land in 2026.
        QTest::newRow("twelfth month of last lunar year in January") << 12 << 8 << QDate(2025, 1, 1)
                                                                     << QDate(2025, 1, 7);
        QTest::newRow("eleventh month in December") << 11 << 1 << QDate(2024, 11, 20) << QDate(2024, 12, 1);
        // Unlike lunarToSolar, which refuses 30 of the twelfth month of 2024, an anniversary is
        // moved back to day 29, here 28 January 2025.
        QTest::newRow("day 30 in a 29-day month is its last day") << 12 << 30 << QDate(2025, 1, 1)
                                                                  << QDate(2025, 1, 28);
        QTest::newRow("new year after the twelfth month") << 1 << 1 << QDate(2025, 1, 15) << QDate(2025, 1, 29);
    }
    void anniversaries()
    {
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QDate, from);
        QFETCH(QDate, next);
        QCOMPARE(logic::nextLunarAnniversary(month, day, from).value_or(QDate()), next);
    }
};

QTEST_APPLESS_MAIN(TstLogicLunarCalendar)
#include "tst_logic_lunar_calendar.moc"
