// The people tab: grouping and group order, search without matches, paging
// once at the end, swipe/menu deletion with confirmation, the offline
// banner, the empty states, what happens without a sign-in, and the list
// against tallymere-server.

#include "people_fixture.h"
#include "server_process.h"

#include "../features/feature_fixture.h"
#include "controls/app_toast.h"
#include "controls/empty_state.h"
#include "controls/floating_button.h"
#include "controls/offline_banner.h"
#include "providers/relation_types_provider.h"
#include "screens/main_screen.h"
#include "screens/people/person_detail_screen.h"
#include "screens/people/person_list_delegate.h"
#include "screens/people/person_list_model.h"
#include "screens/people/person_list_view.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

using namespace People;

namespace {

// Walks the rows from top to bottom and turns each section row into "label:count", for example
// "朋友:1". Person rows and the extra row are passed over, so one comparison checks group names,
// sizes and order.
QStringList sectionLabels(const PersonListModel &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        if (model.kindAt(r) == PersonListModel::RowKind::Section)
            out << QStringLiteral("%1:%2").arg(model.index(r).data(PersonListModel::LabelRole).toString())
                       .arg(model.index(r).data(PersonListModel::CountRole).toInt());
    }
    return out;
}

// Wraps raw maps as Person values and keeps their order, which the grouping checks rely on.
QList<Person> personsOf(const std::vector<Json> &maps)
{
    QList<Person> out;
    for (const Json &m : maps)
        out << Person(m);
    return out;
}

} // namespace

// Model tests fill a PersonListModel directly; screen tests script the service's answers, sign in
// and then show the screen, in that order, because the screen starts loading by itself. One test
// replaces the scripted server with a real one.
class TstPersonListScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> _http;
    // Depends on the address of _http and so lives for a shorter time than that server.
    std::unique_ptr<Fixture> _f;
    // Holds deletions started while their confirmation dialog is still to be answered.
    Runner _run;

    // Routes and sign-in have to be in place before this call if the first load is to succeed: the
    // screen asks for its persons as part of starting up.
    PersonListScreen *showScreen()
    {
        auto *screen = _f->push(new PersonListScreen(_f->context), QStringLiteral("/people"));
        return screen;
    }

private slots:
    void init()
    {
        // The fixture takes the server's address, so the server is created first and, in
        // cleanup(), destroyed last.
        _http = std::make_unique<ScriptedHttpServer>();
        _f = std::make_unique<Fixture>(_http->baseUrl());
    }
    void cleanup()
    {
        _f.reset();
        _run.running.clear();
        _http.reset();
    }

    void grouping_data();
    void grouping();
    void rowsAndTexts();
    void searchWithoutMatchesAndBack();
    void pagingAsksOnceAtTheEnd();
    void swipeRevealsActionsAndDeleteAsks();
    void contextMenuEditOpensEditor();
    void offlineBannerAndRetry();
    void emptyStates();
    void withoutSignInNothingIsAsked();
    void addButtonDragsAndOpensEditor();
    void againstTheServer();
    void isTheSecondTabOfTheMainScreen();
    void keyboardOnly();
    void followsRelationTypeChanges();
};

void TstPersonListScreen::grouping_data()
{
    QTest::addColumn<QStringList>("types");     // my_relation_type per person ("~" = absent)
    QTest::addColumn<QStringList>("expected");  // "label:count" per section
    // Two blanks and a missing type both fall into the default group, which gives it two persons.
    QTest::newRow("blank and absent are 我的联系人")
        << QStringList{QStringLiteral("  "), QStringLiteral("~"), QStringLiteral("朋友")}
        << QStringList{QStringLiteral("我的联系人:2"), QStringLiteral("朋友:1")};
    // "客户" is met first, but the groups follow the order of the known types, where "家人" stands
    // earlier.
    QTest::newRow("listed order, not first appearance")
        << QStringList{QStringLiteral("客户"), QStringLiteral("家人"), QStringLiteral("客户")}
        << QStringList{QStringLiteral("家人:1"), QStringLiteral("客户:2")};
    // " 同事 " is trimmed and recognised as a known type, so it comes first although it is last in
    // the input. "供应商" and "投资人" are not known types and follow "其他" in the order in which they
    // were met.
    QTest::newRow("custom types after listed ones, in first-met order")
        << QStringList{QStringLiteral("供应商"), QStringLiteral("其他"), QStringLiteral("投资人"),
                       QStringLiteral("供应商"), QStringLiteral(" 同事 ")}
        << QStringList{QStringLiteral("同事:1"), QStringLiteral("其他:1"), QStringLiteral("供应商:2"),
                       QStringLiteral("投资人:1")};
}

void TstPersonListScreen::grouping()
{
    QFETCH(QStringList, types);
    QFETCH(QStringList, expected);
    std::vector<Json> maps;
    // Ids and names are numbered by position in the input. The mark "~" is turned into an empty
    // type for the person() helper.
    for (int i = 0; i < types.size(); ++i)
        maps.push_back(person(QString::number(i), QStringLiteral("人%1").arg(i),
                              types[i] == QLatin1String("~") ? QString() : types[i]));
    PersonListModel model;
    // The second argument says whether more persons can be loaded; false keeps the extra row at
    // the end out of the model.
    model.setPersons(personsOf(maps), false, RelationTypes::builtIn());
    QCOMPARE(sectionLabels(model), expected);
    // Within a group the provider's order is kept; a custom group is indigo.
    const auto groups = PersonListModel::groupPersons(personsOf(maps), RelationTypes::builtIn());
    for (const auto &g : groups) {
        // Ascending members mean that grouping has not reordered the persons within a group.
        QVERIFY(std::is_sorted(g.members.begin(), g.members.end()));
        // Known types have colours of their own, so the fixed colour is checked just for the
        // others.
        if (!RelationTypes::builtIn().contains(g.type))
            QCOMPARE(g.color, QColor::fromRgba(0xFF5C6BC0));
    }
}

void TstPersonListScreen::rowsAndTexts()
{
    std::vector<Json> maps{person("a", "王小明", "朋友", "星云科技", "工程师"), person("b", "李雷", "朋友")};
    // The count is added by hand: 3 for the first person, and a present but zero count for the
    // second.
    maps[0]["relation_count"] = 3;
    maps[1]["relation_count"] = 0;
    PersonListModel model;
    model.setPersons(personsOf(maps), true, RelationTypes::builtIn());
    // Row 0 is the section, rows 1 and 2 are the persons, and row 3 exists because the model was
    // told that more can be loaded.
    QCOMPARE(model.rowCount(), 4); // section, two persons, the extra row
    QCOMPARE(model.kindAt(3), PersonListModel::RowKind::More);
    QCOMPARE(model.index(1).data(PersonListModel::SubtitleRole).toString(), QStringLiteral("星云科技 · 工程师"));
    QCOMPARE(model.index(1).data(PersonListModel::RelationCountRole).toInt(), 3);
    // With neither company nor title the subtitle is empty, so no lone separator is left over.
    QCOMPARE(model.index(2).data(PersonListModel::SubtitleRole).toString(), QString());
    QCOMPARE(model.index(2).data(PersonListModel::RelationCountRole).toInt(), 0);
    QCOMPARE(model.index(2).data(PersonListModel::InitialsRole).toString(), QStringLiteral("李"));
    // A text count is not a number: no hub count.
    Json textCount = person("c", "韩梅梅");
    textCount["relation_count"] = "5";
    QCOMPARE(PersonListModel::relationCountOf(Person(textCount)), 0);
    // Taking back the flag removes the extra row without setting the persons again.
    model.setHasMore(false);
    QCOMPARE(model.rowCount(), 3);
}

void TstPersonListScreen::searchWithoutMatchesAndBack()
{
    // Two separate routes: the plain list always has two persons, while the search finds nobody.
    _http->on("GET", QStringLiteral("/persons/"),
              ScriptedHttpServer::json(200, page({person("a", "张三"), person("b", "李四", "同事")})));
    _http->on("GET", QStringLiteral("/persons/search"), ScriptedHttpServer::json(200, Json::array()));
    _f->signIn();
    PersonListScreen *screen = showScreen();
    QTRY_COMPARE(screen->content(), PersonListScreen::Content::List);
    QCOMPARE(sectionLabels(*screen->model()), (QStringList{QStringLiteral("我的联系人:1"), QStringLiteral("同事:1")}));

    // Typed key by key, so the text changes twice, first to "z" and then to "zz".
    QTest::keyClicks(screen->searchField(), QStringLiteral("zz"));
    QTRY_COMPARE(screen->content(), PersonListScreen::Content::NoMatch);
    // The loaded persons are still held during the search. That is what separates "no match" from
    // an empty list.
    QVERIFY(!_f->provider.heldPersons().isEmpty());
    auto *noMatch = screen->findChild<EmptyState *>(QStringLiteral("personNoMatch"));
    QVERIFY(noMatch->isVisible());
    QVERIFY(noMatch->findChild<QLabel *>(QStringLiteral("emptyTitle"))->text() == QStringLiteral("未找到联系人"));
    QCOMPARE(_http->requestsFor("GET", QStringLiteral("/persons/search")).size(), 2); // every change asks

    screen->searchField()->clear();
    QTRY_COMPARE(screen->content(), PersonListScreen::Content::List);
    // Emptying the field brings back both persons.
    QCOMPARE(screen->model()->persons().size(), 2);
}

void TstPersonListScreen::pagingAsksOnceAtTheEnd()
{
    // Two answers are used up in turn: 50 persons, then 7 more numbered from 50 on. A third
    // request would find no prepared page.
    _http->queue("GET", QStringLiteral("/persons/"),
                 {ScriptedHttpServer::json(200, page(numbered(50))), ScriptedHttpServer::json(200, page(numbered(7, 50)))});
    _f->signIn();
    // A small window makes the 50 rows overflow, since the test needs room to scroll.
    _f->window->resize(420, 600);
    _f->stack->setGeometry(_f->window->rect());
    PersonListScreen *screen = showScreen();
    QTRY_COMPARE(screen->model()->persons().size(), 50);
    // A full page of 50 means that more may follow; the 7 of the second page end the paging.
    QVERIFY(screen->model()->hasMore());
    QCOMPARE(screen->model()->kindAt(screen->model()->rowCount() - 1), PersonListModel::RowKind::More);

    PersonListView *view = screen->listView();
    QScrollBar *bar = view->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // Halfway down is far enough from the end that no request may be sent.
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    QCOMPARE(_http->requestsFor("GET", QStringLiteral("/persons/")).size(), 1); // not near the end yet
    // Two scroll steps close to the end follow each other at once, so the second comes while the
    // first load may still be running. They must lead to a single request.
    bar->setValue(bar->maximum() - 100);
    bar->setValue(bar->maximum());
    QTRY_COMPARE(screen->model()->persons().size(), 57);
    QVERIFY(!screen->model()->hasMore());
    // Scrolls near the end again after the last page has arrived; this time nothing may be asked.
    bar->setValue(bar->maximum() - 50);
    bar->setValue(bar->maximum());
    TestWait::settle();
    QTRY_COMPARE(detachedRunning(), 0); // a load for the end would have started by now
    const auto requests = _http->requestsFor("GET", QStringLiteral("/persons/"));
    QCOMPARE(requests.size(), 2);
    // The second request must ask for the next page, not repeat the first.
    QCOMPARE(Features::queryValue(requests.at(1), QStringLiteral("page")), QStringLiteral("2"));
}

// Goes through deletion twice: by swipe and cancelled, then by a direct call and confirmed.
void TstPersonListScreen::swipeRevealsActionsAndDeleteAsks()
{
    _http->on("GET", QStringLiteral("/persons/"),
              ScriptedHttpServer::json(200, page({person("a", "张三"), person("b", "李四")})));
    _http->on("DELETE", QStringLiteral("/persons/a"), ScriptedHttpServer::json(200, Json{{"id", "a"}}));
    _f->signIn();
    PersonListScreen *screen = showScreen();
    QTRY_COMPARE(screen->content(), PersonListScreen::Content::List);
    PersonListView *view = screen->listView();
    // Row 0 is the section heading, so row 1 is the first person, "张三".
    const QRect row = view->visualRect(screen->model()->index(1));
    QWidget *vp = view->viewport();

    // A horizontal drag towards the start reveals "修改" and "删除".
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(row.right() - 20, row.center().y()));
    // Twenty moves of 10 pixels each cover 200 pixels. The events are built by hand so that every
    // one carries the held left button, as a real drag does.
    for (int dx = 10; dx <= 200; dx += 10) {
        QMouseEvent move(QEvent::MouseMove, QPointF(row.right() - 20 - dx, row.center().y()),
                         vp->mapToGlobal(QPointF(row.right() - 20 - dx, row.center().y())), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &move);
    }
    // Released where the last move ended: 20 pixels in from the right edge plus the 200 dragged.
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(row.right() - 220, row.center().y()));
    QCOMPARE(view->revealedRow(), 1);
    saveShot(_f->window.get(), QStringLiteral("list_row_actions"));

    // "删除" asks first; "取消" keeps the person.
    const auto layout = PersonListDelegate::personLayout(row, 1.0, false, false, 0);
    QTest::mouseClick(vp, Qt::LeftButton, {}, layout.deleteAction.center());
    ModalOverlay *dialog = nullptr;
    QTRY_VERIFY((dialog = openOverlay(_f->window.get())));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("dialogMessage"))->text(), QStringLiteral("确定删除「张三」吗？"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    QTRY_VERIFY(!openOverlay(_f->window.get()));
    // Cancelling must not send anything to the service.
    QCOMPARE(_http->requestsFor("DELETE", QStringLiteral("/persons/a")).size(), 0);

    // The same action from the context menu is confirmed: the person goes.
    auto pending = _run.start(screen->deletePerson(screen->model()->personAt(1)->map()));
    // The pointer is assigned anew, since the earlier dialog is gone.
    QTRY_VERIFY((dialog = openOverlay(_f->window.get())));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmButton")), Qt::LeftButton);
    QTRY_VERIFY(pending.done());
    // One confirmed deletion sends exactly one request, and the person leaves the model.
    QCOMPARE(_http->requestsFor("DELETE", QStringLiteral("/persons/a")).size(), 1);
    QCOMPARE(screen->model()->persons().size(), 1);
    QCOMPARE(screen->model()->persons().first().name(), QStringLiteral("李四"));
}

void TstPersonListScreen::contextMenuEditOpensEditor()
{
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({person("a", "张三", "客户")})));
    _f->signIn();
    PersonListScreen *screen = showScreen();
    QTRY_COMPARE(screen->content(), PersonListScreen::Content::List);
    // Emits the view's signal directly in place of choosing the menu entry. The argument is a row,
    // and 1 is the first person below the heading.
    emit screen->listView()->editRequested(1);
    QTRY_VERIFY(qobject_cast<PersonDetailScreen *>(_f->stack->currentPage()));
    auto *editor = qobject_cast<PersonDetailScreen *>(_f->stack->currentPage());
    QCOMPARE(editor->title(), QStringLiteral("联系人详情"));
    QCOMPARE(editor->relationType(), QStringLiteral("客户"));
    // Remembers the number of list requests before closing, so the reload shows up as an increase
    // whatever the count was until then.
    const int loads = int(_http->requestsFor("GET", QStringLiteral("/persons/")).size());
    _f->stack->pop();
    // Closing the editor reloads the list.
    QTRY_VERIFY(_http->requestsFor("GET", QStringLiteral("/persons/")).size() > loads);
}

void TstPersonListScreen::offlineBannerAndRetry()
{
    // Cached rows of the user shown from the local store: the banner.
    const std::vector<Json> cached{person("c1", "缓存甲"), person("c2", "缓存乙", "朋友")};
    // Stored before the screen exists and without a sign-in, so the local store is the one source
    // of persons in the first half.
    TestWait::await(_f->db.cachePersons(cached));
    PersonListScreen *screen = showScreen();
    // Cached rows alone do not bring up the banner; it appears after the refresh that falls back
    // on them.
    QVERIFY(!screen->offlineBanner()->isVisible());
    TestWait::await(screen->pullToRefresh());
    QTRY_VERIFY(screen->offlineBanner()->isVisible());
    QCOMPARE(screen->model()->persons().size(), 2);
    QCOMPARE(screen->content(), PersonListScreen::Content::List);
    saveShot(_f->window.get(), QStringLiteral("list_groups_offline"));

    // Signed in again, "刷新" runs the reset load and the banner goes.
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({person("s1", "服务甲")})));
    _f->signIn();
    QTest::mouseClick(screen->offlineBanner()->findChild<QPushButton *>(QStringLiteral("offlineRetry")), Qt::LeftButton);
    QTRY_VERIFY(!screen->offlineBanner()->isVisible());
    // The answer of the service replaces the two cached persons instead of being added to them.
    QTRY_COMPARE(screen->model()->persons().size(), 1);
}

void TstPersonListScreen::emptyStates()
{
    // The service answers properly but with no persons, which is a different case from being
    // offline.
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({})));
    _f->signIn();
    PersonListScreen *screen = showScreen();
    QTRY_COMPARE(screen->content(), PersonListScreen::Content::Empty);
    auto *empty = screen->findChild<EmptyState *>(QStringLiteral("personEmpty"));
    QVERIFY(empty->isVisible());
    saveShot(_f->window.get(), QStringLiteral("list_empty"));
    // "添加联系人" opens the editor for a new person.
    QTest::mouseClick(empty->actionButton(), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<PersonDetailScreen *>(_f->stack->currentPage()));
    QCOMPARE(qobject_cast<PersonDetailScreen *>(_f->stack->currentPage())->title(), QStringLiteral("新增联系人"));
    // Goes back to the list, on which the remaining checks work.
    _f->stack->pop();

    // The mind-map button with nobody to show: a short message.
    screen->openMindMap();
    QTRY_COMPARE(AppToastHost::of(screen)->current().text, QStringLiteral("暂无联系人"));

    // Even with nobody in the list, a search without a result shows the "no match" state and not
    // the empty one.
    _http->on("GET", QStringLiteral("/persons/search"), ScriptedHttpServer::json(200, Json::array()));
    QTest::keyClicks(screen->searchField(), QStringLiteral("x"));
    QTRY_COMPARE(screen->content(), PersonListScreen::Content::NoMatch);
    saveShot(_f->window.get(), QStringLiteral("list_no_match"));
}

void TstPersonListScreen::withoutSignInNothingIsAsked()
{
    // One locally stored person gives the deletion below a target and the refresh something to
    // show.
    TestWait::await(_f->db.cachePersons({person("c1", "本地甲")}));
    PersonListScreen *screen = showScreen();
    TestWait::settle(); // the screen's start-up runs
    // From here on, actions that would normally reach the service are tried one after another:
    // searching, paging, deleting and importing. Without a sign-in each has to end quietly.
    screen->searchField()->insert(QStringLiteral("甲"));
    emit screen->listView()->nearEnd();
    TestWait::await(screen->deletePerson(person("c1", "本地甲")));
    TestWait::await(screen->importContacts());
    // The deletion stops before its confirmation dialog, and the import opens neither a dialog nor
    // a page.
    QVERIFY(!openOverlay(_f->window.get()));
    QCOMPARE(_f->stack->depth(), 1);
    QCOMPARE(_http->requests().size(), 0);

    // Refreshing (F5, like pulling down) shows the locally stored persons
    // and empties the search.
    auto *refresh = screen->findChild<QAction *>(QStringLiteral("personRefreshAction"));
    QCOMPARE(refresh->shortcut(), QKeySequence(Qt::Key_F5));
    // Runs the action itself rather than sending the key; its shortcut was checked just above.
    refresh->trigger();
    QTRY_COMPARE(screen->model()->persons().size(), 1);
    // The inserted "甲" is gone, so the list shown afterwards is not a filtered one.
    QCOMPARE(screen->searchField()->text(), QString());
    QCOMPARE(_http->requests().size(), 0);
}

void TstPersonListScreen::addButtonDragsAndOpensEditor()
{
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({person("a", "张三")})));
    _f->signIn();
    PersonListScreen *screen = showScreen();
    FloatingButton *add = screen->addButton();
    // The starting place is a distance of 16 in both directions, the base for the sums below.
    QCOMPARE(add->offset(), QPoint(16, 16));
    QCOMPARE(add->property("onboardingTarget").toString(), QStringLiteral("person.add"));
    // The guide finds its targets by name; each name must lead to the very button the screen
    // shows.
    QCOMPARE(screen->guideTarget(QStringLiteral("person.import")), screen->importButton());
    QCOMPARE(screen->guideTarget(QStringLiteral("person.network")), screen->networkButton());

    const QPoint start = add->rect().center();
    QTest::mousePress(add, Qt::LeftButton, {}, start);
    // A move to the left and up by (30, 40) with the left button held.
    QMouseEvent move(QEvent::MouseMove, QPointF(start - QPoint(30, 40)), add->mapToGlobal(QPointF(start - QPoint(30, 40))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(add, &move);
    QTest::mouseRelease(add, Qt::LeftButton, {}, start - QPoint(30, 40));
    // The offset is counted from the right and bottom edges, so moving left and up makes it
    // larger: 16 + 30 = 46 and 16 + 40 = 56.
    QCOMPARE(add->offset(), QPoint(46, 56));
    QCOMPARE(_f->stack->depth(), 1); // a drag is not a click

    // A press and release without movement does open the editor, even after an earlier drag.
    QTest::mouseClick(add, Qt::LeftButton);
    QTRY_COMPARE(_f->stack->depth(), 2);
}

void TstPersonListScreen::againstTheServer()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const Features::SignedIn user = Features::signUp(server.baseUrl(), QStringLiteral("list_user"));
    // Points the person client at the real server. The token is needed before the sign-in, because
    // the persons are created directly through this client.
    _f->persons.setBaseUrl(server.baseUrl());
    _f->account.setToken(user.token);
    // Covers the kinds of group: two known types, one person without a type, and "合伙人", which is
    // not a known type and must therefore come last.
    for (const auto &[name, type] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("甲"), QStringLiteral("客户")},
             {QStringLiteral("乙"), QString()},
             {QStringLiteral("丙"), QStringLiteral("合伙人")},
             {QStringLiteral("丁"), QStringLiteral("家人")}}) {
        PersonFields fields;
        fields.name = name;
        fields.myRelationType = type;
        TestWait::await(_f->persons.createPerson(fields, user.userId));
    }
    _f->signIn(user.token, user.userId);
    PersonListScreen *screen = showScreen();
    QTRY_COMPARE(screen->model()->persons().size(), 4);
    QCOMPARE(sectionLabels(*screen->model()),
             (QStringList{QStringLiteral("我的联系人:1"), QStringLiteral("家人:1"), QStringLiteral("客户:1"),
                          QStringLiteral("合伙人:1")}));
    QVERIFY(!screen->offlineBanner()->isVisible());
    saveShot(_f->window.get(), QStringLiteral("list_groups"));

    // Deleting through the list reaches the service.
    const int row = 1;
    // The id is copied now because the row will show someone else after the deletion.
    const QString id = screen->model()->personAt(row)->id();
    auto pending = _run.start(screen->deletePerson(screen->model()->personAt(row)->map()));
    ModalOverlay *dialog = nullptr;
    QTRY_VERIFY((dialog = openOverlay(_f->window.get())));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmButton")), Qt::LeftButton);
    QTRY_VERIFY(pending.done());
    // Loads the list afresh, so the count of 3 comes from the service and not merely from a row
    // removed on the screen.
    TestWait::await(screen->resetLoad());
    QCOMPARE(screen->model()->persons().size(), 3);
    for (const Person &p : screen->model()->persons())
        QVERIFY(p.id() != id);
}

void TstPersonListScreen::isTheSecondTabOfTheMainScreen()
{
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({person("a", "张三", "同事")})));
    _f->signIn();
    auto *main = _f->push(new MainScreen(_f->context), QStringLiteral("/home"));
    // Tabs are counted from 0, so index 1 is the second one.
    main->selectTab(1);
    auto *screen = qobject_cast<PersonListScreen *>(main->tabScreen(1));
    QVERIFY(screen);
    QTRY_VERIFY(screen->isVisible());
    QTRY_COMPARE(screen->content(), PersonListScreen::Content::List);
    QCOMPARE(sectionLabels(*screen->model()), QStringList{QStringLiteral("同事:1")});
}

void TstPersonListScreen::keyboardOnly()
{
    _http->on("GET", QStringLiteral("/persons/"),
              ScriptedHttpServer::json(200, page({person("a", "张三", "同事"), person("b", "李四", "同事"),
                                                  person("c", "王五", "家人")})));
    // Answers the request for the single person whose profile is opened at the end of the test.
    _http->on("GET", QStringLiteral("/persons/c"), ScriptedHttpServer::json(200, person("c", "王五", "家人")));
    _f->signIn();
    PersonListScreen *screen = showScreen();
    QTRY_COMPARE(screen->content(), PersonListScreen::Content::List);
    // Rows: 家人 section, 王五, 同事 section, 张三, 李四.
    _f->window->activateWindow();
    // Focus changes take effect only in an active window, so the Tab key would be lost without
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(_f->window.get()));
    PersonListView *view = screen->listView();
    // Tab from the search field reaches the list on its first person.
    screen->searchField()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(screen->searchField(), Qt::Key_Tab);
    QTRY_VERIFY(view->hasFocus());
    // Row 0 is a heading and cannot be the current row.
    QCOMPARE(view->currentIndex().row(), 1);
    // A picture with focus and current row in place, kept to compare with one taken after the
    // focus is gone.
    const QImage marked = view->viewport()->grab().toImage();
    // Down skips the section row; Up at the top stays.
    QTest::keyClick(view, Qt::Key_Down);
    // Goes from row 1 to row 3, past the heading "同事" in row 2.
    QCOMPARE(view->currentIndex().row(), 3);
    QTest::keyClick(view, Qt::Key_End);
    QCOMPARE(view->currentIndex().row(), 4);
    QTest::keyClick(view, Qt::Key_Home);
    // Above the first person there is only a heading, so the current row must stay at 1.
    QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(view->currentIndex().row(), 1);
    // The current row carries a visible mark.
    view->clearFocus();
    QVERIFY(view->viewport()->grab().toImage() != marked);
    view->setFocus(Qt::TabFocusReason);

    // Delete asks first; Escape keeps the person.
    QTest::keyClick(view, Qt::Key_End);
    // End has moved to the last row, so the question has to name "李四".
    QTest::keyClick(view, Qt::Key_Delete);
    ModalOverlay *dialog = nullptr;
    QTRY_VERIFY((dialog = openOverlay(_f->window.get())));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("dialogMessage"))->text(), QStringLiteral("确定删除「李四」吗？"));
    // Sent to whichever widget has the focus, which shows that the open dialog has taken it from
    // the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!openOverlay(_f->window.get()));
    QCOMPARE(screen->model()->persons().size(), 3);

    // Enter opens the profile of the current person.
    QTest::keyClick(view, Qt::Key_Home);
    QTest::keyClick(view, Qt::Key_Return);
    // Enter leads to the profile page, not to the editor.
    QTRY_COMPARE(_f->stack->currentRoute(), QStringLiteral("/person/profile"));
}

void TstPersonListScreen::followsRelationTypeChanges()
{
    // Groups follow the order of the relation types; a change of the types
    // alone (no person changed) regroups the list without asking again.
    RelationTypesProvider &types = _f->context.relationTypes();
    // Adds two types behind the built-in ones. Their order is the opposite of the order in which
    // the service lists their persons, so the expected sections can only follow the types.
    QVERIFY(types.save(RelationTypes::builtIn() + QStringList{QStringLiteral("球友"), QStringLiteral("驴友")}));
    _http->on("GET", QStringLiteral("/persons/"),
              ScriptedHttpServer::json(200, page({person("a", "张三", "驴友"), person("b", "李四", "球友")})));
    _f->signIn();
    PersonListScreen *screen = showScreen();
    QTRY_COMPARE(screen->content(), PersonListScreen::Content::List);
    QCOMPARE(sectionLabels(*screen->model()), (QStringList{QStringLiteral("球友:1"), QStringLiteral("驴友:1")}));
    // Kept so that the second half can show that regrouping needs no new request.
    const int asked = _http->count("GET", QStringLiteral("/persons/"));

    QVERIFY(types.save(RelationTypes::builtIn() + QStringList{QStringLiteral("驴友"), QStringLiteral("球友")}));
    // Compared at once, without waiting: the list has to be regrouped by the time save() returns.
    QCOMPARE(sectionLabels(*screen->model()), (QStringList{QStringLiteral("驴友:1"), QStringLiteral("球友:1")}));
    QCOMPARE(_http->count("GET", QStringLiteral("/persons/")), asked);
    saveShot(_f->window.get(), QStringLiteral("list_after_type_change"));
}

// Gives this test its own main() with a QApplication, and the include below it brings in the
// meta-object code for the class defined in this source file.
QTEST_MAIN(TstPersonListScreen)
#include "tst_person_list_screen.moc"
