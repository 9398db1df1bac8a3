#pragma once

#include "http/http_request.h"
#include "http/http_response.h"
#include "http/json.h"
#include "store/record_tables.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>

// Small pieces shared by the task, money, AI and version routes.
namespace srv::RouteSupport {

// The members of `body` that are pushable fields of `table` (others ignored).
Json tableFields(const TableSpec &table, const Json &body);

// The zone users' wall-clock times are read in, the current UTC time and the
// user's current date in that zone.
const QTimeZone &userZone();
QDateTime nowUtc();
QDate today();

// A "yyyy-MM-dd" query value; nothing when the key is absent or empty; 400
// with a Chinese detail naming `label` when it is not a real date.
std::optional<QDate> queryDate(const Request &request, const QString &key, const QString &label);
// A "yyyy-MM-dd" member (a date-time text is read by its date); nothing
// when absent or null; 400 naming `label` otherwise.
std::optional<QDate> bodyDate(const Json &object, const char *key, const QString &label);
// 400 unless the range runs forwards.
void checkRange(const std::optional<QDate> &start, const std::optional<QDate> &end);

// A member that must be one of `allowed` (lower-cased first); nothing when
// absent or null; 400 naming `label` otherwise.
std::optional<QString> enumMember(const Json &object, const char *key, const QStringList &allowed,
                                  const QString &label);

// {"id": id, "status": "deleted"}.
Json deletedAnswer(const QString &id);

// Writes `fields` over the user's row `id` of `table` in one write of that
// user: the merged row goes to `check` (which may tidy it, or throw to refuse
// it) before it
// is stored. `missing` is thrown when the user has no such row.
void updateOwnRecord(Request &request, const TableSpec &table, const QString &id, const Json &fields,
                     const HttpError &missing, const std::function<void(Json &merged)> &check);
// Marks the user's row `id` of `table` deleted; `check` may refuse first.
void softDeleteOwnRecord(Request &request, const TableSpec &table, const QString &id, const HttpError &missing,
                         const std::function<void()> &check = {});

// The id of a record a create stores. A body carrying its own "id" (the
// program makes one for each record so that a create sent again after a
// lost answer does not store the record twice) keeps it: when the user
// already holds a row of `table` with that id, `existing` is that row (any
// state) and the create must store nothing; another user's id is refused
// (409). A body without an id gets a new one. Call it inside the user's
// write (UserWrite) so that two creates of one id cannot both store.
struct CreateId
{
    QString id;
    std::optional<Json> existing;
};
CreateId createId(Request &request, const TableSpec &table, const Json &body);

// The server's data folder (files an operator puts there: ai.json, version.json).
QString dataFile(const Request &request, const QString &name);

} // namespace srv::RouteSupport
