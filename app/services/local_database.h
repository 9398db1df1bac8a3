#pragma once

#include "models/json.h"
#include "services/local_database_schema.h"
#include "services/local_database_sqlite.h"
#include "services/local_database_store.h"
#include "services/local_readers.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace LocalDatabaseDetail {
template<typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};
template<>
struct Outcome<void> {
    std::exception_ptr error;
};
} // namespace LocalDatabaseDetail

// The offline store: one SQLite file ("tallymere.db" in the platform's
// database folder) mirroring the service's seven record tables, each row with
// a `locally_updated` flag for changes the service has not accepted yet.
//
// Writes run on one database thread, one routine at a time in the order
// they were called. Reads (the readers below and read()) run on their own
// connections beside it (LocalReaders): each sees every change queued before
// it was asked for, and waits neither for earlier reads nor for later writes,
// so a screen's read never queues behind a long synchronisation or another
// screen's read. Every routine is called from one thread (the UI thread) and
// returns a task to co_await there; it resumes there once the work is done,
// and fails with DatabaseError when SQLite reports an error. The file is
// opened (created or upgraded) by the database thread before any read.
//
// Table names are accepted only from the seven record tables ("persons",
// "person_relation", "transactions", "tasks", "budgets",
// "transaction_categories", "accounts"); any other name fails before SQL is
// built.
class LocalDatabase {
public:
    static constexpr const char *kFileName = "tallymere.db";

    // A database in `folder`; an empty folder means the platform's default
    // database folder, asked for on first use.
    explicit LocalDatabase(const QString &folder = {});
    // Waits for the queued routines, then closes the file.
    ~LocalDatabase();
    LocalDatabase(const LocalDatabase &) = delete;
    LocalDatabase &operator=(const LocalDatabase &) = delete;

    // The full path of the database file (resolves the folder).
    QString filePath();

    // Opens the database if it is not open yet.
    QCoro::Task<void> database();

    // Caching routines: each writes its whole list in one transaction with
    // INSERT OR REPLACE naming exactly each row's keys. A failing row ends the
    // call with its error; the rows before it stay written. Records
    // (JsonModel) can be passed through toJsonList().
    QCoro::Task<void> cachePersons(std::vector<Json> persons);
    QCoro::Task<void> cachePersonRelations(std::vector<Json> relations);
    QCoro::Task<void> cacheAccounts(std::vector<Json> accounts);
    QCoro::Task<void> cacheTransactionCategories(std::vector<Json> categories);
    QCoro::Task<void> cacheTransactions(std::vector<Json> transactions);
    QCoro::Task<void> cacheTasks(std::vector<Json> tasks);
    QCoro::Task<void> cacheBudgets(std::vector<Json> budgets);
    // The caching routine of `table` by name.
    QCoro::Task<void> cacheRecords(QString table, std::vector<Json> rows);
    // Merges rows pulled from the service: drops rows whose id has unsent
    // local changes, normalises enumeration fields and writes the rest as the
    // table's caching routine does, all in one step on the database thread.
    // Returns the number of rows written.
    QCoro::Task<int> mergeCloudRecords(QString table, std::vector<Json> rows);

    // Merges a list the service answered to a list load as
    // mergeCloudRecords does, and returns the user's rows of that table that
    // hold unsent local changes (soft-deleted ones included, decoded as the
    // readers decode them) to lay over the list.
    QCoro::Task<std::vector<Json>> mergeServiceList(QString table, std::vector<Json> rows, QString userId);
    // Stores the service's answer to a change sent online; see
    // LocalStore::storeServiceReply.
    QCoro::Task<void> storeServiceReply(QString table, QString id, Json reply, QStringList sentKeys);

    // Readers: plain maps from column name to value (booleans as 1/0),
    // soft-deleted rows left out.
    QCoro::Task<std::vector<Json>> getCachedPersons(std::optional<QString> userId = std::nullopt);
    // Id -> name of the user's persons (what lists and cards name them by).
    QCoro::Task<QHash<QString, QString>> getCachedPersonNames(QString userId);
    QCoro::Task<std::vector<Json>> getCachedTasks(QString userId);
    QCoro::Task<std::vector<Json>> getCachedTransactions(QString userId);
    QCoro::Task<std::vector<Json>> getCachedAccounts(QString userId);
    QCoro::Task<std::vector<Json>> getCachedTransactionCategories();
    // One row by id (soft-deleted ones too; see LocalStore::cachedRecord).
    QCoro::Task<std::optional<Json>> getCachedRecord(QString table, QString id);
    // The active relations with the person at either end.
    QCoro::Task<std::vector<Json>> getCachedRelationsOf(QString personId);
    // Merges one record the service answered; the stored row when it holds
    // unsent local changes (see LocalStore::mergeServiceRecord).
    QCoro::Task<std::optional<Json>> mergeServiceRecord(QString table, Json record);

    // Stores an offline change: sets the fields plus locally_updated = 1 and
    // updated_at = now on the row, inserting it when there is none. The
    // fields' names are added to the row's `changed_fields` (the fields a
    // push sends), unless the row is flagged without that record (then every
    // field is sent).
    QCoro::Task<void> updateRecordLocally(QString table, QString id, Json fields);
    // Flags a row (and with action "delete" soft-deletes it); a missing row is
    // not created.
    QCoro::Task<void> markRecordSyncNeeded(QString table, QString id, QString action = {});
    QCoro::Task<void> clearRecordUpdated(QString table, QString id);
    // Batch forms for the synchronisation: clear the flag on every listed id,
    // or only on rows whose updated_at still equals the sent record's.
    QCoro::Task<int> clearRecordsUpdated(QString table, QStringList ids);
    QCoro::Task<int> clearRecordsUpdatedIfUnchanged(QString table, std::vector<Json> sentRecords);
    // Flagged rows of the user, soft-deleted ones included, as stored. Every
    // way of clearing a flag also forgets the row's `changed_fields`.
    QCoro::Task<std::vector<Json>> getPendingSync(QString userId, QString table);
    // Ids of flagged rows of any user.
    QCoro::Task<QSet<QString>> getLocallyUpdatedIds(QString table);
    // The number of flagged rows of the user over all record tables: the
    // changes that wait for the next synchronisation.
    QCoro::Task<int> countPendingSync(QString userId);

    // Calls `listener` (on the calling thread, after the write) each time a
    // routine flags a row: updateRecordLocally, markRecordSyncNeeded, and a
    // caching routine given a row with locally_updated = 1 (a record
    // created offline). The synchronisation uses it to send the change soon.
    void addLocalChangeListener(std::function<void()> listener);

    // How many writes (routines on the database thread) have been queued so
    // far. A read asked for after that many sees them all, so an answer kept
    // for later still holds while the count has not moved.
    std::uint64_t writesQueued() const;

    // Deletes every row of `userId` from all record tables, flagged ones
    // included, in one transaction (all or nothing): what stays behind when
    // the account itself is gone. Returns the number of rows deleted.
    QCoro::Task<int> removeUserRows(QString userId);

    // Runs `work(LocalStore &)` on the database thread after the queued
    // routines (the file is opened first) and returns its result.
    template<typename Work>
    QCoro::Task<std::invoke_result_t<Work, LocalStore &>> run(Work work);
    // Runs a `work(LocalStore &)` that only reads on a reading connection, in
    // one read transaction, once the writes queued before it are done; the
    // store it gets must not be written through.
    template<typename Work>
    QCoro::Task<std::invoke_result_t<Work, LocalStore &>> read(Work work);

private:
    void notifyLocalChange();
    // Runs `job` on the database thread (queued behind the routines before
    // it) and tells the readers when it is done.
    QFuture<void> queueWrite(std::function<void()> job);
    // Waits for `done` and gives the job's result or rethrows its failure.
    template<typename Result>
    static QCoro::Task<Result> outcomeOf(QFuture<void> done, std::shared_ptr<LocalDatabaseDetail::Outcome<Result>> outcome);

    std::vector<std::function<void()>> _localChangeListeners;
    QString _folder;
    QString _path;
    std::shared_ptr<LocalStore> _store;
    std::shared_ptr<LocalReaders> _readers;
    // Declared in this order so the readers' threads (which may wait for a
    // write) are joined after the database thread.
    QThreadPool _readPool;
    QThreadPool _pool;
};

template<typename Result>
QCoro::Task<Result> LocalDatabase::outcomeOf(QFuture<void> done,
                                             std::shared_ptr<LocalDatabaseDetail::Outcome<Result>> outcome)
{
    co_await done;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome->value);
}

template<typename Work>
QCoro::Task<std::invoke_result_t<Work, LocalStore &>> LocalDatabase::run(Work work)
{
    using Result = std::invoke_result_t<Work, LocalStore &>;
    const QString path = filePath();
    auto outcome = std::make_shared<LocalDatabaseDetail::Outcome<Result>>();
    auto job = [store = _store, path, outcome, work = std::move(work)]() mutable {
        try {
            store->ensureOpen(path);
            if constexpr (std::is_void_v<Result>)
                work(*store);
            else
                outcome->value.emplace(work(*store));
        } catch (...) {
            outcome->error = std::current_exception();
        }
    };
    // Named, not a temporary inside co_await (a g++ 12 pitfall).
    QFuture<void> done = queueWrite(std::move(job));
    QCoro::Task<Result> finishing = outcomeOf<Result>(std::move(done), std::move(outcome));
    if constexpr (std::is_void_v<Result>)
        co_await std::move(finishing);
    else
        co_return co_await std::move(finishing);
}

template<typename Work>
QCoro::Task<std::invoke_result_t<Work, LocalStore &>> LocalDatabase::read(Work work)
{
    using Result = std::invoke_result_t<Work, LocalStore &>;
    const QString path = filePath();
    std::uint64_t after = _readers->lastQueuedWrite();
    if (after == 0) {
        // The database thread opens (creates, upgrades) the file first.
        queueWrite([store = _store, path] {
            try {
                store->ensureOpen(path);
            } catch (...) {
                // The read opens it again and reports the failure.
            }
        });
        after = _readers->lastQueuedWrite();
    }
    auto outcome = std::make_shared<LocalDatabaseDetail::Outcome<Result>>();
    auto job = [readers = _readers, path, after, outcome, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                readers->run(path, after, work);
            else
                outcome->value.emplace(readers->run(path, after, work));
        } catch (...) {
            outcome->error = std::current_exception();
        }
    };
    QFuture<void> done = QtConcurrent::run(&_readPool, std::move(job));
    QCoro::Task<Result> finishing = outcomeOf<Result>(std::move(done), std::move(outcome));
    if constexpr (std::is_void_v<Result>)
        co_await std::move(finishing);
    else
        co_return co_await std::move(finishing);
}
