// next_reminder_at from a task's reminder value, and the reminders handed
// out by GET /tasks/reminders once per task and time.
#include "logic/reminder_schedule.h"
#include "logic/user_time_zone.h"

#include <QtTest>

#include <set>

using logic::Json;

// Registers Json with Qt's metatype system, through which addColumn<Json> and QFETCH(Json, task)
// store and read a column by type. The macro has to stand outside the namespaces.
Q_DECLARE_METATYPE(logic::Json)

namespace {

// Eight hours ahead of UTC on the reminder days expected below, so an expected time is the wall
// clock minus 8 hours.
const QTimeZone kShanghai("Asia/Shanghai");

// Builds a Shanghai wall-clock moment, so local(2024, 3, 1, 12) is 04:00 UTC on 1 March. The zone
// stays attached, and callers that need UTC convert it with toUTC().
QDateTime local(int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), kShanghai);
}

// Lays the given fields over a pending task: a key that exists is replaced, a new one is added. A
// default can't be removed this way, so a test that needs a task without an id erases it
// afterwards.
Json task(Json fields)
{
    Json t{{"id", "t1"}, {"title", "交电费"}, {"status", "pending"}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        t[it.key()] = it.value();
    return t;
}

// A null pointer leaves the member out instead of storing a JSON null, which is how rows reach the
// defaults for time and date.
Json timeReminder(const char *time, const char *date)
{
    Json r{{"type", "time"}};
    if (time)
        r["time"] = time;
    if (date)
        r["date"] = date;
    return r;
}

// The day count is a Json rather than an int so that a row can also pass unreadable text such as
// "x".
Json beforeReminder(Json days, const char *time)
{
    Json r{{"type", "before"}, {"value", days}, {"unit", "day"}};
    if (time)
        r["time"] = time;
    return r;
}

// Carries no start_date or end_date, so the day can only come from lunar_month and lunar_day.
Json lunarAnniversary(int month, int day, Json reminder)
{
    return task(Json{{"is_recurring", true}, {"recurrence_pattern", "yearly"}, {"recurrence_interval", 1},
                     {"calendar_type", "lunar"}, {"lunar_month", month}, {"lunar_day", day},
                     {"reminder", reminder}});
}

// The date's year is the first occurrence, long past; only its month and day matter for the
// occurrence that is looked for.
Json solarAnniversary(const char *date, Json reminder)
{
    return task(Json{{"is_recurring", true}, {"recurrence_pattern", "yearly"}, {"recurrence_interval", 1},
                     {"calendar_type", "solar"}, {"start_date", date}, {"end_date", date},
                     {"reminder", reminder}});
}

} // namespace

// Runs the schedule at fixed moments passed in as now, so no result depends on the clock. The
// table checks nextReminderAt and withNextReminder against each other; the later slots check
// dueReminders, whose caller remembers what has been acknowledged.
class TstLogicReminderSchedule : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before nextReminder and then calls that slot once per row. Values must be
    // streamed in the order of the columns.
    void nextReminder_data()
    {
        QTest::addColumn<Json>("task");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");  // empty: none

        const QDateTime march1 = local(2024, 3, 1, 12);
        QTest::newRow("time on its date, 09:00 Shanghai is 01:00 UTC")
            << task(Json{{"end_date", "2024-03-05"}, {"reminder", timeReminder("09:00", "2024-03-05")}}) << march1
            << "2024-03-05T01:00:00.000000Z";
        QTest::newRow("time defaults to 09:00, date to the due date")
            << task(Json{{"end_date", "2024-03-05"}, {"reminder", Json{{"type", "time"}}}}) << march1
            << "2024-03-05T01:00:00.000000Z";
        QTest::newRow("late evening stays on the same UTC day")
            << task(Json{{"end_date", "2024-03-05"}, {"reminder", timeReminder("23:30", nullptr)}}) << march1
            << "2024-03-05T15:30:00.000000Z";
        // 07:15 minus 8 hours crosses midnight and gives 23:15 on 4 March.
        QTest::newRow("early morning is the previous UTC day")
            << task(Json{{"end_date", "2024-03-05"}, {"reminder", timeReminder("07:15", nullptr)}}) << march1
            << "2024-03-04T23:15:00.000000Z";
        // A one-off task has no later occurrence to move to. Keeping the past time lets
        // dueReminders still hand out a reminder that is late.
        QTest::newRow("past reminder of a one-off task stays")
            << task(Json{{"end_date", "2024-02-01"}, {"reminder", timeReminder("09:00", "2024-02-01")}}) << march1
            << "2024-02-01T01:00:00.000000Z";
        // The time is 10:00 and not the default 09:00, so the row fails if the text is ignored and
        // the defaults are used.
        QTest::newRow("reminder kept as JSON text")
            << task(Json{{"end_date", "2024-03-05"}, {"reminder", R"({"type":"time","time":"10:00"})"}}) << march1
            << "2024-03-05T02:00:00.000000Z";
        // 10 March minus 3 days is 7 March, and 20:00 there is 12:00 UTC.
        QTest::newRow("before, on a one-off task")
            << task(Json{{"end_date", "2024-03-10"}, {"reminder", beforeReminder(3, "20:00")}}) << march1
            << "2024-03-07T12:00:00.000000Z";
        QTest::newRow("before defaults to 3 days at 09:00")
            << task(Json{{"end_date", "2024-03-10"}, {"reminder", Json{{"type", "before"}}}}) << march1
            << "2024-03-07T01:00:00.000000Z";
        // The two values fall back separately: "x" becomes 3 days and "25:99" becomes 09:00, the
        // same result as in the row before.
        QTest::newRow("unreadable time and days fall back")
            << task(Json{{"end_date", "2024-03-10"}, {"reminder", beforeReminder("x", "25:99")}}) << march1
            << "2024-03-07T01:00:00.000000Z";

        QTest::newRow("no reminder") << task(Json{{"end_date", "2024-03-05"}}) << march1 << "";
        QTest::newRow("unknown type")
            << task(Json{{"end_date", "2024-03-05"}, {"reminder", Json{{"type", "sms"}}}}) << march1 << "";
        // This row and the next two carry a usable date and reminder, so only the status or the
        // is_active flag can be what suppresses the result.
        QTest::newRow("completed") << task(Json{{"status", "completed"}, {"end_date", "2024-03-05"},
                                                {"reminder", timeReminder("09:00", nullptr)}})
                                   << march1 << "";
        QTest::newRow("cancelled") << task(Json{{"status", "cancelled"}, {"end_date", "2024-03-05"},
                                                {"reminder", timeReminder("09:00", nullptr)}})
                                   << march1 << "";
        QTest::newRow("deleted") << task(Json{{"is_active", 0}, {"end_date", "2024-03-05"},
                                              {"reminder", timeReminder("09:00", nullptr)}})
                                 << march1 << "";
        // With neither a reminder date nor an end_date to borrow, there is no day to put 09:00 on.
        QTest::newRow("no date at all") << task(Json{{"reminder", timeReminder("09:00", nullptr)}}) << march1 << "";

        // Due date and reminder date are the same day, so each repetition is reminded on its own
        // day.
        const Json daily = task(Json{{"is_recurring", true}, {"recurrence_pattern", "daily"},
                                     {"recurrence_interval", 1}, {"end_date", "2024-03-01"},
                                     {"reminder", timeReminder("09:00", "2024-03-01")}});
        // 10:00 is past 09:00, yet the answer stays on 10 March. The occurrence is chosen by day,
        // not by hour; skipping to the 11th would lose a reminder nobody has picked up yet.
        QTest::newRow("overdue daily: today's reminder, already passed")
            << daily << local(2024, 3, 10, 10) << "2024-03-10T01:00:00.000000Z";
        QTest::newRow("overdue daily: today's reminder, still ahead")
            << daily << local(2024, 3, 10, 8) << "2024-03-10T01:00:00.000000Z";
        // The reminder lies one day before the due date, and that distance moves along with the
        // recurrence. On 16 March the 15th has passed, so the next due date is 15 April and the
        // reminder falls on 14 April.
        QTest::newRow("monthly keeps a day-before reminder")
            << task(Json{{"is_recurring", true}, {"recurrence_pattern", "monthly"}, {"end_date", "2024-01-15"},
                         {"reminder", timeReminder("09:00", "2024-01-14")}})
            << local(2024, 3, 16, 12) << "2024-04-14T01:00:00.000000Z";

        QTest::newRow("solar anniversary: this year's, 3 days before")
            << solarAnniversary("1990-05-10", beforeReminder(3, "09:00")) << local(2024, 5, 1, 12)
            << "2024-05-07T01:00:00.000000Z";
        // On 8 May the reminder of 7 May is over but the anniversary of 10 May is not, so the
        // occurrence does not advance yet.
        QTest::newRow("solar anniversary: passed reminder, day not yet")
            << solarAnniversary("1990-05-10", beforeReminder(3, "09:00")) << local(2024, 5, 8, 12)
            << "2024-05-07T01:00:00.000000Z";
        QTest::newRow("solar anniversary: after the day, next year")
            << solarAnniversary("1990-05-10", beforeReminder(3, "09:00")) << local(2024, 5, 11, 12)
            << "2025-05-07T01:00:00.000000Z";
        // Day 15 of lunar month 8 is 17 September in 2024; 3 days earlier is the 14th.
        QTest::newRow("lunar anniversary through the Chinese calendar")
            << lunarAnniversary(8, 15, beforeReminder(3, "09:00")) << local(2024, 9, 1, 12)
            << "2024-09-14T01:00:00.000000Z";
        // The day after that festival the next one counts: 6 October 2025, minus 3 days.
        QTest::newRow("lunar anniversary passed: next lunar year")
            << lunarAnniversary(8, 15, beforeReminder(3, "09:00")) << local(2024, 9, 18, 12)
            << "2025-10-03T01:00:00.000000Z";
        // The twelfth month of the lunar year that began in 2024 reaches into January 2025, so
        // solar and lunar year differ here. Zero days is a real value and must not turn into the
        // default of 3.
        QTest::newRow("lunar twelfth month in January, on the day")
            << lunarAnniversary(12, 8, beforeReminder(0, "08:00")) << local(2024, 12, 31, 12)
            << "2025-01-07T00:00:00.000000Z";
    }
    // Passes now once in UTC and once in Shanghai time and expects the same answer, so the
    // functions must treat it as an instant and not read its clock fields directly.
    void nextReminder()
    {
        QFETCH(Json, task);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        const auto at = logic::nextReminderAt(task, now.toUTC(), kShanghai);
        if (expected.isEmpty()) {
            // The message argument may be evaluated even when the check passes, so at is tested
            // before it is dereferenced.
            QVERIFY2(!at, at ? qPrintable(at->toString(Qt::ISODate)) : "");
            QVERIFY(logic::withNextReminder(task, now, kShanghai)["next_reminder_at"].is_null());
        } else {
            QVERIFY(at);
            // Times are compared as text, so the six fractional digits and the trailing Z are part
            // of the expected format.
            QCOMPARE(QString::fromStdString(logic::reminderTimeText(*at)), expected);
            QCOMPARE(logic::withNextReminder(task, now, kShanghai)["next_reminder_at"],
                     Json(expected.toStdString()));
        }
    }

    // 09:00 is kept as local time and converted with the offset of the reminder's own day: New
    // York is 4 hours behind UTC in July, which gives 13:00. A fixed winter offset of 5 hours
    // would give 14:00.
    void wallClockFollowsTheZone()
    {
        const Json t = task(Json{{"end_date", "2024-07-01"}, {"reminder", timeReminder("09:00", nullptr)}});
        const QTimeZone newYork("America/New_York");
        const auto at = logic::nextReminderAt(t, QDateTime(QDate(2024, 6, 1), QTime(0, 0), QTimeZone::utc()), newYork);
        QVERIFY(at);
        QCOMPARE(QString::fromStdString(logic::reminderTimeText(*at)), QStringLiteral("2024-07-01T13:00:00.000000Z"));
    }

    // Works on its own environment object, so the variables of the test process stay untouched. An
    // id that names no zone falls back to the system's zone.
    void zoneFromTheEnvironment()
    {
        QProcessEnvironment env;
        env.insert("TALLYMERE_TIME_ZONE", "Europe/Berlin");
        QCOMPARE(logic::userTimeZone(env).id(), QByteArray("Europe/Berlin"));
        env.insert("TALLYMERE_TIME_ZONE", "Mars/Olympus");
        QCOMPARE(logic::userTimeZone(env), QTimeZone::systemTimeZone());
    }

    // At 12:00 in Shanghai two of the five tasks qualify. The others fall out for one reason each:
    // a reminder still ahead, a completed status, a missing id.
    void dueRemindersOncePerTaskAndTime()
    {
        const QDateTime now = local(2024, 3, 5, 12).toUTC();
        // Its 08:00 has passed, so the missing id is the only thing that can keep it out. Without
        // an id there would be no key to acknowledge it by.
        Json withoutId = task(Json{{"end_date", "2024-03-05"}, {"reminder", timeReminder("08:00", nullptr)}});
        withoutId.erase("id");
        // "late" stands before "early", so the order checked below can't come from the input
        // order.
        const std::vector<Json> tasks = {
            task(Json{{"id", "late"}, {"end_date", "2024-03-05"}, {"reminder", timeReminder("10:00", nullptr)}}),
            task(Json{{"id", "early"}, {"end_date", "2024-03-05"}, {"reminder", timeReminder("08:00", nullptr)}}),
            task(Json{{"id", "future"}, {"end_date", "2024-03-06"}, {"reminder", timeReminder("09:00", nullptr)}}),
            task(Json{{"id", "done"}, {"status", "completed"}, {"end_date", "2024-03-05"},
                      {"reminder", timeReminder("08:00", nullptr)}}),
            withoutId,
        };
        std::set<std::pair<QString, std::string>> acked;
        // Captures acked by reference, so times inserted later are seen by the following calls.
        auto isAcked = [&](const QString &id, const std::string &time) { return acked.count({id, time}) > 0; };

        Json due = logic::dueReminders(tasks, now, kShanghai, isAcked);
        QCOMPARE(due.size(), size_t(2));
        QCOMPARE(due[0]["id"], Json("early"));  // earliest reminder first
        QCOMPARE(due[0]["next_reminder_at"], Json("2024-03-05T00:00:00.000000Z"));
        QCOMPARE(due[1]["id"], Json("late"));
        QCOMPARE(due[1]["title"], Json("交电费"));

        // Acknowledged for that time: not again.
        for (const Json &r : due)
            acked.insert({QString::fromStdString(r["id"].get<std::string>()), r["next_reminder_at"].get<std::string>()});
        QCOMPARE(logic::dueReminders(tasks, now, kShanghai, isAcked).size(), size_t(0));

        // The same task with a new time is handed out again.
        std::vector<Json> moved = tasks;
        // Element 0 is "late". 11:00 is 03:00 UTC, already past at 04:00 UTC, and forms a pair
        // that was never acknowledged; "early" keeps its old pair and stays out.
        moved[0]["reminder"] = timeReminder("11:00", nullptr);
        due = logic::dueReminders(moved, now, kShanghai, isAcked);
        QCOMPARE(due.size(), size_t(1));
        QCOMPARE(due[0]["id"], Json("late"));
        QCOMPARE(due[0]["next_reminder_at"], Json("2024-03-05T03:00:00.000000Z"));
    }

    // An acknowledgement covers one time only, so a daily task needs no reset: the next day brings
    // a new time that isn't in the set.
    void recurringReminderComesBackTheNextDay()
    {
        const std::vector<Json> tasks = {task(Json{{"id", "water"}, {"is_recurring", true},
                                                   {"recurrence_pattern", "daily"}, {"end_date", "2024-03-01"},
                                                   {"reminder", timeReminder("09:00", "2024-03-01")}})};
        // The time alone is enough as a key because there is a single task.
        std::set<std::string> acked;
        auto isAcked = [&](const QString &, const std::string &time) { return acked.count(time) > 0; };
        Json due = logic::dueReminders(tasks, local(2024, 3, 10, 9, 30).toUTC(), kShanghai, isAcked);
        QCOMPARE(due.size(), size_t(1));
        acked.insert(due[0]["next_reminder_at"].get<std::string>());
        QCOMPARE(logic::dueReminders(tasks, local(2024, 3, 10, 20).toUTC(), kShanghai, isAcked).size(), size_t(0));
        QCOMPARE(logic::dueReminders(tasks, local(2024, 3, 11, 8).toUTC(), kShanghai, isAcked).size(), size_t(0));
        // Now equals the reminder time exactly, so the limit is inclusive; an hour earlier nothing
        // was due.
        due = logic::dueReminders(tasks, local(2024, 3, 11, 9).toUTC(), kShanghai, isAcked);
        QCOMPARE(due.size(), size_t(1));
        QCOMPARE(due[0]["next_reminder_at"], Json("2024-03-11T01:00:00.000000Z"));
    }
};

// Runs the slots without creating an application object. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TstLogicReminderSchedule)
#include "tst_logic_reminder_schedule.moc"
