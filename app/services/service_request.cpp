/*
 * Converts between the records, request bodies and texts that the feature services exchange with
 * the HTTP layer and the local database. Rows coming out of the database pass through fromCache,
 * which drops null columns; records going in pass through cacheable, which keeps only the table's
 * columns and fills in is_active. The functions keep nothing between calls, so they can be used in
 * any order.
 */
#include "services/service_request.h"

#include "services/api_client.h"
#include "services/local_database_schema.h"

#include <QUrl>
#include <QUuid>

namespace ServiceRequest {

QString segment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QByteArray body(const Json &value)
{
    return QByteArray::fromStdString(dumpJson(value));
}

Json withoutNulls(const Json &object)
{
    if (!object.is_object())
        return object;
    Json out = Json::object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().is_null())
            out[it.key()] = it.value();
    }
    return out;
}

QString newRecordId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<Json> tryDecode(const HttpResponse &response)
{
    return ApiClient::tryParseBody(response.body);
}

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json();
}

Json textList(const QStringList &texts)
{
    Json out = Json::array();
    for (const QString &t : texts)
        out.push_back(t.toStdString());
    return out;
}

Json fromCache(Json row)
{
    if (!row.is_object())
        return row;
    // The row's keys are distinct: appended without looking them up.
    Json out = Json::object();
    // Works on the underlying containers, so the kept members stay in column order. A row of id, a
    // null note and a name counts 2 kept out of 3 and is rebuilt with those two.
    Json::object_t &members = out.get_ref<Json::object_t &>();
    Json::object_t &columns = row.get_ref<Json::object_t &>();
    std::size_t kept = 0;
    for (const auto &column : columns)
        kept += column.second.is_null() ? 0 : 1;
    // With nothing to drop, the row itself goes back and no second object is filled.
    if (kept == columns.size())
        return row;
    members.reserve(kept);
    for (auto &column : columns) {
        if (!column.second.is_null())
            members.emplace_back(column.first, std::move(column.second));
    }
    return out;
}

Json cacheable(const char *table, const Json &record)
{
    if (!record.is_object())
        return record;
    const LocalSchema::TableDef &def = LocalSchema::table(table);
    Json out = Json::object();
    for (auto it = record.begin(); it != record.end(); ++it) {
        for (const LocalSchema::ColumnDef &column : def.columns) {
            if (it.key() == column.name) {
                out[it.key()] = it.value();
                break;
            }
        }
    }
    const auto active = out.find("is_active");
    // A null is_active is treated like a missing one and becomes 1, while an explicit 0 stays, so
    // a deleted record remains deleted in the cache.
    if (active == out.end() || active->is_null())
        out["is_active"] = 1;
    return out;
}

std::vector<Json> cacheable(const char *table, const std::vector<Json> &records)
{
    std::vector<Json> out;
    out.reserve(records.size());
    for (const Json &record : records)
        out.push_back(cacheable(table, record));
    return out;
}

} // namespace ServiceRequest
