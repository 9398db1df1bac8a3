// The network map: grouping and group order, the second line and the call
// button of painted rows, every person of the user beyond the first 50,
// offline rows of this user only, the errors; and the look of it.

#include "network_fixture.h"

#include "screens/network/my_network_mind_map_screen.h"
#include "screens/network/network_map_delegate.h"
#include "screens/network/network_map_logic.h"
#include "screens/network/network_map_model.h"
#include "screens/people/person_detail_screen.h"

#include <QListView>
#include <QSignalSpy>

using namespace Network;
using View = MyNetworkMindMapScreen::View;

namespace {

// The ids p0, p1 and so on follow the order of the list. A null type leaves the relation key
// untouched, while "" writes an empty one, so both forms of "no type" can be tested.
QList<Person> persons(std::initializer_list<std::pair<const char *, const char *>> nameAndType)
{
    QList<Person> out;
    int i = 0;
    for (const auto &[name, type] : nameAndType) {
        Json p = person(QStringLiteral("p%1").arg(i++), QString::fromUtf8(name));
        if (type)
            p["my_relation_type"] = type;
        out << Person(p);
    }
    return out;
}

// Gives "name:count" for each group, so one comparison covers the names, their order and the
// sizes.
QStringList groupNames(const QList<NetworkMapLogic::Group> &groups)
{
    QStringList out;
    for (const auto &g : groups)
        out << g.name + QLatin1Char(':') + QString::number(g.persons.size());
    return out;
}

} // namespace

// Every test method, and every data row, gets its own server and its own signed-in fixture, so
// scripted answers and request counts do not carry over.
class TstNetworkMapScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> _http;
    std::unique_ptr<Network::Fixture> _f;

    MyNetworkMindMapScreen *open()
    {
        // The spy must exist before push(), because a load finishing during the push would
        // otherwise go unnoticed. For the same reason wait() is skipped when the signal has
        // already come: it waits for a further one and would use up the full ten seconds.
        auto *screen = new MyNetworkMindMapScreen(_f->context);
        QSignalSpy finished(screen, &MyNetworkMindMapScreen::loadFinished);
        _f->push(screen, QStringLiteral("/network/map"));
        if (finished.isEmpty())
            finished.wait(10000);
        return screen;
    }

private slots:
    void init()
    {
        _http = std::make_unique<ScriptedHttpServer>();
        _f = std::make_unique<Network::Fixture>(_http->baseUrl(), QSize(700, 900));
        _f->signIn();
    }
    void cleanup()
    {
        // Reverse order of init(): the fixture uses the server's address and goes first, while the
        // server is still there to answer.
        _f.reset();
        _http.reset();
    }

    void groupOrder_data();
    void groupOrder();
    void rowsAndCallButton();
    void moreThanFiftyPersons();
    void offlineOnlyThisUsersRows();
    void errorsAndEmpty();
    void openedFromThePeopleTab();
    void lookAtIt();
};

void TstNetworkMapScreen::groupOrder_data()
{
    QTest::addColumn<QList<Person>>("input");
    QTest::addColumn<QStringList>("groups");
    // 客户 is met first but comes second, since the built-in types have a fixed order and only the
    // user's own types follow the list.
    QTest::newRow("built-in order first, then first met")
        << persons({{"甲", "客户"}, {"乙", "朋友"}, {"丙", "驴友"}}) << QStringList{"朋友:1", "客户:1", "驴友:1"};
    // A missing type and an empty one share the group 未分类. Its place is that of 乙, the first such
    // person, so it stands between 驴友 and 球友, while the built-in 家人 moves to the front.
    QTest::newRow("未分类 among the others in first-met order")
        << persons({{"甲", "驴友"}, {"乙", nullptr}, {"丙", "家人"}, {"丁", ""}, {"戊", "球友"}})
        << QStringList{"家人:1", "驴友:1", "未分类:2", "球友:1"};
    // Names are not trimmed: a single space is a type of its own and does not fall under 未分类.
    QTest::newRow("blanks are a group of their own") << persons({{"甲", " "}, {"乙", nullptr}})
                                                    << QStringList{" :1", "未分类:1"};
    // 我的联系人 moves ahead although it was met second, and the two 同事 come together although another
    // person stood between them.
    QTest::newRow("persons stay in list order inside a group")
        << persons({{"甲", "同事"}, {"乙", "我的联系人"}, {"丙", "同事"}}) << QStringList{"我的联系人:1", "同事:2"};
}

void TstNetworkMapScreen::groupOrder()
{
    QFETCH(QList<Person>, input);
    QTEST(groupNames(NetworkMapLogic::group(input)), "groups");
}

void TstNetworkMapScreen::rowsAndCallButton()
{
    Json withPhone = person("a", "阿明", "朋友");
    withPhone["phone"] = "13800000000";
    // Has a company as well as a phone, to show which of the two the second line prefers.
    Json both = person("b", "小白", "朋友", "星辰");
    both["phone"] = "139";
    _http->on("GET", QStringLiteral("/persons/"),
              ScriptedHttpServer::json(200, page({withPhone, both, person("c", "", "客户")})));
    MyNetworkMindMapScreen *screen = open();
    QCOMPARE(screen->view(), View::Map);
    NetworkMapModel *model = screen->model();
    // 我, gap, 朋友 header, 阿明, 小白, gap, 客户 header, "?".
    QCOMPARE(model->rowCount(), 8);
    // Without a company the second line is the phone number; row 4 has both and shows the company.
    QCOMPARE(model->index(3).data(NetworkMapModel::SecondLineRole).toString(), QStringLiteral("13800000000"));
    QCOMPARE(model->index(4).data(NetworkMapModel::SecondLineRole).toString(), QStringLiteral("星辰"));
    QCOMPARE(model->index(7).data().toString(), QStringLiteral("?"));
    // Row 4 is the last person of its group, with the gap following.
    QVERIFY(model->index(4).data(NetworkMapModel::LastRole).toBool());
    QCOMPARE(model->index(2).data(NetworkMapModel::CountRole).toInt(), 2);

    // The call button is where the layout puts it; without a phone there is none.
    QListView *list = screen->listView();
    // visualRect() gives viewport coordinates, so the rectangles worked out from it can be used
    // directly for the clicks on the viewport below.
    const QRect row = list->visualRect(model->index(3));
    const auto withCall = NetworkMapDelegate::personLayout(row, true, true);
    QVERIFY(!withCall.call.isEmpty() && withCall.card.contains(withCall.call));
    QVERIFY(withCall.call.right() < withCall.chevron.left());
    QVERIFY(NetworkMapDelegate::personLayout(row, false, false).call.isEmpty());
    // A wide window keeps the cards at their width, centred.
    const QRect wide = NetworkMapDelegate::cardRect(QRect(0, 0, 1920, 60));
    QCOMPARE(wide.width(), NetworkMapDelegate::kCardMaxWidth);
    QCOMPARE(wide.left(), (1920 - NetworkMapDelegate::kCardMaxWidth) / 2);

    // A click on the call button dials, elsewhere on the row opens the editor.
    const int before = _f->platform.linkOpener.opened.size();
    const int pages = _f->stack->depth();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, withCall.call.center());
    QTRY_COMPARE(_f->platform.linkOpener.opened.size(), before + 1);
    QCOMPARE(_f->platform.linkOpener.opened.last().toString(), QStringLiteral("tel:13800000000"));
    QCOMPARE(_f->stack->depth(), pages); // dialling opens no page
    // The person page sends requests of its own that have no scripted answer. This has to be set
    // before the click that opens the page.
    _http->setFallback(ScriptedHttpServer::json(200, Json::array()));
    // The layout is still valid here, because dialling left the map on top and did not move the
    // row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, withCall.title.center());
    QTRY_VERIFY(qobject_cast<PersonDetailScreen *>(_f->stack->currentPage()));
    QCOMPARE(qobject_cast<PersonDetailScreen *>(_f->stack->currentPage())->personId(), QStringLiteral("a"));
}

void TstNetworkMapScreen::moreThanFiftyPersons()
{
    // The first page of 500 makes the screen ask for another, and the 7 persons of the second end
    // the loading, hence two requests. Only the first 500 get a type, so the group sizes also tell
    // the pages apart.
    std::vector<Json> first = numbered(500);
    for (Json &p : first)
        p["my_relation_type"] = "朋友";
    // The handler keeps a copy of the persons: the server is a member and outlives the local
    // variables of this method.
    _http->on("GET", QStringLiteral("/persons/"), [first](const ScriptedHttpServer::Request &r) {
        // The & belongs to the match; without it page=10 would count as the first page too.
        if (r.query.startsWith(QStringLiteral("page=1&")))
            return ScriptedHttpServer::json(200, page(first));
        return ScriptedHttpServer::json(200, page(numbered(7, 500)));
    });
    MyNetworkMindMapScreen *screen = open();
    QCOMPARE(groupNames(screen->model()->groups()), (QStringList{"朋友:500", "未分类:7"}));
    QCOMPARE(_http->count("GET", QStringLiteral("/persons/")), 2);
}

void TstNetworkMapScreen::offlineOnlyThisUsersRows()
{
    std::vector<Json> rows{person("a", "我的人", "朋友"), person("b", "也是我的")};
    Json other = person("z", "别人的");
    // Stored in the same local table as the others, so only a filter by user can keep this row off
    // the map.
    other["user_id"] = "u2";
    rows.push_back(other);
    // Awaited before open(), so the rows are in place when the failing request makes the screen
    // turn to the local copy.
    TestWait::await(_f->db.mergeCloudRecords(QStringLiteral("persons"), rows));
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(503, Json{{"detail", "busy"}}));
    MyNetworkMindMapScreen *screen = open();
    QCOMPARE(screen->view(), View::Map);
    QCOMPARE(groupNames(screen->model()->groups()), (QStringList{"朋友:1", "未分类:1"}));
}

void TstNetworkMapScreen::errorsAndEmpty()
{
    // A successful answer without persons must show the empty view and not an error.
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({})));
    MyNetworkMindMapScreen *screen = open();
    QCOMPARE(screen->view(), View::Empty);
    _f->stack->pop();
    // Without an account the screen reports the missing login by itself. The count below stays at
    // the 1 request of the first screen, so nothing was sent.
    _f->account.clear();
    screen = open();
    QCOMPARE(screen->view(), View::Error);
    QCOMPARE(screen->errorText(), QStringLiteral("未登录"));
    QCOMPARE(_http->count("GET", QStringLiteral("/persons/")), 1);
}

void TstNetworkMapScreen::openedFromThePeopleTab()
{
    // This one answer serves both the people list and the map opened from it.
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({person("a", "阿明", "朋友")})));
    _http->setFallback(ScriptedHttpServer::json(200, Json::array()));
    auto *list = _f->push(new PersonListScreen(_f->context));
    // The list must have its person before the map is opened, so that the test starts from a
    // loaded tab.
    QTRY_COMPARE(_f->provider.persons().size(), 1);
    list->openMindMap();
    QTRY_VERIFY(qobject_cast<MyNetworkMindMapScreen *>(_f->stack->currentPage()));
    auto *map = qobject_cast<MyNetworkMindMapScreen *>(_f->stack->currentPage());
    // open() cannot be used here, since the list creates the map itself and no spy can be attached
    // in time; the view is polled instead.
    QTRY_COMPARE(map->view(), View::Map);
}

void TstNetworkMapScreen::lookAtIt()
{
    Json phone = person("b", "王小明", "朋友");
    phone["phone"] = "13800000000";
    std::vector<Json> all{person("a", "李雷", "客户", "星辰科技"), phone, person("c", "欧阳娜娜", "驴友"),
                          person("d", "赵六"), person("e", "韩梅梅", "朋友", "远山设计")};
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page(all)));
    for (const int width : {600, 1920}) {
        const QString w = QString::number(width);
        _f->window->resize(width, 1000);
        // The stack gets the new size before open(), so the screen is laid out at its final width
        // when the picture is taken.
        _f->stack->setGeometry(_f->window->rect());
        open();
        QVERIFY(shot(_f->window.get(), QStringLiteral("map_") + w));
        // Removed so that the next width starts with a newly built screen.
        _f->stack->pop();
    }
    _f->window->resize(600, 700);
    _f->stack->setGeometry(_f->window->rect());
    // From here on the same route answers without persons. The empty view needs a signed-in user,
    // so its picture comes before the account is cleared for the error view.
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({})));
    open();
    QVERIFY(shot(_f->window.get(), QStringLiteral("map_empty_600")));
    _f->stack->pop();
    _f->account.clear();
    open();
    QVERIFY(shot(_f->window.get(), QStringLiteral("map_error_600")));
}

QTEST_MAIN(TstNetworkMapScreen)
#include "tst_network_map_screen.moc"
