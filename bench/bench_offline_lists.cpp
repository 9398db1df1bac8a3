// Offline start of the three main lists: the providers load what the local
// database holds (no token), as the program does without a network.
//
//   loadPersons       10,000 cached persons through PersonProvider
//   loadTransactions  the first page (100) of 50,000 cached transactions
//                     through TransactionProvider
//   loadTasks          5,000 cached tasks through TaskProvider (reminder
//                      scheduling included)
//
// Each figure is the wall time from the call to the provider's list being
// filled, awaited from the UI thread. The resident memory with all three
// lists held is printed at the end.

#include "bench_await.h"
#include "providers/person_provider.h"
#include "providers/task_provider.h"
#include "providers/transaction_provider.h"
#include "services/local_database.h"
#include "services/local_notification_service.h"
#include "services/reminder_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

// Seeds one temporary database with generated rows, then times how each provider fills its list
// from it. Every row and every load uses the same user id. The database sits behind store(), which
// main calls once before the benchmarks so that seeding stays out of the timings. Each benchmark
// keeps its service across iterations but builds a new provider for each load. Afterwards main
// loads the three lists into providers that live until it returns, and reads the heap between the
// loads.
const QString kUser = QStringLiteral("bench-user");

using bench::awaitTask;

// Members are destroyed in reverse order, so the database goes before the temporary directory that
// holds its file.
struct Store {
    QTemporaryDir dir;
    std::unique_ptr<LocalDatabase> db;

    Store()
    {
        db = std::make_unique<LocalDatabase>(dir.path());
        std::vector<Json> persons, transactions, tasks;
        for (int i = 0; i < 10000; ++i) {
            persons.push_back(Json{{"id", "p" + std::to_string(i)}, {"user_id", kUser.toStdString()},
                                   {"name", "联系人" + std::to_string(i)}, {"company", "某某公司"},
                                   {"phone", "1380000" + std::to_string(i)}, {"tags", Json::array({"同事", "朋友"})},
                                   {"my_relation_type", "朋友"}, {"is_active", 1}});
        }
        // Every fifth row is income. The day is 10 + i % 18, so it runs from 10 to 27 and needs no
        // zero padding: i = 17 gives 27, i = 18 starts again at 10.
        for (int i = 0; i < 50000; ++i) {
            transactions.push_back(Json{{"id", "t" + std::to_string(i)}, {"user_id", kUser.toStdString()},
                                        {"direction", i % 5 ? "expense" : "income"}, {"type", "daily"},
                                        {"amount", 12.5 + i % 300}, {"description", "午饭"},
                                        {"date", "2024-03-" + std::to_string(10 + i % 18)},
                                        {"account_id", "a1"}, {"category_id", "c1"}, {"is_active", 1}});
        }
        for (int i = 0; i < 5000; ++i) {
            tasks.push_back(Json{{"id", "k" + std::to_string(i)}, {"user_id", kUser.toStdString()},
                                 {"title", "任务" + std::to_string(i)}, {"status", "pending"},
                                 {"end_date", "2024-04-" + std::to_string(10 + i % 18)},
                                 {"reminder", Json{{"type", "time"}, {"time", "09:00"}}}, {"is_active", 1}});
        }
        // All three writes are awaited here, so whoever gets a Store finds its tables filled. The
        // vectors are moved out and not used again.
        awaitTask(db->cachePersons(std::move(persons)));
        awaitTask(db->cacheTransactions(std::move(transactions)));
        awaitTask(db->cacheTasks(std::move(tasks)));
    }
};

Store &store()
{
    // Built on the first call only. That call must come after main has created the application
    // object, because seeding awaits tasks.
    static Store s;
    return s;
}

// Bytes of heap in use (allocated and not freed), in KB.
long heapInUseKb()
{
    return long(mallinfo2().uordblks / 1024);
}

// The key includes its colon: for a line "VmRSS:  2048 kB" the key is cut off, the rest trimmed to
// "2048 kB" and the first word returned as 2048. Gives -1 if the file can't be opened or has no
// such line.
long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void loadPersons(benchmark::State &state)
{
    PersonService service(store().db.get());
    for (auto _ : state) {
        PersonProvider provider(&service);
        awaitTask(provider.loadPersons(kUser, true));
        if (provider.persons().size() != 10000)
            state.SkipWithError("wrong person count");
    }
}
// Real time counts the waiting inside awaitTask, which the main thread's CPU time would leave out.
BENCHMARK(loadPersons)->Unit(benchmark::kMillisecond)->UseRealTime();

void loadTransactions(benchmark::State &state)
{
    TransactionService service(store().db.get());
    for (auto _ : state) {
        TransactionProvider provider(&service);
        awaitTask(provider.loadTransactions(kUser));
        // 50,000 rows are seeded, so the first page must come back full; any other size ends the
        // run with an error instead of a misleading time.
        if (provider.transactions().size() != TransactionProvider::kPageSize)
            state.SkipWithError("wrong transaction count");
    }
}
BENCHMARK(loadTransactions)->Unit(benchmark::kMillisecond)->UseRealTime();

void loadTasks(benchmark::State &state)
{
    TaskService service(store().db.get());
    // Built once outside the loop, these outlive each provider that is given pointers to them.
    LocalNotificationService notifications(nullptr);
    ReminderService reminders;
    for (auto _ : state) {
        TaskProvider provider(&service, &notifications, &reminders);
        awaitTask(provider.loadTasks(kUser));
        if (provider.tasks().size() != 5000)
            state.SkipWithError("wrong task count");
    }
}
BENCHMARK(loadTasks)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    store();
    // Hands heap freed after seeding back to the system, so that the resident size read next
    // doesn't include it.
    malloc_trim(0);
    const long beforeKb = statusKb("VmRSS:");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // All three lists held at once, as after an offline start.
    PersonService persons(store().db.get());
    TransactionService money(store().db.get());
    TaskService taskService(store().db.get());
    LocalNotificationService notifications(nullptr);
    ReminderService reminders;
    PersonProvider personProvider(&persons);
    TransactionProvider transactionProvider(&money);
    TaskProvider taskProvider(&taskService, &notifications, &reminders);
    malloc_trim(0);
    // The readings are cumulative, so each list's cost is the difference from the one before:
    // 10,240 KB then 30,720 KB prints 20 MB. The integer division drops fractions of a megabyte.
    const long idleKb = heapInUseKb();
    awaitTask(personProvider.loadPersons(kUser, true));
    const long personsKb = heapInUseKb();
    awaitTask(transactionProvider.loadTransactions(kUser));
    const long transactionsKb = heapInUseKb();
    awaitTask(taskProvider.loadTasks(kUser));
    const long tasksKb = heapInUseKb();
    malloc_trim(0);
    std::printf("held lists (heap in use): persons %ld MB, transactions %ld MB, tasks %ld MB; "
                "resident %ld MB after seeding, %ld MB with the lists held\n",
                (personsKb - idleKb) / 1024, (transactionsKb - personsKb) / 1024, (tasksKb - transactionsKb) / 1024,
                beforeKb / 1024, statusKb("VmRSS:") / 1024);
    return 0;
}
