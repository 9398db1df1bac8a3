#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <nlohmann/json.hpp>

#include <optional>

// Tolerant readers for record maps as the service stores them: booleans may
// come back as 1/0, numbers as texts, nested objects and lists as JSON texts
// (SQLite keeps `reminder` and `person_ids` as text). None of them throws.
namespace logic {

using Json = nlohmann::ordered_json;

// The value under `key`, or a null value when the record is not an object or
// lacks the key.
const Json &field(const Json &record, const char *key);

// A text as is, a number in its shortest decimal form, anything else empty.
QString textOf(const Json &value);
// textOf, trimmed and lower-cased (enumeration-like values).
QString enumOf(const Json &value);
// bool as is; a number != 0; "true"/"1" and "false"/"0"; else the fallback.
bool boolOf(const Json &value, bool fallback);
// A finite number, or a text that reads as one; none otherwise.
std::optional<double> numberOf(const Json &value);
// numberOf when it is a whole number; none otherwise.
std::optional<int> intOf(const Json &value);
// A "yyyy-MM-dd" date, also the date part of an ISO-8601 date-time text.
std::optional<QDate> dateOf(const Json &value);
// An ISO-8601 date-time text; a text without zone designator is taken in
// UTC (the service writes its timestamps in UTC).
std::optional<QDateTime> timestampOf(const Json &value);
// An object, or a text holding a JSON object; none otherwise.
std::optional<Json> objectOf(const Json &value);
// A list (or a text holding a JSON list) as its non-empty texts.
QStringList textListOf(const Json &value);
// "HH:mm" (also "H:mm" and "HH:mm:ss"); none when it does not read.
std::optional<QTime> timeOfDay(const Json &value);

// The ids a record links to: `person_ids`, then `person_id`, without
// duplicates, in that order.
QStringList personIdsOf(const Json &record);

// A record counts as active unless `is_active` reads false.
bool isActive(const Json &record);

// "yyyy-MM-dd".
std::string dateText(const QDate &date);
// UTC, fixed width, microseconds: "2024-03-05T01:00:00.000000Z", so that text
// order is time order.
std::string utcTimestampText(const QDateTime &time);

} // namespace logic
