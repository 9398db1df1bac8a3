/*
 * Works out when repeating tasks fall due and what changes when one is completed. readRecurrence
 * turns a task's fields into a rule, occurrenceAfterSteps computes the date a number of steps from
 * an anchor, and firstOccurrenceFrom searches those dates for the first one past a limit. On top
 * of these, dueDateOf and currentOccurrence answer queries, while repeatTask collects the field
 * changes without touching the task itself. Lunar yearly rules take their month and day from the
 * rule and not from the stored date, so they are handled separately in many places.
 */
#include "logic/recurrence.h"

#include "logic/lunar_calendar.h"

#include <algorithm>

namespace logic {

namespace {

constexpr int kMaxSteps = 100000;

bool satisfies(const QDate &date, const QDate &from, bool strictly)
{
    return strictly ? date > from : date >= from;
}

// Whether `date` is the anniversary of lunar month/day in its lunar year.
bool isLunarAnniversary(const QDate &date, int month, int day)
{
    const auto lunar = solarToLunar(date);
    if (!lunar)
        return false;
    // Compares with the adjusted anniversary instead of month and day, so 2025-01-28 (month 12,
    // day 29) counts for a rule on day 30, which that month lacks. A date in a leap month does not
    // match.
    const auto anniversary = lunarAnniversaryInYear(lunar->year, month, day);
    return anniversary && *anniversary == date;
}

std::optional<QDate> storedDueDate(const Json &task)
{
    // An `end_date` that does not read as a date counts as absent, and `start_date` takes over.
    if (auto end = dateOf(field(task, "end_date")))
        return end;
    return dateOf(field(task, "start_date"));
}

} // namespace

Recurrence readRecurrence(const Json &task)
{
    Recurrence rule;
    if (!boolOf(field(task, "is_recurring"), false))
        return rule;
    const QString pattern = enumOf(field(task, "recurrence_pattern"));
    const auto interval = intOf(field(task, "recurrence_interval"));
    // Keeps the interval at 1 or more; firstOccurrenceFrom divides by it.
    rule.interval = interval && *interval >= 1 ? *interval : 1;
    if (pattern == QLatin1String("daily")) {
        rule.unit = RepeatUnit::Days;
    } else if (pattern == QLatin1String("weekly")) {
        // The program shows and saves a weekly rule as every 7 days.
        rule.unit = RepeatUnit::Days;
        rule.interval = 7;
    } else if (pattern == QLatin1String("monthly")) {
        rule.unit = RepeatUnit::Months;
    } else if (pattern == QLatin1String("yearly")) {
        const bool lunar = enumOf(field(task, "calendar_type")) == QLatin1String("lunar");
        rule.unit = lunar ? RepeatUnit::LunarYears : RepeatUnit::SolarYears;
        if (lunar) {
            const auto month = intOf(field(task, "lunar_month"));
            const auto day = intOf(field(task, "lunar_day"));
            // Month and day fall back separately, to 8 and 15, when missing or out of range.
            rule.lunarMonth = month && *month >= 1 && *month <= 12 ? *month : 8;
            rule.lunarDay = day && *day >= 1 && *day <= 30 ? *day : 15;
        }
    }
    return rule;
}

std::optional<QDate> occurrenceAfterSteps(const Recurrence &rule, const QDate &anchor, int steps)
{
    if (!anchor.isValid() || steps < 0 || steps > kMaxSteps)
        return std::nullopt;
    // 64 bits are needed: 100000 steps times an interval near 2e9 would overflow an int.
    const qint64 n = qint64(steps) * rule.interval;
    switch (rule.unit) {
    case RepeatUnit::None:
        return steps == 0 ? std::optional<QDate>(anchor) : std::nullopt;
    case RepeatUnit::Days:
        return anchor.addDays(n);
    case RepeatUnit::Months:
        if (n > 12 * 10000)
            return std::nullopt;
        // Counting from the anchor, not from the previous occurrence, preserves the day of month:
        // from 2024-01-31, one step gives 02-29 and two steps give 03-31. Repeated single steps
        // would stay on the 29th. The limit above keeps the cast to int exact.
        return anchor.addMonths(int(n));
    case RepeatUnit::SolarYears:
        if (n > 10000)
            return std::nullopt;
        return anchor.addYears(int(n));
    case RepeatUnit::LunarYears: {
        const auto lunar = solarToLunar(anchor);
        if (!lunar || n > 1000)
            return std::nullopt;
        // Only the anchor's lunar year matters here; its own month and day are ignored. The
        // callers therefore first replace an anchor that is not an anniversary.
        return lunarAnniversaryInYear(lunar->year + int(n), rule.lunarMonth, rule.lunarDay);
    }
    }
    return std::nullopt;
}

std::optional<QDate> firstOccurrenceFrom(const Recurrence &rule, const QDate &anchor,
                                         const QDate &from, bool strictly)
{
    if (!anchor.isValid() || !from.isValid())
        return std::nullopt;
    int start = 0;
    switch (rule.unit) {
    case RepeatUnit::None:
        return satisfies(anchor, from, strictly) ? std::optional<QDate>(anchor) : std::nullopt;
    case RepeatUnit::Days: {
        // The extra day turns "on or after" into "after", and the division below rounds up. Every
        // 7 days from 2024-03-01 with `from` 2024-03-10: gap 9, (9 + 6) / 7 = 2 steps, 2024-03-15.
        // Strictly after 2024-03-15: gap 15, 3 steps, 2024-03-22.
        const qint64 gap = anchor.daysTo(from) + (strictly ? 1 : 0);
        const qint64 steps = gap <= 0 ? 0 : (gap + rule.interval - 1) / rule.interval;
        if (steps > kMaxSteps)
            return std::nullopt;
        return anchor.addDays(steps * rule.interval);
    }
    case RepeatUnit::Months: {
        const int months = (from.year() - anchor.year()) * 12 + (from.month() - anchor.month());
        // Starts one step early. That step lies in a month before `from`, so nothing is skipped,
        // and the loop needs few rounds even for an old anchor.
        start = std::max(0, months / rule.interval - 1);
        break;
    }
    case RepeatUnit::SolarYears:
    case RepeatUnit::LunarYears:
        // Two steps early, because a lunar year's months 11 and 12 can fall in the next Gregorian
        // year. With only one step back, the start could already be past a matching January date.
        start = std::max(0, (from.year() - anchor.year()) / rule.interval - 2);
        break;
    }
    for (int steps = start; steps < start + 64; ++steps) {
        const auto date = occurrenceAfterSteps(rule, anchor, steps);
        if (!date)
            return std::nullopt;
        if (satisfies(*date, from, strictly))
            return date;
    }
    return std::nullopt;
}

std::optional<QDate> dueDateOf(const Json &task, const QDate &today)
{
    // A stored date wins even when it is past or, for a lunar rule, not the anniversary;
    // currentOccurrence is the one that corrects these.
    if (auto stored = storedDueDate(task))
        return stored;
    const Recurrence rule = readRecurrence(task);
    if (rule.unit == RepeatUnit::LunarYears)
        return nextLunarAnniversary(rule.lunarMonth, rule.lunarDay, today);
    return std::nullopt;
}

std::optional<QDate> currentOccurrence(const Json &task, const QDate &today)
{
    const Recurrence rule = readRecurrence(task);
    std::optional<QDate> stored = storedDueDate(task);
    // A task that does not repeat keeps its stored date, even a past one.
    if (!rule.recurs())
        return stored;
    if (rule.unit == RepeatUnit::LunarYears) {
        if (stored && !isLunarAnniversary(*stored, rule.lunarMonth, rule.lunarDay))
            stored.reset();
        if (!stored)
            return nextLunarAnniversary(rule.lunarMonth, rule.lunarDay, today);
    }
    if (!stored)
        return std::nullopt;
    if (*stored >= today)
        return stored;
    // A monthly task stored for 2024-01-31 gives 2024-02-29 when today is 2024-02-10.
    return firstOccurrenceFrom(rule, *stored, today);
}

RepeatOutcome repeatTask(const Json &task, const QDate &today)
{
    RepeatOutcome out;
    const Recurrence rule = readRecurrence(task);
    if (!rule.recurs()) {
        out.changes["status"] = "completed";
        return out;
    }
    const auto end = dateOf(field(task, "end_date"));
    const auto start = dateOf(field(task, "start_date"));
    // The end date leads, as in storedDueDate; the start date is derived from it further down.
    std::optional<QDate> anchor = end ? end : start;
    if (rule.unit == RepeatUnit::LunarYears) {
        if (anchor && !isLunarAnniversary(*anchor, rule.lunarMonth, rule.lunarDay))
            anchor.reset();
        if (!anchor)
            anchor = nextLunarAnniversary(rule.lunarMonth, rule.lunarDay, today);
    }
    if (!anchor)
        anchor = today;
    // Searching strictly after the later of the two dates skips missed occurrences and also moves
    // a task finished early. A daily task due 2024-03-01 completed on 2024-03-05 goes to 03-06;
    // one due 2024-03-08 completed that day goes to 03-09.
    const QDate from = std::max(*anchor, today);
    const auto next = firstOccurrenceFrom(rule, *anchor, from, true);
    if (!next)
        return out;  // beyond the calendars' range: nothing changes

    out.recurring = true;
    out.nextDate = next;
    out.changes["status"] = "pending";
    if (rule.unit == RepeatUnit::LunarYears || (!start && !end)) {
        // A lunar task ends up with both dates on the anniversary, so an earlier span of several
        // days is not kept.
        out.changes["start_date"] = dateText(*next);
        out.changes["end_date"] = dateText(*next);
    } else if (start && end) {
        // Keeps the span: with start 2024-03-01, end 2024-03-03 and next 2024-03-10, the start
        // becomes 2024-03-08.
        out.changes["start_date"] = dateText(next->addDays(-start->daysTo(*end)));
        out.changes["end_date"] = dateText(*next);
    } else {
        out.changes[start ? "start_date" : "end_date"] = dateText(*next);
    }

    // A "time" reminder names its day; it moves with the task.
    const std::optional<QDate> previous =
        rule.unit == RepeatUnit::LunarYears ? anchor : (end ? end : start);
    // objectOf returns a copy, also when the reminder is stored as text, so its other keys
    // survive. The date moves by the same number of days as the task: due 2024-03-03, next
    // 2024-03-10, a reminder on 03-02 goes to 03-09. Without a previous date there is no distance
    // to apply and the reminder stays as it is.
    if (auto reminder = objectOf(field(task, "reminder"))) {
        const auto day = dateOf(field(*reminder, "date"));
        if (enumOf(field(*reminder, "type")) == QLatin1String("time") && day && previous) {
            (*reminder)["date"] = dateText(day->addDays(previous->daysTo(*next)));
            out.changes["reminder"] = *reminder;
        }
    }
    return out;
}

} // namespace logic
