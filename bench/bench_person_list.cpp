// The people tab with 10,000 persons, drawn offscreen:
//
//   loadIntoModel        the provider's 10,000 persons handed to the list
//                        model (grouping by relation type, the row table)
//   regroup              the same model given a changed list again (what a
//                        provider notification after an edit costs)
//   searchKeystroke      a keystroke's result (500 matches) replacing the
//                        list, regrouped and repainted in a laid-out view
//   firstPaint           a new list view over the 10,000 rows laid out and
//                        painted for the first time (420 x 800)
//   repaintScrolled      one repaint of the view after scrolling a page

#include "bench_widgets_main.h"
#include "config/theme.h"
#include "models/person.h"
#include "screens/people/person_list_model.h"
#include "screens/people/person_list_view.h"
#include "utils/relation_types.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>

namespace {

QList<Person> makePersons(int count)
{
    static const QStringList types{QStringLiteral("朋友"), QStringLiteral("客户"), QStringLiteral("同事"),
                                   QString(), QStringLiteral("家人"), QStringLiteral("供应商"),
                                   QStringLiteral("合作伙伴"), QStringLiteral("同学"), QStringLiteral("投资人"),
                                   QStringLiteral("亲属")};
    static const QStringList surnames{QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"),
                                      QStringLiteral("刘"), QStringLiteral("陈"), QStringLiteral("杨")};
    QList<Person> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Json p = Json::object();
        p["id"] = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString();
        p["user_id"] = "bench-user";
        p["name"] = (surnames[i % surnames.size()] + QStringLiteral("同学%1").arg(i)).toStdString();
        p["company"] = QStringLiteral("星云科技%1部").arg(i % 37).toStdString();
        p["title"] = (i % 3 == 0 ? "工程师" : i % 3 == 1 ? "经理" : "");
        p["phone"] = QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')).toStdString();
        p["my_relation_type"] = types[i % types.size()].toStdString();
        p["relation_count"] = i % 5;
        p["created_at"] = "2024-05-01T09:00:00.000";
        out.append(Person(p));
    }
    return out;
}

const QList<Person> &persons()
{
    static const QList<Person> list = makePersons(10000);
    return list;
}

void loadIntoModel(benchmark::State &state)
{
    const QStringList types = RelationTypes::builtIn();
    for (auto _ : state) {
        PersonListModel model;
        model.setPersons(persons(), true, types);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = double(persons().size());
}

void regroup(benchmark::State &state)
{
    const QStringList types = RelationTypes::builtIn();
    PersonListModel model;
    // Two different lists (one person edited), handed over in turn.
    QList<Person> changed = persons();
    changed.first().set("company", "改过");
    const QList<Person> lists[2] = {persons(), changed};
    int turn = 0;
    for (auto _ : state) {
        model.setPersons(lists[turn], true, types);
        turn ^= 1;
        benchmark::DoNotOptimize(model.rowCount());
    }
}

void searchKeystroke(benchmark::State &state)
{
    PersonListModel model;
    PersonListView view(&model);
    view.resize(420, 800);
    view.show();
    model.setPersons(persons(), true, RelationTypes::builtIn());
    QPixmap canvas(view.size());
    view.render(&canvas);
    const QList<Person> matches = persons().mid(1000, 500);
    bool flip = false;
    for (auto _ : state) {
        model.setPersons(flip ? persons() : matches, false, RelationTypes::builtIn());
        flip = !flip;
        QCoreApplication::sendPostedEvents();
        view.render(&canvas);
    }
}

void firstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        PersonListModel model;
        model.setPersons(persons(), true, RelationTypes::builtIn());
        PersonListView view(&model);
        view.resize(420, 800);
        view.show();
        QPixmap canvas(view.size());
        view.render(&canvas);
        benchmark::DoNotOptimize(canvas.cacheKey());
    }
}

void repaintScrolled(benchmark::State &state)
{
    PersonListModel model;
    model.setPersons(persons(), true, RelationTypes::builtIn());
    PersonListView view(&model);
    view.resize(420, 800);
    view.show();
    QPixmap canvas(view.size());
    view.render(&canvas);
    QScrollBar *bar = view.verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value = (value + 800) % std::max(1, bar->maximum());
        bar->setValue(value);
        view.render(&canvas);
    }
}

} // namespace

BENCHMARK(loadIntoModel)->Unit(benchmark::kMillisecond);
BENCHMARK(regroup)->Unit(benchmark::kMillisecond);
BENCHMARK(searchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(firstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(repaintScrolled)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv, [] { persons(); });
}
