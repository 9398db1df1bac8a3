// The today tab with 5,000 tasks, drawn offscreen:
//
//   loadIntoModel     the provider's 5,000 tasks handed to the task list
//                     model (scores, due texts, names, search keys: once)
//   firstPaint        a new task list view over them laid out and painted
//   searchKeystroke   a keystroke: the filter over the computed keys, the
//                     view repainted
//   statusFilter      a status choice: the same, by status
//   quadrantDecode    a 5,000-task quadrant reply parsed and its tasks
//                     normalised (the service does this on a worker thread)
//   quadrantCards     the parsed reply's tasks turned into records and
//                     handed to the four cards (on the UI thread)

#include "bench_widgets_main.h"
#include "models/task.h"
#include "screens/today/quadrant_card.h"
#include "screens/today/task_list_model.h"
#include "screens/today/task_list_view.h"
#include "screens/today/today_logic.h"
#include "utils/task_meta.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include <memory>
#include <vector>

namespace {

// A fixed day keeps the input the same on whatever date the benchmark runs: makeTask() counts its
// end dates from it and setTasks() receives it as today.
const QDate kToday(2024, 3, 5);

// Everything follows from the index, so each run gets identical tasks. The fields cycle with
// different periods, but priority and urgency share the period 3: a "high" task is always
// "not_urgent".
Json makeTask(int i)
{
    // "pending" stands twice, so of 5,000 tasks 2,000 are pending and 1,000 have each other
    // status.
    static const char *const statuses[] = {"pending", "in_progress", "completed", "pending", "cancelled"};
    static const char *const priorities[] = {"high", "medium", "low"};
    Json t = Json::object();
    // Padded to twelve digits to keep the shape of a UUID: 42 ends in 000000000042.
    t["id"] = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString();
    t["user_id"] = "bench-user";
    t["title"] = QStringLiteral("任务 %1：整理第 %2 季度的报销单据").arg(i).arg(i % 4 + 1).toStdString();
    t["description"] = QStringLiteral("描述 %1").arg(i).toStdString();
    t["status"] = statuses[i % 5];
    t["priority"] = priorities[i % 3];
    t["importance"] = i % 2 ? "important" : "unimportant";
    t["urgency"] = i % 3 ? "urgent" : "not_urgent";
    // The offset runs from -30 to +30 days, which mixes overdue, current and future tasks: index 0
    // gives 2024-02-04, index 30 gives kToday itself.
    t["end_date"] = kToday.addDays(i % 61 - 30).toString(Qt::ISODate).toStdString();
    // The braces make a JSON array with one id. The modulus must stay within the 300 entries of
    // names(), or some ids would have no name there.
    t["person_ids"] = {QStringLiteral("p%1").arg(i % 300).toStdString()};
    t["is_all_day"] = true;
    t["is_recurring"] = i % 7 == 0;
    return t;
}

// Built on the first call and then shared by reference, so the benchmarks that use it measure the
// same list without paying for its JSON.
const QList<Task> &tasks()
{
    static const QList<Task> list = [] {
        QList<Task> out;
        for (int i = 0; i < 5000; ++i)
            out.append(Task(makeTask(i)));
        return out;
    }();
    return list;
}

const TaskListLogic::PersonNames &names()
{
    static const TaskListLogic::PersonNames map = [] {
        TaskListLogic::PersonNames n;
        for (int i = 0; i < 300; ++i)
            n.insert(QStringLiteral("p%1").arg(i), QStringLiteral("联系人%1").arg(i));
        return n;
    }();
    return map;
}

void loadIntoModel(benchmark::State &state)
{
    for (auto _ : state) {
        TaskListModel model;
        model.setTasks(tasks(), names(), kToday);
        benchmark::DoNotOptimize(model.rowCount());
    }
}

void firstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        // Model and view are new in each pass, so no layout or paint result carries over from the
        // one before. The model is declared first because the view points to it and must be
        // destroyed before it.
        TaskListModel model;
        model.setTasks(tasks(), names(), kToday);
        TaskListView view(&model);
        view.resize(420, 800);
        view.show();
        QPixmap canvas(view.size());
        view.render(&canvas);
        benchmark::DoNotOptimize(canvas.cacheKey());
    }
}

void searchKeystroke(benchmark::State &state)
{
    TaskListModel model;
    model.setTasks(tasks(), names(), kToday);
    TaskListView view(&model);
    view.resize(420, 800);
    view.show();
    QPixmap canvas(view.size());
    // The first paint happens here, outside the timed loop, which leaves only the repaint after a
    // filter change to measure.
    view.render(&canvas);
    // The second text extends the first, as typing one more character does, and alternating them
    // changes the filter in every pass. Of the 300 names, 111 contain the first and 11 the second.
    const QString texts[2] = {QStringLiteral("联系人1"), QStringLiteral("联系人12")};
    int turn = 0;
    for (auto _ : state) {
        model.setFilter({}, texts[turn]);
        turn ^= 1;
        // No event loop runs here, so events queued by the filter change are delivered by hand,
        // within the measured time.
        QCoreApplication::sendPostedEvents();
        view.render(&canvas);
    }
}

void statusFilter(benchmark::State &state)
{
    TaskListModel model;
    model.setTasks(tasks(), names(), kToday);
    TaskListView view(&model);
    view.resize(420, 800);
    view.show();
    QPixmap canvas(view.size());
    // Alternates between one status and an empty one, so that no pass sets the filter already in
    // place.
    const QString statuses[2] = {QStringLiteral("completed"), QString()};
    int turn = 0;
    for (auto _ : state) {
        model.setFilter(statuses[turn], {});
        turn ^= 1;
        QCoreApplication::sendPostedEvents();
        view.render(&canvas);
    }
}

std::string quadrantBody()
{
    Json quadrants = Json::object();
    for (int q = 0; q < 4; ++q) {
        Json list = Json::array();
        // Tasks are dealt out by index, 1,250 to each quadrant, regardless of their own importance
        // and urgency fields.
        for (int i = q; i < 5000; i += 4)
            list.push_back(makeTask(i));
        quadrants[taskQuadrant(q).key.toStdString()] = Json{{"tasks", list}};
    }
    return Json{{"quadrants", quadrants}}.dump();
}

void quadrantDecode(benchmark::State &state)
{
    const std::string body = quadrantBody();
    for (auto _ : state) {
        // Parsed anew in each pass, because the normalising below changes the tasks in place and a
        // second pass would otherwise meet finished ones.
        Json reply = Json::parse(body);
        for (auto &entry : reply["quadrants"].items()) {
            for (Json &task : entry.value()["tasks"])
                normalizeEnumFieldsInPlace(task);
        }
        benchmark::DoNotOptimize(reply.size());
    }
}

void quadrantCards(benchmark::State &state)
{
    const Json reply = Json::parse(quadrantBody());
    // A reference into reply, which therefore has to live as long as the loop.
    const Json &quadrants = reply["quadrants"];
    std::vector<std::unique_ptr<QuadrantCard>> cards;
    for (int q = 0; q < 4; ++q)
        cards.push_back(std::make_unique<QuadrantCard>(q));
    for (auto _ : state) {
        // The same four cards are refilled in every pass, so their construction is not measured,
        // while replacing the previous tasks is.
        for (const auto &card : cards)
            card->setTasks(TodayLogic::quadrantTasks(quadrants, taskQuadrant(card->quadrant()).key));
        benchmark::DoNotOptimize(cards[0]->model()->rowCount());
    }
}

} // namespace

BENCHMARK(loadIntoModel)->Unit(benchmark::kMillisecond);
BENCHMARK(firstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(searchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(statusFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(quadrantDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(quadrantCards)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Calling tasks() for its side effect fills the static list before the first benchmark starts.
    return runWidgetBenchmarks(argc, argv, [] { tasks(); });
}
