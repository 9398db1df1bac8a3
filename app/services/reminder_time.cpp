/*
 * Reads a task's reminder time step by step, so a non-object, a missing or null field and an
 * invalid date each give none.
 */
#include "services/reminder_time.h"

namespace ReminderTime {

std::optional<QDateTime> of(const Json &task)
{
    if (!task.is_object())
        return std::nullopt;
    const auto it = task.find("next_reminder_at");
    if (it == task.end() || it->is_null())
        return std::nullopt;
    const std::optional<QDateTime> time = jDate(*it);
    if (!time || !time->isValid())
        return std::nullopt;
    return time->toLocalTime();
}

} // namespace ReminderTime
