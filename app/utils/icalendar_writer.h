#pragma once

#include "models/json.h"

#include <QByteArray>
#include <QDateTime>

#include <vector>

// Tasks as one iCalendar object (RFC 5545) with a VTODO per task, UTF-8
// with CRLF line ends. A task gives UID (its id), DTSTAMP (`now`), SUMMARY,
// DESCRIPTION (its description and notes), STATUS (NEEDS-ACTION,
// IN-PROCESS, COMPLETED, CANCELLED), PRIORITY (high 1, medium 5, low 9),
// DTSTART and DUE from its start and end (dates for all-day tasks, floating
// local times otherwise; DUE is left out when it would fall before DTSTART),
// RRULE for Gregorian daily/weekly/monthly/yearly repetition, CATEGORIES
// with its importance and urgency, CREATED and LAST-MODIFIED.
namespace ICalendarWriter {

QByteArray calendar(const std::vector<Json> &tasks, const QDateTime &now);

} // namespace ICalendarWriter
