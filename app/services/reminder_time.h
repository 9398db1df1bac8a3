#pragma once

#include "models/json.h"

#include <QDateTime>

#include <optional>

// The reminder time the service computed for a task (`next_reminder_at`),
// as a local time: a time given in UTC ("...Z") or with an offset is
// converted, one without a zone is taken as local. None when absent or
// unreadable.
namespace ReminderTime {

std::optional<QDateTime> of(const Json &task);

} // namespace ReminderTime
