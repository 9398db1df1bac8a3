#pragma once

#include "models/json.h"
#include "models/model.h"
#include "services/http_client.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Small pieces shared by the feature services (persons, tasks, money).
namespace ServiceRequest {

// `text` percent-encoded for use as one path segment or query value, so an
// id can never change the path or add parameters.
QString segment(const QString &text);
// The JSON text of a request body.
QByteArray body(const Json &value);
// A copy of the object without its null members.
Json withoutNulls(const Json &object);
// A new random (version 4) UUID, without braces.
QString newRecordId();
// The decoded body, or none when it is not JSON (an empty body included).
std::optional<Json> tryDecode(const HttpResponse &response);
// Text or null.
Json textOrNull(const std::optional<QString> &text);
// The texts of a list of ids as a JSON list.
Json textList(const QStringList &texts);
// A row read from the local database as a record map: columns holding null
// are left out (the field readers treat an absent member like null), which
// keeps large offline lists small in memory.
Json fromCache(Json row);
// The record a row of the local database makes, taking the row over: what
// Record(fromCache(row)) gives (nulls left out, enumeration fields
// normalised) without copying the row twice more. `Record` is a model whose
// constructor only normalises (Task, Person, Transaction, ...).
template<typename Record>
Record recordFromCache(Json row)
{
    return recordTakingOver<Record>(fromCache(std::move(row)));
}

// A service record as the local table stores it: only the keys that are
// columns of the table (the service adds computed members such as
// "next_reminder_at", "relation_count" or "balance", which the local
// database would refuse), and `is_active` = 1 when the record has none
// (absent means active; the local readers list only rows with 1).
Json cacheable(const char *table, const Json &record);
std::vector<Json> cacheable(const char *table, const std::vector<Json> &records);

} // namespace ServiceRequest
