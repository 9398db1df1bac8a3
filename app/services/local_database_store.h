#pragma once

#include "models/json.h"
#include "services/local_database_schema.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class SqliteConnection;
class SqliteStatement;

// The synchronous side of the local database. It lives on the database
// thread and is only ever called there, one call at a time (LocalDatabase
// queues every routine onto that thread); nothing here is thread-safe.
class LocalStore {
public:
    LocalStore();
    ~LocalStore();

    // Opens (creating or upgrading) the file on first use; later calls with
    // the same path do nothing.
    void ensureOpen(const QString &path);
    bool isOpen() const { return _db != nullptr; }
    SqliteConnection &connection();

    // Writes `rows` with INSERT OR REPLACE in one transaction, each converted
    // as the caching routines require. A row that fails ends the call with
    // its error (DatabaseError); the rows before it stay written. Returns the
    // number of rows written. The rows are converted in place (the caller
    // frees them after it has answered).
    int cacheRows(RecordTable table, std::vector<Json> &rows);
    // Like cacheRows, but leaves out rows whose id has unsent local changes
    // and normalises enumeration fields first (merging pulled service rows).
    // Reading the flagged ids and writing happen in the same transaction.
    int mergeCloudRows(RecordTable table, std::vector<Json> &rows);

    // Merges a list the service answered (as mergeCloudRows) and returns the
    // user's rows of the table with unsent local changes, decoded as the
    // readers decode them (soft-deleted ones included), so a caller can lay
    // them over the list it shows; both in one job on the database thread.
    std::vector<Json> mergeServiceList(RecordTable table, std::vector<Json> &rows, const QString &userId);

    // Stores the service's answer to a change this device sent online
    // (`sentKeys`: the fields of that change). A row without unsent changes
    // takes the answer as it is, unflagged. A row that still carries an
    // earlier offline change keeps its flag and the local values of the
    // fields that change touched (other than `sentKeys`); the rest comes
    // from the answer. Members that are not columns are dropped.
    void storeServiceReply(RecordTable table, const QString &id, Json reply, const QStringList &sentKeys);

    std::vector<Json> cachedPersons(const std::optional<QString> &userId);
    // The rows of cachedPersons() / cachedTasks(), each handed to `take` as
    // soon as it is read and decoded, with its null columns left out (the
    // field readers treat an absent member like null): a caller that turns
    // them into records never holds a long list twice over.
    using RowSink = std::function<void(Json &&row)>;
    void eachCachedPerson(const std::optional<QString> &userId, const RowSink &take);
    void eachCachedTask(const QString &userId, const RowSink &take);
    // Id -> name of the user's active persons (two columns read, no rows
    // decoded).
    QHash<QString, QString> cachedPersonNames(const QString &userId);
    // One row by id, decoded as the readers decode them, soft-deleted or
    // not (its `is_active` tells); none when there is no such row.
    std::optional<Json> cachedRecord(RecordTable table, const QString &id);
    // Merges one record the service answered (as mergeCloudRows) and returns
    // the stored row, decoded, when it holds unsent local changes (the
    // record was then left out); none otherwise.
    std::optional<Json> mergeServiceRecord(RecordTable table, Json record);
    // The active relations with the person at either end.
    std::vector<Json> cachedRelationsOf(const QString &personId);
    std::vector<Json> cachedTasks(const QString &userId);
    // The part of cachedTasks() the today quadrants can show, in the same
    // order: cancelled tasks and tasks completed before the day before
    // `today` (by an ISO date at the start of updated_at) are left out in
    // the query; the exact rule (completed today, in local time) stays the
    // caller's. Years of completed tasks are not read at every start.
    std::vector<Json> cachedQuadrantTasks(const QString &userId, const QDate &today);
    // Whether the user has any active task in the local copy.
    bool hasCachedTasks(const QString &userId);
    std::vector<Json> cachedTransactions(const QString &userId);
    std::vector<Json> cachedAccounts(const QString &userId);
    std::vector<Json> cachedTransactionCategories();

    void updateRecordLocally(RecordTable table, const QString &id, Json fields, const QString &now);
    // Returns whether a row was changed.
    bool markRecordSyncNeeded(RecordTable table, const QString &id, bool deleted, const QString &now);
    bool clearRecordUpdated(RecordTable table, const QString &id);
    // Clears the flag on each listed id; returns how many rows were cleared.
    int clearRecordsUpdated(RecordTable table, const QStringList &ids);
    // Clears the flag only where updated_at still equals the value in the
    // sent record ("id", "updated_at"), so a change made after it was read
    // stays flagged. Returns how many rows were cleared.
    int clearRecordsUpdatedIfUnchanged(RecordTable table, const std::vector<Json> &sent);
    std::vector<Json> pendingSync(const QString &userId, RecordTable table);
    QSet<QString> locallyUpdatedIds(RecordTable table);

    // Runs one SELECT with `arguments` bound in order (as SqliteStatement::bind
    // binds them) and gives each row as a map from column name to value,
    // columns holding NULL included. For queries kept beside their feature
    // (services/money_queries.h).
    std::vector<Json> query(const std::string &sql, const std::vector<Json> &arguments);

private:
    void openFile(const QString &path);
    void loadColumns();
    const std::unordered_set<std::string> &columnsOf(RecordTable table) const;
    // Throws DatabaseError naming the first key that is not a column.
    void requireColumns(RecordTable table, const Json &row) const;
    SqliteStatement &insertStatement(RecordTable table, const Json &row);
    void insertRow(RecordTable table, const Json &row);
    std::unordered_set<std::string> flaggedIds(RecordTable table);
    // Drops the members of a service row that are not columns of the table
    // and the local-only flag columns.
    void keepColumnsOnly(RecordTable table, Json &row) const;
    // The row's flag and recorded changed fields; none when there is no row.
    struct Pending {
        bool flagged = false;
        std::optional<std::vector<std::string>> changed; // none: every field
    };
    std::optional<Pending> pendingOf(RecordTable table, const std::string &id);

    std::unique_ptr<SqliteConnection> _db;
    QString _path;
    std::unordered_map<int, std::unordered_set<std::string>> _columns;

    struct CachedInsert {
        std::vector<std::string> keys;
        std::unique_ptr<SqliteStatement> statement;
    };
    std::unordered_map<int, CachedInsert> _lastInsert; // per table: the last key set
};
