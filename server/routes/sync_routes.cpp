// Synchronisation: pages of a table's rows (pull) and a batch of changed
// rows (push).
//
// Pull pages run from the newest stamp down; with `since` a page starts at
// that stamp (the row carrying it comes again, the program drops repeats).
// Stamps are unique per user and table, so a page boundary never splits rows
// of equal stamp and paging is lossless.
//
// Push applies the records in transactions of 500 and the service stamps
// each row itself. A record carries only the fields its device changed; the
// others keep their stored values (last push wins per field). A delete is
// final: later updates of a deleted record do not revive it. `conflicts` counts only records that
// cannot be stored: an unknown table, an id of another user, or values the
// columns cannot hold. A stale client timestamp is never a conflict: the
// program would resend such a row for ever.

#include "routes/routes.h"

#include "http/json_input.h"
#include "logic/record_fields.h"
#include "store/record_store.h"

namespace srv::Routes {

namespace {

using namespace JsonInput;

constexpr int kDefaultPullLimit = 500;
constexpr int kMaxPullLimit = 1000;
constexpr std::size_t kMaxPushRecords = 50000;
constexpr std::size_t kPushChunkRecords = 500;

Response pull(Request &request)
{
    const Json body = request.jsonObject();
    const QString tableName = optText(body, "table_name").value_or(QString());
    const TableSpec *table = RecordTables::find(tableName);
    if (!table)
        throw HttpError(400, QStringLiteral("未知的数据表：%1").arg(tableName.left(64)));
    const qint64 limit = std::clamp<qint64>(optInt(body, "limit").value_or(kDefaultPullLimit), 1, kMaxPullLimit);
    const std::optional<QString> since = optText(body, "since");
    if (since && since->size() > 64)
        throw HttpError(400, QStringLiteral("字段 since 的格式不正确"));

    // Pages are the largest answers: written straight from the rows.
    JsonWriter out(256 * 1024);
    out.beginObject();
    out.key("table_name");
    out.string(table->name);
    out.key("records");
    const bool more = RecordStore(request.database(), *table).writePull(out, request.userId(), since, int(limit));
    out.key("has_more");
    out.boolean(more);
    out.endObject();
    Response response;
    response.body = out.take();
    return response;
}

struct PushItem
{
    QString tableName;
    QString id;
    bool remove = false;
    const Json *record = nullptr;
};

// The envelope of every record is checked before anything is written: a
// malformed push is refused as a whole.
std::vector<PushItem> readPush(const Json &body)
{
    auto it = body.find("records");
    if (it == body.end() || !it->is_array())
        throw HttpError(400, QStringLiteral("缺少 records 列表"));
    if (it->size() > kMaxPushRecords)
        throw HttpError(413, QStringLiteral("一次推送的记录过多"));
    std::vector<PushItem> items;
    items.reserve(it->size());
    int index = 0;
    for (const Json &record : *it) {
        ++index;
        if (!record.is_object())
            throw HttpError(400, QStringLiteral("第 %1 条记录不是对象").arg(index));
        PushItem item;
        item.record = &record;
        const auto table = record.find("table_name");
        const auto id = record.find("id");
        if (table == record.end() || !table->is_string())
            throw HttpError(400, QStringLiteral("第 %1 条记录缺少 table_name").arg(index));
        if (id == record.end() || !id->is_string() || id->get_ref<const std::string &>().empty())
            throw HttpError(400, QStringLiteral("第 %1 条记录缺少 id").arg(index));
        item.tableName = QString::fromStdString(table->get<std::string>());
        item.id = QString::fromStdString(id->get<std::string>());
        if (item.id.size() > 128)
            throw HttpError(400, QStringLiteral("第 %1 条记录的 id 过长").arg(index));
        const auto operation = record.find("operation");
        if (operation != record.end() && !operation->is_null()) {
            if (!operation->is_string())
                throw HttpError(400, QStringLiteral("第 %1 条记录的 operation 不正确").arg(index));
            const std::string &op = operation->get_ref<const std::string &>();
            if (op == "delete")
                item.remove = true;
            else if (op != "update" && op != "create" && op != "insert" && op != "upsert")
                throw HttpError(400, QStringLiteral("第 %1 条记录的 operation 不正确").arg(index));
        }
        items.push_back(std::move(item));
    }
    return items;
}

// The row a pushed record becomes. A push carries only the fields its
// device changed: a field it carries replaces the stored value (an explicit
// null clears it, except a required field, which keeps its value), a field
// it does not carry keeps the stored value, so two devices that changed
// different fields of one record both keep their change. Fields a push
// never carries keep their value.
Json mergedRecord(const TableSpec &table, const Json &pushed, const std::optional<Json> &existing)
{
    Json merged = Json::object();
    for (const ColumnSpec &column : table.fields) {
        const std::string key = column.name.toStdString();
        const auto value = pushed.find(key);
        const bool carried = column.pushable() && value != pushed.end();
        const Json stored = existing ? existing->value(key, Json()) : Json();
        if (carried && !value->is_null())
            merged[key] = *value;
        else if (carried && !column.required())
            merged[key] = nullptr;
        else
            merged[key] = stored;
    }
    return merged;
}

Response push(Request &request)
{
    const Json body = request.jsonObject();
    const std::vector<PushItem> items = readPush(body);
    const QString userId = request.userId();

    int pushed = 0;
    Json conflicts = Json::array();
    auto conflict = [&](const PushItem &item, const QString &reason) {
        Json entry = Json::object();
        entry["table_name"] = item.tableName.toStdString();
        entry["id"] = item.id.toStdString();
        entry["reason"] = reason.toStdString();
        conflicts.push_back(std::move(entry));
    };

    // Written in chunks, each its own transaction, so a push of tens of
    // thousands of rows never holds the write lock (SQLite's is one for
    // everybody) for long. Records are upserts: a push that fails half-way
    // is sent again as a whole and ends in the same rows.
    std::optional<UserWrite> chunk;
    std::size_t inChunk = 0;
    for (const PushItem &item : items) {
        if (!chunk || inChunk == kPushChunkRecords) {
            if (chunk)
                chunk->commit();
            chunk.reset();
            chunk.emplace(request.database(), userId);
            inChunk = 0;
        }
        ++inChunk;
        UserWrite &write = *chunk;
        const TableSpec *table = RecordTables::find(item.tableName);
        if (!table) {
            conflict(item, QStringLiteral("未知的数据表"));
            continue;
        }
        RecordStore store(request.database(), *table);
        const auto owner = store.ownerOf(item.id);
        if (owner && *owner != userId) {
            conflict(item, QStringLiteral("记录不属于当前用户"));
            continue;
        }
        std::optional<Json> existing;
        if (owner)
            existing = store.find(userId, item.id, false);
        FieldValues values;
        try {
            values = RecordCodec::fieldValues(*table, mergedRecord(*table, *item.record, existing));
            store.checkRequired(values);
        } catch (const FieldError &error) {
            if (item.remove && !existing) {
                // Deleting a row the service never had: nothing to keep.
                ++pushed;
                continue;
            }
            conflict(item, error.detail());
            continue;
        }
        const QString stamp = write.clock().next(*table);
        // A deleted record stays deleted: a change pushed later by a device
        // that had not seen the delete yet does not bring it back.
        if (existing)
            store.update(userId, item.id, values, !item.remove && logic::isActive(*existing), stamp);
        else
            store.insert(userId, item.id, values, !item.remove, stamp);
        ++pushed;
    }
    if (chunk)
        chunk->commit();

    Json answer = Json::object();
    answer["pushed"] = pushed;
    answer["conflicts"] = int(conflicts.size());
    answer["conflict_records"] = std::move(conflicts);
    return Response::json(answer);
}

} // namespace

void addSyncRoutes(Router &router)
{
    router.post(QStringLiteral("/sync/pull"), pull);
    router.post(QStringLiteral("/sync/push"), push, {Access::User, 64 * 1024 * 1024, {}});
}

} // namespace srv::Routes
