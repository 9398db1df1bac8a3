/*
 * Gives the rest of the program awaitable access to the SQLite cache without blocking the calling
 * thread. Each routine packs its arguments into a job on a LocalStore and hands it to run, for
 * work that takes its turn among the writes, or to read, for plain lookups. Writes share a
 * single-thread pool and carry tickets that LocalReaders uses to keep count of them. Routines that
 * record a change made on this device call the change listeners once the job has succeeded.
 */
#include "services/local_database.h"

#include "platform/platform.h"
#include "utils/clock.h"

#include <QDir>

#include <algorithm>

#include <sqlite3.h>

// Touches no file: an empty folder is accepted here and resolved by filePath.
LocalDatabase::LocalDatabase(const QString &folder)
    : _folder(folder)
    , _store(std::make_shared<LocalStore>())
    , _readers(std::make_shared<LocalReaders>())
{
    // One thread, kept for the life of the database: writes run one at a
    // time in the order the routines were called.
    _pool.setMaxThreadCount(1);
    _pool.setExpiryTimeout(-1);
    _pool.setObjectName(QStringLiteral("LocalDatabase"));
    // Lookups can run side by side, but no more at once than LocalReaders::kConnections.
    _readPool.setMaxThreadCount(LocalReaders::kConnections);
    _readPool.setObjectName(QStringLiteral("LocalDatabaseReaders"));
}

// Blocks the deleting thread until both pools are empty. Writes still queued are carried out, not
// dropped.
LocalDatabase::~LocalDatabase()
{
    // Reads may wait for a queued write: the writes finish first.
    _pool.waitForDone();
    _readPool.waitForDone();
}

// Wraps a job so that its completion is recorded under the ticket drawn for it.
QFuture<void> LocalDatabase::queueWrite(std::function<void()> job)
{
    // Drawn on the calling thread before the job is posted, so a read started right afterwards
    // already finds this write counted.
    const std::uint64_t ticket = _readers->queueWrite();
    // The job holds its own share of the readers rather than `this`.
    auto ticketed = [readers = _readers, ticket, job = std::move(job)] {
        job();
        readers->finishWrite(ticket);
    };
    return QtConcurrent::run(&_pool, std::move(ticketed));
}

// Works out the path once and remembers it, so a later change of the default folder has no effect.
// Both throws happen before `_path` is set, so the next call tries again.
QString LocalDatabase::filePath()
{
    if (!_path.isEmpty())
        return _path;
    QString folder = _folder;
    if (folder.isEmpty()) {
        SqliteLocation *location = Platform::current().sqlite;
        if (!location)
            throw DatabaseError("no database folder: the SQLite location service is missing", SQLITE_CANTOPEN);
        folder = location->defaultDatabaseFolder();
        if (folder.isEmpty())
            throw DatabaseError("no database folder: the SQLite location service gave none", SQLITE_CANTOPEN);
    }
    _path = QDir(folder).filePath(QString::fromLatin1(kFileName));
    return _path;
}

// The job does nothing itself; awaiting it means waiting for its turn in the queue.
QCoro::Task<void> LocalDatabase::database()
{
    auto work = [](LocalStore &) {};
    co_await run(std::move(work));
}

// The newest ticket handed out, which says nothing about whether that write has finished.
std::uint64_t LocalDatabase::writesQueued() const
{
    return _readers->lastQueuedWrite();
}

void LocalDatabase::addLocalChangeListener(std::function<void()> listener)
{
    _localChangeListeners.push_back(std::move(listener));
}

// Calls the listeners in the order they were added, on the current thread. A listener must not add
// another one while it runs: push_back could move the vector being walked here.
void LocalDatabase::notifyLocalChange()
{
    for (const std::function<void()> &listener : _localChangeListeners)
        listener();
}

// Stores rows of any record table; the typed routines below only supply the table name.
QCoro::Task<void> LocalDatabase::cacheRecords(QString table, std::vector<Json> rows)
{
    const RecordTable which = requireRecordTable(table);
    // Has to be worked out before `rows` is moved into the job. JSON numbers and booleans never
    // compare equal, so 1 and true are tested separately; a missing flag counts as unset. Rows
    // flagged 0 and true together give true.
    const bool flags = std::any_of(rows.begin(), rows.end(), [](const Json &row) {
        const auto flag = row.find("locally_updated");
        return flag != row.end() && (*flag == Json(1) || *flag == Json(true));
    });
    // The rows stay in the job and are freed once the caller has its answer.
    auto work = [which, rows = std::move(rows)](LocalStore &store) mutable { store.cacheRows(which, rows); };
    co_await run(std::move(work));
    // Rows without the flag are mere copies and wake no listener. If the write throws, this line
    // is not reached.
    if (flags)
        notifyLocalChange();
}

QCoro::Task<void> LocalDatabase::cachePersons(std::vector<Json> persons)
{
    co_await cacheRecords(QStringLiteral("persons"), std::move(persons));
}

// The table name is singular here, unlike those of its siblings.
QCoro::Task<void> LocalDatabase::cachePersonRelations(std::vector<Json> relations)
{
    co_await cacheRecords(QStringLiteral("person_relation"), std::move(relations));
}

QCoro::Task<void> LocalDatabase::cacheAccounts(std::vector<Json> accounts)
{
    co_await cacheRecords(QStringLiteral("accounts"), std::move(accounts));
}

QCoro::Task<void> LocalDatabase::cacheTransactionCategories(std::vector<Json> categories)
{
    co_await cacheRecords(QStringLiteral("transaction_categories"), std::move(categories));
}

QCoro::Task<void> LocalDatabase::cacheTransactions(std::vector<Json> transactions)
{
    co_await cacheRecords(QStringLiteral("transactions"), std::move(transactions));
}

QCoro::Task<void> LocalDatabase::cacheTasks(std::vector<Json> tasks)
{
    co_await cacheRecords(QStringLiteral("tasks"), std::move(tasks));
}

QCoro::Task<void> LocalDatabase::cacheBudgets(std::vector<Json> budgets)
{
    co_await cacheRecords(QStringLiteral("budgets"), std::move(budgets));
}

// Returns the store's count and calls no listener, even when rows change.
QCoro::Task<int> LocalDatabase::mergeCloudRecords(QString table, std::vector<Json> rows)
{
    const RecordTable which = requireRecordTable(table);
    auto work = [which, rows = std::move(rows)](LocalStore &store) mutable {
        return store.mergeCloudRows(which, rows);
    };
    co_return co_await run(std::move(work));
}

// Writes and answers in one job, so no other queued write can slip in between the merge and the
// list it returns.
QCoro::Task<std::vector<Json>> LocalDatabase::mergeServiceList(QString table, std::vector<Json> rows, QString userId)
{
    const RecordTable which = requireRecordTable(table);
    auto work = [which, rows = std::move(rows), userId](LocalStore &store) mutable {
        return store.mergeServiceList(which, rows, userId);
    };
    co_return co_await run(std::move(work));
}

// `sentKeys` travels with the reply so that the store knows which fields the request carried.
QCoro::Task<void> LocalDatabase::storeServiceReply(QString table, QString id, Json reply, QStringList sentKeys)
{
    const RecordTable which = requireRecordTable(table);
    auto work = [which, id, reply = std::move(reply), sentKeys](LocalStore &store) mutable {
        store.storeServiceReply(which, id, std::move(reply), sentKeys);
    };
    co_await run(std::move(work));
}

// An absent user is passed on as it is; the store decides what that selects.
QCoro::Task<std::vector<Json>> LocalDatabase::getCachedPersons(std::optional<QString> userId)
{
    auto work = [userId](LocalStore &store) { return store.cachedPersons(userId); };
    co_return co_await read(std::move(work));
}

// Gives a lookup table instead of full rows, for callers that need only names.
QCoro::Task<QHash<QString, QString>> LocalDatabase::getCachedPersonNames(QString userId)
{
    auto work = [userId](LocalStore &store) { return store.cachedPersonNames(userId); };
    co_return co_await read(std::move(work));
}

QCoro::Task<std::vector<Json>> LocalDatabase::getCachedTasks(QString userId)
{
    auto work = [userId](LocalStore &store) { return store.cachedTasks(userId); };
    co_return co_await read(std::move(work));
}

QCoro::Task<std::vector<Json>> LocalDatabase::getCachedTransactions(QString userId)
{
    auto work = [userId](LocalStore &store) { return store.cachedTransactions(userId); };
    co_return co_await read(std::move(work));
}

QCoro::Task<std::vector<Json>> LocalDatabase::getCachedAccounts(QString userId)
{
    auto work = [userId](LocalStore &store) { return store.cachedAccounts(userId); };
    co_return co_await read(std::move(work));
}

// Takes no user, unlike the other list lookups.
QCoro::Task<std::vector<Json>> LocalDatabase::getCachedTransactionCategories()
{
    auto work = [](LocalStore &store) { return store.cachedTransactionCategories(); };
    co_return co_await read(std::move(work));
}

// The table name is resolved before the read is handed over, so the job works with a RecordTable
// instead of text.
QCoro::Task<std::optional<Json>> LocalDatabase::getCachedRecord(QString table, QString id)
{
    const RecordTable which = requireRecordTable(table);
    auto work = [which, id](LocalStore &store) { return store.cachedRecord(which, id); };
    co_return co_await read(std::move(work));
}

QCoro::Task<std::vector<Json>> LocalDatabase::getCachedRelationsOf(QString personId)
{
    auto work = [personId](LocalStore &store) { return store.cachedRelationsOf(personId); };
    co_return co_await read(std::move(work));
}

// Returns a row like a lookup, yet goes through run because it may write.
QCoro::Task<std::optional<Json>> LocalDatabase::mergeServiceRecord(QString table, Json record)
{
    const RecordTable which = requireRecordTable(table);
    auto work = [which, record = std::move(record)](LocalStore &store) mutable {
        return store.mergeServiceRecord(which, std::move(record));
    };
    co_return co_await run(std::move(work));
}

// Records an edit made on this device and then tells the listeners.
QCoro::Task<void> LocalDatabase::updateRecordLocally(QString table, QString id, Json fields)
{
    const RecordTable which = requireRecordTable(table);
    // Read when the edit is made, not when the job runs: behind a busy queue the two can lie well
    // apart.
    const QString now = Clock::nowLocalIso();
    auto work = [which, id, fields = std::move(fields), now](LocalStore &store) mutable {
        store.updateRecordLocally(which, id, std::move(fields), now);
    };
    co_await run(std::move(work));
    notifyLocalChange();
}

QCoro::Task<void> LocalDatabase::markRecordSyncNeeded(QString table, QString id, QString action)
{
    const RecordTable which = requireRecordTable(table);
    const QString now = Clock::nowLocalIso();
    // Only the exact text "delete" marks a deletion; every other action is treated as an ordinary
    // change.
    const bool deleted = action == QLatin1String("delete");
    auto work = [which, id, deleted, now](LocalStore &store) { store.markRecordSyncNeeded(which, id, deleted, now); };
    co_await run(std::move(work));
    notifyLocalChange();
}

// Calls no listener, because clearing the mark creates nothing new to send.
QCoro::Task<void> LocalDatabase::clearRecordUpdated(QString table, QString id)
{
    const RecordTable which = requireRecordTable(table);
    auto work = [which, id](LocalStore &store) { store.clearRecordUpdated(which, id); };
    co_await run(std::move(work));
}

QCoro::Task<int> LocalDatabase::clearRecordsUpdated(QString table, QStringList ids)
{
    const RecordTable which = requireRecordTable(table);
    auto work = [which, ids](LocalStore &store) { return store.clearRecordsUpdated(which, ids); };
    co_return co_await run(std::move(work));
}

// Takes the complete rows as they were sent, where clearRecordsUpdated takes bare ids: telling
// whether a row has changed since needs its earlier content.
QCoro::Task<int> LocalDatabase::clearRecordsUpdatedIfUnchanged(QString table, std::vector<Json> sentRecords)
{
    const RecordTable which = requireRecordTable(table);
    auto work = [which, sent = std::move(sentRecords)](LocalStore &store) {
        return store.clearRecordsUpdatedIfUnchanged(which, sent);
    };
    co_return co_await run(std::move(work));
}

// Uses run although it returns rows, so it takes its place behind the writes queued earlier. The
// user comes before the table here, the reverse of mergeServiceList; both are strings, so swapped
// arguments would still compile.
QCoro::Task<std::vector<Json>> LocalDatabase::getPendingSync(QString userId, QString table)
{
    const RecordTable which = requireRecordTable(table);
    auto work = [which, userId](LocalStore &store) { return store.pendingSync(userId, which); };
    co_return co_await run(std::move(work));
}

QCoro::Task<QSet<QString>> LocalDatabase::getLocallyUpdatedIds(QString table)
{
    const RecordTable which = requireRecordTable(table);
    auto work = [which](LocalStore &store) { return store.locallyUpdatedIds(which); };
    co_return co_await run(std::move(work));
}

// Adds up one count per record table: 2, 0 and 3 pending rows give 5. Rows whose user_id is NULL
// match no user and are left out.
QCoro::Task<int> LocalDatabase::countPendingSync(QString userId)
{
    auto work = [userId](LocalStore &store) {
        const std::string user = userId.toStdString();
        int pending = 0;
        for (const RecordTable table : allRecordTables()) {
            // A table name cannot be a bound parameter in SQL, so it is joined into the text; it
            // comes from the fixed table list, while the user id is bound.
            SqliteStatement count(store.connection(), std::string("SELECT COUNT(*) FROM ") + recordTableName(table)
                                                          + " WHERE locally_updated = 1 AND user_id = ?");
            count.bindText(1, user);
            if (count.step())
                pending += int(count.columnInt(0));
        }
        return pending;
    };
    co_return co_await read(std::move(work));
}

// Deletes every row of the user, including edits not yet sent, since the condition ignores
// locally_updated. No listener is called.
QCoro::Task<int> LocalDatabase::removeUserRows(QString userId)
{
    auto work = [userId](LocalStore &store) {
        SqliteConnection &db = store.connection();
        // One transaction spans all tables, so the deletions take effect together at the commit
        // and not table by table.
        SqliteTransaction transaction(db);
        const std::string user = userId.toStdString();
        int removed = 0;
        for (const RecordTable table : allRecordTables()) {
            SqliteStatement remove(db, std::string("DELETE FROM ") + recordTableName(table) + " WHERE user_id = ?");
            remove.bindText(1, user);
            remove.step();
            // Read straight after each delete, because SQLite's change count covers only the
            // latest statement.
            removed += db.changes();
        }
        transaction.commit();
        return removed;
    };
    co_return co_await run(std::move(work));
}
