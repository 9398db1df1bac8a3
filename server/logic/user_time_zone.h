#pragma once

#include <QProcessEnvironment>
#include <QTimeZone>

// The zone in which users' wall-clock times (reminder times, "today",
// "completed today", periods of the reviews) are read. The service has no
// per-user zone: it uses TALLYMERE_TIME_ZONE (an IANA id such as
// "Asia/Shanghai") when set and valid, else the system's zone.
namespace logic {

QTimeZone userTimeZone(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

} // namespace logic
