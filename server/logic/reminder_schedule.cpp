/*
 * Works out when a task's reminder falls due and picks the tasks whose reminder has come. A
 * reminder value becomes a ReminderSetting, which is combined with the due date or, for a
 * recurring task, the occurrence current on the user's local day, then turned from wall-clock time
 * into UTC. Both the single-task copy and the due list go through nextReminderAt and one text
 * format, so the text handed out is the one the acknowledgement lookup receives. No state is kept:
 * the caller passes in now and the zone.
 */
#include "logic/reminder_schedule.h"

#include "logic/recurrence.h"

#include <algorithm>
#include <cstdlib>

namespace logic {

namespace {

constexpr int kMaxDaysBefore = 366;

QDateTime atLocalTime(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    QDateTime local(date, time, zone);
    // A wall-clock time skipped by a daylight-saving change moves forward.
    for (int hour = 1; !local.isValid() && hour <= 2; ++hour)
        local = QDateTime(date, time.addSecs(3600 * hour), zone);
    return local.toUTC();
}

bool isClosed(const Json &task)
{
    const QString status = enumOf(field(task, "status"));
    return status == QLatin1String("completed") || status == QLatin1String("cancelled");
}

} // namespace

std::optional<ReminderSetting> readReminder(const Json &value)
{
    const auto object = objectOf(value);
    if (!object)
        return std::nullopt;
    ReminderSetting setting;
    const QString type = enumOf(field(*object, "type"));
    if (type == QLatin1String("time"))
        setting.kind = ReminderSetting::Kind::Time;
    else if (type == QLatin1String("before"))
        setting.kind = ReminderSetting::Kind::Before;
    else
        return std::nullopt;
    if (auto time = timeOfDay(field(*object, "time")))
        setting.time = *time;
    setting.date = dateOf(field(*object, "date"));
    const auto days = intOf(field(*object, "value"));
    // A count outside 0..366 is not clamped: 400 leaves the default of 3.
    if (days && *days >= 0 && *days <= kMaxDaysBefore)
        setting.daysBefore = *days;
    return setting;
}

std::optional<QDateTime> nextReminderAt(const Json &task, const QDateTime &now, const QTimeZone &zone)
{
    if (!task.is_object() || !isActive(task) || isClosed(task))
        return std::nullopt;
    const auto setting = readReminder(field(task, "reminder"));
    if (!setting)
        return std::nullopt;
    // The day is taken in the user's zone: 17:00 UTC on 4 March is already 5 March in Shanghai,
    // which can select a later occurrence.
    const QDate today = now.toTimeZone(zone).date();
    const Recurrence rule = readRecurrence(task);
    const auto due = dateOf(field(task, "end_date")) ? dateOf(field(task, "end_date"))
                                                      : dateOf(field(task, "start_date"));

    if (setting->kind == ReminderSetting::Kind::Before) {
        const auto occurrence = rule.recurs() ? currentOccurrence(task, today) : due;
        if (!occurrence)
            return std::nullopt;
        return atLocalTime(occurrence->addDays(-setting->daysBefore), setting->time, zone);
    }

    if (!rule.recurs()) {
        const auto day = setting->date ? setting->date : due;
        if (!day)
            return std::nullopt;
        return atLocalTime(*day, setting->time, zone);
    }
    // Recurring: the reminder keeps its distance to the due date.
    qint64 offset = 0;
    // The distance is signed: due 10 March with a reminder on 8 March gives -2, so the occurrence
    // of 10 April reminds on 8 April. Dates more than 366 days apart keep offset 0, the occurrence
    // itself.
    if (setting->date && due && std::abs(due->daysTo(*setting->date)) <= kMaxDaysBefore)
        offset = due->daysTo(*setting->date);
    const auto occurrence = currentOccurrence(task, today);
    if (!occurrence)
        return setting->date ? std::optional<QDateTime>(atLocalTime(*setting->date, setting->time, zone))
                             : std::nullopt;
    return atLocalTime(occurrence->addDays(offset), setting->time, zone);
}

std::string reminderTimeText(const QDateTime &utc)
{
    return utcTimestampText(utc);
}

Json withNextReminder(const Json &task, const QDateTime &now, const QTimeZone &zone)
{
    Json out = task;
    if (!out.is_object())
        return out;
    const auto at = nextReminderAt(task, now, zone);
    out["next_reminder_at"] = at ? Json(reminderTimeText(*at)) : Json(nullptr);
    return out;
}

Json dueReminders(const std::vector<Json> &tasks, const QDateTime &now, const QTimeZone &zone,
                  const AcknowledgedFn &acknowledged)
{
    // Points into `tasks`, so that whole records are copied just for the reminders handed out.
    std::vector<std::pair<QDateTime, const Json *>> due;
    for (const Json &task : tasks) {
        const QString id = textOf(field(task, "id"));
        if (id.isEmpty())
            continue;
        const auto at = nextReminderAt(task, now, zone);
        if (!at || *at > now)
            continue;
        // The lookup includes the time text, so once a recurring task moves to its next occurrence
        // it is asked about anew.
        if (acknowledged && acknowledged(id, reminderTimeText(*at)))
            continue;
        due.emplace_back(*at, &task);
    }
    // Stable, so tasks with equal reminder times keep their input order.
    std::stable_sort(due.begin(), due.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    Json out = Json::array();
    for (const auto &[at, task] : due) {
        Json copy = *task;
        copy["next_reminder_at"] = reminderTimeText(at);
        out.push_back(std::move(copy));
    }
    return out;
}

} // namespace logic
