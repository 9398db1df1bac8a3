// Local database throughput.
//
//   cacheTransactions      N rows through LocalDatabase (conversions, the
//                          database thread, one transaction), awaited from
//                          the UI thread
//   rawInsert              the same rows, already in their stored form, with
//                          the SQLite C API: one prepared statement, one
//                          transaction, same file settings (the physical limit)
//   getCachedTransactions  reading N rows back with their decodings
//   uiStallDuringWrite     the longest gap between ticks of a 1 ms timer on
//                          the UI thread while N rows are written, beside
//                          the same timer on an idle loop (what the machine
//                          itself adds) and the UI thread's CPU time
//
// A summary with rows/s, the ratio to raw and the longest stall is printed
// after the benchmark table.

#include "bench_await.h"
#include "services/local_database.h"
#include "services/local_database_schema.h"
#include "services/local_database_sqlite.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Best results for one row count. BM_CacheTransactions fills the two cache fields and BM_RawInsert
// the two raw ones under the same key, so main() can set them side by side. A field left at 0
// means that benchmark did not run, for example because a filter left it out.
struct Figures {
    double cacheRowsPerSecond = 0;
    double rawRowsPerSecond = 0;
    double cacheCpuRowsPerSecond = 0; // by the database thread's CPU time
    double rawCpuRowsPerSecond = 0;   // by the inserting thread's CPU time
};
// Keyed by row count, so the summary lists the counts in ascending order.
std::map<int, Figures> gFigures;
// The two read times keep the smallest value over the iterations, while the stall, busy and write
// times below keep the largest. main() takes gReadRows or gMaxStallMs still at 0 to mean that the
// benchmark was not run.
double gReadMs = 0;
double gReadCpuMs = 0;
double gIdleStallMs = 0;
double gUiBusyMs = 0;
double gWriteMs = 0;
double gMaxStallMs = 0;
int gReadRows = 0;

using bench::awaitTask;

const char *const kDescriptions[] = {"午饭", "地铁通勤", "超市购物 牛奶 面包", "朋友聚餐", "房租", "工资"};
const char *const kTypes[] = {"business", "social", "daily", "gift", "other"};

// Builds rows from the index alone, so every run and both insert benchmarks store the same data.
// Ids are unique through the zero-padded counter, so INSERT OR REPLACE never replaces a row within
// one batch.
std::vector<Json> makeTransactions(int count)
{
    std::vector<Json> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        char id[64];
        std::snprintf(id, sizeof id, "9b2f6c1e-4d3a-4e8b-a1c2-%012d", i);
        char date[16];
        // Days stop at 28 so that the date is valid in every month: i = 30 gives month 1 + 6 and
        // day 1 + 2, "2024-07-03".
        std::snprintf(date, sizeof date, "2024-%02d-%02d", 1 + i % 12, 1 + i % 28);
        Json row = Json::object();
        row["id"] = id;
        row["user_id"] = "user-0001";
        row["person_id"] = "person-" + std::to_string(i % 500);
        row["person_ids"] = Json::array({"person-" + std::to_string(i % 500)});
        row["account_id"] = "account-" + std::to_string(i % 5);
        // Null in every row, which is what exercises the null binding in BM_RawInsert.
        row["target_account_id"] = nullptr;
        row["category_id"] = "category-" + std::to_string(i % 40);
        row["direction"] = i % 7 == 0 ? "income" : "expense";
        row["type"] = kTypes[i % 5];
        // Runs from 12.5 to 1011.5 and then repeats; i = 1234 gives 246.5.
        row["amount"] = 12.5 + (i % 1000);
        row["currency"] = "CNY";
        row["description"] = kDescriptions[i % 6];
        row["date"] = date;
        row["category"] = "餐饮";
        row["tags"] = Json::array({"日常"});
        row["is_active"] = true;
        row["created_at"] = "2024-03-05T14:07:09.120000";
        row["updated_at"] = "2024-03-05T14:07:09.120000";
        rows.push_back(std::move(row));
    }
    return rows;
}

// Generates the rows for a count once and returns a reference to the kept vector, which stays
// valid when other counts are added to the map. A caller that wants to move the rows away must
// copy them first, or later callers would find them emptied.
std::vector<Json> &rowsFor(int count)
{
    static std::map<int, std::vector<Json>> cache;
    auto it = cache.find(count);
    if (it == cache.end())
        it = cache.emplace(count, makeTransactions(count)).first;
    return it->second;
}

// Counts only the CPU time of the thread that calls it, so it has to run on the thread being
// measured. Time spent blocked or waiting does not show up.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU time of the database thread so far (measured on that thread, queued
// like any routine).
double dbThreadCpuSeconds(LocalDatabase &db)
{
    auto measure = [](LocalStore &) { return threadCpuSeconds(); };
    return awaitTask(db.run(measure));
}

// The steady clock is not affected by changes to the system time, so the difference cannot go
// negative.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes into a fresh database in a fresh folder on each iteration, so no run replaces rows left
// by an earlier one. Wall time is taken here on the calling thread, while CPU time is asked of the
// database thread before and after the write.
void BM_CacheTransactions(benchmark::State &state)
{
    const int count = int(state.range(0));
    double best = 0;
    double bestCpu = 0;
    // The folder is declared before the database so that, on leaving the function, the database is
    // destroyed first and its file is still in place.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<LocalDatabase> db;
    for (auto _ : state) {
        state.PauseTiming();
        dir = std::make_unique<QTemporaryDir>();
        db = std::make_unique<LocalDatabase>(dir->path());
        awaitTask(db->database());
        // A copy made while the timing is paused; the timed call then moves it, so neither the
        // generation nor the copy is counted.
        std::vector<Json> rows = rowsFor(count);
        const double cpuBefore = dbThreadCpuSeconds(*db);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        awaitTask(db->cacheTransactions(std::move(rows)));
        const double seconds = secondsSince(start);
        // The highest rate is the fastest iteration: 10,000 rows in 0.05 s give 200,000 rows/s.
        best = std::max(best, count / seconds);

        state.PauseTiming();
        // Reading the CPU time is itself a trip through the database thread's queue, so it is done
        // with the timing paused.
        bestCpu = std::max(bestCpu, count / (dbThreadCpuSeconds(*db) - cpuBefore));
        state.ResumeTiming();

        // Closing the file and removing the folder stay outside the timing.
        state.PauseTiming();
        db.reset();
        dir.reset();
        state.ResumeTiming();
    }
    gFigures[count].cacheRowsPerSecond = best;
    gFigures[count].cacheCpuRowsPerSecond = bestCpu;
    // This counter is averaged over all the iterations by the library, so it can be lower than the
    // best rate kept in gFigures.
    state.counters["rows_per_s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}

// The rows in their stored form, ready to bind.
struct RawRow {
    std::vector<std::string> texts; // one per column, in kRawColumns order
    std::vector<bool> isNull;
    double amount;
    int isActive;
};

// The order matters: BM_RawInsert picks out "amount" by index 9 and "is_active" by index 15.
// Adding or moving a column means adjusting those two numbers.
const char *const kRawColumns[] = {"id", "user_id", "person_id", "person_ids", "account_id", "target_account_id",
                                   "category_id", "direction", "type", "amount", "currency", "description",
                                   "date", "category", "tags", "is_active", "created_at", "updated_at"};

// Flattens each JSON row to what SQLite binds. Arrays become their JSON text, such as
// ["person-3"], and numbers, booleans and nulls still push an empty string, so that texts and
// isNull stay aligned with the column index. A missing key makes at() throw.
std::vector<RawRow> rawRows(const std::vector<Json> &rows)
{
    std::vector<RawRow> out;
    out.reserve(rows.size());
    for (const Json &row : rows) {
        RawRow r;
        for (const char *column : kRawColumns) {
            const Json &v = row.at(column);
            r.isNull.push_back(v.is_null());
            if (v.is_string())
                r.texts.push_back(v.get<std::string>());
            else if (v.is_array())
                r.texts.push_back(v.dump());
            else
                r.texts.emplace_back();
        }
        r.amount = row.at("amount").get<double>();
        r.isActive = row.at("is_active").get<bool>() ? 1 : 0;
        out.push_back(std::move(r));
    }
    return out;
}

void BM_RawInsert(benchmark::State &state)
{
    const int count = int(state.range(0));
    // Converted before the loop, so the raw figure holds no JSON work. The vector also outlives
    // every statement that binds its strings.
    const std::vector<RawRow> rows = rawRows(rowsFor(count));
    double best = 0;
    double bestCpu = 0;
    std::unique_ptr<QTemporaryDir> dir;
    for (auto _ : state) {
        state.PauseTiming();
        dir = std::make_unique<QTemporaryDir>();
        auto db = std::make_unique<SqliteConnection>(dir->filePath("raw.db"));
        db->exec("PRAGMA journal_mode = WAL");
        db->exec("PRAGMA synchronous = NORMAL");
        LocalSchema::create(*db);
        // Builds "INSERT OR REPLACE INTO transactions (id, user_id, ...) VALUES (?, ?, ...)".
        // marks is still empty at the first column only, which is how both lists know when to
        // leave out the comma.
        std::string sql = "INSERT OR REPLACE INTO transactions (";
        std::string marks;
        for (const char *column : kRawColumns) {
            sql += std::string(marks.empty() ? "" : ", ") + column;
            marks += marks.empty() ? "?" : ", ?";
        }
        sql += ") VALUES (" + marks + ")";
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = threadCpuSeconds();
        sqlite3 *h = db->handle();
        // One explicit transaction around all the rows; without it SQLite would commit after every
        // insert. IMMEDIATE takes the write lock here rather than at the first insert.
        sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(h, sql.c_str(), -1, &stmt, nullptr);
        for (const RawRow &r : rows) {
            // SQLite numbers its parameters from 1, hence c + 1. Text is bound with SQLITE_STATIC,
            // so SQLite makes no copy and the strings in rows must stay unchanged until the
            // statement is done with them.
            for (int c = 0; c < int(std::size(kRawColumns)); ++c) {
                if (c == 9)
                    sqlite3_bind_double(stmt, c + 1, r.amount);
                else if (c == 15)
                    sqlite3_bind_int(stmt, c + 1, r.isActive);
                else if (r.isNull[std::size_t(c)])
                    sqlite3_bind_null(stmt, c + 1);
                else
                    sqlite3_bind_text(stmt, c + 1, r.texts[std::size_t(c)].data(), int(r.texts[std::size_t(c)].size()),
                                      SQLITE_STATIC);
            }
            if (sqlite3_step(stmt) != SQLITE_DONE)
                state.SkipWithError("raw insert failed");
            // Makes the statement ready to run again. A reset keeps the old bindings, but each
            // column is bound anew for the next row, so no value carries over.
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        // The commit belongs to the timed span, since writing the transaction out is part of the
        // cost being compared.
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        const double seconds = secondsSince(start);
        best = std::max(best, count / seconds);
        // SQLite runs on the calling thread here, so its CPU time can be read directly, without
        // the queued call BM_CacheTransactions needs.
        bestCpu = std::max(bestCpu, count / (threadCpuSeconds() - cpuBefore));

        state.PauseTiming();
        db.reset();
        dir.reset();
        state.ResumeTiming();
    }
    gFigures[count].rawRowsPerSecond = best;
    gFigures[count].rawCpuRowsPerSecond = bestCpu;
    state.counters["rows_per_s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}

// Fills one database before the loop and reads it back in each iteration, so the write is never
// part of the figures.
void BM_GetCachedTransactions(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    LocalDatabase db(dir.path());
    awaitTask(db.cacheTransactions(rowsFor(count)));
    double best = 1e9;
    double bestCpu = 1e9;
    std::size_t read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double cpuBefore = dbThreadCpuSeconds(db);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        std::vector<Json> rows = awaitTask(db.getCachedTransactions(QStringLiteral("user-0001")));
        best = std::min(best, secondsSince(start) * 1000.0);
        read = rows.size();
        state.PauseTiming();
        bestCpu = std::min(bestCpu, (dbThreadCpuSeconds(db) - cpuBefore) * 1000.0);
        // Frees the JSON rows while the timing is paused, so that destroying them is not counted
        // as reading.
        rows.clear();
        state.ResumeTiming();
    }
    gReadCpuMs = bestCpu;
    // Guards the figures against a read that returns too few or too many rows; the count checked
    // is that of the last iteration.
    if (read != std::size_t(count))
        state.SkipWithError("wrong number of rows read");
    gReadMs = best;
    gReadRows = int(read);
    state.counters["rows"] = double(read);
}

// Runs a 1 ms timer on the UI thread while awaitTask() keeps the event loop turning, and takes the
// longest time between two ticks as the stall. Ticks at 1, 2 and 9 ms would give a stall of 7 ms;
// about 1 ms is the floor, as that is the interval.
void BM_UiStallDuringWrite(benchmark::State &state)
{
    const int count = int(state.range(0));
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        LocalDatabase db(dir.path());
        awaitTask(db.database());
        std::vector<Json> rows = rowsFor(count);
        state.ResumeTiming();

        QElapsedTimer sinceTick;
        double maxGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            maxGap = std::max(maxGap, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        sinceTick.start();
        ticker.start();
        QElapsedTimer writing;
        writing.start();
        const double uiCpuBefore = threadCpuSeconds();
        awaitTask(db.cacheTransactions(std::move(rows)));
        // Includes the tick handler's own time, since it runs on this thread too.
        gUiBusyMs = std::max(gUiBusyMs, (threadCpuSeconds() - uiCpuBefore) * 1000.0);
        const qint64 writeMs = writing.elapsed();
        gWriteMs = std::max(gWriteMs, double(writeMs));
        ticker.stop();
        // Counts the stretch from the last tick to the end of the write, which no tick would
        // otherwise report.
        maxGap = std::max(maxGap, sinceTick.nsecsElapsed() / 1e6);
        worst = std::max(worst, maxGap);

        // The same timer for as long with nothing running: what the machine
        // itself adds (other processes, the scheduler).
        state.PauseTiming();
        double idleGap = 0;
        // The first handler must go before the second is connected. Handlers run in connection
        // order, so it would restart sinceTick just before the idle handler read it, and the idle
        // gaps would come out near zero.
        QObject::disconnect(&ticker, nullptr, nullptr, nullptr);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            idleGap = std::max(idleGap, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        QEventLoop idle;
        QTimer::singleShot(int(writeMs), &idle, &QEventLoop::quit);
        // Restarted so that the setup since the write does not count as the first idle gap.
        sinceTick.restart();
        ticker.start();
        idle.exec();
        ticker.stop();
        gIdleStallMs = std::max(gIdleStallMs, idleGap);
        state.ResumeTiming();
    }
    gMaxStallMs = worst;
    state.counters["max_stall_ms"] = worst;
}

// Wall time: the work runs on the database thread, not the benchmark's.
BENCHMARK(BM_CacheTransactions)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawInsert)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GetCachedTransactions)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// The summary in main() names 50,000 rows in its text for this benchmark, so the two have to
// change together.
BENCHMARK(BM_UiStallDuringWrite)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

// Runs the benchmarks and prints the summary from the globals they filled. The application object
// has to exist first, because awaitTask() and the timers depend on Qt's event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Removes the library's own flags from argv, so whatever is left over is reported as
    // unrecognized and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nSummary (best of the iterations)\n");
    for (const auto &[count, f] : gFigures) {
        // Both rates are needed for a ratio, and the check also avoids dividing by zero. 150,000
        // rows/s against 300,000 raw prints 0.50; 1.00 would mean no cost over plain SQLite.
        if (f.cacheRowsPerSecond > 0 && f.rawRowsPerSecond > 0) {
            std::printf("  %6d rows, wall time: cacheTransactions %9.0f rows/s, raw SQLite %9.0f rows/s, ratio %.2f\n",
                        count, f.cacheRowsPerSecond, f.rawRowsPerSecond, f.cacheRowsPerSecond / f.rawRowsPerSecond);
            std::printf("  %6d rows, thread CPU: cacheTransactions %9.0f rows/s, raw SQLite %9.0f rows/s, ratio %.2f\n",
                        count, f.cacheCpuRowsPerSecond, f.rawCpuRowsPerSecond,
                        f.cacheCpuRowsPerSecond / f.rawCpuRowsPerSecond);
        }
    }
    if (gReadRows > 0)
        std::printf("  getCachedTransactions: %d rows in %.1f ms (database thread CPU %.1f ms)\n", gReadRows, gReadMs,
                    gReadCpuMs);
    if (gMaxStallMs > 0) {
        std::printf("  longest UI-thread stall during a 50,000-row write: %.2f ms (same timer with nothing running: "
                    "%.2f ms)\n",
                    gMaxStallMs, gIdleStallMs);
        std::printf("  UI thread CPU time during that write (%.0f ms long): %.2f ms, timer ticks included\n", gWriteMs,
                    gUiBusyMs);
    }
    return 0;
}
