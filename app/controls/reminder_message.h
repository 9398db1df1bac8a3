#pragma once

#include "models/json.h"

#include <QString>

#include <optional>

// The in-window text of a due reminder (a task object as the service sent
// it), e.g. "⏰ 任务提醒：交房租（09:00）".
namespace ReminderMessage {

// How long a reminder message stays on screen.
inline constexpr int kDurationMs = 8000;

// An anniversary: "is_recurring" is true, or "calendar_type" is "lunar", or
// it has a "lunar_month"; otherwise a task.
bool isAnniversary(const Json &item);
// "HH:mm" from "next_reminder_at" when that text has at least 16
// characters, otherwise none.
std::optional<QString> timeOf(const Json &item);
// The message, or none when the switch of the item's kind is off.
std::optional<QString> textFor(const Json &item, bool notifyTask, bool notifyAnniversary);

} // namespace ReminderMessage
