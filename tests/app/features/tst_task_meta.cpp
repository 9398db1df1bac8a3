/*
 * Pins how stored task fields are turned into the values an editor works with, and how those are
 * written back. Quadrants, repeats, reminders, dates, status labels and colours are covered, with
 * the weight on what missing, unreadable or out-of-range input becomes. Slots ending in _data fill
 * the rows for the slot of the same name, which QtTest then runs once for each row. The tests
 * share no state, so their order does not matter.
 */
#include "utils/service_date.h"
#include "utils/task_meta.h"

#include <QTest>

// Both types appear as data columns, which go through QVariant and so need a declared metatype.
// The std::optional column lets a row tell "not given" from an empty text.
Q_DECLARE_METATYPE(Json)
using OptText = std::optional<QString>;
Q_DECLARE_METATYPE(OptText)

class TstTaskMeta : public QObject {
    Q_OBJECT

private slots:
    void quadrantTable();
    void quadrantOfStoredTask_data();
    void quadrantOfStoredTask();
    void quadrantOfPresets_data();
    void quadrantOfPresets();
    void readRepeat_data();
    void readRepeat();
    void encodeRepeat();
    void weeklyRoundTripsAsEverySevenDays();
    void repeatIntervalText_data();
    void repeatIntervalText();
    void reminderValue_data();
    void reminderValue();
    void reminderWireForm();
    void serviceDates_data();
    void serviceDates();
    void statusAndPriority();
};

void TstTaskMeta::quadrantTable()
{
    const auto &q = kTaskQuadrants();
    // The two middle quadrants share "medium", so a priority by itself cannot always be traced
    // back to one quadrant.
    QCOMPARE(q[0].priority, QStringLiteral("high"));
    QCOMPARE(q[1].priority, QStringLiteral("medium"));
    QCOMPARE(q[2].priority, QStringLiteral("medium"));
    QCOMPARE(q[3].priority, QStringLiteral("low"));
    QCOMPARE(q[2].key, QStringLiteral("unimportant_urgent"));
    QCOMPARE(q[3].advice, QStringLiteral("后做/删除"));
    // Each quadrant's own importance and urgency read back as that quadrant.
    for (const TaskQuadrant &quadrant : q)
        QCOMPARE(taskQuadrantIndex(quadrant.importance, quadrant.urgency), quadrant.index);
    // An index outside 0 to 3 is clamped to the nearest end instead of reading past the table.
    QCOMPARE(taskQuadrant(7).index, 3);
    QCOMPARE(taskQuadrant(-1).index, 0);
}

// The index counts 0 important and urgent, 1 important only, 2 urgent only, 3 neither. For a
// stored task a missing or null importance reads as important, and a missing or null urgency as
// not urgent, so an empty task lands in 1.
void TstTaskMeta::quadrantOfStoredTask_data()
{
    QTest::addColumn<Json>("task");
    QTest::addColumn<int>("expected");
    QTest::newRow("important, no urgency") << Json{{"importance", "important"}} << 1;
    QTest::newRow("neither field") << Json::object() << 1;
    QTest::newRow("null fields") << Json{{"importance", nullptr}, {"urgency", nullptr}} << 1;
    QTest::newRow("no importance, urgent") << Json{{"urgency", "urgent"}} << 0;
    QTest::newRow("unimportant urgent") << Json{{"importance", "unimportant"}, {"urgency", "urgent"}} << 2;
    QTest::newRow("unimportant, no urgency") << Json{{"importance", "unimportant"}} << 3;
    // A text that is present but unknown is not treated like a missing one: "meh" counts as
    // unimportant, so with "urgent" the result is 2, not 0.
    QTest::newRow("unknown importance") << Json{{"importance", "meh"}, {"urgency", "urgent"}} << 2;
}

void TstTaskMeta::quadrantOfStoredTask()
{
    QFETCH(Json, task);
    QFETCH(int, expected);
    QCOMPARE(taskQuadrantForEditing(task), expected);
}

// Presets for a new task follow other defaults than stored tasks: with nothing given the result is
// 3, where a stored task without fields gives 1.
void TstTaskMeta::quadrantOfPresets_data()
{
    QTest::addColumn<OptText>("importance");
    QTest::addColumn<OptText>("urgency");
    QTest::addColumn<OptText>("priority");
    QTest::addColumn<int>("expected");
    QTest::newRow("only high") << OptText() << OptText() << OptText(QStringLiteral("high")) << 0;
    // "medium" would fit two quadrants and selects neither; the result is the same as with no
    // preset.
    QTest::newRow("only medium") << OptText() << OptText() << OptText(QStringLiteral("medium")) << 3;
    QTest::newRow("nothing") << OptText() << OptText() << OptText() << 3;
    QTest::newRow("card 2 presets") << OptText(QStringLiteral("unimportant")) << OptText(QStringLiteral("urgent"))
                                    << OptText(QStringLiteral("medium")) << 2;
    // The given importance stays, while "high" still fills in the missing urgency. Unimportant and
    // urgent make 2.
    QTest::newRow("importance beats high") << OptText(QStringLiteral("unimportant")) << OptText()
                                           << OptText(QStringLiteral("high")) << 2;
}

void TstTaskMeta::quadrantOfPresets()
{
    QFETCH(OptText, importance);
    QFETCH(OptText, urgency);
    QFETCH(OptText, priority);
    QFETCH(int, expected);
    QCOMPARE(taskQuadrantForPresets(importance, urgency, priority), expected);
}

void TstTaskMeta::readRepeat_data()
{
    QTest::addColumn<Json>("task");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("lunar");
    QTest::addColumn<int>("lunarMonth");
    QTest::addColumn<int>("lunarDay");
    // The enum values are compared as plain ints, which a data column can carry without a metatype
    // for the enum.
    const int none = int(TaskRepeatKind::none), daily = int(TaskRepeatKind::daily),
              monthly = int(TaskRepeatKind::monthly), memorial = int(TaskRepeatKind::memorial);
    // Lunar month 8 and day 15 are the defaults, and they are filled in even when the repeat is
    // not lunar.
    QTest::newRow("absent") << Json::object() << none << 1 << false << 8 << 15;
    // There is no weekly kind: the pattern becomes daily with interval 7, and the stored interval
    // of 2 plays no part.
    QTest::newRow("weekly 2") << Json{{"recurrence_pattern", "weekly"}, {"recurrence_interval", 2}} << daily << 7
                              << false << 8 << 15;
    QTest::newRow("daily no interval") << Json{{"recurrence_pattern", "daily"}} << daily << 1 << false << 8 << 15;
    // An interval stored as text is accepted if it reads as a number; the next row shows
    // unreadable text falling back to 1.
    QTest::newRow("monthly 3 as text") << Json{{"recurrence_pattern", "monthly"}, {"recurrence_interval", "3"}}
                                       << monthly << 3 << false << 8 << 15;
    QTest::newRow("monthly unreadable") << Json{{"recurrence_pattern", "monthly"}, {"recurrence_interval", "x"}}
                                        << monthly << 1 << false << 8 << 15;
    QTest::newRow("yearly lunar") << Json{{"recurrence_pattern", "yearly"}, {"calendar_type", "lunar"},
                                          {"lunar_month", 1}, {"lunar_day", 2}}
                                  << memorial << 1 << true << 1 << 2;
    // The month is absent and the day unreadable, and both end at the defaults 8 and 15.
    QTest::newRow("yearly lunar unreadable day")
        << Json{{"recurrence_pattern", "yearly"}, {"calendar_type", "lunar"}, {"lunar_day", "x"}}
        << memorial << 1 << true << 8 << 15;
    QTest::newRow("yearly solar") << Json{{"recurrence_pattern", "yearly"}, {"calendar_type", "solar"}}
                                  << memorial << 1 << false << 8 << 15;
    // An unknown pattern means no repeat, and its interval of 4 is dropped along with it.
    QTest::newRow("hourly unknown") << Json{{"recurrence_pattern", "hourly"}, {"recurrence_interval", 4}}
                                    << none << 1 << false << 8 << 15;
}

void TstTaskMeta::readRepeat()
{
    QFETCH(Json, task);
    QFETCH(int, kind);
    QFETCH(int, interval);
    QFETCH(bool, lunar);
    QFETCH(int, lunarMonth);
    QFETCH(int, lunarDay);
    const TaskRepeat r = readTaskRepeat(task);
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.interval, interval);
    QCOMPARE(r.lunar, lunar);
    QCOMPARE(r.lunarMonth, lunarMonth);
    QCOMPARE(r.lunarDay, lunarDay);
}

void TstTaskMeta::encodeRepeat()
{
    const TaskRecurrenceFields none = encodeTaskRepeat({});
    QVERIFY(!none.isRecurring);
    // Without a repeat the optionals stay empty instead of carrying defaults.
    QVERIFY(!none.pattern && !none.interval && !none.calendarType);

    // The 5 is passed on purpose: a memorial day is written as yearly with interval 1, whatever
    // interval the value holds.
    const TaskRecurrenceFields lunar = encodeTaskRepeat({TaskRepeatKind::memorial, 5, true, 8, 15});
    QVERIFY(lunar.isRecurring);
    QCOMPARE(lunar.pattern, OptText(QStringLiteral("yearly")));
    QCOMPARE(lunar.interval, std::optional<int>(1));
    QCOMPARE(lunar.calendarType, OptText(QStringLiteral("lunar")));
    QCOMPARE(lunar.lunarMonth, std::optional<int>(8));
    QCOMPARE(lunar.lunarDay, std::optional<int>(15));
    // A lunar day is described by its month and day alone, so dates are left out. In the solar
    // case below the dates themselves mark the anniversary, and the two flags exclude each other.
    QVERIFY(lunar.noDates && !lunar.datesAreAnniversary);

    const TaskRecurrenceFields solar = encodeTaskRepeat({TaskRepeatKind::memorial, 1, false, 8, 15});
    QCOMPARE(solar.calendarType, OptText(QStringLiteral("solar")));
    // The same 8 and 15 went in, but without the lunar flag they are not written.
    QVERIFY(!solar.lunarMonth && !solar.lunarDay);
    QVERIFY(solar.datesAreAnniversary && !solar.noDates);

    // An interval below 1 is raised to 1 on writing as well, so a zero does not reach the stored
    // task.
    const TaskRecurrenceFields everyZero = encodeTaskRepeat({TaskRepeatKind::daily, 0});
    QCOMPARE(everyZero.interval, std::optional<int>(1));
    QVERIFY(!everyZero.calendarType);
}

// Reading and writing back does not restore the original fields: weekly with interval 2 comes out
// as daily with interval 7.
void TstTaskMeta::weeklyRoundTripsAsEverySevenDays()
{
    const TaskRepeat r = readTaskRepeat(Json{{"recurrence_pattern", "weekly"}, {"recurrence_interval", 2}});
    QCOMPARE(taskRepeatText(r), QStringLiteral("每7日"));
    const TaskRecurrenceFields f = encodeTaskRepeat(r);
    QCOMPARE(f.pattern, OptText(QStringLiteral("daily")));
    QCOMPARE(f.interval, std::optional<int>(7));
}

void TstTaskMeta::repeatIntervalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("letters") << "x" << 1;
    QTest::newRow("negative") << "-3" << 1;
    // Surrounding spaces are tolerated, as the text is typed by hand.
    QTest::newRow("padded") << " 12 " << 12;
    // A decimal counts as unreadable and gives 1; it is not cut down to 2.
    QTest::newRow("decimal") << "2.5" << 1;
}

void TstTaskMeta::repeatIntervalText()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(parseRepeatInterval(text), expected);
}

// A reminder of type none still holds the defaults 09:00 and 3, so the expected columns are filled
// in for every row.
void TstTaskMeta::reminderValue_data()
{
    QTest::addColumn<Json>("stored");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("days");
    const int none = int(TaskReminder::Type::none), at = int(TaskReminder::Type::time),
              before = int(TaskReminder::Type::before);
    QTest::newRow("null") << Json() << none << "09:00" << 3;
    QTest::newRow("list") << Json::array({1}) << none << "09:00" << 3;
    // The unknown type discards the whole value: the stored 10:00 is not kept and the default
    // 09:00 appears.
    QTest::newRow("unknown type") << Json{{"type", "after"}, {"time", "10:00"}} << none << "09:00" << 3;
    QTest::newRow("time default") << Json{{"type", "time"}} << at << "09:00" << 3;
    QTest::newRow("time 18:30") << Json{{"type", "time"}, {"time", "18:30"}, {"date", "2024-03-05"}} << at
                                << "18:30" << 3;
    QTest::newRow("before 7") << Json{{"type", "before"}, {"value", 7}, {"unit", "day"}, {"time", "08:00"}}
                              << before << "08:00" << 7;
    // An unreadable number of days changes the count only; the type stays "before".
    QTest::newRow("before unreadable") << Json{{"type", "before"}, {"value", "soon"}} << before << "09:00" << 3;
}

void TstTaskMeta::reminderValue()
{
    QFETCH(Json, stored);
    QFETCH(int, type);
    QFETCH(QString, time);
    QFETCH(int, days);
    const TaskReminder r = TaskReminder::fromJson(stored);
    QCOMPARE(int(r.type), type);
    QCOMPARE(r.time, time);
    QCOMPARE(r.daysBefore, days);
}

void TstTaskMeta::reminderWireForm()
{
    // Compared as text, so the order of the keys and the compact form are pinned along with the
    // values.
    QCOMPARE(dumpJson(TaskReminder::at(QStringLiteral("09:00"), QStringLiteral("2024-03-05")).toJson()),
             std::string(R"({"type":"time","time":"09:00","date":"2024-03-05"})"));
    QCOMPARE(dumpJson(TaskReminder::before(3, QStringLiteral("09:00")).toJson()),
             std::string(R"({"type":"before","value":3,"unit":"day","time":"09:00"})"));
    // No reminder is written as JSON null, which fromJson() reads back as none.
    QVERIFY(TaskReminder().toJson().is_null());
    // Zero days is a real value, meaning the day itself, and must survive the round trip without
    // turning into the default of 3.
    const TaskReminder r = TaskReminder::before(0, QStringLiteral("07:15"));
    QCOMPARE(TaskReminder::fromJson(r.toJson()), r);
}

void TstTaskMeta::serviceDates_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded month and day") << QDate(2024, 3, 5) << "2024-03-05";
    // Month and day get two digits, but the year is written as it is, unlike Qt::ISODate, which
    // would give 0987.
    QTest::newRow("short year not padded") << QDate(987, 12, 9) << "987-12-09";
}

void TstTaskMeta::serviceDates()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(jStr(serviceDate(date)), expected);
    QVERIFY(serviceDate(date).is_string());
    QVERIFY(serviceDate(std::nullopt).is_null());
    // An invalid QDate is treated like an absent one and gives null, not an empty string.
    QVERIFY(serviceDate(QDate()).is_null());
}

void TstTaskMeta::statusAndPriority()
{
    QCOMPARE(kTaskStatusOrder(), (QStringList{"pending", "in_progress", "completed", "cancelled"}));
    QCOMPARE(kTaskStatusLabels().size(), 4);
    QCOMPARE(taskStatusLabel(QStringLiteral("in_progress")), QStringLiteral("进行中"));
    // "done" is not among the four known statuses, so a fallback label is returned instead of the
    // raw text.
    QCOMPARE(taskStatusLabel(QStringLiteral("done")), QStringLiteral("待办"));
    // The colours are 0xAARRGGBB with full opacity. The u suffix matters, because QCOMPARE wants
    // both sides of the same type and QRgb is unsigned.
    QCOMPARE(taskStatusColor(QStringLiteral("completed")).rgba(), 0xFF6ECB62u);
    QCOMPARE(taskPriorityColor(QStringLiteral("high")).rgba(), 0xFFE53935u);
    // An unknown priority also gets a colour of its own accord, so callers need not check the text
    // first.
    QCOMPARE(taskPriorityColor(QStringLiteral("urgent!")).rgba(), 0xFFFFB74Du);
}

QTEST_GUILESS_MAIN(TstTaskMeta)
#include "tst_task_meta.moc"
