#pragma once

#include "models/json.h"
#include "services/api_client.h"
#include "services/http_client.h"
#include "services/service_request.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The list of a list answer: a 2xx body that is a JSON list, or an object
// holding an "items" list. A 401 gives an empty list (ServiceClient::send
// has already reported the refused token). Any other answer (a failing status, a body that is not JSON or
// holds no list) gives none: the caller falls back to its local copy.
inline std::optional<Json> listAnswer(const HttpResponse &response)
{
    if (response.statusCode == 401)
        return Json::array();
    if (!response.isSuccess())
        return std::nullopt;
    std::optional<Json> body = ApiClient::tryParseBody(response.body);
    if (!body)
        return std::nullopt;
    if (body->is_array())
        return body;
    if (body->is_object()) {
        auto items = body->find("items");
        if (items != body->end() && items->is_array())
            return Json(std::move(*items));
    }
    return std::nullopt;
}

// Lays the rows that hold unsent local changes over a list the service just
// answered, so a screen shows what the user did on this device before the
// synchronisation has carried it to the service: an offline edit replaces the
// service's copy, an offline delete hides it. With `addMissing`, a pending
// active row the list lacks (created here while offline) is added at the
// front; callers pass it only for lists that are not filtered or paged
// beyond their first page.
template<typename Record>
QList<Record> overlayPending(QList<Record> list, std::vector<Json> pending, bool addMissing)
{
    if (pending.empty())
        return list;
    QHash<QString, qsizetype> pendingAt;
    for (std::size_t i = 0; i < pending.size(); ++i)
        pendingAt.insert(jStr(pending[i].value("id", Json())), qsizetype(i));
    std::vector<bool> used(pending.size(), false);
    auto active = [](const Json &row) {
        const Json flag = row.value("is_active", Json(1));
        return !(flag == Json(0) || flag == Json(false) || flag == Json("0"));
    };
    QList<Record> out;
    out.reserve(list.size());
    for (Record &record : list) {
        const auto found = pendingAt.constFind(record.id());
        if (found == pendingAt.constEnd()) {
            out.append(std::move(record));
            continue;
        }
        used[std::size_t(*found)] = true;
        Json &row = pending[std::size_t(*found)];
        if (active(row))
            out.append(Record(ServiceRequest::fromCache(std::move(row))));
    }
    if (addMissing) {
        QList<Record> added;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (!used[i] && active(pending[i]))
                added.append(Record(ServiceRequest::fromCache(std::move(pending[i]))));
        }
        if (!added.isEmpty())
            out = added + out;
    }
    return out;
}
