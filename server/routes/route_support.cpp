/*
 * Gathers the steps that record routes repeat: picking columns out of a body, reading dates and
 * fixed words, settling the id of a new record, and changing or soft-deleting one record of the
 * user. Input that does not fit ends in an HttpError, so a caller that gets a result back need not
 * test its format again. The update and delete helpers open and commit their own UserWrite, while
 * createId() opens none and leaves that to its caller.
 */
#include "routes/route_support.h"

#include "logic/record_fields.h"
#include "logic/user_time_zone.h"
#include "auth/secrets.h"
#include "server_context.h"
#include "store/record_codec.h"
#include "store/record_store.h"

#include <QDir>

namespace srv::RouteSupport {

Json tableFields(const TableSpec &table, const Json &body)
{
    Json fields = Json::object();
    for (const ColumnSpec &column : table.fields) {
        const auto it = body.find(column.name.toStdString());
        if (it != body.end() && column.pushable())
            fields[column.name.toStdString()] = *it;
    }
    return fields;
}

const QTimeZone &userZone()
{
    // Determined once, on first use; a later change of the zone takes effect after a restart.
    static const QTimeZone zone = logic::userTimeZone();
    return zone;
}

QDateTime nowUtc()
{
    return QDateTime::currentDateTimeUtc();
}

// The calendar day in the user's zone, which can differ from the UTC day: 17:00 UTC on 1 March is
// already 2 March at UTC+8.
QDate today()
{
    return nowUtc().toTimeZone(userZone()).date();
}

namespace {

std::optional<QDate> readDate(const QString &text)
{
    // "2024-05-01T23:30" is cut to its first ten characters, with no zone conversion;
    // "2024-05-01x" is kept whole and fails, as does the impossible "2024-02-30".
    const QString value = text.trimmed();
    // The date part of a date-time text counts; anything else must be a
    // whole "yyyy-MM-dd" date.
    const QString day = value.size() > 10 && (value[10] == u'T' || value[10] == u' ') ? value.left(10) : value;
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

std::optional<QDate> queryDate(const Request &request, const QString &key, const QString &label)
{
    const QString text = request.queryValue(key).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    auto date = readDate(text);
    if (!date)
        throw HttpError(400, QStringLiteral("%1格式不正确，应为 年-月-日").arg(label));
    return date;
}

// Absent and null mean no date, but an empty text is an error here, whereas queryDate() takes a
// blank value as not given.
std::optional<QDate> bodyDate(const Json &object, const char *key, const QString &label)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    std::optional<QDate> date;
    if (it->is_string())
        date = readDate(QString::fromStdString(it->get<std::string>()));
    if (!date)
        throw HttpError(400, QStringLiteral("%1无效，应为存在的日期（年-月-日）").arg(label));
    return date;
}

void checkRange(const std::optional<QDate> &start, const std::optional<QDate> &end)
{
    // A range open at either end passes, and so does a single day.
    if (start && end && *start > *end)
        throw HttpError(400, QStringLiteral("开始日期不能晚于结束日期"));
}

std::optional<QString> enumMember(const Json &object, const char *key, const QStringList &allowed,
                                  const QString &label)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string()) {
        // The value is lowered before the comparison, so the allowed words must be given in lower
        // case to match.
        const QString value = QString::fromStdString(it->get<std::string>()).trimmed().toLower();
        if (allowed.contains(value))
            return value;
    }
    throw HttpError(400, QStringLiteral("%1不正确").arg(label));
}

Json deletedAnswer(const QString &id)
{
    Json answer = Json::object();
    answer["id"] = id.toStdString();
    answer["status"] = "deleted";
    return answer;
}

QString dataFile(const Request &request, const QString &name)
{
    return QDir(request.context->options.dataDir).filePath(name);
}

void updateOwnRecord(Request &request, const TableSpec &table, const QString &id, const Json &fields,
                     const HttpError &missing, const std::function<void(Json &merged)> &check)
{
    UserWrite write(request.database(), request.userId());
    RecordStore store(request.database(), table);
    const auto existing = store.find(request.userId(), id);
    if (!existing)
        throw missing;
    // The stored record is read inside the write and overlaid member by member: a null in the
    // fields replaces the stored value, and a nested value is replaced whole.
    Json merged = *existing;
    for (const auto &[key, value] : fields.items())
        merged[key] = value;
    // Runs on the merged record before the update, so a check that throws keeps the change from
    // being stored.
    check(merged);
    store.update(request.userId(), id, RecordCodec::fieldValues(table, merged), true, write.clock().next(table));
    write.commit();
}

// Ends in one of three ways: a fresh id with no record, the user's own record under the given id
// in `existing`, or a 409 when the id belongs to someone else.
CreateId createId(Request &request, const TableSpec &table, const Json &body)
{
    CreateId result;
    const auto given = body.is_object() ? body.find("id") : body.end();
    if (!body.is_object() || given == body.end() || given->is_null()) {
        result.id = Secrets::newId();
        return result;
    }
    if (!given->is_string() || given->get_ref<const std::string &>().empty())
        throw HttpError(400, QStringLiteral("字段 id 的格式不正确"));
    result.id = QString::fromStdString(given->get<std::string>());
    if (result.id.size() > 128)
        throw HttpError(400, QStringLiteral("字段 id 过长"));
    RecordStore store(request.database(), table);
    // Asks for the owner across users, since find() looks within one user and could not tell a
    // foreign id from a free one.
    const std::optional<QString> owner = store.ownerOf(result.id);
    if (!owner)
        return result;
    if (*owner != request.userId())
        throw HttpError(409, QStringLiteral("记录编号已被占用"));
    // Passing false lets a deleted record be found as well, so a repeated create does not insert
    // its id again.
    result.existing = store.find(request.userId(), result.id, false);
    return result;
}

void softDeleteOwnRecord(Request &request, const TableSpec &table, const QString &id, const HttpError &missing,
                         const std::function<void()> &check)
{
    UserWrite write(request.database(), request.userId());
    RecordStore store(request.database(), table);
    if (!store.find(request.userId(), id))
        throw missing;
    // The check is optional and runs once the record is known to exist, so a missing record is
    // reported first.
    if (check)
        check();
    store.setActive(request.userId(), id, false, write.clock().next(table));
    write.commit();
}

} // namespace srv::RouteSupport
