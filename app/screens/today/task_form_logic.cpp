/*
 * Turns a new or stored task into form values, keeps them consistent while they are edited, checks
 * them, and builds the fields a save sends. A form starts from forNew() or fromTask(), changes its
 * dates through setStart() and setDue(), then calls check() and, when that reports no problem,
 * toFields(). Nothing is kept between calls: the caller owns the Values and passes in today's
 * date. Budget, interval and times stay as text in Values and are parsed when needed.
 */
#include "screens/today/task_form_logic.h"

#include "models/json.h"

#include <QTime>

#include <cmath>

namespace TaskFormLogic {

namespace {

QDate readDate(const Json &value, const QDate &fallback)
{
    const std::optional<QDateTime> time = jDate(value);
    return time && time->isValid() ? time->date() : fallback;
}

} // namespace

Values forNew(const Presets &presets, const QDate &today)
{
    Values v;
    v.quadrant = taskQuadrantForPresets(presets.importance, presets.urgency, presets.priority);
    v.start = today;
    v.due = today;
    return v;
}

Values fromTask(const Task &task, const QDate &today)
{
    Values v;
    v.title = task.title();
    v.description = task.description();
    v.status = task.status().wire();
    v.start = readDate(task.value("start_date"), today);
    v.due = readDate(task.value("end_date"), today);
    v.quadrant = taskQuadrantForEditing(task.map());
    v.repeat = readTaskRepeat(task.map());
    v.intervalText = QString::number(v.repeat.interval);
    // A solar anniversary is saved as the task's start and end date, so it is read back from the
    // due date. A lunar one may have no dates, and then due is just the fallback to today, which
    // must not pass for a chosen anniversary.
    if (v.repeat.kind == TaskRepeatKind::memorial && !v.repeat.lunar)
        v.anniversary = v.due;
    const TaskReminder reminder = TaskReminder::fromJson(task.value("reminder"));
    // A "time" reminder turns the switch on; a "before" reminder fills the anniversary settings
    // and leaves reminderOn false.
    if (reminder.type == TaskReminder::Type::time) {
        v.reminderOn = true;
        v.reminderTime = reminder.time;
    } else if (reminder.type == TaskReminder::Type::before) {
        v.daysBefore = reminder.daysBefore;
        v.anniversaryTime = reminder.time;
    }
    // Two fixed decimals: a stored 12.5 is shown as "12.50".
    if (const std::optional<double> budget = jDoubleOrNull(task.value("budget_amount")))
        v.budgetText = QString::number(*budget, 'f', 2);
    v.mainPerson = jStr(task.value("person_id"));
    // An array in person_ids wins even when it is empty; person_id fills the list only when there
    // is no such array.
    if (task.value("person_ids").is_array())
        v.persons = task.personIds();
    else if (!v.mainPerson.isEmpty())
        v.persons = QStringList{v.mainPerson};
    return v;
}

void setStart(Values &values, const QDate &date)
{
    values.start = date;
    // An invalid date sorts before every real one, so without the isValid() test an unset due date
    // would be filled in here.
    if (values.due.isValid() && date > values.due)
        values.due = date;
}

void setDue(Values &values, const QDate &date)
{
    values.due = date;
    if (values.start.isValid() && date < values.start)
        values.start = date;
}

std::pair<QDate, QDate> pickerRange(const QDate &first, const QDate &last, const QDate &today,
                                    const QDate &current)
{
    QDate from = std::min(first, today);
    QDate to = std::max(last, today);
    // With no current value the range holds just first, last and today. A current value of
    // 2018-03-05 moves a start of 2020-01-01 back to 2018-03-05, so the picker can show it.
    if (current.isValid()) {
        from = std::min(from, current);
        to = std::max(to, current);
    }
    return {from, to};
}

std::pair<QDate, QDate> taskDateRange(const QDate &today, const QDate &current)
{
    return pickerRange(QDate(2020, 1, 1), today.addYears(10), today, current);
}

std::pair<QDate, QDate> anniversaryRange(const QDate &today, const QDate &current)
{
    return pickerRange(QDate(2000, 1, 1), QDate(2100, 1, 1), today, current);
}

Budget parseBudget(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    bool ok = false;
    const double amount = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(amount) || amount < 0)
        return {std::nullopt, false};
    return {amount, true};
}

std::optional<Problem> check(const Values &values)
{
    const QString title = values.title.trimmed();
    if (title.isEmpty())
        return Problem{Problem::Field::Title, QStringLiteral("请输入标题")};
    if (title.size() > kTitleMax)
        return Problem{Problem::Field::Title, QStringLiteral("标题不能超过 %1 个字").arg(kTitleMax)};
    // Counted with surrounding blanks, unlike the title, because toFields() sends the description
    // untrimmed.
    if (values.description.size() > kDescriptionMax)
        return Problem{Problem::Field::Description, QStringLiteral("描述不能超过 %1 个字").arg(kDescriptionMax)};
    if (!parseBudget(values.budgetText).valid)
        return Problem{Problem::Field::Budget, QStringLiteral("请输入不小于 0 的金额")};
    if (values.repeat.kind == TaskRepeatKind::memorial && !values.repeat.lunar && !values.anniversary.isValid())
        return Problem{Problem::Field::Anniversary, QStringLiteral("请选择纪念日日期")};
    return std::nullopt;
}

QString daysBeforeText(int days)
{
    return days == 0 ? QStringLiteral("当天") : QStringLiteral("提前 %1 天").arg(days);
}

QString lunarMonthText(int month)
{
    return QStringLiteral("%1 月").arg(month);
}

QString lunarDayText(int day)
{
    return QStringLiteral("%1 日").arg(day);
}

QString timeText(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

QTime readTime(const QString &text)
{
    // "H:m" takes hours and minutes with or without a leading zero, so both "9:5" and "09:05" are
    // read.
    const QTime time = QTime::fromString(text, QStringLiteral("H:m"));
    return time.isValid() ? time : QTime(9, 0);
}

TaskFields toFields(const Values &values, bool editing)
{
    TaskFields f;
    QStringList cleared;
    f.title = values.title.trimmed();
    const QString description = values.description.trimmed();
    // Trimming only decides whether there is a description; the text is sent as typed, in both
    // description and notes.
    if (!description.isEmpty()) {
        f.description = values.description;
        f.notes = values.description;
    } else {
        cleared << QStringLiteral("description") << QStringLiteral("notes");
    }
    f.status = values.status;
    const TaskQuadrant &quadrant = taskQuadrant(values.quadrant);
    f.importance = quadrant.importance;
    f.urgency = quadrant.urgency;
    f.priority = quadrant.priority;

    TaskRepeat repeat = values.repeat;
    // Only daily and monthly repeats use the typed interval. Text left over from an earlier choice
    // must not reach the other kinds, which get 1.
    if (repeat.kind == TaskRepeatKind::daily || repeat.kind == TaskRepeatKind::monthly)
        repeat.interval = parseRepeatInterval(values.intervalText);
    else
        repeat.interval = 1;
    const TaskRecurrenceFields rec = encodeTaskRepeat(repeat);
    f.isRecurring = rec.isRecurring;
    f.recurrencePattern = rec.pattern;
    f.recurrenceInterval = rec.interval;
    f.calendarType = rec.calendarType;
    f.lunarMonth = rec.lunarMonth;
    f.lunarDay = rec.lunarDay;
    if (!rec.pattern)
        cleared << QStringLiteral("recurrence_pattern");
    if (!rec.lunarMonth)
        cleared << QStringLiteral("lunar_month") << QStringLiteral("lunar_day");

    // The encoded repeat decides which dates count: none, the anniversary as both start and end,
    // or the form's own start and due.
    if (rec.noDates) {
        cleared << QStringLiteral("start_date") << QStringLiteral("end_date");
    } else if (rec.datesAreAnniversary) {
        f.startDate = values.anniversary;
        f.endDate = values.anniversary;
    } else {
        f.startDate = values.start;
        f.endDate = values.due;
    }

    // The kind of repeat comes first, so a memorial task gets a "before" reminder whatever
    // reminderOn says.
    if (repeat.kind == TaskRepeatKind::memorial)
        f.reminder = TaskReminder::before(values.daysBefore, values.anniversaryTime).toJson();
    else if (values.reminderOn)
        f.reminder = TaskReminder::at(values.reminderTime, values.due.toString(QStringLiteral("yyyy-MM-dd"))).toJson();
    else
        cleared << QStringLiteral("reminder");

    const Budget budget = parseBudget(values.budgetText);
    f.budgetAmount = budget.amount;
    if (!budget.amount)
        cleared << QStringLiteral("budget_amount");

    if (!values.persons.isEmpty()) {
        f.personIds = values.persons;
        // The main person must be one of the linked ones; otherwise the first in the list takes
        // the place.
        f.personId = values.persons.contains(values.mainPerson) ? values.mainPerson : values.persons.first();
    } else if (editing) {
        cleared << QStringLiteral("person_ids") << QStringLiteral("person_id");
    }
    // The list of cleared names is gathered in both cases but handed over only for an edit, since
    // a new task has no stored values to forget.
    if (editing) {
        f.isAllDay = true;
        f.cleared = cleared;
    }
    return f;
}

} // namespace TaskFormLogic
