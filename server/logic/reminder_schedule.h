#pragma once

#include "logic/record_fields.h"

#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <vector>

// When a task's next reminder is due, from its `reminder` value:
//   {"type": "time", "time": "HH:mm", "date": "yyyy-MM-dd"}  remind on that day
//   {"type": "before", "value": N, "unit": "day", "time": "HH:mm"}  N days
//   before the (anniversary) date
// Reminder times are wall-clock times in the user's zone; the service hands
// them out in UTC ("…Z"), which the program turns back into local time.
namespace logic {

struct ReminderSetting {
    enum class Kind { Time, Before };
    Kind kind = Kind::Time;
    QTime time{9, 0};            // "09:00" when absent or unreadable
    std::optional<QDate> date;   // Time only; absent means the due date
    int daysBefore = 3;          // Before only; 3 when absent or unreadable
};

// Reads a `reminder` value (an object, or a text holding one); none for
// null, an unknown `type` or anything else.
std::optional<ReminderSetting> readReminder(const Json &value);

// The next reminder of `task` as a UTC time, or none: for no reminder, a
// completed or cancelled task, a deleted task, or a task without the date the
// reminder needs. For a task that does not recur the time is fixed (it stays
// in the past once passed, so GET /tasks/reminders can hand it out). For a
// recurring task it belongs to the occurrence current on the local date of
// `now` (currentOccurrence): it moves on once that occurrence has passed,
// lunar anniversaries through the Chinese calendar. A "time" reminder whose
// `date` differs from the due date keeps that distance to each occurrence.
std::optional<QDateTime> nextReminderAt(const Json &task, const QDateTime &now,
                                        const QTimeZone &zone);

// The text that goes into `next_reminder_at`: UTC with microseconds, e.g.
// "2024-03-05T01:00:00.000000Z" for 09:00 in Asia/Shanghai.
std::string reminderTimeText(const QDateTime &utc);

// A copy of `task` with `next_reminder_at` set (a text, or null).
Json withNextReminder(const Json &task, const QDateTime &now, const QTimeZone &zone);

// GET /tasks/reminders: the tasks whose next reminder has come (at or before
// `now`) and has not been acknowledged for that time, each a copy with
// `next_reminder_at`, earliest reminder first. `acknowledged(taskId, time)`
// tells whether POST /tasks/reminders/ack recorded that task for that exact
// reminder time text.
using AcknowledgedFn = std::function<bool(const QString &taskId, const std::string &time)>;
Json dueReminders(const std::vector<Json> &tasks, const QDateTime &now, const QTimeZone &zone,
                  const AcknowledgedFn &acknowledged);

} // namespace logic
