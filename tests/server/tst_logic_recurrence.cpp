// Reading a task's repeat rule and moving a recurring task to its next
// occurrence (POST /tasks/{id}/repeat).
#include "logic/recurrence.h"

#include <QtTest>

using logic::Json;
using logic::RepeatUnit;

// Needed for the Json columns of the data tables below.
Q_DECLARE_METATYPE(logic::Json)

namespace {

// A null end or start leaves the key out of the task altogether instead of storing a JSON null.
Json recurring(const char *pattern, int interval, const char *end, const char *start = nullptr)
{
    Json t{{"id", "t1"}, {"status", "pending"}, {"is_recurring", true}, {"recurrence_pattern", pattern},
           {"recurrence_interval", interval}, {"calendar_type", "solar"}};
    if (end)
        t["end_date"] = end;
    if (start)
        t["start_date"] = start;
    return t;
}

// Here is_recurring is the number 1, where recurring() uses true, so both stored forms go through
// the same tests. No start_date is ever set.
Json lunar(int month, int day, const char *end = nullptr)
{
    Json t{{"id", "t2"}, {"status", "pending"}, {"is_recurring", 1}, {"recurrence_pattern", "yearly"},
           {"recurrence_interval", 1}, {"calendar_type", "lunar"}, {"lunar_month", month}, {"lunar_day", day}};
    if (end)
        t["end_date"] = end;
    return t;
}

// Anything that is not a string, such as null, reads as empty, which matches the "" that rows use
// for a date the task does not have.
QString text(const Json &v)
{
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

} // namespace

// Follows the rule from reading to use: readRecurrence turns task fields into a unit and an
// interval, repeatTask returns the changes that move the task on, and currentOccurrence names the
// date that counts now. Today is an argument throughout, so results are fixed. The main difference
// to keep in mind is that repeatTask goes past today, while currentOccurrence may return today
// itself.
class TstLogicRecurrence : public QObject {
    Q_OBJECT

private slots:
    void readRule_data()
    {
        QTest::addColumn<Json>("task");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("interval");
        // A pattern alone does not make a task recurring; is_recurring has to be set as well.
        QTest::newRow("not recurring") << Json{{"recurrence_pattern", "daily"}} << int(RepeatUnit::None) << 1;
        QTest::newRow("turned off, pattern left behind")
            << Json{{"is_recurring", false}, {"recurrence_pattern", "monthly"}} << int(RepeatUnit::None) << 1;
        // Flag and interval may arrive as text and the pattern in mixed case; the result is the
        // same as for true, 3 and "daily".
        QTest::newRow("daily, interval as text")
            << Json{{"is_recurring", "1"}, {"recurrence_pattern", "Daily"}, {"recurrence_interval", "3"}}
            << int(RepeatUnit::Days) << 3;
        // The stored interval of 2 is ignored: weekly means 7 days, not 14.
        QTest::newRow("weekly is every 7 days")
            << Json{{"is_recurring", true}, {"recurrence_pattern", "weekly"}, {"recurrence_interval", 2}}
            << int(RepeatUnit::Days) << 7;
        QTest::newRow("interval 0 reads as 1")
            << Json{{"is_recurring", true}, {"recurrence_pattern", "monthly"}, {"recurrence_interval", 0}}
            << int(RepeatUnit::Months) << 1;
        // Without calendar_type "lunar" the year is solar, even if a lunar month is still stored.
        QTest::newRow("yearly solar (stale lunar fields ignored)")
            << Json{{"is_recurring", true}, {"recurrence_pattern", "yearly"}, {"lunar_month", 3}}
            << int(RepeatUnit::SolarYears) << 1;
        QTest::newRow("yearly lunar")
            << Json{{"is_recurring", true}, {"recurrence_pattern", "yearly"}, {"calendar_type", "lunar"}}
            << int(RepeatUnit::LunarYears) << 1;
        QTest::newRow("unknown pattern")
            << Json{{"is_recurring", true}, {"recurrence_pattern", "hourly"}} << int(RepeatUnit::None) << 1;
    }
    void readRule()
    {
        QFETCH(Json, task);
        QFETCH(int, unit);
        QFETCH(int, interval);
        const logic::Recurrence rule = logic::readRecurrence(task);
        QCOMPARE(int(rule.unit), unit);
        QCOMPARE(rule.interval, interval);
    }

    void lunarDefaults()
    {
        // A null month and a day that is not a number fall back to month 8, day 15, instead of
        // making the rule invalid.
        const auto rule = logic::readRecurrence(
            Json{{"is_recurring", true}, {"recurrence_pattern", "yearly"}, {"calendar_type", "lunar"},
                 {"lunar_month", nullptr}, {"lunar_day", "x"}});
        QCOMPARE(rule.lunarMonth, 8);
        QCOMPARE(rule.lunarDay, 15);
    }

    // The start and end columns hold the expected dates after the move; the old ones are inside
    // the task. An empty start means that the task had none and gets none.
    void repeat_data()
    {
        QTest::addColumn<Json>("task");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");

        QTest::newRow("daily, due today") << recurring("daily", 1, "2024-03-05") << QDate(2024, 3, 5) << ""
                                          << "2024-03-06";
        // Today is before the due date, so it moves exactly one step: 28 February plus 3 days is 2
        // March in a leap year, and the start moves by the same step from 27 February to 1 March.
        QTest::newRow("every 3 days across February of a leap year")
            << recurring("daily", 3, "2024-02-28", "2024-02-27") << QDate(2024, 2, 20) << "2024-03-01"
            << "2024-03-02";
        // The result has to be later than today, so 10 March itself is passed over.
        QTest::newRow("overdue daily lands after today")
            << recurring("daily", 1, "2024-03-01") << QDate(2024, 3, 10) << "" << "2024-03-11";
        // Whole steps are added to the old due date: 8 March is already past on the 10th, so the
        // answer is 15 March. Counting 7 days from today would give the 17th and lose the weekday.
        QTest::newRow("overdue every 7 days stays on its weekday")
            << recurring("daily", 7, "2024-03-01") << QDate(2024, 3, 10) << "" << "2024-03-15";
        QTest::newRow("weekly across the year end")
            << recurring("weekly", 1, "2024-12-30") << QDate(2024, 12, 30) << "" << "2025-01-06";
        // A day the target month lacks becomes that month's last day instead of running over into
        // March.
        QTest::newRow("monthly 31st into February (leap)")
            << recurring("monthly", 1, "2024-01-31") << QDate(2024, 1, 31) << "" << "2024-02-29";
        QTest::newRow("monthly 31st into February")
            << recurring("monthly", 1, "2023-01-31") << QDate(2023, 1, 31) << "" << "2023-02-28";
        QTest::newRow("monthly 30th into April")
            << recurring("monthly", 1, "2024-03-31") << QDate(2024, 3, 31) << "" << "2024-04-30";
        QTest::newRow("monthly across the year end")
            << recurring("monthly", 1, "2024-12-15") << QDate(2024, 12, 15) << "" << "2025-01-15";
        QTest::newRow("every 2 months across the year end")
            << recurring("monthly", 2, "2024-12-31") << QDate(2024, 12, 1) << "" << "2025-02-28";
        // Months are counted from the original 31 January, not from the shortened date in between.
        // One step gives 29 February, which is past, and two steps give 31 March; stepping on from
        // 29 February would give 29 March.
        QTest::newRow("overdue monthly keeps the 31st where the month has it")
            << recurring("monthly", 1, "2024-01-31") << QDate(2024, 3, 10) << "" << "2024-03-31";
        QTest::newRow("monthly keeps the span between start and end")
            << recurring("monthly", 1, "2024-03-05", "2024-03-01") << QDate(2024, 3, 2) << "2024-04-01"
            << "2024-04-05";
        QTest::newRow("yearly from 29 February")
            << recurring("yearly", 1, "2024-02-29", "2024-02-29") << QDate(2024, 2, 29) << "2025-02-28"
            << "2025-02-28";
        QTest::newRow("old anniversary before this year's date")
            << recurring("yearly", 1, "1990-05-10", "1990-05-10") << QDate(2024, 3, 1) << "2024-05-10"
            << "2024-05-10";
        // On the anniversary itself the move goes to next year, whereas the row above, with the
        // date still ahead, stops in the same year.
        QTest::newRow("old anniversary on the day moves a year on")
            << recurring("yearly", 1, "1990-05-10", "1990-05-10") << QDate(2024, 5, 10) << "2025-05-10"
            << "2025-05-10";
        // At least one step is taken even if the stored date is still ahead: 25 December 2024 is
        // the occurrence being finished, so the next is in 2025.
        QTest::newRow("future occurrence moves one step")
            << recurring("yearly", 1, "2024-12-25", "2024-12-25") << QDate(2024, 3, 1) << "2025-12-25"
            << "2025-12-25";
        // With no stored date the current occurrence is worked out from today: 17 September 2024
        // is the one being finished, so the next is 6 October 2025. Both dates are filled in,
        // although the task had neither.
        QTest::newRow("lunar without dates: after this year's")
            << lunar(8, 15) << QDate(2024, 9, 1) << "2025-10-06" << "2025-10-06";
        // The occurrence being finished is 7 January 2025, which belongs to lunar 2024; the next
        // one, of lunar 2025, again falls in January.
        QTest::newRow("lunar twelfth month, January of the next Gregorian year")
            << lunar(12, 8) << QDate(2025, 1, 1) << "2026-01-26" << "2026-01-26";
        QTest::newRow("lunar with its stored occurrence")
            << lunar(8, 15, "2024-09-17") << QDate(2024, 8, 1) << "2025-10-06" << "2025-10-06";
        QTest::newRow("lunar with a stale date ignores it")
            << lunar(8, 15, "2020-01-01") << QDate(2024, 9, 1) << "2025-10-06" << "2025-10-06";
        // The twelfth month of lunar 2023 has a day 30, 9 February 2024, which is the occurrence
        // being finished. That of lunar 2024 ends on day 29, so the next is 28 January 2025.
        QTest::newRow("lunar day 30 in years whose month is short")
            << lunar(12, 30) << QDate(2024, 2, 1) << "2025-01-28" << "2025-01-28";
    }
    void repeat()
    {
        QFETCH(Json, task);
        QFETCH(QDate, today);
        QFETCH(QString, start);
        QFETCH(QString, end);
        const logic::RepeatOutcome out = logic::repeatTask(task, today);
        QVERIFY(out.recurring);
        // A recurring task goes back to pending rather than completed, as the same task stands for
        // the next occurrence.
        QCOMPARE(out.changes["status"], Json("pending"));
        QCOMPARE(text(out.changes["end_date"]), end);
        QCOMPARE(text(out.changes["start_date"]), start);
        // nextDate follows the due date; the start date would be used only in a row without one.
        QCOMPARE(out.nextDate.value_or(QDate()), QDate::fromString(end.isEmpty() ? start : end, Qt::ISODate));
    }

    void nonRecurringIsCompleted()
    {
        const Json task{{"id", "t"}, {"status", "pending"}, {"is_recurring", false},
                        {"recurrence_pattern", "daily"}, {"end_date", "2024-03-05"}};
        const logic::RepeatOutcome out = logic::repeatTask(task, QDate(2024, 3, 5));
        QVERIFY(!out.recurring);
        // Compares the whole object, so no date may be changed along with the status, even though
        // a daily pattern is still stored.
        QCOMPARE(out.changes, (Json{{"status", "completed"}}));
    }

    void timeReminderMovesWithTheTask()
    {
        Json task = recurring("daily", 2, "2024-03-05");
        task["reminder"] = Json{{"type", "time"}, {"time", "08:30"}, {"date", "2024-03-04"}};
        const logic::RepeatOutcome out = logic::repeatTask(task, QDate(2024, 3, 5));
        // The reminder moves by as many days as the task. Due 5 March goes to 7 March, so a
        // reminder on the 4th goes to the 6th and stays one day ahead; its time is unchanged.
        QCOMPARE(out.changes["reminder"], (Json{{"type", "time"}, {"time", "08:30"}, {"date", "2024-03-06"}}));

        // A reminder kept as JSON text (as SQLite stores it) moves too; a
        // "before" reminder has no day of its own and stays as it is.
        task["reminder"] = R"({"type":"time","time":"07:00","date":"2024-03-05"})";
        // The stored text is parsed and comes back as an object, which is why its date can be read
        // by key.
        QCOMPARE(logic::repeatTask(task, QDate(2024, 3, 5)).changes["reminder"]["date"], Json("2024-03-07"));
        task["reminder"] = Json{{"type", "before"}, {"value", 3}};
        QVERIFY(!logic::repeatTask(task, QDate(2024, 3, 5)).changes.contains("reminder"));
    }

    void currentOccurrence_data()
    {
        QTest::addColumn<Json>("task");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("occurrence");
        // Without a repeat rule there is nothing to step forward, so the past date is returned as
        // it is.
        QTest::newRow("not recurring: its due date, even past")
            << Json{{"end_date", "2024-01-01"}} << QDate(2024, 3, 1) << QDate(2024, 1, 1);
        QTest::newRow("due later") << recurring("daily", 1, "2024-03-20") << QDate(2024, 3, 1) << QDate(2024, 3, 20);
        // 15 March has just passed on the 16th, so the answer is 15 April.
        QTest::newRow("overdue monthly: the one not yet passed")
            << recurring("monthly", 1, "2024-01-15") << QDate(2024, 3, 16) << QDate(2024, 4, 15);
        // Today still counts as the current occurrence; repeatTask with the same yearly rule and
        // day gives 2025.
        QTest::newRow("solar anniversary today") << recurring("yearly", 1, "1990-05-10") << QDate(2024, 5, 10)
                                                 << QDate(2024, 5, 10);
        QTest::newRow("lunar anniversary") << lunar(1, 1) << QDate(2025, 1, 15) << QDate(2025, 1, 29);
    }
    void currentOccurrence()
    {
        QFETCH(Json, task);
        QFETCH(QDate, today);
        QFETCH(QDate, occurrence);
        // An empty result turns into an invalid date, so a missing occurrence fails the comparison
        // instead of being dereferenced.
        QCOMPARE(logic::currentOccurrence(task, today).value_or(QDate()), occurrence);
    }
};

QTEST_APPLESS_MAIN(TstLogicRecurrence)
#include "tst_logic_recurrence.moc"
