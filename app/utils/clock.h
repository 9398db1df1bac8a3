#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The one clock of the program: every "now" goes through it so tests can fix
// the time (reminders, greetings, periods, countdowns, offline timestamps).
namespace Clock {

// The current local time, or the time set for testing.
QDateTime now();
// Fixes "now" (tests only); std::nullopt returns to the system clock.
void setNowForTesting(std::optional<QDateTime> fixed);

// A local time as the program writes it: ISO-8601 with fractional seconds
// and no zone designator, e.g. "2024-03-05T14:07:09.120".
QString toLocalIsoString(const QDateTime &time);
// toLocalIsoString(now()).
QString nowLocalIso();

} // namespace Clock
