// The relationship graph screen against a scripted service: the requests it
// sends, the views it decides on, the newest load winning, the title-bar
// dialogs, the node card after pan and zoom, the editor reached only with
// the service's record; and the look of it.

#include "network_fixture.h"

#include "controls/dialog_card.h"
#include "screens/network/graph_canvas.h"
#include "screens/network/graph_layout.h"
#include "screens/network/person_graph_screen.h"
#include "screens/people/person_detail_screen.h"
#include "services/fire_and_forget.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace Network;
using View = PersonGraphScreen::View;
using Reply = ScriptedHttpServer::Reply;

// The views table holds View values in a column, and QTest stores column data through Qt's
// meta-type system. The macro has to stand at global scope, ahead of the first use of the type as
// a column.
Q_DECLARE_METATYPE(PersonGraphScreen::View)

namespace {

// The path carries no query: the depth travels separately as "depth=N", so one scripted reply
// serves requests of different depths.
const QString kNetworkPath = QStringLiteral("/person-relations/network/c");

// The record behind "/persons/c". Without a type the user's edge to this person falls back to the
// label "联系人", and with no other relation the screen shows its no-relation view.
Json centre(const QString &type = {})
{
    return person(QStringLiteral("c"), QStringLiteral("老李"), type);
}

// Three persons and five edges, two of which the graph must drop: "u1" is the signed-in user,
// whose edge the screen draws itself, and "ghost" has no node. One edge is typed "朋友" instead of
// "friend" to exercise the mapping of names to values. Several tests rely on the order of the
// nodes, so adding or moving one shifts their indices.
Json smallNetwork()
{
    return network({node("c", "老李", 1), node("a", "阿明", 2, "星辰科技", "138 0000 0000"), node("b", "欧阳娜娜", 3)},
                   {edge("c", "a", "friend", {}, true), edge("a", "b", "朋友"), edge("c", "b", "client", "老客户"),
                    edge("u1", "c", "friend"), edge("a", "ghost", "friend")});
}

// Ids in canvas order, the order that also indexes positions(), openNodeCard() and focusedNode().
// The user stands at 0, the centre at 1, then the other persons as the reply lists them.
QStringList nodeIds(const GraphCanvas *canvas)
{
    QStringList out;
    for (const auto &n : canvas->graph().nodes)
        out << n.id;
    return out;
}

// Gives an empty title both when no dialog is open and when the dialog has no title label, so a
// polling QTRY_COMPARE can call it before the dialog exists.
QString overlayTitle(QWidget *root)
{
    ModalOverlay *overlay = openOverlay(root);
    if (!overlay)
        return {};
    auto *title = overlay->content()->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    return title ? title->text() : QString();
}

} // namespace

// Each test scripts the replies first, pushes a screen onto the fixture's stack, waits for a view
// or for loadFinished, and then reads the canvas, the dialogs or the server's request log. Pushing
// a screen starts its load, so a reply scripted afterwards may come too late for it.
class TstPersonGraphScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> _http;
    // Built on the address of the server above, so it depends on _http and has to go first when
    // both are torn down.
    std::unique_ptr<Network::Fixture> _f;

    // Scripts the centre's record with the given type, replacing an earlier one for that path, and
    // pushes the screen. The network reply is left to the caller and must be in place before the
    // call. Tests attach their QSignalSpy to the returned screen and still count its first load,
    // so that load must not finish inside push().
    PersonGraphScreen *open(const QString &type = QStringLiteral("朋友"))
    {
        _http->on("GET", QStringLiteral("/persons/c"), ScriptedHttpServer::json(200, centre(type)));
        auto *screen = new PersonGraphScreen(_f->context, QStringLiteral("c"), QStringLiteral("老李"));
        // A fixed seed gives the same layout on each run. It is set before the push so that the
        // first load already uses it.
        screen->setLayoutSeed(42);
        _f->push(screen, QStringLiteral("/person/graph"));
        return screen;
    }

private slots:
    // QTest calls this before each test function and before each row of a data-driven one, so
    // request counts start at zero and no scripted reply carries over.
    void init()
    {
        _http = std::make_unique<ScriptedHttpServer>();
        _f = std::make_unique<Network::Fixture>(_http->baseUrl(), QSize(900, 800));
        // The default sign-in is the user "u1" with the token "tok"; the expected node ids and the
        // Authorization header rest on these.
        _f->signIn();
    }
    // QTest runs this after a failed test as well. The fixture goes before the server, so the
    // screens and their requests end while the server they talk to still exists.
    void cleanup()
    {
        _f.reset();
        _http.reset();
    }

    void loadsAfterFirstFrame();
    void views_data();
    void views();
    void depthFromTheDialogAsksAgain();
    void newestLoadWins();
    void filterKeepsEverySelectedChip();
    void nodeCardAfterPanAndZoom();
    void settledScenePansByMovingItsTile();
    void detailsOnlyWithTheServiceRecord();
    void noRelationEditsAndLoadsAgain();
    void openedFromTheEditor();
    void keyboardWalksTheNodes();
    void endToEnd();
    void lookAtIt();
};

// The first load from end to end: what is asked, how the reply becomes nodes and edges, and where
// the layout puts them.
void TstPersonGraphScreen::loadsAfterFirstFrame()
{
    _http->on("GET", kNetworkPath, ScriptedHttpServer::json(200, smallNetwork()));
    PersonGraphScreen *screen = open();
    QCOMPARE(screen->title(), QStringLiteral("老李 · 人脉图谱"));
    QTRY_COMPARE(screen->view(), View::Graph);
    // Exactly one network request at the default depth, one read of the centre.
    const auto asked = _http->requestsFor("GET", kNetworkPath);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().query, QStringLiteral("depth=2"));
    QCOMPARE(asked.first().header("Authorization"), QByteArray("Bearer tok"));
    QCOMPARE(_http->count("GET", QStringLiteral("/persons/c")), 1);

    GraphCanvas *canvas = screen->canvas();
    // The user is not among the reply's nodes; the screen puts it in front, which moves "a" from
    // index 1 in the reply to index 2 here.
    QCOMPARE(nodeIds(canvas), (QStringList{"u1", "c", "a", "b"}));
    const auto &edges = canvas->graph().edges;
    // The user's edge, then the reply's minus the user's and the dangling one.
    QCOMPARE(int(edges.size()), 4);
    // This label comes from the centre's record, where open() puts "朋友" by default, and not from
    // the u1–c edge of the network reply.
    QCOMPARE(edges[0].label, QStringLiteral("朋友"));
    QCOMPARE(edges[2].type, QStringLiteral("friend")); // "朋友" read as the value
    QCOMPARE(GraphModel::edgeText(edges[3]), QStringLiteral("老客户"));
    // Every node inside the layout box; the fly-out ended (manual clock).
    QCOMPARE(canvas->progress(), 1.0);
    // The positions are in the coordinates of the layout box, before zoom and offset, so the check
    // holds whatever part of the graph the window shows.
    for (const QPointF &p : canvas->positions())
        QVERIFY(QRectF(QPointF(0, 0), canvas->box()).contains(p));
    QCOMPARE(screen->legend().size(), 8);
}

// QTest pairs this with views() by the _data suffix. A row gives the sign-in state and both
// replies, then the expected view, the start of the error text and the label of the user's edge.
// Where that label is left null, views() skips the checks on the graph.
void TstPersonGraphScreen::views_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<Reply>("network");
    QTest::addColumn<Reply>("person");
    QTest::addColumn<View>("view");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("userEdge");

    // The centre alone, without edges. With this reply it is the type in the centre's record that
    // decides between the graph and the no-relation view.
    const Reply lonely = ScriptedHttpServer::json(200, network({node("c", "老李", 1)}, {}));
    QTest::newRow("no type, no edges: the no-relation view")
        << true << lonely << ScriptedHttpServer::json(200, centre()) << View::NoRelation << QString() << "联系人";
    QTest::newRow("a type and no other relation: two nodes")
        << true << lonely << ScriptedHttpServer::json(200, centre("同事")) << View::Graph << QString() << "同事";
    // A failed read of the centre does not fail the load: the network is still drawn, and the
    // user's edge gets the label used when there is no type.
    QTest::newRow("the centre cannot be read: only the type is missing")
        << true << ScriptedHttpServer::json(200, smallNetwork()) << ScriptedHttpServer::json(500, Json{{"detail", "x"}})
        << View::Graph << QString() << "联系人";
    QTest::newRow("network refused")
        << true << ScriptedHttpServer::json(500, Json{{"detail", "x"}}) << ScriptedHttpServer::json(200, centre())
        << View::Error << "加载失败" << QString();
    // Status 200 with a body that does not parse takes another path than a refused request and has
    // its own message. Only the fixed beginning is given, as views() compares by prefix.
    QTest::newRow("network not JSON")
        << true << ScriptedHttpServer::raw(200, "<html>", "text/html") << ScriptedHttpServer::json(200, centre())
        << View::Error << "加载图谱失败: " << QString();
    // Both replies are scripted although neither may be asked for; views() checks that the server
    // saw no request at all.
    QTest::newRow("signed out")
        << false << lonely << ScriptedHttpServer::json(200, centre()) << View::Error << "未登录" << QString();
}

// Runs one row. It builds the screen itself instead of calling open(), because the spy has to be
// connected before the push and the row brings its own reply for the centre.
void TstPersonGraphScreen::views()
{
    QFETCH(bool, signedIn);
    QFETCH(Reply, network);
    QFETCH(Reply, person);
    QFETCH(View, view);
    QFETCH(QString, error);
    QFETCH(QString, userEdge);
    // init() has already signed in, so the signed-out row undoes that before the screen exists.
    if (!signedIn)
        _f->account.clear();
    _http->on("GET", kNetworkPath, network);
    _http->on("GET", QStringLiteral("/persons/c"), person);
    auto *screen = new PersonGraphScreen(_f->context, QStringLiteral("c"), QStringLiteral("老李"));
    screen->setLayoutSeed(1);
    // Connected before the push: a signed-out load waits for no reply, so its loadFinished could
    // otherwise be missed.
    QSignalSpy finished(screen, &PersonGraphScreen::loadFinished);
    _f->push(screen);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(screen->view(), view);
    QVERIFY2(screen->errorText().startsWith(error), qPrintable(screen->errorText()));
    if (!signedIn)
        QCOMPARE(_http->requests().size(), 0);
    if (view == View::Error) {
        // The error view offers "重试", which asks again.
        auto *retry = screen->findChild<QWidget *>(QStringLiteral("graphError"))->findChild<QPushButton *>();
        QVERIFY(retry && retry->text() == QStringLiteral("重试"));
        retry->click();
        // A retry while signed out also ends with loadFinished, though it sends nothing; hence two
        // finished loads in both cases but a request count of 2 or 0.
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(_http->count("GET", kNetworkPath), signedIn ? 2 : 0);
    }
    if (!userEdge.isEmpty()) {
        // The graph is filled in for the no-relation view too, so the user's edge can be checked
        // there as well.
        QCOMPARE(screen->canvas()->graph().edges.front().label, userEdge);
        if (view == View::Graph && screen->canvas()->graph().nodes.size() == 2) {
            // Me below the middle, the centre person above.
            const auto &p = screen->canvas()->positions();
            // Widget y grows downwards, so the larger value is the lower place: the user, index 0,
            // lies under the middle and the centre, index 1, over it.
            QVERIFY(p[0].y() > screen->canvas()->box().height() / 2);
            QVERIFY(p[1].y() < screen->canvas()->box().height() / 2);
        }
    }
}

// Choosing the current depth must cost no request, while another depth must update the button and
// load with the new query.
void TstPersonGraphScreen::depthFromTheDialogAsksAgain()
{
    _http->on("GET", kNetworkPath, ScriptedHttpServer::json(200, smallNetwork()));
    PersonGraphScreen *screen = open();
    QSignalSpy finished(screen, &PersonGraphScreen::loadFinished);
    QTRY_COMPARE(finished.count(), 1);
    auto *button = screen->findChild<QToolButton *>(QStringLiteral("graphDepthButton"));
    QCOMPARE(button->text(), QStringLiteral("2度"));
    button->click();
    QTRY_COMPARE(overlayTitle(_f->window.get()), QStringLiteral("图谱深度"));
    // The same depth closes without a load.
    QVERIFY(ScreenTest::clickInOverlay(_f->window.get(), QStringLiteral("depthChoice2")));
    QTRY_VERIFY(!openOverlay(_f->window.get()));
    QCOMPARE(_http->count("GET", kNetworkPath), 1);
    button->click();
    QTRY_VERIFY(openOverlay(_f->window.get()));
    auto *three = openOverlay(_f->window.get())->content()->findChild<QPushButton *>(QStringLiteral("depthChoice3"));
    QCOMPARE(three->text(), QStringLiteral("3 度关系"));
    three->click();
    // The spy also counted the first load, so the load at depth 3 is the second.
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(screen->depth(), 3);
    QCOMPARE(button->text(), QStringLiteral("3度"));
    QCOMPARE(_http->requestsFor("GET", kNetworkPath).last().query, QStringLiteral("depth=3"));
}

// Two loads overlap and their replies arrive in the wrong order; the graph has to come from the
// load started last.
void TstPersonGraphScreen::newestLoadWins()
{
    // The first load's reply comes late and would show "old".
    _http->queue("GET", kNetworkPath,
                 {ScriptedHttpServer::json(200, network({node("c", "老李", 1), node("old", "旧")}, {edge("c", "old")}), 1500),
                  ScriptedHttpServer::json(200, network({node("c", "老李", 1), node("new", "新")}, {edge("c", "new")}))});
    PersonGraphScreen *screen = open();
    QSignalSpy finished(screen, &PersonGraphScreen::loadFinished);
    // The refresh must wait until the server has the first request. Otherwise the second load
    // could take the delayed reply and the order under test would be lost.
    QTRY_COMPARE(_http->count("GET", kNetworkPath), 1);
    screen->findChild<QToolButton *>(QStringLiteral("graphRefreshButton"))->click();
    // The superseded load has to report its end too. Waiting for both means the late reply has had
    // its chance to overwrite the graph before the nodes are compared.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    QCOMPARE(screen->view(), View::Graph);
    QCOMPARE(nodeIds(screen->canvas()), (QStringList{"u1", "c", "new"}));
}

// Applying the filter has to keep the whole set of chosen types, start a new load, and be
// remembered when the dialog opens again.
void TstPersonGraphScreen::filterKeepsEverySelectedChip()
{
    _http->on("GET", kNetworkPath, ScriptedHttpServer::json(200, smallNetwork()));
    PersonGraphScreen *screen = open();
    QSignalSpy finished(screen, &PersonGraphScreen::loadFinished);
    QTRY_COMPARE(finished.count(), 1);
    screen->findChild<QToolButton *>(QStringLiteral("graphFilterButton"))->click();
    QTRY_COMPARE(overlayTitle(_f->window.get()), QStringLiteral("关系类型筛选"));
    QWidget *dialog = openOverlay(_f->window.get())->content();
    const auto chips = dialog->findChildren<QPushButton *>(QRegularExpression(QStringLiteral("^filterChip_")));
    QCOMPARE(chips.size(), 9);
    for (QPushButton *chip : chips) {
        QVERIFY(chip->isChecked()); // no filter: all selected
        const QString value = chip->property("edgeValue").toString();
        // All chips start checked, so one click takes a type out; the two skipped here stay
        // selected.
        if (value != QLatin1String("friend") && value != QLatin1String("client"))
            chip->click();
    }
    QVERIFY(ScreenTest::clickInOverlay(_f->window.get(), QStringLiteral("applyFilterButton")));
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(screen->filter(), GraphModel::TypeFilter(QSet<QString>{"friend", "client"}));
    QCOMPARE(screen->legend(), (QStringList{"friend", "client"}));
    QStringList types;
    for (const auto &e : screen->canvas()->graph().edges)
        types << e.type;
    // The user's edge stays although "my_relation" is not among the chosen types. The edge sent as
    // "朋友" passes as "friend", so the names are mapped before the filter applies.
    QCOMPARE(types, (QStringList{"my_relation", "friend", "friend", "client"}));
    QCOMPARE(int(screen->canvas()->graph().nodes.size()), 4);

    // Opening again shows the two chosen; "取消" changes nothing.
    screen->findChild<QToolButton *>(QStringLiteral("graphFilterButton"))->click();
    QTRY_VERIFY(openOverlay(_f->window.get()));
    int checked = 0;
    for (QPushButton *chip : openOverlay(_f->window.get())->content()->findChildren<QPushButton *>(
             QRegularExpression(QStringLiteral("^filterChip_"))))
        checked += chip->isChecked() ? 1 : 0;
    QCOMPARE(checked, 2);
    QVERIFY(ScreenTest::clickInOverlay(_f->window.get(), QStringLiteral("cancelButton")));
    QTRY_VERIFY(!openOverlay(_f->window.get()));
    // Two requests in all: the first load and the one after applying. Cancelling adds none.
    QCOMPARE(_http->count("GET", kNetworkPath), 2);
}

// Clicks must be mapped back through the zoom and offset before they are tested against a node, so
// the test aims just past and just within a node's edge in a shifted, enlarged view.
void TstPersonGraphScreen::nodeCardAfterPanAndZoom()
{
    Json net = smallNetwork();
    // Index 1 in the reply is "a", which becomes index 2 on the canvas once the user is put in
    // front.
    net["nodes"][1]["value_score"] = 85;
    _http->on("GET", kNetworkPath, ScriptedHttpServer::json(200, net));
    PersonGraphScreen *screen = open();
    QTRY_COMPARE(screen->view(), View::Graph);
    GraphCanvas *canvas = screen->canvas();
    canvas->setView(1.6, QPointF(-120, 45));
    // view() maps layout coordinates to widget pixels, so this is the node's middle as it appears
    // on screen.
    const QPointF a = canvas->view().map(canvas->positions()[2]); // "阿明", half-width 24
    const double z = canvas->zoom();

    // Just outside its square: nothing opens.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, (a + QPointF(0, (24 + 1.5) * z)).toPoint());
    // Lets queued events run, so that a card opened by mistake would show before the check.
    QCoreApplication::processEvents();
    QVERIFY(!openOverlay(_f->window.get()));
    // Just inside: the card of that node.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, (a + QPointF((24 - 1.5) * z, 0)).toPoint());
    QTRY_COMPARE(overlayTitle(_f->window.get()), QStringLiteral("阿明"));
    QWidget *card = openOverlay(_f->window.get())->content();
    // A missing label yields a visible marker, so the comparison fails with a readable message
    // instead of dereferencing null.
    const auto text = [card](const char *name) {
        auto *label = card->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    };
    QCOMPARE(text("cardCompanyText"), QStringLiteral("公司: 星辰科技"));
    QCOMPARE(text("cardPhoneText"), QStringLiteral("电话: 138 0000 0000"));
    QCOMPARE(text("cardScoreText"), QStringLiteral("价值分: 85/100"));
    QCOMPARE(text("cardDistanceText"), QStringLiteral("关系度: 2 度关系"));
    QVERIFY(card->findChild<QToolButton *>(QStringLiteral("cardCallButton")));
    QVERIFY(ScreenTest::clickInOverlay(_f->window.get(), QStringLiteral("closeButton")));
    QTRY_VERIFY(!openOverlay(_f->window.get()));

    // Me: "我", no company, no details.
    screen->openNodeCard(0);
    QTRY_COMPARE(overlayTitle(_f->window.get()), QStringLiteral("我"));
    QVERIFY(!openOverlay(_f->window.get())->content()->findChild<QPushButton *>(QStringLiteral("detailsButton")));
    QCOMPARE(openOverlay(_f->window.get())->content()->findChild<QLabel *>(QStringLiteral("cardDistanceText"))->text(),
             QStringLiteral("关系度: 我"));
    QVERIFY(ScreenTest::clickInOverlay(_f->window.get(), QStringLiteral("closeButton")));
}

// Counts how often the canvas redraws its cached tile and compares pixels, so that panning is
// shown to be both cheap and exact. It needs neither screen nor server.
void TstPersonGraphScreen::settledScenePansByMovingItsTile()
{
    // A settled canvas on its own, drawn as the backing store would.
    const auto graphCanvas = [] {
        // Each call yields an identical canvas: same network, same size and same seed. The pixel
        // comparison below depends on that.
        auto canvas = std::make_unique<GraphCanvas>();
        canvas->resize(420, 300);
        GraphModel::Graph graph = GraphModel::build(smallNetwork(), {QStringLiteral("me"), QStringLiteral("我")},
                                                    QStringLiteral("c"), QStringLiteral("老李"),
                                                    QStringLiteral("朋友"), std::nullopt);
        // The box depends on the number of nodes, so it and the positions must be computed before
        // the graph is moved into the canvas.
        const QSizeF box = GraphLayout::layoutBox(GraphLayout::canvasSize({420, 300}), int(graph.nodes.size()));
        auto positions = GraphLayout::layout(graph, box, {.seed = 7});
        canvas->setGraph(std::move(graph), std::move(positions), box);
        // Ends the fly-out. The tile is used only for a settled scene, as the last step of this
        // test shows.
        canvas->setProgress(1);
        return canvas;
    };
    const auto frame = [](GraphCanvas &canvas) {
        // A new QImage starts with undefined pixels, and the render flags leave out the window
        // background. Comparing two frames therefore needs the canvas to paint its whole area
        // itself.
        QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        canvas.render(&painter, {}, {}, QWidget::DrawChildren);
        return image;
    };
    const auto panned = graphCanvas();
    panned->setView(1.2, QPointF(-40, 10));
    frame(*panned);
    QCOMPARE(panned->tileRenders(), 1);

    // Within the tile's margin a pan draws nothing new, and the frame is the
    // one a canvas drawn afresh at that view shows.
    panned->panBy(QPointF(-90, 60));
    const QImage moved = frame(*panned);
    QCOMPARE(panned->tileRenders(), 1);
    const auto fresh = graphCanvas();
    fresh->setView(1.2, QPointF(-130, 70));
    QCOMPARE(moved, frame(*fresh));

    // Beyond it, or at another zoom, the tile is drawn again.
    panned->panBy(QPointF(2 * GraphCanvas::kTileMargin, 0));
    frame(*panned);
    QCOMPARE(panned->tileRenders(), 2);
    panned->zoomAt(QPointF(200, 150), 1.25);
    frame(*panned);
    QCOMPARE(panned->tileRenders(), 3);
    // Flying out draws every frame directly.
    panned->setProgress(0.5);
    frame(*panned);
    QCOMPARE(panned->tileRenders(), 3);
}

// The details button first reads the person from the service, and only a successful read may push
// the editor. The graph's own node data is not enough for it.
void TstPersonGraphScreen::detailsOnlyWithTheServiceRecord()
{
    _http->on("GET", kNetworkPath, ScriptedHttpServer::json(200, smallNetwork()));
    PersonGraphScreen *screen = open();
    QTRY_COMPARE(screen->view(), View::Graph);
    // Kept to show that the failed read pushes no page.
    const int depth = _f->stack->depth();

    // The service has no record for "a": a message, no editor.
    _http->on("GET", QStringLiteral("/persons/a"), ScriptedHttpServer::json(404, Json{{"detail", "联系人不存在"}}));
    screen->openNodeCard(2);
    QTRY_VERIFY(openOverlay(_f->window.get()));
    QVERIFY(ScreenTest::clickInOverlay(_f->window.get(), QStringLiteral("detailsButton")));
    QTRY_COMPARE(_http->count("GET", QStringLiteral("/persons/a")), 1);
    // Gives the event loop a turn after the request was seen, so the reply can be handled before
    // the overlay and the stack are checked.
    QTest::qWait(0);
    QTRY_VERIFY(!openOverlay(_f->window.get()));
    QCOMPARE(_f->stack->depth(), depth);

    // With the record: the editor shows it.
    _http->on("GET", QStringLiteral("/persons/a"),
              ScriptedHttpServer::json(200, person(QStringLiteral("a"), QStringLiteral("阿明"), {}, QStringLiteral("星辰科技"))));
    screen->openNodeCard(2);
    QTRY_VERIFY(openOverlay(_f->window.get()));
    QVERIFY(ScreenTest::clickInOverlay(_f->window.get(), QStringLiteral("detailsButton")));
    QTRY_VERIFY(qobject_cast<PersonDetailScreen *>(_f->stack->currentPage()));
    auto *editor = qobject_cast<PersonDetailScreen *>(_f->stack->currentPage());
    QCOMPARE(editor->personId(), QStringLiteral("a"));
}

// Coming back from the editor has to load again, since the relation may have been changed there.
void TstPersonGraphScreen::noRelationEditsAndLoadsAgain()
{
    _http->on("GET", kNetworkPath, ScriptedHttpServer::json(200, network({node("c", "老李", 1)}, {})));
    // Passes an empty type on purpose: the default of open() would give the centre a relation and
    // show the graph.
    PersonGraphScreen *screen = open(QString());
    QSignalSpy finished(screen, &PersonGraphScreen::loadFinished);
    QTRY_COMPARE(screen->view(), View::NoRelation);
    auto *edit = screen->findChild<QWidget *>(QStringLiteral("graphNoRelation"))->findChild<QPushButton *>();
    QCOMPARE(edit->text(), QStringLiteral("修改关系"));
    edit->click();
    QTRY_VERIFY(qobject_cast<PersonDetailScreen *>(_f->stack->currentPage()));
    QCOMPARE(qobject_cast<PersonDetailScreen *>(_f->stack->currentPage())->personId(), QStringLiteral("c"));
    // Taken while the editor is on top, so the one extra request can only be due to the return.
    const int before = _http->count("GET", kNetworkPath);
    _f->stack->pop();
    QTRY_COMPARE(_http->count("GET", kNetworkPath), before + 1);
    QTRY_VERIFY(finished.count() >= 1);
}

void TstPersonGraphScreen::openedFromTheEditor()
{
    _http->on("GET", kNetworkPath, ScriptedHttpServer::json(200, smallNetwork()));
    _http->on("GET", QStringLiteral("/persons/c"), ScriptedHttpServer::json(200, centre("朋友")));
    // The editor may ask for paths that are not scripted here; those get an empty JSON list.
    _http->setFallback(ScriptedHttpServer::json(200, Json::array()));
    auto *editor = _f->push(new PersonDetailScreen(_f->context, centre("朋友")));
    QPushButton *graph = nullptr;
    // The lookup is repeated at each poll because the button may not exist yet, and the assignment
    // keeps the one that was found. The inner parentheses mark the assignment as intended.
    QTRY_VERIFY((graph = editor->findChild<QPushButton *>(QStringLiteral("viewGraphButton"))));
    QVERIFY(graph->isEnabled());
    graph->click();
    QTRY_VERIFY(qobject_cast<PersonGraphScreen *>(_f->stack->currentPage()));
    auto *screen = qobject_cast<PersonGraphScreen *>(_f->stack->currentPage());
    QCOMPARE(screen->title(), QStringLiteral("老李 · 人脉图谱"));
    QTRY_COMPARE(screen->view(), View::Graph);
}

// The canvas handles Tab itself and walks its nodes before focus would move on to another widget.
void TstPersonGraphScreen::keyboardWalksTheNodes()
{
    _http->on("GET", kNetworkPath, ScriptedHttpServer::json(200, smallNetwork()));
    PersonGraphScreen *screen = open();
    QTRY_COMPARE(screen->view(), View::Graph);
    GraphCanvas *canvas = screen->canvas();
    canvas->setFocus();
    // Focus depends on the window becoming active, which can take a few turns of the event loop.
    QTRY_VERIFY(canvas->hasFocus());
    // Tab moves through the nodes in order; Return opens the card.
    QTest::keyClick(canvas, Qt::Key_Tab);
    QTest::keyClick(canvas, Qt::Key_Tab);
    QTest::keyClick(canvas, Qt::Key_Tab);
    // The first Tab lands on node 0, the user, so the third reaches index 2, which is "阿明".
    QCOMPARE(canvas->focusedNode(), 2);
    QTest::keyClick(canvas, Qt::Key_Return);
    QTRY_COMPARE(overlayTitle(_f->window.get()), QStringLiteral("阿明"));
    QVERIFY(ScreenTest::clickInOverlay(_f->window.get(), QStringLiteral("closeButton")));
    QTRY_VERIFY(!openOverlay(_f->window.get()));
    // + zooms in around the middle, 0 fits again.
    const double fitted = canvas->zoom();
    QTest::keyClick(canvas, Qt::Key_Plus);
    QVERIFY(canvas->zoom() > fitted);
    QTest::keyClick(canvas, Qt::Key_0);
    QCOMPARE(canvas->zoom(), fitted);
}

// The same screen against a real server process, to check that what the service stores and returns
// fits the model that the scripted replies assume.
void TstPersonGraphScreen::endToEnd()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const SignedIn user = signUp(server.baseUrl(), QStringLiteral("graph_user"));
    // The old fixture is bound to the scripted server. Resetting it first matters: assignment
    // alone would build the new one while the old one still lives.
    _f.reset();
    _f = std::make_unique<Network::Fixture>(server.baseUrl(), QSize(900, 800));
    _f->signIn(user.token, user.userId);
    PersonService &service = _f->persons;
    // Creates a person for the new user and returns the id given by the server. A null type leaves
    // the relation to the user unset, so only "甲" gets one.
    const auto create = [&](const char *name, const char *type) {
        PersonFields fields;
        fields.name = QString::fromUtf8(name);
        if (type)
            fields.myRelationType = QString::fromUtf8(type);
        return jStr(TestWait::await(service.createPerson(fields, user.userId))["id"]);
    };
    const QString a = create("甲", "朋友"), b = create("乙", nullptr), c = create("丙", nullptr);
    // "朋友" as the editor sends it: a type name, drawn as "friend".
    TestWait::await(service.createRelation(a, b, {}, QStringLiteral("朋友")));
    TestWait::await(service.createRelation(b, c, QStringLiteral("老同事"), QStringLiteral("colleague")));

    auto *screen = new PersonGraphScreen(_f->context, a, QStringLiteral("甲"));
    screen->setLayoutSeed(5);
    _f->push(screen);
    QTRY_COMPARE_WITH_TIMEOUT(screen->view(), View::Graph, 10000);
    QStringList ids = nodeIds(screen->canvas());
    QCOMPARE(ids.first(), user.userId);
    ids.removeFirst();
    // Only the user's place in front is fixed; the order in which the server lists persons is not
    // relied on, so both lists are sorted.
    ids.sort();
    QStringList expected{a, b, c};
    expected.sort();
    QCOMPARE(ids, expected);
    QStringList types;
    for (const auto &e : screen->canvas()->graph().edges)
        types << e.type + QLatin1Char('/') + GraphModel::edgeText(e);
    QCOMPARE(types, (QStringList{"my_relation/朋友", "friend/朋友", "colleague/老同事"}));
    // Depth 1 leaves the second step out.
    QSignalSpy finished(screen, &PersonGraphScreen::loadFinished);
    screen->setDepth(1);
    QTRY_COMPARE(finished.count(), 1);
    // The user, "甲" and "乙" remain, as "丙" is two steps from the centre.
    QCOMPARE(int(screen->canvas()->graph().nodes.size()), 3);
}

// Takes pictures of each state at a narrow and a wide window size. The checks in between mainly
// make sure the state to be shown has been reached.
void TstPersonGraphScreen::lookAtIt()
{
    // A network of 1,000 persons around "c" besides the small one.
    std::vector<Json> nodes{node("c", "老李", 1)};
    std::vector<Json> edges;
    const QStringList types{"friend", "colleague", "relative", "classmate", "client", "partner", "referrer", "朋友"};
    // 999 persons besides the centre, whose types run through the list above in turn.
    for (int i = 0; i < 999; ++i) {
        const QString id = QStringLiteral("n%1").arg(i);
        nodes.push_back(node(id, QStringLiteral("联系人%1").arg(i)));
        const QString to = i < 12 ? QStringLiteral("c") : QStringLiteral("n%1").arg((i * 7) % i);
        edges.push_back(edge(id, to, types[i % types.size()], {}, i % 3 == 0));
        // Adds a second edge for some persons so that the network is not a plain tree. With i = 24
        // it goes to n12 with type index (24 / 3) % 8 = 0, "friend". The target i / 2 is smaller
        // than i, so that node is already in the list.
        if (i > 20 && i % 4 == 0)
            edges.push_back(edge(id, QStringLiteral("n%1").arg(i / 2), types[(i / 3) % types.size()]));
    }
    for (const int width : {600, 1920}) {
        const QString w = QString::number(width);
        _f->window->resize(width, width == 600 ? 900 : 1080);
        _f->stack->setGeometry(_f->window->rect());
        // The previous width leaves an error reply on this path and a centre without a type, so
        // both are scripted anew: this one here, the other by open().
        _http->on("GET", kNetworkPath, ScriptedHttpServer::json(200, smallNetwork()));
        PersonGraphScreen *screen = open();
        QTRY_COMPARE(screen->view(), View::Graph);
        // Stops the fly-out part way for a picture. The fixture's clock is moved by hand, so the
        // progress does not run on by itself.
        screen->canvas()->setProgress(0.35);
        QVERIFY(shot(_f->window.get(), QStringLiteral("graph_flyout_") + w));
        screen->canvas()->setProgress(1);
        QVERIFY(shot(_f->window.get(), QStringLiteral("graph_settled_") + w));
        screen->openNodeCard(2);
        QTRY_VERIFY(openOverlay(_f->window.get()));
        QVERIFY(shot(_f->window.get(), QStringLiteral("graph_node_card_") + w));
        QVERIFY(ScreenTest::clickInOverlay(_f->window.get(), QStringLiteral("closeButton")));
        QTRY_VERIFY(!openOverlay(_f->window.get()));
        // The task ends only when its dialog is closed, so it is started detached; waiting for it
        // here would keep the test from ever pressing the button.
        startDetached(screen->chooseDepth(), "shot");
        QTRY_VERIFY(openOverlay(_f->window.get()));
        QVERIFY(shot(_f->window.get(), QStringLiteral("graph_depth_dialog_") + w));
        QVERIFY(ScreenTest::clickInOverlay(_f->window.get(), QStringLiteral("cancelButton")));
        QTRY_VERIFY(!openOverlay(_f->window.get()));
        startDetached(screen->chooseFilter(), "shot");
        QTRY_VERIFY(openOverlay(_f->window.get()));
        QVERIFY(shot(_f->window.get(), QStringLiteral("graph_filter_dialog_") + w));
        QVERIFY(ScreenTest::clickInOverlay(_f->window.get(), QStringLiteral("cancelButton")));
        QTRY_VERIFY(!openOverlay(_f->window.get()));

        // Created after the first load, so its counts start with the refresh below.
        QSignalSpy finished(screen, &PersonGraphScreen::loadFinished);
        _http->on("GET", kNetworkPath, ScriptedHttpServer::json(200, network(nodes, edges)));
        screen->findChild<QToolButton *>(QStringLiteral("graphRefreshButton"))->click();
        // Allows far more than the default time, because laying out a thousand nodes can be slow.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        // The 1000 persons of the reply and the user.
        QCOMPARE(int(screen->canvas()->graph().nodes.size()), 1001);
        QVERIFY(shot(_f->window.get(), QStringLiteral("graph_1000_out_") + w));
        // Zooms around the centre person so that it stays in place, by the factor that brings the
        // zoom to 1: from 0.2, say, the factor is 5.
        screen->canvas()->zoomAt(screen->canvas()->view().map(screen->canvas()->positions()[1]), 1.0 / screen->canvas()->zoom());
        QVERIFY(shot(_f->window.get(), QStringLiteral("graph_1000_in_") + w));

        _http->on("GET", kNetworkPath, ScriptedHttpServer::json(200, network({node("c", "老李", 1)}, {})));
        // The no-relation view needs both conditions, so the type is taken away along with the
        // edges.
        _http->on("GET", QStringLiteral("/persons/c"), ScriptedHttpServer::json(200, centre()));
        screen->findChild<QToolButton *>(QStringLiteral("graphRefreshButton"))->click();
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(screen->view(), View::NoRelation);
        QVERIFY(shot(_f->window.get(), QStringLiteral("graph_no_relation_") + w));
        _http->on("GET", kNetworkPath, ScriptedHttpServer::json(503, Json{{"detail", "busy"}}));
        screen->findChild<QToolButton *>(QStringLiteral("graphRefreshButton"))->click();
        QTRY_COMPARE(finished.count(), 3);
        QVERIFY(shot(_f->window.get(), QStringLiteral("graph_error_") + w));
        // Removes this screen so that the next width starts from a new one.
        _f->stack->pop();
    }
}

// Supplies main() with a Qt application and runs the private slots. The class is declared in a
// .cpp file with Q_OBJECT, so the moc output has to be included after it.
QTEST_MAIN(TstPersonGraphScreen)
#include "tst_person_graph_screen.moc"
