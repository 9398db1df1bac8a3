// A first synchronisation of a large account from a local tallymere-server
// into an empty local database.
//
// The service is seeded with 65,000 rows (10,000 persons, 20,000 relations,
// 5,000 tasks, 30,000 transactions, accounts and categories) pushed as
// another device would. Then, each on a fresh database file:
//
//   FirstSync      one full SyncManager run: wall time, the longest gap
//                  between ticks of a 1 ms timer on the UI thread (the
//                  loop's longest stall) and peak resident memory
//   MergeOnly      the same rows fetched first, then only the merge into the
//                  local tables timed (rows merged per second)
//   RawInsert      the same rows in their stored form inserted with the
//                  SQLite C API: one prepared statement per table, one
//                  transaction (the physical limit of the file)
//
// Aims: the run under 3 s, merging at least half the raw rate, no stall
// over 16 ms. A summary follows the benchmark table.

#include "bench_await.h"
#include "bench_stall.h"
#include "server_process.h"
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

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>

namespace {

using bench::awaitTask;
using bench::longestStall;

// Starts a local server, signs in and pushes generated rows to it, then measures how fast they
// reach a local database. The shared Service is built on the first service() call, and its ready
// flag tells the benchmarks whether to run or skip. One benchmark times a whole sync, one calls
// the fetch and merge steps separately, and one syncs a file and replays its rows through the
// SQLite C API. They leave their results in gFigures, which main prints once all have run, so the
// summary must come last.
struct Counts {
    int persons = 10000;
    int relations = 20000;
    int tasks = 5000;
    int transactions = 30000;
    // The seeding loops refer to accounts with i % 12, categories with i % 40 and persons with i %
    // 10000. Change these counts and those divisors together, or rows will point at ids that don't
    // exist.
    int accounts = 12;
    int categories = 40;
    int total() const { return persons + relations + tasks + transactions + accounts + categories; }
};

// The service, signed in, seeded once for every benchmark.
struct Service {
    TestPlatform platform;
    ServerProcess server;
    std::unique_ptr<AuthProvider> auth;
    Counts counts;
    // True only when the server started, the sign-in worked and every push was answered with 200.
    // Each early return in the constructor leaves it false.
    bool ready = false;

    Service()
    {
        if (!server.start()) {
            std::fprintf(stderr, "tallymere-server did not start: %s\n", qPrintable(server.errorString()));
            return;
        }
        const QString baseUrl = server.baseUrl();
        ServiceSettings::overrideBaseUrl(baseUrl);
        auth = std::make_unique<AuthProvider>();
        auth->setBaseUrl(baseUrl);
        // The pointer comes in as a parameter, which a coroutine keeps in its own frame, while a
        // capture would stay in the lambda object. The result of login isn't used; isLoggedIn()
        // decides below.
        awaitTask([](AuthProvider *a) -> QCoro::Task<int> {
            co_await a->login(QStringLiteral("bench_user"), QStringLiteral("secret123"));
            co_return 0;
        }(auth.get()));
        if (!auth->isLoggedIn()) {
            std::fprintf(stderr, "sign-in failed\n");
            return;
        }
        ready = seed();
    }

    bool push(Json &records)
    {
        const Json body = {{"records", std::move(records)}};
        // The rows were moved into the body, so the batch is made a fresh empty array for the
        // caller to go on filling. This happens before the answer is known: a failed push leaves
        // no rows behind to send again.
        records = Json::array();
        const HttpResponse response = awaitTask(HttpClient::post(ApiClient::url(QStringLiteral("/sync/push")),
                                                                 ApiClient::headersFor(auth->token()),
                                                                 QByteArray::fromStdString(body.dump())));
        if (response.statusCode != 200) {
            std::fprintf(stderr, "seeding push failed: %d\n", response.statusCode);
            return false;
        }
        return true;
    }

    // Accounts, categories and persons go first, so that they are sent before the rows that refer
    // to them. A failed push makes add return false, which stops the running loop and skips the
    // later ones.
    bool seed()
    {
        const std::string user = auth->userId().toStdString();
        Json batch = Json::array();
        // Stamps the fields all rows share, then pushes only when the batch is full: the 4,999th
        // row returns true at once, the 5,000th sends the batch and returns the result of the
        // push.
        auto add = [&](Json record) -> bool {
            record["operation"] = "update";
            record["user_id"] = user;
            record["is_active"] = 1;
            batch.push_back(std::move(record));
            return batch.size() < 5000 || push(batch);
        };
        auto id = [](const char *prefix, int i) { return std::string(prefix) + std::to_string(i); };
        const char *const types[] = {"family", "friend", "colleague", "classmate", "client"};
        const char *const notes[] = {"午饭", "地铁通勤", "超市购物 牛奶 面包", "朋友聚餐", "房租", "工资"};
        bool ok = true;
        for (int i = 0; ok && i < counts.accounts; ++i)
            ok = add({{"table_name", "accounts"}, {"id", id("acc-", i)}, {"name", "账户" + std::to_string(i)},
                      {"account_type", i % 2 ? "bank" : "cash"}, {"initial_balance", 1000.0}});
        for (int i = 0; ok && i < counts.categories; ++i)
            ok = add({{"table_name", "transaction_categories"}, {"id", id("cat-", i)},
                      {"name", "分类" + std::to_string(i)}, {"direction", i % 4 ? "expense" : "income"}});
        // Adding 10000000 keeps every phone number at 11 digits. The tags are a string holding
        // JSON text, not an array, and so are the person_ids of the tasks.
        for (int i = 0; ok && i < counts.persons; ++i)
            ok = add({{"table_name", "persons"}, {"id", id("p-", i)}, {"name", "联系人" + std::to_string(i)},
                      {"phone", "138" + std::to_string(10000000 + i)}, {"relation_type", types[i % 5]},
                      {"tags", "[\"同事\",\"朋友\"]"}, {"notes", notes[i % 6]}});
        // Each person gets two relations, as i and i + 10000 give the same pair: r-3 and r-10003
        // both join p-3 to p-22. Nobody is related to themselves, because 6 * i + 1 is odd and so
        // never a multiple of 10,000.
        for (int i = 0; ok && i < counts.relations; ++i)
            ok = add({{"table_name", "person_relation"}, {"id", id("r-", i)}, {"person_id", id("p-", i % 10000)},
                      {"related_person_id", id("p-", (i * 7 + 1) % 10000)}, {"relation_type", types[i % 5]},
                      {"relation_label", "关系"}});
        for (int i = 0; ok && i < counts.tasks; ++i)
            ok = add({{"table_name", "tasks"}, {"id", id("t-", i)}, {"title", "任务" + std::to_string(i)},
                      {"status", i % 3 ? "pending" : "completed"}, {"priority", "medium"},
                      {"person_ids", "[\"p-" + std::to_string(i % 10000) + "\"]"}, {"due_date", "2026-12-20"}});
        // Months below 10 get a leading zero: i % 12 = 8 gives "09", i % 12 = 9 gives "10".
        for (int i = 0; ok && i < counts.transactions; ++i)
            ok = add({{"table_name", "transactions"}, {"id", id("tx-", i)}, {"direction", i % 7 ? "expense" : "income"},
                      {"type", "normal"}, {"amount", 12.5 + i % 1000}, {"description", notes[i % 6]},
                      {"account_id", id("acc-", i % 12)}, {"category_id", id("cat-", i % 40)},
                      {"date", "2026-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(1 + i % 12) + "-15"}});
        // Sends what is left of the last batch. With 65,052 rows, 13 full batches go out from add
        // and 52 rows remain for this push.
        return ok && (batch.empty() || push(batch));
    }
};

Service &service()
{
    // Built on the first call and kept, so a failed start isn't tried again. The benchmarks call
    // it before their loops, which keeps seeding out of their timings.
    static Service s;
    return s;
}

// Peak resident memory (VmHWM) in kB since the last resetPeakRss().
long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    // Reached when the status file can't be read or has no VmHWM line. On Linux ru_maxrss is in kB
    // too.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Starts a new peak at the current resident size (Linux: clear_refs 5).
void resetPeakRss()
{
    // If the file can't be opened nothing is reset, and the peak still covers what ran earlier,
    // seeding included.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

long currentRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Shared by the benchmarks and read by main. The sync time keeps the smallest value, the rates the
// largest and the stalls the worst; the row count and the memory figures are those of the last
// iteration. A zero means nothing was measured.
struct Figures {
    double syncMs = 0;
    int syncedRows = 0;
    double maxStallMs = 0;
    double idleStallMs = 0;
    long rssBeforeKb = 0;
    long rssAfterKb = 0;
    double mergeRowsPerSecond = 0;
    double rawRowsPerSecond = 0;
} gFigures;

void BM_FirstSync(benchmark::State &state)
{
    Service &s = service();
    if (!s.ready) {
        state.SkipWithError("no service");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = std::make_unique<LocalDatabase>(dir.path());
        // Awaited while timing is paused, so that getting the database ready isn't counted as part
        // of the sync.
        awaitTask(db->database());
        SyncManager sync(*db);
        // Read before the reset, so that the peak measured later starts from about this size.
        gFigures.rssBeforeKb = currentRssKb();
        resetPeakRss();
        state.ResumeTiming();

        QElapsedTimer wall;
        wall.start();
        SyncResult result;
        // The tick timer can only fire while the event loop runs, which awaitTask does during the
        // sync. A long block on this thread therefore shows up as one large gap.
        const double stall = longestStall([&] { result = awaitTask(sync.sync(s.auth.get())); });
        const double ms = wall.nsecsElapsed() / 1e6;

        state.PauseTiming();
        if (!result.success) {
            state.SkipWithError("sync failed");
            return;
        }
        gFigures.rssAfterKb = peakRssKb();
        gFigures.syncedRows = result.pulled;
        // Zero stands for "no run yet"; without that test the minimum would stay 0 for good.
        gFigures.syncMs = gFigures.syncMs == 0 ? ms : std::min(gFigures.syncMs, ms);
        gFigures.maxStallMs = std::max(gFigures.maxStallMs, stall);
        // The same timer for as long with nothing running.
        gFigures.idleStallMs = std::max(gFigures.idleStallMs, longestStall([&] {
            QEventLoop idle;
            // The idle run shows which gaps come from the timer and the machine alone, as a
            // yardstick for the stall measured during the sync.
            QTimer::singleShot(int(ms), &idle, &QEventLoop::quit);
            idle.exec();
        }));
        state.counters["rows"] = result.pulled;
        state.counters["max_stall_ms"] = stall;
        state.ResumeTiming();
    }
}

// Every table's rows as the service hands them out.
std::map<QString, std::vector<Json>> fetchEverything(SyncManager &sync, const QString &token)
{
    // The map is walked in order of table name, so the merge follows that order and not the one of
    // SyncTables::tables().
    std::map<QString, std::vector<Json>> out;
    for (const QString &table : SyncTables::tables())
        out[table] = awaitTask(sync._fetchAllFromCloud(token, table));
    return out;
}

void BM_MergeOnly(benchmark::State &state)
{
    Service &s = service();
    if (!s.ready) {
        state.SkipWithError("no service");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = std::make_unique<LocalDatabase>(dir.path());
        awaitTask(db->database());
        SyncManager sync(*db);
        // Fetched while timing is paused, so that the network has no part in the merge rate. The
        // token is dereferenced without a check because ready implies a completed sign-in.
        auto fetched = fetchEverything(sync, *s.auth->token());
        // Counted before the merge, which moves the records away.
        int rows = 0;
        for (const auto &[table, records] : fetched)
            rows += int(records.size());
        state.ResumeTiming();

        QElapsedTimer wall;
        wall.start();
        for (auto &[table, records] : fetched)
            awaitTask(sync._cacheCloudRecords(table, std::move(records)));
        const double seconds = wall.nsecsElapsed() / 1e9;
        // Keeps the fastest iteration: 65,052 rows in 0.5 s count as 130,104 rows per second.
        gFigures.mergeRowsPerSecond = std::max(gFigures.mergeRowsPerSecond, rows / seconds);
        state.counters["rows_per_s"] = rows / seconds;
    }
}

// The rows of a synced database file, per table, as SQLite values.
struct StoredTable {
    std::string insertSql;
    int columns = 0;
    // Column c of row r is at r * columns + c: with 3 columns, row 2, column 1 is at index 7. The
    // struct has no destructor to free the values, so BM_RawInsert does it at its end.
    std::vector<sqlite3_value *> values; // row-major, owned
};

void BM_RawInsert(benchmark::State &state)
{
    Service &s = service();
    if (!s.ready) {
        state.SkipWithError("no service");
        return;
    }
    // A synced file: its rows are the stored form the raw inserts write.
    QTemporaryDir source;
    {
        // The inner scope closes the database before its file is opened through the C API, while
        // the directory stays until the function returns.
        LocalDatabase db(source.path());
        awaitTask(db.database());
        SyncManager sync(db);
        awaitTask(sync.sync(s.auth.get()));
    }
    // The name must match the file that LocalDatabase creates in its directory.
    const QByteArray sourceFile = QDir(source.path()).filePath(QStringLiteral("tallymere.db")).toUtf8();
    sqlite3 *from = nullptr;
    sqlite3_open_v2(sourceFile.constData(), &from, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::string> schema;
    std::vector<StoredTable> tables;
    int rows = 0;
    for (const QString &table : SyncTables::tables()) {
        const std::string name = table.toStdString();
        sqlite3_stmt *stmt = nullptr;
        // Takes over the table's own CREATE statement, so that the raw file has the same columns
        // in the same order, which the INSERT without column names relies on. Indexes created
        // separately have other names and aren't copied.
        sqlite3_prepare_v2(from, ("SELECT sql FROM sqlite_master WHERE name = '" + name + "'").c_str(), -1, &stmt,
                           nullptr);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            schema.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        StoredTable stored;
        sqlite3_prepare_v2(from, ("SELECT * FROM " + name).c_str(), -1, &stmt, nullptr);
        stored.columns = sqlite3_column_count(stmt);
        // One placeholder per column: 3 columns give "?,?,?".
        std::string marks;
        for (int c = 0; c < stored.columns; ++c)
            marks += c ? ",?" : "?";
        stored.insertSql = "INSERT INTO " + name + " VALUES (" + marks + ")";
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // A column value is valid only until the statement moves on. The duplicate outlives
            // the statement and the connection, and can be bound again in every iteration.
            for (int c = 0; c < stored.columns; ++c)
                stored.values.push_back(sqlite3_value_dup(sqlite3_column_value(stmt, c)));
            ++rows;
        }
        sqlite3_finalize(stmt);
        tables.push_back(std::move(stored));
    }
    sqlite3_close(from);

    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QByteArray file = QDir(dir.path()).filePath(QStringLiteral("raw.db")).toUtf8();
        sqlite3 *to = nullptr;
        sqlite3_open(file.constData(), &to);
        // In WAL mode with synchronous set to NORMAL, a commit doesn't wait for the log to be
        // synced to disk.
        sqlite3_exec(to, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        for (const std::string &sql : schema)
            sqlite3_exec(to, sql.c_str(), nullptr, nullptr, nullptr);
        state.ResumeTiming();

        QElapsedTimer wall;
        wall.start();
        // Without one enclosing transaction each insert would commit by itself, and the commits
        // would dominate the time.
        sqlite3_exec(to, "BEGIN", nullptr, nullptr, nullptr);
        for (const StoredTable &table : tables) {
            sqlite3_stmt *insert = nullptr;
            sqlite3_prepare_v2(to, table.insertSql.c_str(), -1, &insert, nullptr);
            // Moves on by one row at a time: with 3 columns, at is 0, 3, 6. An empty table has no
            // values and skips the loop. Bind positions count from 1, hence c + 1.
            for (std::size_t at = 0; at < table.values.size(); at += std::size_t(table.columns)) {
                for (int c = 0; c < table.columns; ++c)
                    sqlite3_bind_value(insert, c + 1, table.values[at + std::size_t(c)]);
                sqlite3_step(insert);
                // A statement must be reset before it can be bound and run again. The old bindings
                // remain but the next row overwrites them all.
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
        }
        sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr);
        const double seconds = wall.nsecsElapsed() / 1e9;
        state.PauseTiming();
        // Closed outside the timing, since SQLite may copy the log back into the database file
        // when the last connection closes.
        sqlite3_close(to);
        state.ResumeTiming();
        gFigures.rawRowsPerSecond = std::max(gFigures.rawRowsPerSecond, rows / seconds);
        state.counters["rows_per_s"] = rows / seconds;
    }
    // Freed only after the loop, because every iteration binds the same values.
    for (StoredTable &table : tables)
        for (sqlite3_value *value : table.values)
            sqlite3_value_free(value);
}

// A fixed count stops the library from choosing its own number of runs, as each one needs a costly
// setup.
BENCHMARK(BM_FirstSync)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MergeOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which picks its platform then; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A value already in the environment wins over the build directory. It has to be in place
    // before the first service() call starts the server.
    if (qEnvironmentVariableIsEmpty("TALLYMERE_BINARY_DIR"))
        qputenv("TALLYMERE_BINARY_DIR", TALLYMERE_BUILD_DIR);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever is left is a mistake and ends the
    // program before any server is started.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Figures &f = gFigures;
    std::printf("\nSummary (best of the iterations)\n");
    std::printf("  service rows: %d; first sync pulled %d rows in %.0f ms\n", service().counts.total(), f.syncedRows,
                f.syncMs);
    // The ratio is the merge rate over the raw rate: 130,000 against 200,000 prints 0.65, above
    // the aim of one half. It prints 0.00 if the raw benchmark didn't run, which avoids a division
    // by zero.
    std::printf("  merge: %.0f rows/s, raw SQLite insert: %.0f rows/s, ratio %.2f\n", f.mergeRowsPerSecond,
                f.rawRowsPerSecond, f.rawRowsPerSecond > 0 ? f.mergeRowsPerSecond / f.rawRowsPerSecond : 0.0);
    std::printf("  longest UI-thread stall during the sync: %.2f ms (same timer with nothing running: %.2f ms)\n",
                f.maxStallMs, f.idleStallMs);
    std::printf("  resident memory: %.1f MB before a first sync, peak %.1f MB during it\n", f.rssBeforeKb / 1024.0,
                f.rssAfterKb / 1024.0);
    return 0;
}
