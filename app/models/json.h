#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// Records travel as JSON objects. ordered_json keeps the insertion order of
// keys and tells integers from reals, so a record hands back exactly what the
// service sent.
using Json = nlohmann::ordered_json;

// ---- Tolerant field readers ------------------------------------------------
// Each takes the raw value stored under one key (null when absent) and never
// throws: malformed or missing values give the documented default.

// The text form of any JSON value: a text as is, 12 -> "12", 12.5 -> "12.5",
// 3.0 -> "3.0", true -> "true", null -> "null", lists/maps as compact JSON.
QString jsonTextForm(const Json &value);

// null -> fallback; anything else -> its text form.
QString jStr(const Json &value, const QString &fallback = {});
// null or "" -> none; anything else -> its text form (not trimmed).
std::optional<QString> jStrOrNull(const Json &value);
// bool as is; number != 0; text "true"/"1" and "false"/"0" (exact);
// anything else (null included) -> fallback.
bool jBool(const Json &value, bool fallback = false);
// number -> real; otherwise the text form parsed as a decimal real; 0.0 when
// that fails.
double jDouble(const Json &value);
// null -> none; number -> real; text parsed; unparsable -> none.
std::optional<double> jDoubleOrNull(const Json &value);
// null -> none; the text form parsed as an ISO-8601 date or date-time. A
// text without zone designator is local time; one with Z or an offset is UTC.
std::optional<QDateTime> jDate(const Json &value);
// ISO-8601 parsing behind jDate, usable on plain texts.
std::optional<QDateTime> parseIsoDateTime(const QString &text);
// not a list -> empty; a list -> the text forms of its elements in order,
// without the empty ones (a null element gives "null").
QStringList jStrList(const Json &value);

// ---- Normalisation and display ----------------------------------------------

// A copy of `map` whose enumeration-like keys ("status", "priority",
// "importance", "direction", "type", "period", "recurrence_pattern") hold
// lower-case texts (a free-text "category" keeps its case). Other kinds of values and all
// other keys are copied unchanged. A value that is not an object is returned
// as is.
Json normalizeEnumFields(const Json &map);
// The same, changing `map` itself.
void normalizeEnumFieldsInPlace(Json &map);
// null -> fallback; otherwise the lower-case text form, or fallback when empty.
QString enumToValue(const Json &value, const QString &fallback);
// null -> fallback; a list -> its non-empty text forms joined with ", "
// (fallback when none); anything else -> its text form (fallback when empty).
QString fieldAsString(const Json &value, const QString &fallback = {});

// ---- Conversions between Json and Qt texts ---------------------------------

inline Json toJson(const QString &text) { return Json(text.toStdString()); }
inline QString toQString(const std::string &text) { return QString::fromStdString(text); }
// Serialises without ever throwing (invalid UTF-8 is replaced).
std::string dumpJson(const Json &value, int indent = -1);
// Parses; none when the text is not JSON.
std::optional<Json> parseJson(const std::string &text);
