// The client side of scripts/sync-kill: a first synchronisation of a large
// account that the script kills (SIGKILL) at a random moment, then runs
// again and checks. Not a Google Benchmark: a small tool with one command per
// call, so that each call is a process of its own.
//
//   bench_sync_kill seed    <base-url> <user>                 65,000 rows on the service, as another device
//                                                            sends them; prints "user <id>"
//   bench_sync_kill prepare <folder> <user-id> <tag>          local changes waiting to be sent (flagged)
//   bench_sync_kill sync    <folder> <base-url> <user> [ms]   one SyncManager run (the one that is killed);
//                                                            with ms, it kills itself (SIGKILL) that long
//                                                            after its push went out
//   bench_sync_kill state   <folder>                          where a killed run stopped, from the local file
//   bench_sync_kill check   <folder> <base-url> <user> <tag>  integrity, every service row present and equal,
//                                                            no flagged change lost; exit 1 when not
//   bench_sync_kill recover <folder> <base-url> <user> <tag>  sync, then check (one sign-in)
//
// The local changes, written before the first run as a user working offline
// before the first synchronisation would: 100 persons renamed
// ("local-<tag>-<i>"), 20 tasks created ("local-task-<tag>-<i>") and 20
// transactions deleted (tx-<tag * 20 + i>). The tag (the script's round)
// makes every round's changes new to the service, so that a change lost in
// one round cannot hide behind the same change sent by an earlier one.

#include "bench_await.h"
#include "test_platform.h"

#include "providers/auth_provider.h"
#include "services/api_client.h"
#include "services/auth_service.h"
#include "services/http_activity.h"
#include "services/http_client.h"
#include "services/local_database.h"
#include "services/local_database_sqlite.h"
#include "services/service_settings.h"
#include "services/sync_manager.h"
#include "services/sync_tables.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

using bench::awaitTask;

constexpr int kPersons = 10000;
constexpr int kRelations = 20000;
constexpr int kTasks = 5000;
constexpr int kTransactions = 30000;
constexpr int kLocalEdits = 100;
constexpr int kLocalTasks = 20;
constexpr int kLocalDeletes = 20;

std::string personName(int tag, int i) { return "local-" + std::to_string(tag) + "-" + std::to_string(i); }
std::string localTaskId(int tag, int i) { return "local-task-" + std::to_string(tag) + "-" + std::to_string(i); }
int deletedTransaction(int tag, int i) { return (tag * kLocalDeletes + i) % kTransactions; }
std::string deletedTransactionId(int tag, int i) { return "tx-" + std::to_string(deletedTransaction(tag, i)); }

int usage()
{
    std::fprintf(stderr, "usage: bench_sync_kill seed <url> <user> | prepare <folder> <user-id> <tag> | "
                         "sync <folder> <url> <user> | check|recover <folder> <url> <user> <tag> | state <folder>\n");
    return 2;
}

std::unique_ptr<AuthProvider> signIn(const QString &baseUrl, const QString &user)
{
    ServiceSettings::overrideBaseUrl(baseUrl);
    auto auth = std::make_unique<AuthProvider>();
    auth->setBaseUrl(baseUrl);
    // The service hashes the password; on a loaded machine that can take
    // longer than the program's limit.
    auth->setLoginTimeout(std::chrono::seconds(120));
    awaitTask([](AuthProvider *a, QString name) -> QCoro::Task<int> {
        co_await a->login(name, QStringLiteral("secret123"));
        co_return 0;
    }(auth.get(), user));
    if (!auth->isLoggedIn()) {
        std::fprintf(stderr, "sign-in failed\n");
        return nullptr;
    }
    return auth;
}

bool push(AuthProvider &auth, Json &records)
{
    const Json body = {{"records", std::move(records)}};
    records = Json::array();
    const HttpResponse response = awaitTask(HttpClient::post(ApiClient::url(QStringLiteral("/sync/push")),
                                                             ApiClient::headersFor(auth.token()),
                                                             QByteArray::fromStdString(dumpJson(body))));
    if (response.statusCode != 200) {
        std::fprintf(stderr, "seeding push failed: %d\n", response.statusCode);
        return false;
    }
    return true;
}

// The seeded records, as another device pushed them.
std::string seededId(const char *prefix, int i) { return std::string(prefix) + std::to_string(i); }
Json personRecord(int i)
{
    return {{"table_name", "persons"}, {"id", seededId("p-", i)}, {"name", "联系人" + std::to_string(i)},
            {"phone", "138" + std::to_string(10000000 + i)}, {"tags", "[\"同事\"]"}};
}
Json relationRecord(int i)
{
    return {{"table_name", "person_relation"}, {"id", seededId("r-", i)}, {"person_id", seededId("p-", i % kPersons)},
            {"related_person_id", seededId("p-", (i * 7 + 1) % kPersons)}, {"relation_type", "friend"}};
}
Json taskRecord(int i)
{
    return {{"table_name", "tasks"}, {"id", seededId("t-", i)}, {"title", "任务" + std::to_string(i)}};
}
Json transactionRecord(int i)
{
    return {{"table_name", "transactions"}, {"id", seededId("tx-", i)}, {"direction", "expense"}, {"type", "normal"},
            {"amount", 12.5 + i % 1000}, {"description", "午饭"}};
}

int seed(AuthProvider &auth)
{
    Json batch = Json::array();
    bool ok = true;
    auto add = [&](Json record) {
        record["operation"] = "update";
        batch.push_back(std::move(record));
        if (batch.size() >= 5000)
            ok = ok && push(auth, batch);
    };
    for (int i = 0; i < kPersons; ++i)
        add(personRecord(i));
    for (int i = 0; i < kRelations; ++i)
        add(relationRecord(i));
    for (int i = 0; i < kTasks; ++i)
        add(taskRecord(i));
    for (int i = 0; i < kTransactions; ++i)
        add(transactionRecord(i));
    ok = ok && (batch.empty() || push(auth, batch));
    return ok ? 0 : 1;
}

// The local changes are made as the screens make them offline: on rows an
// earlier list load cached (persons edited, transactions deleted) and on new
// rows (tasks created).
int prepare(LocalDatabase &db, const QString &userId, int tag)
{
    const std::string user = userId.toStdString();
    auto cached = [&user](Json record) {
        record.erase("table_name");
        record["user_id"] = user;
        record["is_active"] = 1;
        return record;
    };
    std::vector<Json> persons;
    for (int i = 0; i < kLocalEdits; ++i)
        persons.push_back(cached(personRecord(i)));
    std::vector<Json> transactions;
    for (int i = 0; i < kLocalDeletes; ++i)
        transactions.push_back(cached(transactionRecord(deletedTransaction(tag, i))));
    std::vector<Json> tasks;
    for (int i = 0; i < kLocalTasks; ++i)
        tasks.push_back({{"id", localTaskId(tag, i)}, {"user_id", user}, {"title", localTaskId(tag, i)},
                         {"is_active", 1}, {"locally_updated", 1}});
    awaitTask([](LocalDatabase *d, std::vector<Json> p, std::vector<Json> x, std::vector<Json> t,
                 int tag) -> QCoro::Task<int> {
        co_await d->cachePersons(std::move(p));
        co_await d->cacheTransactions(std::move(x));
        for (int i = 0; i < kLocalEdits; ++i) {
            const Json fields = {{"name", personName(tag, i)}};
            co_await d->updateRecordLocally(QStringLiteral("persons"), QStringLiteral("p-%1").arg(i), fields);
        }
        for (int i = 0; i < kLocalDeletes; ++i) {
            const QString id = QString::fromStdString(deletedTransactionId(tag, i));
            co_await d->markRecordSyncNeeded(QStringLiteral("transactions"), id, QStringLiteral("delete"));
        }
        co_await d->cacheTasks(std::move(t));
        co_return 0;
    }(&db, std::move(persons), std::move(transactions), std::move(tasks), tag));
    return 0;
}

std::vector<Json> rowsOf(LocalDatabase &db, const std::string &sql)
{
    return awaitTask(db.run([sql](LocalStore &store) {
        std::vector<Json> out;
        SqliteStatement statement(store.connection(), sql);
        while (statement.step()) {
            Json row = Json::object();
            for (int i = 0; i < statement.columnCount(); ++i)
                row[statement.columnName(i)] = statement.column(i);
            out.push_back(std::move(row));
        }
        return out;
    }));
}

std::int64_t countOf(LocalDatabase &db, const std::string &sql)
{
    const std::vector<Json> rows = rowsOf(db, sql);
    return rows.empty() ? 0 : rows.front().begin().value().get<std::int64_t>();
}

std::int64_t flaggedRows(LocalDatabase &db)
{
    std::int64_t flagged = 0;
    for (const QString &table : SyncTables::tables())
        flagged += countOf(db, "SELECT count(*) FROM " + table.toStdString() + " WHERE locally_updated = 1");
    return flagged;
}

// Where the run stopped, told from what the file holds: the run pulls the
// tables in SyncTables order, each one whole before its merge, then pushes.
int state(LocalDatabase &db)
{
    const std::int64_t persons = countOf(db, "SELECT count(*) FROM persons");
    const std::int64_t relations = countOf(db, "SELECT count(*) FROM person_relation");
    const std::int64_t transactions = countOf(db, "SELECT count(*) FROM transactions");
    const std::int64_t tasks = countOf(db, "SELECT count(*) FROM tasks WHERE id LIKE 't-%'");
    const std::int64_t flagged = flaggedRows(db);
    const char *phase = persons < kPersons               ? "pull-persons"
                        : relations < kRelations         ? "pull-relations"
                        : transactions < kTransactions   ? "pull-accounts-categories-transactions"
                        : tasks < kTasks                 ? "pull-tasks"
                        : flagged > 0                    ? "pull-budgets-or-push"
                                                         : "finished";
    std::printf("%s persons=%lld relations=%lld transactions=%lld tasks=%lld flagged=%lld\n", phase,
                static_cast<long long>(persons), static_cast<long long>(relations),
                static_cast<long long>(transactions), static_cast<long long>(tasks),
                static_cast<long long>(flagged));
    return 0;
}

// The field a table's rows are compared on (the one every seeded row sets).
const char *keyField(const QString &table)
{
    if (table == QLatin1String("persons"))
        return "name";
    if (table == QLatin1String("person_relation"))
        return "relation_type";
    if (table == QLatin1String("tasks"))
        return "title";
    if (table == QLatin1String("transactions"))
        return "amount";
    return nullptr;
}

bool sameValue(const Json &a, const Json &b)
{
    if (a.is_number() && b.is_number())
        return a.get<double>() == b.get<double>();
    return a == b;
}

bool isActive(const Json &value)
{
    return value.is_boolean() ? value.get<bool>() : value.is_number() ? value.get<double>() != 0 : !value.is_null();
}

int check(LocalDatabase &db, SyncManager &sync, AuthProvider &auth, int tag)
{
    int failures = 0;
    auto fail = [&failures](const std::string &what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    const std::vector<Json> integrity = rowsOf(db, "PRAGMA integrity_check");
    if (integrity.empty() || integrity.front().begin().value() != Json("ok"))
        fail("integrity_check failed");
    if (const std::int64_t flagged = flaggedRows(db))
        fail(std::to_string(flagged) + " rows still flagged after a complete run");

    std::int64_t present = 0;
    for (const QString &table : SyncTables::tables()) {
        const std::string name = table.toStdString();
        const std::vector<Json> remote = awaitTask(sync._fetchAllFromCloud(*auth.token(), table));
        const char *field = keyField(table);
        const std::vector<Json> local =
            rowsOf(db, "SELECT id, is_active" + (field ? ", " + std::string(field) : std::string()) + " FROM " + name);
        std::map<std::string, Json> localById;
        for (const Json &row : local)
            localById[row["id"].get<std::string>()] = row;
        std::map<std::string, Json> remoteById;
        int missing = 0;
        int differing = 0;
        for (const Json &row : remote) {
            const std::string id = row["id"].get<std::string>();
            remoteById[id] = row;
            const auto found = localById.find(id);
            if (found == localById.end()) {
                ++missing;
                continue;
            }
            ++present;
            if (isActive(found->second["is_active"]) != isActive(row.value("is_active", Json(1)))
                || (field && !sameValue(found->second[field], row.value(field, Json()))))
                ++differing;
        }
        if (missing)
            fail(name + ": " + std::to_string(missing) + " of " + std::to_string(remote.size())
                 + " service rows missing locally");
        if (differing)
            fail(name + ": " + std::to_string(differing) + " rows differ from the service's");

        int lost = 0;
        auto expect = [&](const std::string &id, const char *key, const Json &value) {
            const auto found = remoteById.find(id);
            if (found == remoteById.end() || !sameValue(found->second.value(key, Json()), value))
                ++lost;
        };
        if (table == QLatin1String("persons"))
            for (int i = 0; i < kLocalEdits; ++i)
                expect("p-" + std::to_string(i), "name", personName(tag, i));
        if (table == QLatin1String("tasks"))
            for (int i = 0; i < kLocalTasks; ++i)
                expect(localTaskId(tag, i), "title", localTaskId(tag, i));
        if (table == QLatin1String("transactions"))
            for (int i = 0; i < kLocalDeletes; ++i) {
                const auto found = remoteById.find(deletedTransactionId(tag, i));
                if (found == remoteById.end() || isActive(found->second.value("is_active", Json(1))))
                    ++lost;
            }
        if (lost)
            fail(name + ": " + std::to_string(lost) + " local changes did not reach the service");
    }
    std::printf("check: %s, %lld service rows present locally\n", failures ? "FAILED" : "ok",
                static_cast<long long>(present));
    return failures ? 1 : 0;
}

} // namespace

// A thread that kills the process (SIGKILL) `ms` from now, whatever the UI
// thread is doing.
void killSelfIn(int ms)
{
    std::thread([ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(::getpid(), SIGKILL);
    }).detach();
}

int runSync(SyncManager &sync, AuthProvider &auth, int killAfterPushMs = -1)
{
    QElapsedTimer clock;
    clock.start();
    // The moment the push goes out, at once (the script aims kills at the
    // stretch from there to the end of the run).
    qint64 pushMs = -1;
    const QMetaObject::Connection watching =
            QObject::connect(&HttpActivity::instance(), &HttpActivity::sent, [&](const QUrl &url) {
                if (pushMs < 0 && url.path().endsWith(QLatin1String("/sync/push"))) {
                    pushMs = clock.elapsed();
                    if (killAfterPushMs >= 0)
                        killSelfIn(killAfterPushMs);
                    std::printf("push sent at %lld ms\n", static_cast<long long>(pushMs));
                    std::fflush(stdout);
                }
            });
    const SyncResult result = awaitTask(sync.sync(&auth));
    QObject::disconnect(watching);
    std::printf("%s\nthe run took %lld ms\n", qPrintable(result.message), static_cast<long long>(clock.elapsed()));
    std::fflush(stdout);
    return result.success ? 0 : 1;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return usage();
    const QString command = args.at(1);
    TestPlatform platform;
    if (command == QLatin1String("state")) {
        LocalDatabase db(args.at(2));
        return state(db);
    }
    if (args.size() < 4)
        return usage();
    if (command == QLatin1String("seed")) {
        auto auth = signIn(args.at(2), args.at(3));
        if (!auth)
            return 1;
        std::printf("user %s\n", qPrintable(auth->userId()));
        return seed(*auth);
    }
    if (args.size() < 5)
        return usage();
    const QString folder = args.at(2);
    QDir().mkpath(folder);
    if (command == QLatin1String("prepare")) {
        LocalDatabase db(folder);
        return prepare(db, args.at(3), args.at(4).toInt());
    }
    const bool tagged = command == QLatin1String("check") || command == QLatin1String("recover");
    if (tagged && args.size() < 6)
        return usage();
    const int tag = tagged ? args.at(5).toInt() : 0;
    auto auth = signIn(args.at(3), args.at(4));
    if (!auth)
        return 1;
    LocalDatabase db(folder);
    SyncManager sync(db);
    sync.setRequestTimeout(std::chrono::seconds(120));
    if (command == QLatin1String("sync")) {
        // The script starts its clock for the kill here.
        std::printf("signed in\n");
        std::fflush(stdout);
        return runSync(sync, *auth, args.size() > 5 ? args.at(5).toInt() : -1);
    }
    if (command == QLatin1String("check"))
        return check(db, sync, *auth, tag);
    if (command == QLatin1String("recover"))
        return runSync(sync, *auth) == 0 ? check(db, sync, *auth, tag) : 1;
    return usage();
}
