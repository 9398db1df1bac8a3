// The path screen: the chooser's candidates and filter, the chain with its
// badges and pills, the errors (a failed second search keeps the first
// chain), every person of the user in pages of 500; against a scripted
// service and end to end against tallymere-server.

#include "network_fixture.h"

#include "screens/network/path_logic.h"
#include "screens/network/path_target_chooser.h"
#include "screens/network/person_path_screen.h"
#include "services/fire_and_forget.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace Network;
using View = PersonPathScreen::View;

namespace {

// The ids in the route are those of the screen open() builds ("s") and of the target the tests
// pick ("t"), so a scripted answer reaches a search only between these two.
const QString kPathRoute = QStringLiteral("/person-relations/path/s/t");

// Three nodes joined by two edges, hence the "2 层" in the header. The first edge stores the
// editor's name with a null label, the second is an empty object, so one chain covers both a named
// pill ("朋友") and the fallback ("其他").
Json chain()
{
    Json path = Json::object();
    path["nodes"] = Json::array({person("s", "起点"), person("m", "中间人"), person("t", "终点")});
    path["edges"] = Json::array({Json{{"type", "朋友"}, {"label", nullptr}}, Json::object()});
    return Json{{"path", path}};
}

// Reads the labels in child order, searched recursively, so a comparison with an ordered list also
// checks that the steps were laid out from start to target. Hidden labels are found as well.
QStringList texts(QWidget *root, const char *name)
{
    QStringList out;
    for (QLabel *label : root->findChildren<QLabel *>(QString::fromLatin1(name)))
        out << label->text();
    return out;
}

// Works on its own copy, so the person passed in keeps its state.
Json inactive(Json p)
{
    p["is_active"] = false;
    return p;
}

} // namespace

class TstPersonPathScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> _http;
    // Declared after the server whose address it is given, so it is also destroyed first should
    // cleanup() not have run.
    std::unique_ptr<Network::Fixture> _f;

    // Builds the screen for the start person "s" and runs the event loop until the candidates are
    // there, for at most 10 s. A timeout does not fail here: the screen is returned as it is, and
    // a test that depends on the list checks it itself.
    PersonPathScreen *open()
    {
        auto *screen = new PersonPathScreen(_f->context, QStringLiteral("s"), QStringLiteral("起点"));
        // Spied on before the push, so a load that ends during the push is not missed. The
        // personsLoaded() check below covers that case, where waiting for another signal would
        // only run out the time.
        QSignalSpy loaded(screen, &PersonPathScreen::candidatesLoaded);
        _f->push(screen, QStringLiteral("/person/path"));
        if (!screen->personsLoaded())
            loaded.wait(10000);
        return screen;
    }

private slots:
    // Runs before each test and each data row. The server comes first because the fixture needs
    // its address, and the persons are scripted before a screen can ask for them. Of the six, the
    // start "s" and the inactive "x" are no candidates, which leaves four.
    void init()
    {
        _http = std::make_unique<ScriptedHttpServer>();
        _f = std::make_unique<Network::Fixture>(_http->baseUrl(), QSize(700, 900));
        _f->signIn();
        _http->on("GET", QStringLiteral("/persons/"),
                  ScriptedHttpServer::json(200, page({person("s", "起点"), person("a", "alice", {}, "星辰"),
                                                      person("b", "Bob"), inactive(person("x", "Alan")),
                                                      person("t", "终点"), person("m", "中间人")})));
    }
    void cleanup()
    {
        // The reverse of init(): the application side goes while its server still exists.
        _f.reset();
        _http.reset();
    }

    void badgesAndPills_data();
    void badgesAndPills();
    void chooserFilter_data();
    void chooserFilter();
    void chooseAndShowTheChain();
    void errors_data();
    void errors();
    void failedSecondSearchKeepsTheChain();
    void everyPersonInPagesOf500();
    void endToEnd();
    void lookAtIt();
};

// One row for each form an edge may take. The stored type can be a value ("colleague"), the
// editor's display name ("朋友", read as "friend") or free text, which is kept as both type and
// text. A label, where there is one, wins over the type's own text.
void TstPersonPathScreen::badgesAndPills_data()
{
    QTest::addColumn<QString>("edge");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("value and label") << R"({"type":"client","label":"大客户"})" << "client" << "大客户";
    QTest::newRow("value only: its label") << R"({"type":"colleague"})" << "colleague" << "同事";
    QTest::newRow("editor name: read as its value") << R"({"type":"朋友","label":null})" << "friend" << "朋友";
    QTest::newRow("own name: its own text") << R"({"type":"驴友"})" << "驴友" << "驴友";
    QTest::newRow("nothing: other") << R"({})" << "other" << "其他";
    // A bare number is valid JSON, so it parses and reaches pill() as something without fields; it
    // has to end in the same fallback as an empty object.
    QTest::newRow("not an object") << R"(7)" << "other" << "其他";
}

void TstPersonPathScreen::badgesAndPills()
{
    QFETCH(QString, edge);
    // The parse result is dereferenced unchecked, so every row's edge must be valid JSON.
    const PathLogic::Pill pill = PathLogic::pill(*parseJson(edge.toStdString()));
    QTEST(pill.type, "type");
    QTEST(pill.text, "text");
    // badge() takes the index and the number of persons: index 0 is the starter, the last index
    // the target, and the ones between show their position counted from 1, so index 1 of 3 gives
    // "#2".
    QCOMPARE(PathLogic::badge(0, 3).text, QStringLiteral("发起人"));
    QCOMPARE(PathLogic::badge(1, 3).text, QStringLiteral("#2"));
    QCOMPARE(PathLogic::badge(2, 3).text, QStringLiteral("目标人"));
    // With a single person the index is both first and last; the starter's badge wins.
    QCOMPARE(PathLogic::badge(0, 1).text, QStringLiteral("发起人"));
    // The number is that of the edges, not of the persons: a chain of three persons has 2.
    QCOMPARE(PathLogic::headerText(2), QStringLiteral("发现 2 层关系链路"));
}

// The expected names stand in the service's order, not sorted. "AL" would match the inactive
// "Alan" too, so that row also checks that typing does not bring back a person who was left out.
void TstPersonPathScreen::chooserFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty: all but the start and the inactive") << "" << QStringList{"alice", "Bob", "终点", "中间人"};
    QTest::newRow("upper case finds lower case") << "AL" << QStringList{"alice"};
    QTest::newRow("lower case finds upper case") << "bo" << QStringList{"Bob"};
    QTest::newRow("Chinese") << "终" << QStringList{"终点"};
    QTest::newRow("nothing") << "zz" << QStringList{};
}

// Builds the chooser straight from the screen's candidates, without an overlay, and reads the
// names through the model as the list view would. Typing only filters: with no person chosen the
// confirm button stays disabled, even when a single row is left.
void TstPersonPathScreen::chooserFilter()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    PersonPathScreen *screen = open();
    QVERIFY(screen->personsLoaded());
    PathTargetChooser chooser(screen->candidates());
    chooser.searchField()->setText(typed);
    QStringList shown;
    for (int i = 0; i < chooser.model()->rowCount(); ++i)
        shown << chooser.model()->index(i).data().toString();
    QCOMPARE(shown, names);
    QVERIFY(!chooser.confirmButton()->isEnabled());
}

// The whole way by hand: open the chooser from the start view, filter, click a row, confirm, and
// read the chain from the labels.
void TstPersonPathScreen::chooseAndShowTheChain()
{
    _http->on("GET", kPathRoute, ScriptedHttpServer::json(200, chain()));
    PersonPathScreen *screen = open();
    QCOMPARE(screen->view(), View::Start);
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("pathStartName"))->text(), QStringLiteral("起点"));
    // The list asked for: the user's persons in pages of 500.
    QCOMPARE(_http->requestsFor("GET", QStringLiteral("/persons/")).first().query,
             QStringLiteral("page=1&page_size=500&client=web"));

    screen->findChild<QToolButton *>(QStringLiteral("pathChooseButton"))->click();
    // The overlay may appear only after the event loop has run, so it is polled for before its
    // content is searched.
    QTRY_VERIFY(openOverlay(_f->window.get()));
    auto *chooser = openOverlay(_f->window.get())->content()->findChild<PathTargetChooser *>();
    QVERIFY(chooser);
    // Narrows the list to one row, so that row 0 below is sure to be the target "t" that the route
    // expects.
    chooser->searchField()->setText(QStringLiteral("终"));
    QListView *list = chooser->listView();
    QCOMPARE(list->model()->rowCount(), 1);
    // An item view gets its mouse events on the viewport, and visualRect() is in viewport
    // coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QVERIFY(chooser->confirmButton()->isEnabled());
    QVERIFY(list->model()->index(0, 0).data(PathCandidateModel::ChosenRole).toBool());
    // Set up before the click that starts the search; the count then shows that confirming ran one
    // search, and the request count below that it asked the service once.
    QSignalSpy finished(screen, &PersonPathScreen::searchFinished);
    chooser->confirmButton()->click();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(screen->view(), View::Result);
    QCOMPARE(_http->count("GET", kPathRoute), 1);
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("pathHeaderText"))->text(), QStringLiteral("发现 2 层关系链路"));
    QCOMPARE(texts(screen, "pathStepName"), (QStringList{"起点", "中间人", "终点"}));
    QCOMPARE(texts(screen, "pathStepBadge"), (QStringList{"发起人", "#2", "目标人"}));
    QCOMPARE(texts(screen, "pathPillText"), (QStringList{"朋友", "其他"}));
}

// An answer without a chain and a refused request each have a fixed text. The service's own detail
// in the 404 is not what the user sees.
void TstPersonPathScreen::errors_data()
{
    QTest::addColumn<ScriptedHttpServer::Reply>("reply");
    QTest::addColumn<QString>("error");
    QTest::newRow("no chain") << ScriptedHttpServer::json(200, Json{{"path", nullptr}}) << "两人之间没有关系链路";
    QTest::newRow("refused") << ScriptedHttpServer::json(404, Json{{"detail", "联系人不存在"}}) << "加载失败";
    // The empty expectation means that only the presence of some error text is checked, not its
    // wording.
    QTest::newRow("not JSON") << ScriptedHttpServer::raw(200, "oops") << "";
}

// Calls findPath() directly, past the chooser. With no earlier chain to keep, each of these
// answers leads to the error view, whose button opens the chooser for another try.
void TstPersonPathScreen::errors()
{
    QFETCH(ScriptedHttpServer::Reply, reply);
    QFETCH(QString, error);
    _http->on("GET", kPathRoute, reply);
    PersonPathScreen *screen = open();
    TestWait::await(screen->findPath(QStringLiteral("t")));
    QCOMPARE(screen->view(), View::Error);
    QVERIFY(!screen->errorText().isEmpty());
    if (!error.isEmpty())
        QCOMPARE(screen->errorText(), error);
    auto *again = screen->findChild<QWidget *>(QStringLiteral("pathError"))->findChild<QPushButton *>();
    QCOMPARE(again->text(), QStringLiteral("选择联系人"));
    again->click();
    QTRY_VERIFY(openOverlay(_f->window.get()));
}

void TstPersonPathScreen::failedSecondSearchKeepsTheChain()
{
    // The queued answers are used up in order: the first search gets the chain, the second the
    // 500. The same target is asked for both times, so only the answer differs.
    _http->queue("GET", kPathRoute,
                 {ScriptedHttpServer::json(200, chain()), ScriptedHttpServer::json(500, Json{{"detail", "x"}})});
    PersonPathScreen *screen = open();
    TestWait::await(screen->findPath(QStringLiteral("t")));
    QCOMPARE(screen->view(), View::Result);
    TestWait::await(screen->findPath(QStringLiteral("t")));
    // The error text is set while the view stays on the result; compare errors(), where the same
    // kind of failure without a chain switches to the error view.
    QCOMPARE(screen->errorText(), QStringLiteral("加载失败"));
    QCOMPARE(screen->view(), View::Result);
    QCOMPARE(texts(screen, "pathStepName"), (QStringList{"起点", "中间人", "终点"}));
}

// A full page of 500 means there may be more, so page 2 is asked for; its 20 persons are fewer
// than a page and end the loading. That makes 520 candidates from exactly two requests.
void TstPersonPathScreen::everyPersonInPagesOf500()
{
    std::vector<Json> first = numbered(500);
    _http->on("GET", QStringLiteral("/persons/"), [first](const ScriptedHttpServer::Request &r) {
        // The "&" belongs to the match: without it "page=1" would also fit page 10 and above.
        if (r.query.startsWith(QStringLiteral("page=1&")))
            return ScriptedHttpServer::json(200, page(first));
        if (r.query.startsWith(QStringLiteral("page=2&")))
            return ScriptedHttpServer::json(200, page(numbered(20, 500)));
        return ScriptedHttpServer::json(200, page({}));
    });
    PersonPathScreen *screen = open();
    QCOMPARE(screen->candidates().size(), 520);
    const auto asked = _http->requestsFor("GET", QStringLiteral("/persons/"));
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[1].query, QStringLiteral("page=2&page_size=500&client=web"));
}

// The same screen against a real server process, with a user signed up for this test. The persons
// and relations are created through the service, so the stored form of types and labels is checked
// together with its display.
void TstPersonPathScreen::endToEnd()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const SignedIn user = signUp(server.baseUrl(), QStringLiteral("path_user"));
    // Dropped first on purpose: assigning alone would build the new fixture while the old one
    // still exists.
    _f.reset();
    _f = std::make_unique<Network::Fixture>(server.baseUrl(), QSize(700, 900));
    _f->signIn(user.token, user.userId);
    PersonService &service = _f->persons;
    // Creates a person for the signed-up user and returns the id the server gave it, which the
    // relations and the search need.
    const auto create = [&](const char *name) {
        PersonFields fields;
        fields.name = QString::fromUtf8(name);
        return jStr(TestWait::await(service.createPerson(fields, user.userId))["id"]);
    };
    const QString a = create("甲"), b = create("乙"), c = create("丙");
    // There is no direct relation from a to c, so the chain has to go through b. The first
    // relation has no label and shows its type, the second shows its label "老同事" in place of "同事".
    TestWait::await(service.createRelation(a, b, {}, QStringLiteral("朋友")));
    TestWait::await(service.createRelation(b, c, QStringLiteral("老同事"), QStringLiteral("colleague")));

    auto *screen = new PersonPathScreen(_f->context, a, QStringLiteral("甲"));
    QSignalSpy loaded(screen, &PersonPathScreen::candidatesLoaded);
    _f->push(screen);
    QTRY_COMPARE(loaded.count(), 1);
    // Three persons were created and the start is not offered as its own target, so two are left.
    QCOMPARE(screen->candidates().size(), 2);
    TestWait::await(screen->findPath(c));
    QCOMPARE(screen->view(), View::Result);
    QCOMPARE(texts(screen, "pathStepName"), (QStringList{"甲", "乙", "丙"}));
    QCOMPARE(texts(screen, "pathPillText"), (QStringList{"朋友", "老同事"}));
}

// Takes pictures of the four states at a narrow and a wide size. It checks only that each state is
// reached and each picture is taken; the look itself is for a person to judge.
void TstPersonPathScreen::lookAtIt()
{
    for (const int width : {600, 1920}) {
        const QString w = QString::number(width);
        _f->window->resize(width, 900);
        _f->stack->setGeometry(_f->window->rect());
        // Scripted again for each width, because the end of the previous round replaced the chain
        // with an empty answer.
        _http->on("GET", kPathRoute, ScriptedHttpServer::json(200, chain()));
        PersonPathScreen *screen = open();
        QVERIFY(shot(_f->window.get(), QStringLiteral("path_start_") + w));
        // Left running, since the choice it waits for is made further down; awaiting it here would
        // keep the test from ever reaching the confirm button.
        startDetached(screen->chooseTarget(), "shot");
        QTRY_VERIFY(openOverlay(_f->window.get()));
        auto *chooser = openOverlay(_f->window.get())->content()->findChild<PathTargetChooser *>();
        chooser->choose(QStringLiteral("t"));
        QVERIFY(shot(_f->window.get(), QStringLiteral("path_chooser_") + w));
        QSignalSpy finished(screen, &PersonPathScreen::searchFinished);
        chooser->confirmButton()->click();
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(shot(_f->window.get(), QStringLiteral("path_chain_") + w));
        _http->on("GET", kPathRoute, ScriptedHttpServer::json(200, Json{{"path", nullptr}}));
        TestWait::await(screen->findPath(QStringLiteral("t")));
        QVERIFY(shot(_f->window.get(), QStringLiteral("path_no_chain_") + w));
        // Takes the screen off again, so the next width starts with a new one in its start view.
        _f->stack->pop();
    }
}

// The class with Q_OBJECT lives in this .cpp, so its generated moc code has to be included after
// it.
QTEST_MAIN(TstPersonPathScreen)
#include "tst_person_path_screen.moc"
