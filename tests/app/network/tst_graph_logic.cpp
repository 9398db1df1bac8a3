// The relationship graph without widgets: building it from the network
// reply, the force layout, hit-testing, arrowheads and the node texts.

#include "screens/network/graph_layout.h"
#include "screens/network/graph_model.h"

#include <QTest>

#include <atomic>
#include <cmath>

using GraphModel::Graph;

// QTest keeps column values in QVariant, so a type of our own must be declared before addColumn()
// and QFETCH can use it.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(GraphModel::TypeFilter)

namespace {

// The text must be valid JSON, because the result is dereferenced unchecked. Any JSON value will
// do, so an array can be used to test a reply of the wrong shape.
Json parse(const char *text) { return *parseJson(text); }

// "from>to:type" for every edge, in order.
QStringList edgeList(const Graph &g)
{
    // An edge stores positions in g.nodes, not ids. Writing the ids out lets the expected lists
    // stay readable and also shows that the positions point at the right nodes.
    QStringList out;
    for (const GraphModel::Edge &e : g.edges)
        out << g.nodes[std::size_t(e.from)].id + QLatin1Char('>') + g.nodes[std::size_t(e.to)].id
                   + QLatin1Char(':') + e.type;
    return out;
}

QStringList nodeIds(const Graph &g)
{
    QStringList out;
    for (const GraphModel::Node &n : g.nodes)
        out << n.id;
    return out;
}

const GraphModel::Me kMe{QStringLiteral("u1"), QStringLiteral("小王")};

// A connected test graph of n nodes and n - 1 edges without any randomness: node 0 is the user,
// node 1 the centre, and each later node hangs on an earlier one. Up to node 3 that is the node
// just before; after it, i % 3 is taken off as well, so node 4 joins 3 - 1 = 2, node 5 joins 4 - 2
// = 2 and node 6 joins 5 - 0 = 5. The branches give the layout more to do than a plain line.
Graph chain(int n)
{
    Graph g;
    for (int i = 0; i < n; ++i) {
        GraphModel::Node node;
        node.id = QString::number(i);
        node.isMe = i == 0;
        node.isCentre = i == 1;
        g.nodes.push_back(node);
        if (i > 0)
            g.edges.push_back({i - 1 - (i > 3 ? i % 3 : 0), i, QStringLiteral("friend"), {}, false});
    }
    return g;
}

} // namespace

// QTest runs a slot ending in _data first and then calls the slot of the same name once for each
// row, so the two must be changed together.
class TstGraphLogic : public QObject {
    Q_OBJECT

private slots:
    void build_data();
    void build();
    void buildKeepsReplyFields();
    void me_data();
    void me();
    void legendAndFilterChoices();
    void filterFromSelection_data();
    void filterFromSelection();
    void texts_data();
    void texts();
    void twoNodesMeBelowCentreAbove();
    void everyNodeInsideTheBox_data();
    void everyNodeInsideTheBox();
    void sameSeedSameLayout();
    void coincidentStartsSeparate();
    void barnesHutStaysCloseToAllPairs();
    void cancelledLayoutGivesNothing();
    void clampRange_data();
    void clampRange();
    void hitTest_data();
    void hitTest();
    void arrowTipOnTheRim();
    void animatedPositions();
};

// Each row is one reply built around the centre "c" for the user "u1". The expected edges begin
// with the user's own edge to the centre, which is made from the arguments and not from the reply.
void TstGraphLogic::build_data()
{
    QTest::addColumn<Json>("reply");
    QTest::addColumn<QString>("myType");
    QTest::addColumn<GraphModel::TypeFilter>("filter");
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<QStringList>("edges");
    QTest::addColumn<QString>("userEdgeLabel");
    QTest::addColumn<QStringList>("extraTypes");

    // Holds no set, which means every edge is kept. This is not the same as an empty selection of
    // types.
    const GraphModel::TypeFilter all;
    const Json base = parse(R"({"nodes":[{"id":"c","name":"老李"},{"id":"a","name":"阿明"},{"id":"b","name":"小白"}],
        "edges":[{"from":"c","to":"a","type":"friend"},{"from":"a","to":"b","type":"colleague"},
                 {"from":"c","to":"b","type":null}]})");

    // The last edge of the base reply has a null type and comes out as "other". The user node goes
    // in front of the reply's nodes, which keep their order.
    QTest::newRow("user edge first, then reply edges in order")
        << base << QStringLiteral("朋友") << all << QStringList{"u1", "c", "a", "b"}
        << QStringList{"u1>c:my_relation", "c>a:friend", "a>b:colleague", "c>b:other"} << QStringLiteral("朋友")
        << QStringList{};
    QTest::newRow("no type: the user edge reads 联系人")
        << base << QString() << all << QStringList{"u1", "c", "a", "b"}
        << QStringList{"u1>c:my_relation", "c>a:friend", "a>b:colleague", "c>b:other"} << QStringLiteral("联系人")
        << QStringList{};
    // The user's edge to the centre stands for both dropped edges, whichever way they point, so
    // the pair is not drawn twice.
    QTest::newRow("edges touching the user are dropped, the user node is not repeated")
        << parse(R"({"nodes":[{"id":"u1","name":"我自己"},{"id":"c"}],
                     "edges":[{"from":"u1","to":"c","type":"friend"},{"from":"c","to":"u1","type":"client"}]})")
        << QString() << all << QStringList{"u1", "c"} << QStringList{"u1>c:my_relation"}
        << QStringLiteral("联系人") << QStringList{};
    // The my_relation edge stays although the set does not name it, so the user remains joined to
    // the centre under this filter. Node "b" stays too, now without an edge.
    QTest::newRow("filter keeps every node and only its edges")
        << base << QString() << GraphModel::TypeFilter(QSet<QString>{"friend"}) << QStringList{"u1", "c", "a", "b"}
        << QStringList{"u1>c:my_relation", "c>a:friend"} << QStringLiteral("联系人") << QStringList{};
    QTest::newRow("two chips keep both types")
        << base << QString() << GraphModel::TypeFilter(QSet<QString>{"friend", "other"})
        << QStringList{"u1", "c", "a", "b"} << QStringList{"u1>c:my_relation", "c>a:friend", "c>b:other"}
        << QStringLiteral("联系人") << QStringList{};
    // Of five nodes only "c" and the first "a" remain: a missing id and an empty id are both
    // refused, and a repeated id keeps the first entry. An edge goes when its end is unknown
    // ("ghost") or when "to" is missing altogether.
    QTest::newRow("edges with a missing end and nodes without id are dropped")
        << parse(R"({"nodes":[{"id":"c"},{"name":"无名"},{"id":""},{"id":"a"},{"id":"a","name":"again"}],
                     "edges":[{"from":"c","to":"ghost","type":"friend"},{"from":"a","type":"friend"},
                              {"from":"c","to":"a","type":"friend"}]})")
        << QString() << all << QStringList{"u1", "c", "a"} << QStringList{"u1>c:my_relation", "c>a:friend"}
        << QStringLiteral("联系人") << QStringList{};
    QTest::newRow("type names of the editor map to edge values; own names stay")
        << parse(R"({"nodes":[{"id":"c"},{"id":"a"},{"id":"b"}],
                     "edges":[{"from":"c","to":"a","type":"朋友"},{"from":"a","to":"b","type":"驴友"},
                              {"from":"b","to":"c","type":"客户"}]})")
        << QString() << all << QStringList{"u1", "c", "a", "b"}
        << QStringList{"u1>c:my_relation", "c>a:friend", "a>b:驴友", "b>c:client"} << QStringLiteral("联系人")
        << QStringList{"驴友"};
    // The name is mapped before the filter looks at it, so 朋友 passes a set that holds "friend".
    // The extra types are gathered regardless of the filter; otherwise a filtered-out type would
    // vanish from the choices and could not be picked again.
    QTest::newRow("a mapped name is filtered as its value; own names are listed even when filtered out")
        << parse(R"({"nodes":[{"id":"c"},{"id":"a"},{"id":"b"}],
                     "edges":[{"from":"c","to":"a","type":"朋友"},{"from":"a","to":"b","type":"驴友"}]})")
        << QString() << GraphModel::TypeFilter(QSet<QString>{"friend"}) << QStringList{"u1", "c", "a", "b"}
        << QStringList{"u1>c:my_relation", "c>a:friend"} << QStringLiteral("联系人") << QStringList{"驴友"};
    // The added centre goes behind the reply's nodes, so it is at position 2 here, and the user
    // edge has to point there rather than at position 1.
    QTest::newRow("centre missing from the reply is added")
        << parse(R"({"nodes":[{"id":"a"}],"edges":[]})") << QStringLiteral("同事") << all
        << QStringList{"u1", "a", "c"} << QStringList{"u1>c:my_relation"} << QStringLiteral("同事") << QStringList{};
    // An array has neither "nodes" nor "edges", so it counts as an empty reply, and the user and
    // the centre are still there.
    QTest::newRow("reply that is no object")
        << parse(R"([1,2])") << QString() << all << QStringList{"u1", "c"} << QStringList{"u1>c:my_relation"}
        << QStringLiteral("联系人") << QStringList{};
}

void TstGraphLogic::build()
{
    QFETCH(Json, reply);
    QFETCH(QString, myType);
    QFETCH(GraphModel::TypeFilter, filter);
    const Graph g = GraphModel::build(reply, kMe, QStringLiteral("c"), QStringLiteral("老李"), myType, filter);
    QFETCH(QStringList, nodes);
    QCOMPARE(nodeIds(g), nodes);
    QFETCH(QStringList, edges);
    QCOMPARE(edgeList(g), edges);
    QFETCH(QString, userEdgeLabel);
    // front() needs at least one edge. A failed QCOMPARE leaves the method, so the comparison of
    // the edge lists above has already made sure of that.
    QCOMPARE(g.edges.front().label, userEdgeLabel);
    QFETCH(QStringList, extraTypes);
    QCOMPARE(g.extraTypes, extraTypes);
    // Exactly one "me" and one centre.
    QCOMPARE(std::count_if(g.nodes.begin(), g.nodes.end(), [](const auto &n) { return n.isMe; }), 1);
    QCOMPARE(std::count_if(g.nodes.begin(), g.nodes.end(), [](const auto &n) { return n.isCentre; }), 1);
    QVERIFY(g.nodes.front().isMe);
}

void TstGraphLogic::buildKeepsReplyFields()
{
    // The id is a number both in the node and in "from", and both must become the text "7" for the
    // edge to find its end. The centre is left out of the nodes on purpose, so its name and
    // distance have to come from build() itself.
    const Json reply = parse(R"({"nodes":[{"id":7,"name":null,"company":"星辰","phone":"138","distance":2}],
        "edges":[{"from":7,"to":"c","type":"朋友","label":"","directed":true}]})");
    const Graph g = GraphModel::build(reply, kMe, QStringLiteral("c"), QStringLiteral("老李"), {}, std::nullopt);
    QCOMPARE(nodeIds(g), (QStringList{"u1", "7", "c"}));
    const GraphModel::Node &n = g.nodes[1];
    // A null name becomes "?", so later code has something to show.
    QCOMPARE(n.name, QStringLiteral("?"));
    QCOMPARE(n.company, std::optional<QString>(QStringLiteral("星辰")));
    QCOMPARE(jStr(n.data["phone"]), QStringLiteral("138"));
    const GraphModel::Node &centre = g.nodes[2];
    QVERIFY(centre.isCentre);
    QCOMPARE(centre.name, QStringLiteral("老李"));
    // The reply gives no distance for the added centre or for the user; build() fills in 1 and 0.
    QCOMPARE(jStr(centre.data["distance"]), QStringLiteral("1"));
    QCOMPARE(jStr(g.nodes[0].data["distance"]), QStringLiteral("0"));
    // Position 0 is the user's own edge, so the edge of the reply is at 1.
    const GraphModel::Edge &e = g.edges[1];
    QVERIFY(e.directed);
    QCOMPARE(e.type, QStringLiteral("friend"));
    // An empty label shows the type's label; the colour is the value's.
    QCOMPARE(GraphModel::edgeText(e), QStringLiteral("朋友"));
    QCOMPARE(GraphModel::edgeColor(e.type), QColor(0xFF4CAF50));
    // A type of the user's own has no label to look up: it gets this colour and shows its own name
    // as the text.
    QCOMPARE(GraphModel::edgeColor(QStringLiteral("驴友")), QColor(0xFF607D8B));
    QCOMPARE(GraphModel::edgeText({0, 1, QStringLiteral("驴友"), {}, false}), QStringLiteral("驴友"));
}

void TstGraphLogic::me_data()
{
    QTest::addColumn<Json>("user");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    // A numeric id is turned into text. The plain literals fit the QString columns because QTest
    // converts const char * to QString.
    QTest::newRow("name") << parse(R"({"id":12,"name":"王五","username":"ww"})") << "12" << "王五";
    // An empty name counts as missing, so the username takes its place.
    QTest::newRow("username when no name") << parse(R"({"id":"u9","name":"","username":"ww"})") << "u9" << "ww";
    QTest::newRow("nothing") << parse(R"({})") << "me" << "我";
    QTest::newRow("no user") << Json() << "me" << "我";
}

void TstGraphLogic::me()
{
    QFETCH(Json, user);
    // A null in the row stands for having no user at all, which is passed as nullopt; the row with
    // {} covers a user that exists but has no fields. Both must give the same fallback id and
    // name.
    const GraphModel::Me me = GraphModel::meFromUser(user.is_null() ? std::nullopt : std::optional<Json>(user));
    QTEST(me.id, "id");
    QTEST(me.name, "name");
}

void TstGraphLogic::legendAndFilterChoices()
{
    const QStringList extra{QStringLiteral("驴友")};
    const QStringList chips = GraphModel::filterChoices(extra);
    // my_relation, eight built-in types and the one extra type make 10. The legend without a
    // filter leaves out my_relation, which gives 9.
    QCOMPARE(chips.size(), 10);
    QCOMPARE(chips.first(), QStringLiteral("my_relation"));
    QCOMPARE(chips.last(), QStringLiteral("驴友"));
    const QStringList legend = GraphModel::legendEntries(extra, std::nullopt);
    QCOMPARE(legend.size(), 9);
    QVERIFY(!legend.contains(QStringLiteral("my_relation")));
    QCOMPARE(legend.last(), QStringLiteral("驴友"));
    // A filter shows only the chosen entries, in chip order.
    QCOMPARE(GraphModel::legendEntries(extra, QSet<QString>{"驴友", "friend"}), (QStringList{"friend", "驴友"}));
}

void TstGraphLogic::filterFromSelection_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<GraphModel::TypeFilter>("expected");
    const QStringList chips = GraphModel::filterChoices({});
    // Choosing everything and choosing nothing both mean no filter, so clearing the last chip
    // brings all edges back instead of hiding them.
    QTest::newRow("all selected: no filter") << chips << GraphModel::TypeFilter();
    QTest::newRow("none selected: no filter") << QStringList{} << GraphModel::TypeFilter();
    QTest::newRow("one") << QStringList{"friend"} << GraphModel::TypeFilter(QSet<QString>{"friend"});
    // The selection lists the types in another order than the expected set; only membership
    // counts.
    QTest::newRow("two keep both") << QStringList{"client", "friend"}
                                   << GraphModel::TypeFilter(QSet<QString>{"friend", "client"});
    // "nope" is not among the choices. Once it is ignored nothing is left, and that is treated
    // like an empty selection.
    QTest::newRow("unknown chips are ignored") << QStringList{"nope"} << GraphModel::TypeFilter();
}

void TstGraphLogic::filterFromSelection()
{
    QFETCH(QStringList, selected);
    QFETCH(GraphModel::TypeFilter, expected);
    // Passed as a set, so neither order nor repeats in the selection can matter.
    const QSet<QString> set(selected.begin(), selected.end());
    QCOMPARE(GraphModel::filterFromSelection(GraphModel::filterChoices({}), set), expected);
}

void TstGraphLogic::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isMe");
    QTest::addColumn<bool>("isCentre");
    QTest::addColumn<QString>("disc");
    // The user's disc reads 我 whatever the name is.
    QTest::newRow("me") << "小王" << true << false << "我";
    QTest::newRow("centre: first character") << "欧阳娜娜" << false << true << "欧";
    QTest::newRow("centre without name") << "" << false << true << "?";
    QTest::newRow("three characters whole") << "张小明" << false << false << "张小明";
    // Up to three characters are shown whole, but a name of four or more is cut to two, not to
    // three.
    QTest::newRow("four characters: first two") << "欧阳娜娜" << false << false << "欧阳";
    QTest::newRow("latin") << "Alexander" << false << false << "Al";
    // The length is counted in characters, not in QChar units. A surrogate pair takes two units,
    // so cutting after two units would leave the pair alone, while the expected two characters
    // take three units.
    QTest::newRow("surrogate pair kept whole") << QString::fromUtf8("\xF0\xA0\x80\x80\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89")
                                               << false << false << QString::fromUtf8("\xF0\xA0\x80\x80\xE4\xB8\x80");
}

void TstGraphLogic::texts()
{
    QFETCH(QString, name);
    QFETCH(bool, isMe);
    QFETCH(bool, isCentre);
    GraphModel::Node node;
    node.name = name;
    node.isMe = isMe;
    node.isCentre = isCentre;
    QTEST(GraphModel::discText(node), "disc");

    // The card's "关系度" and "价值分".
    QCOMPARE(GraphModel::distanceText(parse(R"({"distance":0})")), QStringLiteral("我"));
    // Distance 0 is the user and 1 a direct contact; from there on the number is written out.
    // Without a distance the text is empty. These checks do not depend on the row and simply run
    // again with each one.
    QCOMPARE(GraphModel::distanceText(parse(R"({"distance":1})")), QStringLiteral("直接关系"));
    QCOMPARE(GraphModel::distanceText(parse(R"({"distance":3})")), QStringLiteral("3 度关系"));
    QCOMPARE(GraphModel::distanceText(parse(R"({})")), QString());
    // A null score is handled like a missing one, giving an empty text rather than "0/100".
    QCOMPARE(GraphModel::scoreText(parse(R"({"value_score":85})")), QStringLiteral("85/100"));
    QCOMPARE(GraphModel::scoreText(parse(R"({"value_score":null})")), QString());
}

void TstGraphLogic::twoNodesMeBelowCentreAbove()
{
    // With an empty reply the graph is just the user at position 0 and the centre at position 1,
    // and the positions in p follow the same order.
    const Graph g = GraphModel::build(parse(R"({"nodes":[],"edges":[]})"), kMe, QStringLiteral("c"),
                                      QStringLiteral("老李"), QStringLiteral("朋友"), std::nullopt);
    const QSizeF box = GraphLayout::layoutBox(GraphLayout::canvasSize({800, 1000}), 2);
    // This fixes the numbers used below: the middle of the box is x = 400 and y = 325. As y grows
    // downwards, the user being below means a y over 325.
    QCOMPARE(box, QSizeF(800, 650));
    const std::vector<QPointF> p = GraphLayout::layout(g, box, {.seed = 7});
    QCOMPARE(p.size(), std::size_t(2));
    // Me below the middle, the centre person above, on the vertical axis.
    QVERIFY2(p[0].y() > box.height() / 2, qPrintable(QString::number(p[0].y())));
    QVERIFY2(p[1].y() < box.height() / 2, qPrintable(QString::number(p[1].y())));
    QVERIFY(std::abs(p[0].x() - 400) < 1e-6 && std::abs(p[1].x() - 400) < 1e-6);
    // The spring pulled them to about its rest length.
    QVERIFY(std::abs(std::hypot(p[0].x() - p[1].x(), p[0].y() - p[1].y()) - 100) < 60);
}

void TstGraphLogic::everyNodeInsideTheBox_data()
{
    QTest::addColumn<int>("nodes");
    QTest::addColumn<QSizeF>("window");
    QTest::newRow("30 nodes") << 30 << QSizeF(1200, 900);
    QTest::newRow("600 nodes, Barnes-Hut") << 600 << QSizeF(1920, 1080);
    // Too small for the margin of 60 on both sides, so the limits can cross.
    QTest::newRow("tiny window: the middle") << 12 << QSizeF(80, 100);
}

void TstGraphLogic::everyNodeInsideTheBox()
{
    QFETCH(int, nodes);
    QFETCH(QSizeF, window);
    const Graph g = chain(nodes);
    const QSizeF box = GraphLayout::layoutBox(GraphLayout::canvasSize(window), nodes);
    // The box may be wider than the window but must not be narrower.
    QVERIFY(box.width() >= window.width());
    const std::vector<QPointF> p = GraphLayout::layout(g, box, {.seed = 3});
    QCOMPARE(int(p.size()), nodes);
    // Nodes keep 60 from each side. Where the box is too small for that, both limits fall back to
    // the middle: at a width of 80, low is min(60, 40) = 40 and high is max(20, 40) = 40, so x has
    // to be 40.
    const double lowX = std::min(60.0, box.width() / 2), highX = std::max(box.width() - 60, box.width() / 2);
    const double lowY = std::min(60.0, box.height() / 2), highY = std::max(box.height() - 60, box.height() / 2);
    for (const QPointF &q : p) {
        QVERIFY2(q.x() >= lowX && q.x() <= highX && q.y() >= lowY && q.y() <= highY,
                 qPrintable(QStringLiteral("%1,%2 in %3x%4").arg(q.x()).arg(q.y()).arg(box.width()).arg(box.height())));
    }
}

void TstGraphLogic::sameSeedSameLayout()
{
    // The graph and the box are the same for every run, so the seed is the only thing that can
    // change the result. The second check shows that the seed is really used; without it a layout
    // ignoring the seed would pass.
    const Graph g = chain(40);
    const QSizeF box(1000, 650);
    QCOMPARE(GraphLayout::layout(g, box, {.seed = 11}), GraphLayout::layout(g, box, {.seed = 11}));
    QVERIFY(GraphLayout::layout(g, box, {.seed = 11}) != GraphLayout::layout(g, box, {.seed = 12}));
}

void TstGraphLogic::coincidentStartsSeparate()
{
    Graph g = chain(4);
    // Three unconnected nodes on one point: no spring can part them.
    g.edges.clear();
    std::vector<QPointF> p(4, QPointF(300, 300));
    GraphLayout::separateCoincident(p);
    // The first point stays where it is and the others are moved away from it.
    QCOMPARE(p[0], QPointF(300, 300));
    // QPointF compares with a tolerance, so != asks for a gap larger than rounding noise.
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = i + 1; j < p.size(); ++j)
            QVERIFY(p[i] != p[j]);
    // relax() moves the points in place. The edges are gone, so the gap of 20 checked below cannot
    // come from a spring.
    QVERIFY(GraphLayout::relax(g, p, {600, 600}, {}));
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = i + 1; j < p.size(); ++j)
            QVERIFY2(std::hypot(p[i].x() - p[j].x(), p[i].y() - p[j].y()) > 20, "stayed together");

    // Without the nudge the repulsion still parts two exactly equal points.
    std::vector<QPointF> same(2, QPointF(100, 100));
    // Two equal points have a zero offset and thus no direction to be pushed in, a case relax()
    // has to handle by itself when separateCoincident() was not called first.
    Graph two = chain(2);
    two.edges.clear();
    QVERIFY(GraphLayout::relax(two, same, {200, 200}, {.iterations = 10}));
    QVERIFY(same[0] != same[1]);
}

void TstGraphLogic::barnesHutStaysCloseToAllPairs()
{
    // One round from the same start, both ways: every node moves (at most 8)
    // to nearly the same point.
    const Graph g = chain(600);
    const QSizeF box = GraphLayout::layoutBox({1200, 700}, 600);
    std::vector<QPointF> exact = GraphLayout::startPositions(g, box, 5);
    // Both copies must be taken before the first relax(), which overwrites its points. Otherwise
    // the second run would start from moved nodes and the comparison would mean nothing.
    std::vector<QPointF> approx = exact;
    const std::vector<QPointF> start = exact;
    // The threshold picks the method: 600 nodes are below 100000, so every pair is computed, and
    // above 0, so the next call approximates. A single round is used because later rounds would
    // build on the small differences of earlier ones.
    QVERIFY(GraphLayout::relax(g, exact, box, {.iterations = 1, .barnesHutAbove = 100000}));
    QVERIFY(GraphLayout::relax(g, approx, box, {.iterations = 1, .barnesHutAbove = 0}));
    double worst = 0, moved = 0;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        // The largest error of any node is compared, not an average, so one badly placed node is
        // enough to fail.
        worst = std::max(worst, std::hypot(exact[i].x() - approx[i].x(), exact[i].y() - approx[i].y()));
        moved = std::max(moved, std::hypot(exact[i].x() - start[i].x(), exact[i].y() - start[i].y()));
    }
    // Guards the next check: if nothing had moved, both results would equal the start and agree
    // trivially.
    QVERIFY(moved > 1);
    QVERIFY2(worst < 1.0, qPrintable(QString::number(worst)));
}

void TstGraphLogic::cancelledLayoutGivesNothing()
{
    // Set before the call, so the outcome does not depend on timing. A cancelled layout returns an
    // empty vector instead of half-finished positions, so a caller must check for that before
    // using a node's position as an index. The flag is passed by pointer and has to outlive the
    // call.
    std::atomic<bool> cancel{true};
    QVERIFY(GraphLayout::layout(chain(10), {600, 400}, {.cancel = &cancel}).empty());
}

void TstGraphLogic::clampRange_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("expected");
    QTest::newRow("inside") << 100.0 << 60.0 << 340.0 << 100.0;
    QTest::newRow("below") << 10.0 << 60.0 << 340.0 << 60.0;
    QTest::newRow("above") << 900.0 << 60.0 << 340.0 << 340.0;
    // The limits have crossed, so the value is ignored and the result is (60 + 20) / 2 = 40.
    // std::clamp is undefined for such limits, so it cannot simply replace this function.
    QTest::newRow("minimum past maximum: the middle") << 5.0 << 60.0 << 20.0 << 40.0;
}

void TstGraphLogic::clampRange()
{
    QFETCH(double, value);
    QFETCH(double, low);
    QFETCH(double, high);
    QTEST(GraphLayout::clampRange(value, low, high), "expected");
}

void TstGraphLogic::hitTest_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("expected");
    // me at (100,100) half 34; "a" at (200,100) half 24; "b" at (215,100)
    // drawn later, overlapping "a".
    QTest::newRow("me, just inside") << QPointF(133.5, 133.5) << 0;
    // Here x is 34.5 from the centre, just past the half side of 34. The row above is 33.5 away on
    // both axes, about 47 along the diagonal, and still hits: the area is a square, not a circle.
    QTest::newRow("me, just outside") << QPointF(134.5, 100) << -1;
    // The left side of "a" is at 200 - 24 = 176. "b" begins only at 215 - 24 = 191, so there is no
    // overlap at this point.
    QTest::newRow("other, just inside on the left") << QPointF(176.5, 100) << 2;
    QTest::newRow("other, just outside below") << QPointF(200, 124.5) << -1;
    // x = 205 lies in both "a" (176 to 224) and "b" (191 to 239). The node with the higher
    // position is drawn later and wins, so a search has to prefer the last match.
    QTest::newRow("overlap: the top-most") << QPointF(205, 100) << 3;
    QTest::newRow("nowhere") << QPointF(500, 500) << -1;
}

void TstGraphLogic::hitTest()
{
    Graph g = chain(4);
    // chain() marks node 1 as the centre; here it becomes an ordinary node, placed far from all
    // the tested points. The expected numbers are positions in g.nodes, with -1 for no hit.
    g.nodes[1].isCentre = false;
    const std::vector<QPointF> p{{100, 100}, {400, 400}, {200, 100}, {215, 100}};
    QFETCH(QPointF, point);
    QTEST(GraphLayout::hitTest(g, p, point), "expected");
}

void TstGraphLogic::arrowTipOnTheRim()
{
    // The points are corner, tip, corner. The tip stops 26 before the end of the line, at 100 - 26
    // = 74, so that the node drawn there does not cover it.
    const QPolygonF head = GraphLayout::arrowHead({0, 0}, {100, 0}, 26);
    QCOMPARE(head.size(), 3);
    QCOMPARE(head[1], QPointF(74, 0));
    // Both corners 8 behind the tip, 30° off the line on either side.
    QVERIFY(std::abs(head[0].x() - (74 - 8 * std::cos(M_PI / 6))) < 1e-9);
    // sin 30° is 0.5, so each corner is 8 × 0.5 = 4 off the line, one on each side.
    QVERIFY(std::abs(head[0].y() - 4) < 1e-9);
    QVERIFY(std::abs(head[2].y() + 4) < 1e-9);
    // This line is 50 long, so the tip is 12 from the start, at (7.2, 9.6). It shows that the
    // distance is measured along the line and not along one axis.
    const QPolygonF diagonal = GraphLayout::arrowHead({0, 0}, {30, 40}, 38);
    QVERIFY(std::abs(std::hypot(diagonal[1].x() - 30, diagonal[1].y() - 40) - 38) < 1e-9);
    // A line of 10 is shorter than the 26 to keep free, so the tip would land behind the start; no
    // arrowhead is given.
    QVERIFY(GraphLayout::arrowHead({0, 0}, {10, 0}, 26).isEmpty());
    // With both ends equal there is no direction to point in, and dividing by the length would be
    // a division by zero.
    QVERIFY(GraphLayout::arrowHead({5, 5}, {5, 5}, 26).isEmpty());
}

void TstGraphLogic::animatedPositions()
{
    const QSizeF box(400, 300);
    // At 0 every node sits in the middle of the box, and it moves in a straight line to its own
    // place at 1. Halfway, x is 200 + (100 - 200) × 0.5 = 150 and y is 150 + (50 - 150) × 0.5 =
    // 100.
    QCOMPARE(GraphLayout::animated({100, 50}, box, 0), QPointF(200, 150));
    QCOMPARE(GraphLayout::animated({100, 50}, box, 0.5), QPointF(150, 100));
    QCOMPARE(GraphLayout::animated({100, 50}, box, 1), QPointF(100, 50));
}

// Runs with a QCoreApplication only, so no display is needed. A test that creates a widget or a
// pixmap cannot be added here.
QTEST_GUILESS_MAIN(TstGraphLogic)
#include "tst_graph_logic.moc"
