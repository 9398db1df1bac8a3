/*
 * Keeps a local SQLite copy of the service's record tables and tracks which rows hold changes not
 * yet sent. Service rows come in through the merge methods, which leave flagged rows alone, or
 * through storeServiceReply, which merges field by field. Local edits set locally_updated and list
 * their fields in changed_fields; the clear methods remove both. Rows travel as JSON objects, and
 * their keys are checked against the columns read from the file before they enter SQL. The file
 * must be opened first, and methods that start a transaction must not be called inside another.
 */
#include "services/local_database_store.h"

#include "services/local_database_rows.h"
#include "services/local_database_sqlite.h"
#include "utils/log_categories.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>

#include <sqlite3.h>

namespace {

std::vector<std::string> keysOf(const Json &row)
{
    std::vector<std::string> keys;
    keys.reserve(row.size());
    for (auto it = row.begin(); it != row.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Order counts as well as names, because insertRow binds values in the row's own order: a
// statement built for id, name must not be reused for name, id. Equal sizes, checked first, keep k
// from running past the end.
bool sameKeys(const std::vector<std::string> &keys, const Json &row)
{
    if (keys.size() != row.size())
        return false;
    auto k = keys.begin();
    for (auto it = row.begin(); it != row.end(); ++it, ++k) {
        if (*k != it.key())
            return false;
    }
    return true;
}

Json text(const QString &value)
{
    return Json(value.toStdString());
}

// Appends without the duplicate-key search of ordered_json::operator[]; the
// column names of one result are unique.
void appendMember(Json &object, std::string key, Json value)
{
    auto &members = static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>());
    members.emplace_back(std::move(key), std::move(value));
}

bool isNull(SqliteStatement &statement, int column)
{
    return sqlite3_column_type(statement.handle(), column) == SQLITE_NULL;
}

using RowSink = LocalStore::RowSink;

// Steps through `statement`, handing each row to `take` as an object of its
// columns; with `keepNulls` false, columns holding null are left out.
void eachRowOf(SqliteStatement &statement, bool keepNulls, const RowSink &take)
{
    const int count = statement.columnCount();
    std::vector<std::string> names;
    names.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        names.push_back(statement.columnName(i));
    while (statement.step()) {
        Json row = Json::object();
        int kept = count;
        if (!keepNulls) {
            for (int i = 0; i < count; ++i)
                kept -= isNull(statement, i) ? 1 : 0;
        }
        row.get_ref<Json::object_t &>().reserve(std::size_t(kept));
        for (int i = 0; i < count; ++i) {
            if (keepNulls || !isNull(statement, i))
                appendMember(row, names[std::size_t(i)], statement.column(i));
        }
        take(std::move(row));
    }
}

std::vector<Json> rowsOf(SqliteStatement &statement, bool keepNulls)
{
    std::vector<Json> rows;
    eachRowOf(statement, keepNulls, [&rows](Json &&row) { rows.push_back(std::move(row)); });
    return rows;
}

// The active persons (of one user, or of all), decoded.
void stepPersons(SqliteConnection &db, const std::optional<QString> &userId, bool keepNulls, const RowSink &take)
{
    std::string sql = "SELECT * FROM persons WHERE is_active = 1";
    // Held in a named string because bindText does not copy; it has to live until eachRowOf has
    // finished stepping.
    const std::string user = userId ? userId->toStdString() : std::string();
    if (userId)
        sql += " AND user_id = ?";
    SqliteStatement statement(db, sql);
    if (userId)
        statement.bindText(1, user);
    eachRowOf(statement, keepNulls, [&take](Json &&row) {
        LocalRows::decodePersonRow(row);
        take(std::move(row));
    });
}

// The user's active tasks by due date, decoded.
void stepTasks(SqliteConnection &db, const QString &userId, bool keepNulls, const RowSink &take)
{
    const std::string user = userId.toStdString();
    // SQLite sorts NULL before all values in ascending order, so tasks without an end_date come
    // first.
    SqliteStatement statement(db, "SELECT * FROM tasks WHERE is_active = 1 AND user_id = ? ORDER BY end_date ASC");
    statement.bindText(1, user);
    eachRowOf(statement, keepNulls, [&take](Json &&row) {
        LocalRows::decodeTaskRow(row);
        take(std::move(row));
    });
}

} // namespace

LocalStore::LocalStore() = default;

LocalStore::~LocalStore()
{
    // Cached statements refer to the connection, so they are finalized before it closes.
    _lastInsert.clear();
    _db.reset();
}

SqliteConnection &LocalStore::connection()
{
    if (!_db)
        throw DatabaseError("database is not open", SQLITE_MISUSE);
    return *_db;
}

void LocalStore::ensureOpen(const QString &path)
{
    if (_db)
        return;
    openFile(path);
}

void LocalStore::openFile(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw DatabaseError("cannot create database folder " + folder.toStdString(), SQLITE_CANTOPEN);

    auto db = std::make_unique<SqliteConnection>(path);
    // The journal mode cannot be changed inside a transaction, so this runs before the schema
    // work.
    db->exec("PRAGMA journal_mode = WAL");
    db->exec("PRAGMA synchronous = NORMAL");

    const int version = db->userVersion();
    if (version < LocalSchema::kVersion) {
        // Schema and version number commit together: if a step throws, the rollback restores both
        // and the next open starts from the same version. With kVersion 15, a file at 0 is created
        // from scratch, one at 14 is migrated, and one at 15 is left as it is.
        SqliteTransaction transaction(*db);
        if (version == 0)
            LocalSchema::create(*db);
        else
            LocalSchema::migrate(*db, version);
        db->setUserVersion(LocalSchema::kVersion);
        transaction.commit();
    } else if (version > LocalSchema::kVersion) {
        // A newer build wrote this file. Its tables hold at least our columns,
        // so use it as it is and leave its version alone.
        qCWarning(lcDatabase).noquote() << "LocalDatabase: file version" << version << "is newer than"
                             << LocalSchema::kVersion << "- opened without changes";
    }
    // _db is set only after the schema is in place, so a failure above leaves the store closed and
    // ensureOpen can try again. loadColumns needs _db, so its failure is undone by hand below.
    _db = std::move(db);
    _path = path;
    try {
        loadColumns();
    } catch (...) {
        _columns.clear();
        _db.reset();
        throw;
    }
}

void LocalStore::loadColumns()
{
    _columns.clear();
    for (RecordTable table : allRecordTables()) {
        // Read from the file and not from LocalSchema::tables(), because a file of a newer version
        // may have more columns.
        const std::vector<std::string> names = LocalSchema::columnNames(*_db, recordTableName(table));
        _columns[int(table)] = std::unordered_set<std::string>(names.begin(), names.end());
    }
}

const std::unordered_set<std::string> &LocalStore::columnsOf(RecordTable table) const
{
    return _columns.at(int(table));
}

void LocalStore::requireColumns(RecordTable table, const Json &row) const
{
    const auto &columns = columnsOf(table);
    for (auto it = row.begin(); it != row.end(); ++it) {
        // The match is exact, stricter than SQLite's case-insensitive names: Name is refused where
        // the column is name.
        if (!columns.count(it.key()))
            throw DatabaseError(std::string("table ") + recordTableName(table) + " has no column named " + it.key(),
                                SQLITE_ERROR);
    }
}

SqliteStatement &LocalStore::insertStatement(RecordTable table, const Json &row)
{
    // One statement is kept per table, which pays off when a batch has rows with the same keys in
    // the same order. The returned reference ends with the next call for this table that brings
    // other keys.
    CachedInsert &cached = _lastInsert[int(table)];
    if (cached.statement && sameKeys(cached.keys, row))
        return *cached.statement;

    // Keys become column names in SQL only after they were checked against
    // the table's actual columns (and they are quoted all the same).
    requireColumns(table, row);
    // REPLACE deletes a stored row with the same unique key and inserts a new one, so columns
    // absent from row fall back to their defaults instead of keeping their old values.
    std::string sql = std::string("INSERT OR REPLACE INTO ") + recordTableName(table);
    if (row.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string names;
        std::string marks;
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (!names.empty()) {
                names += ", ";
                marks += ", ";
            }
            names += quoteIdentifier(it.key());
            marks += '?';
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
    }
    cached.statement.reset();
    cached.statement = std::make_unique<SqliteStatement>(*_db, sql);
    cached.keys = keysOf(row);
    return *cached.statement;
}

void LocalStore::insertRow(RecordTable table, const Json &row)
{
    SqliteStatement &statement = insertStatement(table, row);
    statement.rewind(); // every parameter is bound below
    int index = 1;
    for (auto it = row.begin(); it != row.end(); ++it)
        statement.bind(index++, *it);
    statement.step();
}

// Unlike mergeCloudRows, this does not look for unsent changes, so a flagged row is overwritten,
// and an item that is not an object stops the batch. The rows are converted in place, so the
// caller's vector changes.
int LocalStore::cacheRows(RecordTable table, std::vector<Json> &rows)
{
    SqliteConnection &db = connection();
    SqliteTransaction transaction(db);
    int written = 0;
    try {
        for (Json &item : rows) {
            // written doubles as the zero-based index of the failing row: if the third of five
            // rows fails, two rows are committed and the message says row 2.
            if (!item.is_object())
                throw DatabaseError(std::string("row ") + std::to_string(written) + " for " + recordTableName(table)
                                        + " is not an object",
                                    SQLITE_MISMATCH);
            LocalRows::toCachedRow(table, item);
            insertRow(table, item);
            ++written;
        }
    } catch (...) {
        // The rows before the failing one stay written.
        transaction.commit();
        throw;
    }
    transaction.commit();
    return written;
}

std::unordered_set<std::string> LocalStore::flaggedIds(RecordTable table)
{
    std::unordered_set<std::string> ids;
    SqliteStatement select(connection(),
                           std::string("SELECT id FROM ") + recordTableName(table) + " WHERE locally_updated = 1");
    while (select.step())
        ids.insert(select.columnText(0).toStdString());
    return ids;
}

int LocalStore::mergeCloudRows(RecordTable table, std::vector<Json> &rows)
{
    SqliteConnection &db = connection();
    SqliteTransaction transaction(db);
    // Read once inside the write transaction, so no other connection can flag a row between this
    // check and the inserts.
    const std::unordered_set<std::string> flagged = flaggedIds(table);
    int written = 0;
    try {
        for (Json &item : rows) {
            if (!item.is_object())
                continue;
            if (!flagged.empty()) {
                auto id = item.find("id");
                // Ids are compared as text on both sides, since flaggedIds reads them through
                // columnText. A match is skipped, because INSERT OR REPLACE would wipe out the
                // unsent local change.
                if (id != item.end() && !id->is_null() && flagged.count(jsonTextForm(*id).toStdString()))
                    continue;
            }
            normalizeEnumFieldsInPlace(item);
            // Must precede insertRow: a service field without a column in this file would make
            // requireColumns throw and end the batch.
            keepColumnsOnly(table, item);
            LocalRows::toCachedRow(table, item);
            insertRow(table, item);
            ++written;
        }
    } catch (...) {
        transaction.commit();
        throw;
    }
    transaction.commit();
    return written;
}

void LocalStore::keepColumnsOnly(RecordTable table, Json &row) const
{
    const auto &columns = columnsOf(table);
    for (auto it = row.begin(); it != row.end();) {
        // The two bookkeeping columns describe local state only, so values for them in a service
        // row are dropped.
        if (!columns.count(it.key()) || it.key() == "locally_updated" || it.key() == "changed_fields")
            it = row.erase(it);
        else
            ++it;
    }
}

// Three outcomes matter: nullopt means no such row; a Pending whose changed is unset means the
// fields are not recorded (NULL, unreadable or not a list), and callers treat it as every field; a
// set list, even an empty one, names exactly the changed fields.
std::optional<LocalStore::Pending> LocalStore::pendingOf(RecordTable table, const std::string &id)
{
    SqliteStatement select(connection(), std::string("SELECT locally_updated, changed_fields FROM ")
                                             + recordTableName(table) + " WHERE id = ?");
    select.bindText(1, id);
    if (!select.step())
        return std::nullopt;
    Pending pending;
    pending.flagged = select.columnInt(0) == 1;
    const Json changed = select.column(1);
    if (changed.is_string()) {
        std::optional<Json> list = parseJson(changed.get<std::string>());
        if (list && list->is_array()) {
            std::vector<std::string> keys;
            for (const Json &key : *list) {
                if (key.is_string())
                    keys.push_back(key.get<std::string>());
            }
            pending.changed = std::move(keys);
        }
    }
    return pending;
}

std::vector<Json> LocalStore::mergeServiceList(RecordTable table, std::vector<Json> &rows, const QString &userId)
{
    // Merging first leaves flagged rows as they were, so the rows read next are the local versions
    // that were not overwritten. They may include rows absent from the service's list and rows
    // with is_active 0, because pendingSync filters on the flag and the user alone.
    mergeCloudRows(table, rows);
    std::vector<Json> pending = pendingSync(userId, table);
    for (Json &row : pending) {
        switch (table) {
        case RecordTable::persons: LocalRows::decodePersonRow(row); break;
        case RecordTable::tasks: LocalRows::decodeTaskRow(row); break;
        case RecordTable::transactions: LocalRows::decodeTransactionRow(row); break;
        default: break;
        }
    }
    return pending;
}

// The reply reaches the row in one of two ways: an unflagged or absent row is written as a whole,
// while a flagged row gets an UPDATE of just the fields that the local change does not claim.
void LocalStore::storeServiceReply(RecordTable table, const QString &id, Json reply, const QStringList &sentKeys)
{
    if (!reply.is_object())
        return;
    SqliteConnection &db = connection();
    SqliteTransaction transaction(db);
    keepColumnsOnly(table, reply);
    // Set after the filter and from the argument, so the reply lands on the row the caller means
    // even if it carries another id or none.
    reply["id"] = id.toStdString();
    const std::optional<Pending> pending = pendingOf(table, id.toStdString());
    if (!pending || !pending->flagged) {
        // Runs before the stored row is looked at, so a stored is_active of 0 is not carried over
        // when the reply is silent about it.
        if (!reply.contains("is_active") || reply["is_active"].is_null())
            reply["is_active"] = 1;
        if (pending) {
            // Keep what the answer lacks (the row's owner, for one).
            SqliteStatement select(db, std::string("SELECT * FROM ") + recordTableName(table) + " WHERE id = ?");
            select.bindText(1, id.toStdString());
            if (select.step()) {
                for (int i = 0; i < select.columnCount(); ++i) {
                    const std::string name = select.columnName(i);
                    if (!reply.contains(name) && name != "locally_updated" && name != "changed_fields")
                        reply[name] = select.column(i);
                }
            }
        }
        LocalRows::toCachedRow(table, reply);
        insertRow(table, reply);
        transaction.commit();
        return;
    }
    // An earlier offline change is still unsent: its fields keep their local
    // values and the row stays flagged; a field changed by both takes the
    // answer (the later change).
    std::unordered_set<std::string> keep;
    // Say changed holds name and note, and sentKeys holds note and color. Then keep becomes name
    // plus the fixed fields below, so the reply's note and color are written and its name is
    // dropped. Without a recorded list, all columns start in keep, and the reply can change only
    // what was sent.
    if (pending->changed) {
        keep.insert(pending->changed->begin(), pending->changed->end());
    } else {
        for (const std::string &column : columnsOf(table))
            keep.insert(column);
    }
    for (const QString &key : sentKeys)
        keep.erase(key.toStdString());
    // Added after the sent keys are removed, so these stay local in any case. Keeping updated_at
    // also keeps the stamp that clearRecordsUpdatedIfUnchanged compares.
    for (const char *envelope : {"id", "user_id", "is_active", "created_at", "updated_at"})
        keep.insert(envelope);
    for (auto it = reply.begin(); it != reply.end();) {
        if (keep.count(it.key()))
            it = reply.erase(it);
        else
            ++it;
    }
    // When the local change claims everything, nothing is left to set, and an UPDATE without
    // assignments would not parse.
    if (!reply.empty()) {
        LocalRows::toCachedRow(table, reply);
        std::string sql = std::string("UPDATE ") + recordTableName(table) + " SET ";
        bool first = true;
        for (auto it = reply.begin(); it != reply.end(); ++it) {
            sql += (first ? "" : ", ") + quoteIdentifier(it.key()) + " = ?";
            first = false;
        }
        sql += " WHERE id = ?";
        SqliteStatement update(db, sql);
        int index = 1;
        for (auto it = reply.begin(); it != reply.end(); ++it)
            update.bind(index++, *it);
        const std::string idText = id.toStdString();
        update.bindText(index, idText);
        update.step();
    }
    transaction.commit();
}

std::vector<Json> LocalStore::query(const std::string &sql, const std::vector<Json> &arguments)
{
    SqliteStatement statement(connection(), sql);
    for (std::size_t i = 0; i < arguments.size(); ++i)
        statement.bind(int(i) + 1, arguments[i]);
    return rowsOf(statement, true);
}

std::vector<Json> LocalStore::cachedPersons(const std::optional<QString> &userId)
{
    std::vector<Json> rows;
    stepPersons(connection(), userId, true, [&rows](Json &&row) { rows.push_back(std::move(row)); });
    return rows;
}

void LocalStore::eachCachedPerson(const std::optional<QString> &userId, const RowSink &take)
{
    stepPersons(connection(), userId, false, take);
}

QHash<QString, QString> LocalStore::cachedPersonNames(const QString &userId)
{
    SqliteStatement statement(connection(), "SELECT id, name FROM persons WHERE is_active = 1 AND user_id = ?");
    const std::string user = userId.toStdString();
    statement.bindText(1, user);
    QHash<QString, QString> names;
    while (statement.step()) {
        const QString id = statement.columnText(0);
        if (!id.isEmpty())
            names.insert(id, statement.columnText(1));
    }
    return names;
}

namespace {

void decodeRow(RecordTable table, Json &row)
{
    switch (table) {
    case RecordTable::persons: LocalRows::decodePersonRow(row); break;
    case RecordTable::tasks: LocalRows::decodeTaskRow(row); break;
    case RecordTable::transactions: LocalRows::decodeTransactionRow(row); break;
    default: break;
    }
}

} // namespace

std::optional<Json> LocalStore::cachedRecord(RecordTable table, const QString &id)
{
    std::vector<Json> rows =
        query(std::string("SELECT * FROM ") + recordTableName(table) + " WHERE id = ?", {text(id)});
    if (rows.empty())
        return std::nullopt;
    decodeRow(table, rows.front());
    return std::move(rows.front());
}

std::optional<Json> LocalStore::mergeServiceRecord(RecordTable table, Json record)
{
    // Taken before record is moved from. value() throws when record is not an object.
    const QString id = jStr(record.value("id", Json()));
    std::vector<Json> rows{std::move(record)};
    mergeCloudRows(table, rows);
    std::optional<Json> stored = cachedRecord(table, id);
    // A row still flagged after the merge means the local version was kept, and it is returned for
    // use in place of the service's; nullopt means that no unsent change stood in the way.
    const bool flagged = stored && stored->value("locally_updated", Json(0)) == Json(1);
    return flagged ? stored : std::nullopt;
}

std::vector<Json> LocalStore::cachedRelationsOf(const QString &personId)
{
    return query("SELECT * FROM person_relation WHERE is_active = 1 AND (person_id = ? OR related_person_id = ?)",
                 {text(personId), text(personId)});
}

std::vector<Json> LocalStore::cachedTasks(const QString &userId)
{
    std::vector<Json> rows;
    stepTasks(connection(), userId, true, [&rows](Json &&row) { rows.push_back(std::move(row)); });
    return rows;
}

void LocalStore::eachCachedTask(const QString &userId, const RowSink &take)
{
    stepTasks(connection(), userId, false, take);
}

std::vector<Json> LocalStore::cachedQuadrantTasks(const QString &userId, const QDate &today)
{
    // A time whose local day is today has a day of today - 1 or later at any
    // zone offset, and ISO texts compare as their dates do.
    const std::string earliest = today.addDays(-1).toString(Qt::ISODate).toStdString();
    // A null status passes: <> alone would yield NULL and drop the row, hence the IS tests. The
    // date cut is coarse: with today the 10th, earliest is the 9th, so a task completed at 23:30
    // on the 9th stays and one from the 8th goes. A text in updated_at that does not begin like a
    // date fails the GLOB, and the task stays.
    SqliteStatement statement(connection(),
                              "SELECT * FROM tasks WHERE is_active = 1 AND user_id = ?"
                              " AND (status IS NULL OR status <> 'cancelled')"
                              " AND NOT (status IS 'completed'"
                              "          AND updated_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'"
                              "          AND updated_at < ?)"
                              " ORDER BY end_date ASC");
    const std::string user = userId.toStdString();
    statement.bindText(1, user);
    statement.bindText(2, earliest);
    // Thousands of rows for a heavy user, held by the cards: without their
    // null columns, as every other cached record is.
    std::vector<Json> rows = rowsOf(statement, false);
    for (Json &row : rows)
        LocalRows::decodeTaskRow(row);
    return rows;
}

bool LocalStore::hasCachedTasks(const QString &userId)
{
    return !query("SELECT 1 FROM tasks WHERE is_active = 1 AND user_id = ? LIMIT 1", {text(userId)}).empty();
}

std::vector<Json> LocalStore::cachedTransactions(const QString &userId)
{
    std::vector<Json> rows =
        query("SELECT * FROM transactions WHERE is_active = 1 AND user_id = ? ORDER BY date DESC", {text(userId)});
    for (Json &row : rows)
        LocalRows::decodeTransactionRow(row);
    return rows;
}

std::vector<Json> LocalStore::cachedAccounts(const QString &userId)
{
    return query("SELECT * FROM accounts WHERE is_active = 1 AND user_id = ? ORDER BY sort_order ASC", {text(userId)});
}

std::vector<Json> LocalStore::cachedTransactionCategories()
{
    return query("SELECT * FROM transaction_categories WHERE is_active = 1 ORDER BY sort_order ASC", {});
}

void LocalStore::updateRecordLocally(RecordTable table, const QString &id, Json fields, const QString &now)
{
    if (!fields.is_object())
        throw DatabaseError("fields of a local change must be an object", SQLITE_MISMATCH);
    fields.erase("id"); // the row's identity is the id argument
    fields.erase("changed_fields");
    SqliteConnection &db = connection();
    SqliteTransaction transaction(db);

    // The fields this change touches join those of the row's earlier unsent
    // change; a row flagged without a record of its fields (created here, or
    // flagged by an older version) stays "every field".
    std::optional<std::vector<std::string>> changed = std::vector<std::string>();
    // An unflagged or absent row starts with an empty list; a flagged one starts with its recorded
    // list, or with an unset one if nothing was recorded. With name recorded and an edit of name
    // and color, the list becomes name, color.
    if (const std::optional<Pending> pending = pendingOf(table, id.toStdString()); pending && pending->flagged)
        changed = pending->changed;
    if (changed) {
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const std::string &key = it.key();
            // Written but not listed: storeServiceReply keeps the owner and the two times local
            // anyway, and locally_updated is dropped from replies.
            if (key == "user_id" || key == "locally_updated" || key == "updated_at" || key == "created_at")
                continue;
            if (std::find(changed->begin(), changed->end(), key) == changed->end())
                changed->push_back(key);
        }
    }
    fields["locally_updated"] = 1;
    fields["updated_at"] = now.toStdString();
    Json values = LocalRows::toLocalChange(std::move(fields));
    // When changed is unset, the column is left out of the UPDATE, and the row goes on meaning
    // every field.
    if (changed) {
        Json list = Json::array();
        for (const std::string &key : *changed)
            list.push_back(key);
        values["changed_fields"] = dumpJson(list);
    }
    requireColumns(table, values);
    std::string sql = std::string("UPDATE ") + recordTableName(table) + " SET ";
    bool first = true;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!first)
            sql += ", ";
        first = false;
        sql += quoteIdentifier(it.key()) + " = ?";
    }
    sql += " WHERE id = ?";
    {
        SqliteStatement update(db, sql);
        int index = 1;
        for (auto it = values.begin(); it != values.end(); ++it)
            update.bind(index++, *it);
        const std::string idText = id.toStdString();
        update.bindText(index, idText);
        update.step();
    }
    // SQLite counts matched rows even when values stay the same, so 0 means that no row has this
    // id. The change is then stored as a new row holding just these fields.
    if (db.changes() == 0) {
        Json row = Json::object();
        row["id"] = id.toStdString();
        for (auto it = values.begin(); it != values.end(); ++it)
            row[it.key()] = *it;
        insertRow(table, row);
    }
    transaction.commit();
}

bool LocalStore::markRecordSyncNeeded(RecordTable table, const QString &id, bool deleted, const QString &now)
{
    // A deletion is only a flag: the row stays with is_active 0 so that pendingSync can still find
    // it. changed_fields is left as it was; storeServiceReply keeps is_active local for a flagged
    // row in any case.
    std::string sql = std::string("UPDATE ") + recordTableName(table) + " SET locally_updated = 1, updated_at = ?";
    if (deleted)
        sql += ", is_active = 0";
    sql += " WHERE id = ?";
    SqliteStatement update(connection(), sql);
    const std::string nowText = now.toStdString();
    const std::string idText = id.toStdString();
    update.bindText(1, nowText);
    update.bindText(2, idText);
    update.step();
    return connection().changes() > 0;
}

bool LocalStore::clearRecordUpdated(RecordTable table, const QString &id)
{
    return clearRecordsUpdated(table, QStringList{id}) > 0;
}

int LocalStore::clearRecordsUpdated(RecordTable table, const QStringList &ids)
{
    SqliteConnection &db = connection();
    SqliteTransaction transaction(db);
    SqliteStatement update(db, std::string("UPDATE ") + recordTableName(table)
                                   + " SET locally_updated = 0, changed_fields = NULL WHERE id = ?");
    int cleared = 0;
    for (const QString &id : ids) {
        const std::string idText = id.toStdString();
        // A stepped statement must be reset before binding again, or SQLite refuses the bind.
        update.reset();
        update.bindText(1, idText);
        update.step();
        // An id listed twice counts twice, because the second UPDATE matches the row again; an
        // unknown id adds 0.
        cleared += db.changes();
    }
    transaction.commit();
    return cleared;
}

int LocalStore::clearRecordsUpdatedIfUnchanged(RecordTable table, const std::vector<Json> &sent)
{
    SqliteConnection &db = connection();
    SqliteTransaction transaction(db);
    // updated_at serves as a version stamp: if updateRecordLocally stored a new time while the
    // record was being sent, the row no longer matches and stays flagged for another send. IS
    // rather than = lets a null time match a stored NULL.
    SqliteStatement update(db, std::string("UPDATE ") + recordTableName(table)
                                   + " SET locally_updated = 0, changed_fields = NULL WHERE id = ? AND updated_at IS ?");
    int cleared = 0;
    for (const Json &record : sent) {
        if (!record.is_object())
            continue;
        auto id = record.find("id");
        if (id == record.end() || id->is_null())
            continue;
        const Json idText(jsonTextForm(*id).toStdString());
        static const Json null;
        auto found = record.find("updated_at");
        const Json &updatedAt = found == record.end() ? null : *found; // bound without copying: keep alive
        update.reset();
        update.bind(1, idText);
        update.bind(2, updatedAt);
        update.step();
        cleared += db.changes();
    }
    transaction.commit();
    return cleared;
}

// Returns rows as stored, with is_active 0 rows, nulls and bookkeeping columns included;
// mergeServiceList does its own decoding.
std::vector<Json> LocalStore::pendingSync(const QString &userId, RecordTable table)
{
    return query(std::string("SELECT * FROM ") + recordTableName(table) + " WHERE locally_updated = 1 AND user_id = ?",
                 {text(userId)});
}

QSet<QString> LocalStore::locallyUpdatedIds(RecordTable table)
{
    QSet<QString> ids;
    // Covers all users, unlike pendingSync, so the set can hold ids of rows that belong to someone
    // else.
    SqliteStatement select(connection(),
                           std::string("SELECT id FROM ") + recordTableName(table) + " WHERE locally_updated = 1");
    while (select.step())
        ids.insert(select.columnText(0));
    return ids;
}
