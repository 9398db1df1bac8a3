// The money tab offline with 50,000 cached transactions, and a 20,000-entry
// account statement, drawn offscreen:
//
//   tabLoadOffline       the tab's own load of the whole year (all 50,000 in
//                        the period) with the service unreachable: the
//                        first page of the local copy (turned into records on
//                        the database thread), the card's sums and the
//                        earliest date in SQL there, the card and the list
//                        filled; counter stall_ms: the UI thread's longest
//                        stall
//   tabNextPage          the list scrolled to its end once more: the next
//                        page read and appended (stall_ms as above)
//   tabFrameAfterData    from the provider's last notification of a reload
//                        (first page and sums of the 50,000) to the tab
//                        painted: model rows, person names, card figures,
//                        one full paint at 600 x 900
//   statementDecode      the statement body (20,000 entries, ~3 MB) parsed
//                        into JSON (done on a worker thread by the service)
//   statementRows        the parsed statement turned into rows with their
//                        lower-cased search keys (a worker thread as well)
//   statementKeystroke   one search keystroke over the 20,000 rows: the
//                        filter and a repaint of the laid-out list (UI thread)

#include "bench_widgets_main.h"
#include "bench_await.h"
#include "bench_stall.h"

#include "context/app_context.h"
#include "providers/transaction_provider.h"
#include "controls/swipe_list_view.h"
#include "screens/money/account_logic.h"
#include "screens/money/statement_list.h"
#include "screens/money/transaction_screen.h"
#include "services/detached_tasks.h"
#include "services/fixed_token_source.h"
#include "services/local_database.h"
#include "utils/clock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString kUser = QStringLiteral("bench-user");
constexpr int kTransactions = 50000;
constexpr int kEntries = 20000;

using bench::awaitTask;

std::string day(int i)
{
    const QDate d = QDate(2024, 1, 1).addDays(i % 350);
    return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

struct Tab {
    QTemporaryDir dir;
    FixedTokenSource account{QStringLiteral("bench-token"), kUser};
    std::unique_ptr<AppContext> context;
    std::unique_ptr<TransactionScreen> screen;
    QElapsedTimer clock;
    qint64 lastChangeNs = 0;

    Tab()
    {
        // Nothing listens on port 1: every request fails at once, as offline.
        context = std::make_unique<AppContext>(AppContext::Options{
            .databaseFolder = dir.path(), .baseUrl = QStringLiteral("http://127.0.0.1:1"), .tokens = &account});
        std::vector<Json> transactions, categories, accounts, persons;
        for (int i = 0; i < 20; ++i) {
            categories.push_back(Json{{"id", "c" + std::to_string(i)}, {"name", "类别" + std::to_string(i)},
                                      {"direction", i < 15 ? "expense" : "income"}, {"is_active", 1}});
        }
        for (int i = 0; i < 5; ++i) {
            accounts.push_back(Json{{"id", "a" + std::to_string(i)}, {"user_id", kUser.toStdString()},
                                    {"name", "账户" + std::to_string(i)}, {"account_type", "cash"},
                                    {"is_active", 1}});
        }
        for (int i = 0; i < 2000; ++i) {
            persons.push_back(Json{{"id", "p" + std::to_string(i)}, {"user_id", kUser.toStdString()},
                                   {"name", "联系人" + std::to_string(i)}, {"is_active", 1}});
        }
        for (int i = 0; i < kTransactions; ++i) {
            const char *direction = i % 9 == 0 ? "transfer" : i % 5 == 0 ? "income" : "expense";
            Json t{{"id", "t" + std::to_string(i)}, {"user_id", kUser.toStdString()},
                   {"direction", direction}, {"type", "daily"}, {"amount", 12.5 + i % 300},
                   {"description", "午饭 " + std::to_string(i)}, {"date", day(i)},
                   {"account_id", "a" + std::to_string(i % 5)}, {"category_id", "c" + std::to_string(i % 20)},
                   {"person_ids", Json::array({"p" + std::to_string(i % 2000), "p" + std::to_string((i + 7) % 2000)})},
                   {"is_active", 1}};
            if (std::string(direction) == "transfer")
                t["target_account_id"] = "a" + std::to_string((i + 1) % 5);
            transactions.push_back(std::move(t));
        }
        LocalDatabase &db = context->database();
        awaitTask(db.cacheTransactionCategories(std::move(categories)));
        awaitTask(db.cacheAccounts(std::move(accounts)));
        awaitTask(db.cachePersons(std::move(persons)));
        awaitTask(db.cacheTransactions(std::move(transactions)));

        Clock::setNowForTesting(QDateTime(QDate(2024, 12, 20), QTime(10, 0)));
        clock.start();
        // Connected before the screen is built: runs before the screen's own
        // handler of the same notification.
        QObject::connect(&context->transactions(), &TransactionProvider::changed,
                         [this] { lastChangeNs = clock.nsecsElapsed(); });
        screen = std::make_unique<TransactionScreen>(*context);
        screen->resize(600, 900);
        screen->show();
        waitForStartedWork();
        screen->setPeriod({QDate(2024, 1, 1), QDate(2024, 12, 31)});
        waitForStartedWork();
    }

    static void waitForStartedWork()
    {
        while (detachedRunning() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
    }
};

Tab &tab()
{
    static Tab t;
    return t;
}

void tabLoadOffline(benchmark::State &state)
{
    Tab &t = tab();
    double worst = 0;
    for (auto _ : state) {
        worst = std::max(worst, bench::longestStall([&] { awaitTask(t.screen->tabLoad()); }));
        if (t.screen->content() != TransactionScreen::Content::List)
            state.SkipWithError("the tab shows no list");
    }
    state.counters["stall_ms"] = worst;
    state.counters["rows"] = t.context->transactions().transactions().size();
}
BENCHMARK(tabLoadOffline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void tabNextPage(benchmark::State &state)
{
    Tab &t = tab();
    TransactionProvider &provider = t.context->transactions();
    awaitTask(provider.loadTransactions(kUser, QDate(2024, 1, 1), QDate(2024, 12, 31)));
    double worst = 0;
    for (auto _ : state) {
        const qsizetype before = provider.transactions().size();
        worst = std::max(worst, bench::longestStall([&] {
            t.screen->listView()->scrollToBottom();
            emit t.screen->listView()->nearEnd();
            while (provider.isLoadingMore())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            QCoreApplication::processEvents();
        }));
        if (provider.transactions().size() <= before)
            state.SkipWithError("no page was added");
    }
    state.counters["stall_ms"] = worst;
    state.counters["rows"] = provider.transactions().size();
}
BENCHMARK(tabNextPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void tabFrameAfterData(benchmark::State &state)
{
    Tab &t = tab();
    TransactionProvider &provider = t.context->transactions();
    for (auto _ : state) {
        awaitTask(provider.loadTransactions(kUser, QDate(2024, 1, 1), QDate(2024, 12, 31)));
        const QPixmap frame = t.screen->grab();
        const qint64 painted = t.clock.nsecsElapsed();
        state.SetIterationTime(double(painted - t.lastChangeNs) / 1e9);
        benchmark::DoNotOptimize(frame.cacheKey());
    }
    state.counters["rows"] = provider.transactions().size();
}
BENCHMARK(tabFrameAfterData)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// ---- The statement ----------------------------------------------------------

const QByteArray &statementBody()
{
    static const QByteArray body = [] {
        Json entries = Json::array();
        double balance = 5000;
        for (int i = 0; i < kEntries; ++i) {
            const bool in = i % 4 == 0;
            const double amount = 10 + i % 500;
            balance += in ? amount : -amount;
            Json e{{"date", day(i) + "T12:00:00"}, {"direction", i % 11 == 0 ? "transfer" : in ? "income" : "expense"},
                   {"amount", amount}, {"running_balance", balance},
                   {"category_name", "类别" + std::to_string(i % 30)},
                   {"description", (i % 3 ? "Lunch 午饭 " : "Taxi 打车 ") + std::to_string(i)},
                   {"is_inflow", in}};
            if (i % 11 == 0)
                e["counterpart_account_name"] = "招商银行";
            entries.push_back(std::move(e));
        }
        Json statement{{"period_start_balance", 5000}, {"total_income", 1}, {"total_expense", 2},
                       {"period_end_balance", balance}, {"entries", std::move(entries)}};
        return QByteArray::fromStdString(statement.dump());
    }();
    return body;
}

void statementDecode(benchmark::State &state)
{
    const QByteArray &body = statementBody();
    for (auto _ : state) {
        Json parsed = Json::parse(body.constData(), body.constData() + body.size());
        benchmark::DoNotOptimize(parsed.size());
    }
    state.counters["MB"] = body.size() / 1e6;
}
BENCHMARK(statementDecode)->Unit(benchmark::kMillisecond);

void statementRows(benchmark::State &state)
{
    const Json parsed = Json::parse(statementBody().constData(), statementBody().constData() + statementBody().size());
    for (auto _ : state) {
        AccountLogic::Statement s = AccountLogic::buildStatement(parsed);
        if (s.rows.size() != size_t(kEntries))
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(s.rows.data());
    }
}
BENCHMARK(statementRows)->Unit(benchmark::kMillisecond);

void statementKeystroke(benchmark::State &state)
{
    const Json parsed = Json::parse(statementBody().constData(), statementBody().constData() + statementBody().size());
    auto rows = std::make_shared<const std::vector<AccountLogic::StatementRow>>(
        AccountLogic::buildStatement(parsed).rows);
    StatementModel model;
    model.setRows(rows);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.setItemDelegate(new StatementDelegate(&view));
    view.resize(1000, 800);
    view.show();
    QCoreApplication::processEvents();
    // Typing "lunch 1", one letter after the other, then erasing it.
    const QString typed = QStringLiteral("lunch 1");
    QStringList steps;
    for (int i = 1; i <= typed.size(); ++i)
        steps << typed.left(i);
    for (int i = typed.size() - 1; i >= 0; --i)
        steps << typed.left(i);
    int step = 0;
    for (auto _ : state) {
        model.setSearch(steps[step++ % steps.size()]);
        const QPixmap frame = view.viewport()->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}
BENCHMARK(statementKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv, {}, [] {
        tab().screen.reset();
        Tab::waitForStartedWork();
    });
}
