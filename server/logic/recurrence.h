#pragma once

#include "logic/record_fields.h"

#include <QDate>

#include <optional>

// The repeat rule of a task as the program writes it: `is_recurring`,
// `recurrence_pattern` ("daily", "weekly", "monthly", "yearly"),
// `recurrence_interval`, `calendar_type` ("solar"/"lunar") and
// `lunar_month`/`lunar_day` for lunar anniversaries.
namespace logic {

enum class RepeatUnit {
    None,        // the task does not recur
    Days,        // every N days ("daily"; "weekly" reads as every 7 days)
    Months,      // every N months, on the same day or the month's last day
    SolarYears,  // yearly anniversary on the Gregorian date
    LunarYears,  // yearly anniversary on the Chinese lunar month and day
};

struct Recurrence {
    RepeatUnit unit = RepeatUnit::None;
    int interval = 1;     // at least 1
    int lunarMonth = 8;   // LunarYears only
    int lunarDay = 15;    // LunarYears only

    bool recurs() const { return unit != RepeatUnit::None; }
};

// Reads a task's repeat rule. `is_recurring` decides whether it recurs at all
// (an edit that turns repetition off leaves the old pattern behind); an
// unknown pattern does not recur; an absent or unreadable interval is 1;
// absent lunar month and day read as 8 and 15.
Recurrence readRecurrence(const Json &task);

// The date `steps` repeats after `anchor` (steps >= 0) for a solar rule:
// days, anchor.addMonths(steps * N) (a day the month lacks becomes its last
// day), anchor.addYears(steps * N) (29 February becomes 28 February).
// For LunarYears: the anniversary `steps * N` lunar years after the lunar
// year that contains `anchor`.
std::optional<QDate> occurrenceAfterSteps(const Recurrence &rule, const QDate &anchor, int steps);

// The first date of the series anchored at `anchor` that is on or after
// `from` (strictly after when `strictly`); for LunarYears the anchor only
// fixes the lunar year the count starts from.
std::optional<QDate> firstOccurrenceFrom(const Recurrence &rule, const QDate &anchor,
                                         const QDate &from, bool strictly = false);

// The task's due date: `end_date`, else `start_date`; for a lunar
// anniversary without dates, its next anniversary on or after `today`.
std::optional<QDate> dueDateOf(const Json &task, const QDate &today);

// The occurrence a recurring task is at on `today`: its stored due date when
// that is today or later, otherwise the first occurrence of its series on or
// after today. Lunar anniversaries use their stored due date only when it is
// an anniversary of their lunar month and day. For a task that does not
// recur: its due date.
std::optional<QDate> currentOccurrence(const Json &task, const QDate &today);

// What POST /tasks/{id}/repeat changes. `changes` holds only the keys to
// write: a recurring task gets `status` "pending" and its dates moved to the
// first occurrence after both its current date and `today` (keeping the
// span between `start_date` and `end_date`; a "time" reminder's `date`
// moves with it); a task that does not recur gets `status` "completed".
struct RepeatOutcome {
    Json changes = Json::object();
    bool recurring = false;
    std::optional<QDate> nextDate;
};
RepeatOutcome repeatTask(const Json &task, const QDate &today);

} // namespace logic
