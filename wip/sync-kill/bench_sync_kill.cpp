// The client side of scripts/sync-kill: a first synchronisation of a large
// account that the script kills (SIGKILL) at a random moment, then runs
// again and checks. Not a Google Benchmark: a small tool with one command per
// call, so that each call is a process of its own.
//
//   bench_sync_kill seed    <base-url> <user>            push 65,000 rows as another device would
//   bench_sync_kill prepare <folder> <base-url> <user>   local changes waiting to be sent (flagged)
//   bench_sync_kill sync    <folder> <base-url> <user>   one SyncManager run (the one that is killed)
//   bench_sync_kill check   <folder> <base-url> <user>   integrity, every service row present,
//                                                        no flagged change lost; exit 1 when not
//
// The local changes: 100 persons renamed ("local-<i>") and 100 tasks created
// ("local-task-<i>"), written before the first run, as a user working
// offline before the first synchronisation would.

#include "bench_await.h"
#include "test_platform.h"

#include "providers/auth_provider.h"
#include "services/api_client.h"
#include "services/auth_service.h"
#include "services/http_client.h"
#include "services/local_database.h"
#include "services/local_database_sqlite.h"
#include "services/service_settings.h"
#include "services/sync_manager.h"
#include "services/sync_tables.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <map>
#include <memory>
#include <set>

namespace {

using bench::awaitTask;

// Both counts are shared by prepare() and check(), which run as separate processes: check()
// rebuilds the expected ids and names from them instead of reading a list. kLocalEdits must stay
// within the 10,000 persons that seed() creates, since the edits target p-0, p-1 and so on.
constexpr int kLocalEdits = 100;
constexpr int kLocalTasks = 100;

// Exit status 2 sets a wrong call apart from 1, which the commands use for a run that failed.
int usage()
{
    std::fprintf(stderr, "usage: bench_sync_kill seed <url> <user> | prepare|sync|check <folder> <url> <user>\n");
    return 2;
}

// Returns null when the login did not take, so callers must test the result before use. The
// address is set in the settings, in the shared AuthService and in the provider before login()
// runs.
std::unique_ptr<AuthProvider> signIn(const QString &baseUrl, const QString &user)
{
    ServiceSettings::overrideBaseUrl(baseUrl);
    AuthService::instance().setBaseUrl(baseUrl);
    auto auth = std::make_unique<AuthProvider>();
    auth->setBaseUrl(baseUrl);
    // The lambda captures nothing; the pointer and the name are parameters, so they live in the
    // coroutine's own frame while it is suspended.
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

// Sends one batch and empties `records`, whatever the outcome, so the caller can go on filling the
// same object. Any status but 200 gives false.
bool push(AuthProvider &auth, Json &records)
{
    const Json body = {{"records", std::move(records)}};
    // The move leaves no content to rely on; a fresh array makes size() start again from 0.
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

// Persons go first, so the relations pushed later refer to ids already sent. The ids are fixed by
// the loop index, which lets prepare() and check() name the same rows without asking the service.
int seed(AuthProvider &auth)
{
    Json batch = Json::array();
    bool ok = true;
    // Sends a batch as soon as it holds 5000 rows. After a failed push `ok` stays false and the
    // short circuit stops further requests, though the loops still run to their end.
    auto add = [&](Json record) {
        record["operation"] = "update";
        batch.push_back(std::move(record));
        if (batch.size() >= 5000)
            ok = ok && push(auth, batch);
    };
    auto id = [](const char *prefix, int i) { return std::string(prefix) + std::to_string(i); };
    // The base of 10000000 keeps the number at eight digits, so each phone has eleven: i = 42
    // gives 13810000042.
    for (int i = 0; i < 10000; ++i)
        add({{"table_name", "persons"}, {"id", id("p-", i)}, {"name", "联系人" + std::to_string(i)},
             {"phone", "138" + std::to_string(10000000 + i)}, {"tags", "[\"同事\"]"}});
    // Row 0 links p-0 to p-1, row 1 links p-1 to p-8. No person is linked to themselves: that
    // needs 6i + 1 to be a multiple of 10000, and it is odd. From r-10000 on the same pairs come
    // again under new ids.
    for (int i = 0; i < 20000; ++i)
        add({{"table_name", "person_relation"}, {"id", id("r-", i)}, {"person_id", id("p-", i % 10000)},
             {"related_person_id", id("p-", (i * 7 + 1) % 10000)}, {"relation_type", "friend"}});
    for (int i = 0; i < 5000; ++i)
        add({{"table_name", "tasks"}, {"id", id("t-", i)}, {"title", "任务" + std::to_string(i)}});
    for (int i = 0; i < 30000; ++i)
        add({{"table_name", "transactions"}, {"id", id("tx-", i)}, {"direction", "expense"}, {"type", "normal"},
             {"amount", 12.5 + i % 1000}, {"description", "午饭"}});
    // Sends a remainder below 5000. With the present counts there is none: 65,000 rows fill
    // exactly 13 batches.
    ok = ok && (batch.empty() || push(auth, batch));
    return ok ? 0 : 1;
}

// Edits ids that also exist on the service, so the first synchronisation meets local and remote
// versions of the same person. Nothing is sent here.
int prepare(LocalDatabase &db, const QString &userId)
{
    for (int i = 0; i < kLocalEdits; ++i) {
        const Json fields = {{"user_id", userId.toStdString()}, {"name", "local-" + std::to_string(i)}};
        awaitTask([](LocalDatabase *d, QString id, Json f) -> QCoro::Task<int> {
            co_await d->updateRecordLocally(QStringLiteral("persons"), id, f);
            co_return 0;
        }(&db, QStringLiteral("p-%1").arg(i), fields));
    }
    // These rows set locally_updated themselves, the column check() later queries for changes
    // still waiting.
    std::vector<Json> tasks;
    for (int i = 0; i < kLocalTasks; ++i)
        tasks.push_back({{"id", "local-task-" + std::to_string(i)}, {"user_id", userId.toStdString()},
                         {"title", "local-task-" + std::to_string(i)}, {"is_active", 1}, {"locally_updated", 1}});
    awaitTask([](LocalDatabase *d, std::vector<Json> rows) -> QCoro::Task<int> {
        co_await d->cacheTasks(std::move(rows));
        co_return 0;
    }(&db, std::move(tasks)));
    return 0;
}

// Turns each result row into an object keyed by column name, so two columns of the same name would
// collapse into the last one. The closure holds its own copy of the SQL text.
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

// Meant to follow a sync that ran to completion, as a row still flagged counts as a failure.
// Failures are counted rather than returned at once, so one call reports them all.
int check(LocalDatabase &db, SyncManager &sync, AuthProvider &auth)
{
    int failures = 0;
    // SQLite answers a sound database with a single row holding "ok", and otherwise with rows
    // describing problems; the column's name does not matter here.
    const std::vector<Json> integrity = rowsOf(db, "PRAGMA integrity_check");
    if (integrity.empty() || integrity.front().begin().value() != Json("ok")) {
        std::fprintf(stderr, "integrity_check failed\n");
        ++failures;
    }
    const std::vector<Json> flagged = rowsOf(db, "SELECT id FROM persons WHERE locally_updated = 1 UNION ALL "
                                                 "SELECT id FROM tasks WHERE locally_updated = 1");
    if (!flagged.empty()) {
        std::fprintf(stderr, "%zu rows still flagged after a complete run\n", flagged.size());
        ++failures;
    }
    // The comparison goes one way: with a, b, c on the service and a, c, d here, b is missing and
    // d is not reported.
    for (const QString &table : SyncTables::tables()) {
        const std::vector<Json> remote = awaitTask(sync._fetchAllFromCloud(*auth.token(), table));
        const std::vector<Json> local = rowsOf(db, "SELECT id FROM " + table.toStdString());
        std::set<std::string> localIds;
        for (const Json &row : local)
            localIds.insert(row["id"].get<std::string>());
        int missing = 0;
        for (const Json &row : remote)
            missing += localIds.count(row["id"].get<std::string>()) ? 0 : 1;
        if (missing) {
            std::fprintf(stderr, "%s: %d of %zu service rows missing locally\n", qPrintable(table), missing,
                         remote.size());
            ++failures;
        }
        if (table == QLatin1String("persons") || table == QLatin1String("tasks")) {
            std::map<std::string, Json> byId;
            for (const Json &row : remote)
                byId[row["id"].get<std::string>()] = row;
            const bool persons = table == QLatin1String("persons");
            const int count = persons ? kLocalEdits : kLocalTasks;
            // Looks at the service's rows, not the local ones: a flag cleared without its change
            // having arrived would pass the query above but is counted here.
            int lost = 0;
            for (int i = 0; i < count; ++i) {
                const std::string id = persons ? "p-" + std::to_string(i) : "local-task-" + std::to_string(i);
                const std::string expected = persons ? "local-" + std::to_string(i) : id;
                // For an unknown id operator[] inserts a null value, so is_object() must be tested
                // before value(), which throws on anything but an object.
                const Json &row = byId[id];
                if (!row.is_object() || row.value(persons ? "name" : "title", Json()) != Json(expected))
                    ++lost;
            }
            if (lost) {
                std::fprintf(stderr, "%s: %d local changes did not reach the service\n", qPrintable(table), lost);
                ++failures;
            }
        }
    }
    std::printf("check: %s\n", failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}

} // namespace

// The application object comes first because the awaited calls need its event loop. seed takes no
// folder, hence four arguments with the program name against five for the others.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return usage();
    const QString command = args.at(1);
    TestPlatform platform;
    if (command == QLatin1String("seed")) {
        auto auth = signIn(args.at(2), args.at(3));
        return auth ? seed(*auth) : 1;
    }
    if (args.size() < 5)
        return usage();
    const QString folder = args.at(2);
    auto auth = signIn(args.at(3), args.at(4));
    if (!auth)
        return 1;
    QDir().mkpath(folder);
    LocalDatabase db(folder);
    // Declared after `db`, which it works on, so it is destroyed before it.
    SyncManager sync(db);
    sync.setRequestTimeout(std::chrono::seconds(120));
    if (command == QLatin1String("prepare"))
        return prepare(db, auth->userId());
    if (command == QLatin1String("sync")) {
        const SyncResult result = awaitTask(sync.sync(auth.get()));
        std::printf("%s\n", qPrintable(result.message));
        return result.success ? 0 : 1;
    }
    if (command == QLatin1String("check"))
        return check(db, sync, *auth);
    return usage();
}
