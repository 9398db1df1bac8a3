// The network views with large networks, single-threaded, drawn offscreen:
//
//   layout/N             the whole force layout of N nodes with about five
//                        relations per node (N = 200, 1,000, 5,000; all
//                        pairs up to 500 nodes, Barnes-Hut above)
//   flyOutFrame          one frame of the graph canvas (1,000 nodes, 5,000
//                        relations, 1280 x 800) in the middle of the fly-out
//   panFrame             one frame after a pan (1,000 nodes, settled,
//                        zoomed in so that names and labels are drawn)
//   panFrameAcross       the same over a long one-way drag (the scene is
//                        drawn again each time the view leaves its tile)
//   mapGroup             10,000 persons grouped into the network map's model
//   chooserFilter        a keystroke in the path chooser over 10,000 persons
//                        (case-insensitive name match, rows replaced)

#include "bench_widgets_main.h"
#include "screens/network/graph_canvas.h"
#include "screens/network/graph_layout.h"
#include "screens/network/graph_model.h"
#include "screens/network/network_map_logic.h"
#include "screens/network/network_map_model.h"
#include "screens/network/path_target_chooser.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <random>

namespace {

GraphModel::Graph network(int nodes, int relations)
{
    Json reply = Json::object();
    reply["nodes"] = Json::array();
    reply["edges"] = Json::array();
    reply["nodes"].push_back(Json{{"id", "c"}, {"name", "中心"}, {"distance", 1}});
    for (int i = 1; i < nodes - 1; ++i)
        reply["nodes"].push_back(Json{{"id", std::to_string(i)}, {"name", "联系人" + std::to_string(i)}, {"distance", 2}});
    static const char *types[] = {"friend", "colleague", "client", "classmate", "朋友", "relative"};
    std::mt19937 random(9);
    for (int e = 0; e < relations; ++e) {
        const int a = e < nodes - 2 ? e + 1 : int(random() % std::uint32_t(nodes - 2)) + 1;
        const int b = e < nodes - 2 ? int(random() % std::uint32_t(std::max(1, a))) : int(random() % std::uint32_t(nodes - 2)) + 1;
        reply["edges"].push_back(Json{{"from", std::to_string(a)}, {"to", b == 0 ? "c" : std::to_string(b)},
                                      {"type", types[e % 6]}, {"directed", e % 4 == 0}});
    }
    return GraphModel::build(reply, {QStringLiteral("me"), QStringLiteral("我")}, QStringLiteral("c"),
                             QStringLiteral("中心"), QStringLiteral("朋友"), std::nullopt);
}

void layout(benchmark::State &state)
{
    const int n = int(state.range(0));
    const GraphModel::Graph graph = network(n, n * 5);
    const QSizeF box = GraphLayout::layoutBox(GraphLayout::canvasSize({1280, 800}), n);
    std::uint32_t seed = 1;
    for (auto _ : state) {
        auto positions = GraphLayout::layout(graph, box, {.seed = seed++});
        benchmark::DoNotOptimize(positions.data());
    }
}

struct Canvas {
    GraphCanvas canvas;
    // What the backing store hands a frame: a premultiplied image.
    QImage target{1280, 800, QImage::Format_ARGB32_Premultiplied};
    void frame()
    {
        QPainter painter(&target);
        canvas.render(&painter, {}, {}, QWidget::DrawChildren);
    }
    Canvas()
    {
        GraphModel::Graph graph = network(1000, 5000);
        const QSizeF box = GraphLayout::layoutBox(GraphLayout::canvasSize({1280, 1230}), 1000);
        auto positions = GraphLayout::layout(graph, box, {.seed = 3});
        canvas.resize(1280, 800);
        canvas.setGraph(std::move(graph), std::move(positions), box);
    }
};

void flyOutFrame(benchmark::State &state)
{
    Canvas c;
    double t = 0.2;
    for (auto _ : state) {
        c.canvas.setProgress(t);
        t = t > 0.9 ? 0.2 : t + 0.01;
        c.frame();
    }
}

void panFrame(benchmark::State &state)
{
    Canvas c;
    c.canvas.setProgress(1);
    c.canvas.setView(0.8, QPointF(-400, -300));
    int step = 0;
    for (auto _ : state) {
        c.canvas.panBy(QPointF((step++ % 20) < 10 ? 12 : -12, 5 * ((step % 6) - 3)));
        c.frame();
    }
}

QList<Person> persons(int count)
{
    static const char *types[] = {"朋友", "客户", "同事", "", "家人", "驴友", "合作伙伴", "同学"};
    QList<Person> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Json p = Json::object();
        p["id"] = "p" + std::to_string(i);
        p["name"] = (i % 2 ? "Alice 王" : "bob 李") + std::to_string(i);
        p["company"] = "星云科技";
        p["my_relation_type"] = types[i % 8];
        out.append(Person(p));
    }
    return out;
}

void mapGroup(benchmark::State &state)
{
    const QList<Person> all = persons(10000);
    NetworkMapModel model;
    for (auto _ : state)
        model.setGroups(NetworkMapLogic::group(all));
}

void chooserFilter(benchmark::State &state)
{
    PathCandidateModel model;
    model.setCandidates(persons(10000));
    const QStringList keys{QStringLiteral("A"), QStringLiteral("AL"), QStringLiteral("ali"), QString()};
    int i = 0;
    for (auto _ : state)
        model.setFilter(keys[i++ % keys.size()]);
}

} // namespace

BENCHMARK(layout)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(flyOutFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(panFrame)->Unit(benchmark::kMillisecond);

// A long drag in one direction: the view leaves the drawn tile every
// ~20 frames, and those frames draw the scene again.
void panFrameAcross(benchmark::State &state)
{
    Canvas c;
    c.canvas.setProgress(1);
    c.canvas.setView(0.8, QPointF(-400, -300));
    int step = 0;
    for (auto _ : state) {
        c.canvas.panBy(QPointF((step++ / 200) % 2 ? 12 : -12, 0));
        c.frame();
    }
    state.counters["redraws"] = c.canvas.tileRenders();
}
BENCHMARK(panFrameAcross)->Unit(benchmark::kMillisecond);
BENCHMARK(mapGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(chooserFilter)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
