// The guide's spotlight resting over the today tab with 5,000 tasks
// (offline, from the local copy), drawn offscreen, nothing moving: the CPU
// time the UI thread spends over 10 seconds, with the guide shown and, for
// comparison, without it. Run on one core:
//
//   taskset -c 1 build/bench/bench_guide_idle
//
// Counters: cpu_ms (UI-thread CPU time in the 10 s), cpu_pct (of one core),
// paints (times the spotlight was drawn in the 10 s).

#include "bench_widgets_main.h"
#include "bench_await.h"

#include "context/app_context.h"
#include "controls/overlay_layer.h"
#include "controls/page_stack.h"
#include "providers/onboarding_provider.h"
#include "screens/main_screen.h"
#include "screens/onboarding/onboarding_host.h"
#include "screens/today/quadrant_card.h"
#include "screens/today/today_screen.h"
#include "services/detached_tasks.h"
#include "services/fixed_token_source.h"
#include "services/local_database.h"
#include "utils/onboarding_scenarios.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>
#include <memory>

namespace {

const QString kUser = QStringLiteral("bench-user");
constexpr int kTasks = 5000;
constexpr int kWindowMs = 10000;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Screen {
    QTemporaryDir dir;
    FixedTokenSource account{QStringLiteral("bench-token"), kUser};
    std::unique_ptr<AppContext> context;
    std::unique_ptr<QWidget> window;
    PageStack *stack = nullptr;
    OnboardingHost *host = nullptr;
    MainScreen *main = nullptr;

    Screen()
    {
        // Nothing listens on port 1: every request fails at once, as offline.
        context = std::make_unique<AppContext>(AppContext::Options{
            .databaseFolder = dir.path(), .baseUrl = QStringLiteral("http://127.0.0.1:1"), .tokens = &account});
        std::vector<Json> tasks;
        static const char *const statuses[] = {"pending", "in_progress", "pending"};
        for (int i = 0; i < kTasks; ++i) {
            tasks.push_back(Json{{"id", "t" + std::to_string(i)}, {"user_id", kUser.toStdString()},
                                 {"title", "任务 " + std::to_string(i) + "：整理报销单据"},
                                 {"status", statuses[i % 3]}, {"priority", i % 2 ? "high" : "low"},
                                 {"importance", i % 2 ? "important" : "unimportant"},
                                 {"urgency", i % 3 ? "urgent" : "not_urgent"}, {"is_all_day", true},
                                 {"is_active", 1}});
        }
        bench::awaitTask(context->database().cacheTasks(std::move(tasks)));

        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        stack = new PageStack({}, window.get());
        stack->setGeometry(window->rect());
        auto *layer = new OverlayLayer(QStringLiteral("guideLayer"), window.get());
        layer->setGeometry(window->rect());
        host = new OnboardingHost(*context, stack);
        layer->setContent(host);
        layer->raise();
        window->show();
        main = new MainScreen(*context);
        stack->push(main, QStringLiteral("/home"));
        // The today tab's quadrants arrive from the local copy.
        auto *today = qobject_cast<TodayScreen *>(main->tabScreen(0));
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (today && today->quadrants() && detachedRunning() == 0)
                break;
        }
        // A new user: the guide centre opened over the tab; leave it.
        if (stack->currentPage() != main)
            stack->pop();
        if (!today || !today->quadrants())
            qWarning("bench_guide_idle: the today tab did not load its quadrants");
        else
            qInfo("bench_guide_idle: quadrants of %lld, %lld, %lld and %lld tasks",
                  qlonglong((*today->quadrants())[0].size()), qlonglong((*today->quadrants())[1].size()),
                  qlonglong((*today->quadrants())[2].size()), qlonglong((*today->quadrants())[3].size()));
    }
};

Screen &screen()
{
    static Screen s;
    return s;
}

void measure(benchmark::State &state, bool guide)
{
    Screen &s = screen();
    OnboardingProvider &provider = s.context->onboarding();
    if (guide)
        provider.start(OnboardingScenarios::taskModule()); // "task.add" on the today tab
    else
        provider.stop();
    runEvents(1500); // the fade and the loads settle
    const int paintsBefore = s.host->overlay() ? s.host->overlay()->paintCount() : 0;
    double cpu = 0;
    for (auto _ : state) {
        const double start = threadCpuMs();
        runEvents(kWindowMs);
        cpu = threadCpuMs() - start;
        state.SetIterationTime(kWindowMs / 1000.0);
    }
    state.counters["cpu_ms"] = cpu;
    state.counters["cpu_pct"] = cpu / kWindowMs * 100.0;
    state.counters["paints"] = s.host->overlay() ? s.host->overlay()->paintCount() - paintsBefore : 0;
    state.counters["hole"] = s.host->overlay() && s.host->overlay()->currentLayout().hole ? 1 : 0;
    state.counters["placement"] = s.host->overlay() ? int(s.host->overlay()->placement()) : -1;
}

void guideShown(benchmark::State &state) { measure(state, true); }
void guideStopped(benchmark::State &state) { measure(state, false); }

BENCHMARK(guideShown)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(guideStopped)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv, {}, [] {
        screen().context->onboarding().stop();
        screen().window.reset();
        QDeadlineTimer deadline(10000);
        while (detachedRunning() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    });
}
