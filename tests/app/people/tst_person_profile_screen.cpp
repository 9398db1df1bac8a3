// The person profile: the derived values, the insight rule table, the IOU
// wording, and the screen filled from its six loads (every card), a failed
// load, and a person without id (no requests).

#include "people_fixture.h"
#include "controls/offline_banner.h"

#include "screens/people/person_profile_logic.h"
#include "screens/people/person_profile_screen.h"
#include "utils/clock.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace People;
using namespace PersonProfileLogic;

namespace {

// Checks the person profile on two levels: the plain functions that turn a person, relations,
// tasks and money records into derived values and one line of advice, and the real screen fed by a
// scripted HTTP server. The rule tests parse JSON literals with the helpers below and pass this
// date in as today. The screen tests register replies, sign in, push the screen and wait for
// loading to end before they read child widgets by object name. Expected day counts are measured
// from 30 June 2024, so moving the date can change which advice wins.
const QDate kToday(2024, 6, 30);

// Wraps each element of a JSON array in a Task, keeping the array's order; "[]" gives an empty
// list. Text that is not valid JSON makes parse throw, so a typo in a literal cannot pass as an
// empty list.
QList<Task> tasks(const char *json)
{
    QList<Task> out;
    // The parsed array is a temporary, but the range-for binds it directly and keeps it alive for
    // the whole loop.
    for (const Json &t : Json::parse(json))
        out << Task(t);
    return out;
}

// Amounts may be JSON numbers or strings: insight_data passes both 12.4 and "100.2" through here.
QList<Transaction> records(const char *json)
{
    QList<Transaction> out;
    for (const Json &t : Json::parse(json))
        out << Transaction(t);
    return out;
}

// Entries with an empty related_person_id are kept in this list; leaving them out of the network
// is up to derive.
QList<PersonRelation> relations(const char *json)
{
    QList<PersonRelation> out;
    for (const Json &r : Json::parse(json))
        out << PersonRelation(r);
    return out;
}

QString labelText(QWidget *root, const char *name)
{
    auto *label = root->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

// Each test function, and each data row, gets its own server and fixture from init, so scripted
// replies and request counts do not carry over from one to the next.
class TstPersonProfileScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> _http;
    // Declared after the server whose address it holds, so it is also destroyed first if the
    // object goes away without cleanup.
    std::unique_ptr<Fixture> _f;

private slots:
    // The server must exist before the fixture, which takes its base URL. The clock is pinned to
    // 10:00 on kToday because the screen, unlike derive, is not handed a date by the tests.
    void init()
    {
        _http = std::make_unique<ScriptedHttpServer>();
        _f = std::make_unique<Fixture>(_http->baseUrl(), QSize(720, 1500));
        Clock::setNowForTesting(QDateTime(kToday, QTime(10, 0)));
    }
    void cleanup()
    {
        // The test clock is global state, so the override has to be lifted here or it would
        // outlast this test.
        Clock::setNowForTesting(std::nullopt);
        // The fixture goes before the server, so that its screens and services do not outlive the
        // address they talk to.
        _f.reset();
        _http.reset();
    }

    void insight_data();
    void insight();
    void derivedValues();
    void iouWording_data();
    void iouWording();
    void everyCardFilled();
    void withoutIdNothingIsAsked();
};

// Each row is a case of the rule table, with four JSON inputs and the expected text and icon.
// Several rows satisfy more than one rule on purpose, which pins the order of the rules as well as
// their wording.
void TstPersonProfileScreen::insight_data()
{
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("tasks");
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("relations");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    // From 2 March to 30 June is 29 + 30 + 31 + 30 = 120 days. The birthday task would match too,
    // so this row shows that the long silence is tested first.
    QTest::newRow("120 days beat a birthday")
        << R"({"id":"me","last_contact_date":"2024-03-02T20:00:00"})" << R"([{"title":"妈妈生日","status":"pending"}])"
        << "[]" << "[]" << QStringLiteral("已经有 120 天没联系了，该打个招呼") << "waving_hand";
    // From 2 April it is 28 + 31 + 30 = 89 days, not enough for the silence rule. The gift task is
    // pending, yet the birthday line wins, and it does so although the birthday task is already
    // completed.
    QTest::newRow("89 days: the birthday line")
        << R"({"id":"me","last_contact_date":"2024-04-02"})"
        << R"([{"title":"买礼物","status":"pending"},{"title":"TA 的生日","status":"completed"}])" << "[]" << "[]"
        << QStringLiteral("「TA 的生日」已记在日程里，别错过") << "cake";
    // Both pending and in_progress count as open and cancelled does not, hence 2 of the 3 tasks.
    QTest::newRow("pending tasks")
        << R"({"id":"me"})" << R"([{"title":"a","status":"pending"},{"title":"b","status":"in_progress"},{"title":"c","status":"cancelled"}])"
        << "[]" << "[]" << QStringLiteral("答应 TA 的 2 件事还没完成") << "checklist";
    // Directions are ignored in this total: 12.4 + 100.2 = 112.6, shown rounded as 113.
    QTest::newRow("money records, summed")
        << R"({"id":"me"})" << "[]"
        << R"([{"direction":"expense","amount":12.4,"date":"2024-06-01"},{"direction":"income","amount":"100.2"}])" << "[]"
        << QStringLiteral("你们共有 2 笔往来，合计 ¥113") << "sync_alt";
    QTest::newRow("nothing yet") << R"({"id":"me"})" << "[]" << "[]" << "[]"
                                 << QStringLiteral("补全资料，让这段关系更立体") << "auto_awesome";
    // The person may stand on either side of a relation. The third entry has an empty id on the
    // other side and is not counted, which leaves 2.
    QTest::newRow("network")
        << R"({"id":"me"})" << "[]" << "[]"
        << R"([{"person_id":"me","related_person_id":"a"},{"person_id":"b","related_person_id":"me"},{"person_id":"me","related_person_id":""}])"
        << QStringLiteral("通过 TA 认识 2 位联系人") << "hub";
}

// The fetched columns hide the helper functions of the same names, which is why the helpers are
// called with a leading "::".
void TstPersonProfileScreen::insight()
{
    QFETCH(QString, person);
    QFETCH(QString, tasks);
    QFETCH(QString, records);
    QFETCH(QString, relations);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    const QList<Transaction> money = ::records(records.toUtf8().constData());
    // The UTF-8 byte arrays are temporaries that live until the end of this statement, long enough
    // for the helpers to parse them. The name map is empty, which does not stop the network from
    // being counted.
    const Derived d = derive(Person(Json::parse(person.toStdString())), ::relations(relations.toUtf8().constData()),
                             ::tasks(tasks.toUtf8().constData()), money, {}, kToday);
    // The number of records is passed beside the derived values; the money line needs it for its
    // "2 笔".
    const Insight i = insightFor(d, int(money.size()));
    QCOMPARE(i.text, text);
    QCOMPARE(i.icon, icon);
}

// Checks derive field by field on one small data set, then the choice of the IOU account.
void TstPersonProfileScreen::derivedValues()
{
    // Neither contact entry is usable: one has a blank value, the other is a bare string instead
    // of an object. That forces the fallback to the wechat column, whose surrounding blanks must
    // be trimmed.
    const Person p(Json::parse(R"({"id":"me","wechat":" wx_1 ","contacts":[{"type":"phone","value":"  "}, "138"]})"));
    // The first task has no status and still has to count as pending; the second is completed but
    // must be found as the birthday task.
    const QList<Task> t = tasks(R"([{"title":"早","created_at":"2024-06-20T08:00:00"},{"title":"生日会","status":"completed"}])");
    // The expense has no date, just a created_at late on 28 June, which gives 2 days up to 30
    // June. The task of 20 June would give 10 and the income of 10 June would give 20.
    const QList<Transaction> m = records(R"([{"direction":"expense","amount":5,"created_at":"2024-06-28T23:00:00"},
                                             {"direction":"income","amount":7,"date":"2024-06-10"}])");
    // The name map knows "y" but not "x", so the one network entry must fall back to the wording
    // for a deleted contact while keeping its relation type.
    const Derived d = derive(p, relations(R"([{"person_id":"x","related_person_id":"me","relation_type":"朋友"}])"), t, m,
                             {{"y", "别人"}}, kToday);
    QCOMPARE(d.expense, 5.0);
    QCOMPARE(d.income, 7.0);
    QCOMPARE(d.pendingTasks.size(), 1); // the completed one is not pending
    QVERIFY(d.birthdayTask);
    QCOMPARE(d.daysSinceContact, std::optional<int>(2)); // latest: a record's created_at
    QCOMPARE(d.network.size(), 1);
    QCOMPARE(d.network.first().name, QStringLiteral("已删除联系人"));
    QCOMPARE(d.network.first().type, QStringLiteral("朋友"));
    // No usable contact entries: the single columns, here one WeChat line.
    QCOMPARE(d.contactLines.size(), 1);
    QCOMPARE(d.contactLines.first().type, QStringLiteral("wechat"));
    QCOMPARE(d.contactLines.first().value, QStringLiteral("wx_1"));

    // The first account has the right person but the wrong type, the second the right type but
    // another person; a3 alone meets both conditions.
    const QList<Account> accounts{Account(Json::parse(R"({"id":"a1","account_type":"cash","person_id":"me"})")),
                                  Account(Json::parse(R"({"id":"a2","account_type":"iou","person_id":"other"})")),
                                  Account(Json::parse(R"({"id":"a3","account_type":"iou","person_id":"me"})"))};
    QCOMPARE(iouAccountFor(accounts, "me")->id(), QStringLiteral("a3"));
    QVERIFY(!iouAccountFor(accounts, "nobody"));
}

// The sign of the balance picks the wording, and the amount is shown without it: -50 becomes
// "¥50.00" under the payable label. Zero belongs to the receivable side.
void TstPersonProfileScreen::iouWording_data()
{
    QTest::addColumn<double>("balance");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("amount");
    QTest::newRow("payable") << -50.0 << QStringLiteral("对 TA 应付") << QStringLiteral("¥50.00");
    QTest::newRow("zero is receivable") << 0.0 << QStringLiteral("对 TA 应收") << QStringLiteral("¥0.00");
}

// Runs the whole screen for one balance. The other loads get the bare person or empty lists, so
// the IOU account is the one thing that varies.
void TstPersonProfileScreen::iouWording()
{
    QFETCH(double, balance);
    QFETCH(QString, label);
    QFETCH(QString, amount);
    const Json me = person("me", "王小明");
    _http->on("GET", QStringLiteral("/persons/me"), ScriptedHttpServer::json(200, me));
    _http->on("GET", QStringLiteral("/person-relations/"), ScriptedHttpServer::json(200, Json::array()));
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({me})));
    _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, Json::array()));
    _http->on("GET", QStringLiteral("/transactions/"), ScriptedHttpServer::json(200, Json::array()));
    _http->on("GET", QStringLiteral("/accounts/"),
              ScriptedHttpServer::json(200, Json::array({Json{{"id", "a"}, {"account_type", "iou"}, {"person_id", "me"},
                                                              {"balance", balance}}})));
    _f->signIn();
    auto *profile = _f->push(new PersonProfileScreen(_f->context, me));
    // Loading is asynchronous, so the labels can be read once this flag has dropped and not
    // straight after the push.
    QTRY_VERIFY(!profile->isLoading());
    QCOMPARE(labelText(profile, "profileIouLabel"), label);
    QCOMPARE(labelText(profile, "profileIouAmount"), amount);
    // The colour follows the same split as the label: error below zero, success from zero upwards.
    const QColor shown = profile->findChild<QLabel *>(QStringLiteral("profileIouAmount"))->palette().color(QPalette::WindowText);
    QCOMPARE(shown, Theme::textColor(balance < 0 ? Theme::TextRole::Error : Theme::TextRole::Success));
}

// Walks one profile through its life: first load, each card, dialling, opening another profile,
// two ways to reload, and a reload offline. The steps build on each other, since request counts
// and the stack depth carry on from one to the next.
void TstPersonProfileScreen::everyCardFilled()
{
    Json me = person("me", "王小明", "客户", "星云科技", "总监");
    me["introduced_by"] = "p2";
    me["created_at"] = "2023-01-15T10:00:00";
    me["contacts"] = Json::parse(R"([{"type":"phone","value":"138 0000 1111"},{"type":"landline","value":"010-1"},
                                     {"type":"email","value":"x@y.cn"},{"type":"address","value":"北京"}])");
    _http->on("GET", QStringLiteral("/persons/me"), ScriptedHttpServer::json(200, me));
    // Three cases for the chips: a relation with its own label, one stored from the other side
    // without a label, and one to a person who is absent from the person list.
    _http->on("GET", QStringLiteral("/person-relations/"),
              ScriptedHttpServer::json(200, Json::parse(R"([{"id":"r1","user_id":"u1","person_id":"me","related_person_id":"p2","relation_type":"同事","relation_label":"老同事"},
                                                            {"id":"r2","user_id":"u1","person_id":"p3","related_person_id":"me","relation_type":"朋友"},
                                                            {"id":"r3","user_id":"u1","person_id":"me","related_person_id":"gone","relation_type":"客户"}])")));
    _http->on("GET", QStringLiteral("/persons/"),
              ScriptedHttpServer::json(200, page({me, person("p2", "李雷"), person("p3", "韩梅梅")})));
    _http->on("GET", QStringLiteral("/tasks/"),
              ScriptedHttpServer::json(200, Json::parse(R"([{"id":"t1","title":"帮忙看合同","status":"pending","start_date":"2024-07-02","created_at":"2024-06-01T09:00:00"},
                                                            {"id":"t2","title":"王小明生日","status":"pending","start_date":"2024-08-08"},
                                                            {"id":"t3","title":"还书","status":"completed"}])")));
    // The record of 25 June is the latest contact, 5 days before today, so the silence rule stays
    // quiet and the birthday task decides the advice.
    _http->on("GET", QStringLiteral("/transactions/"),
              ScriptedHttpServer::json(200, Json::parse(R"([{"id":"m1","direction":"expense","amount":88.5,"description":"请吃饭","date":"2024-06-25"},
                                                            {"id":"m2","direction":"income","amount":200,"category":"还款","date":"2024-05-01"}])")));
    _http->on("GET", QStringLiteral("/accounts/"),
              ScriptedHttpServer::json(200, Json::parse(R"([{"id":"a","account_type":"iou","person_id":"me","balance":150}])")));
    _f->signIn();
    // Pushed with id and name alone, so the subtitle, introduction tag and contacts checked below
    // have to come from the loaded record.
    auto *profile = _f->push(new PersonProfileScreen(_f->context, Json{{"id", "me"}, {"name", "王小明"}}));
    QTRY_VERIFY(!profile->isLoading());
    // The six loads went out.
    for (const char *path : {"/persons/me", "/person-relations/", "/persons/", "/tasks/", "/transactions/", "/accounts/"})
        QVERIFY2(_http->requestsFor("GET", QString::fromLatin1(path)).size() == 1, path);
    QCOMPARE(_f->provider.heldPersons().size(), 3); // all persons handed to the provider

    QCOMPARE(profile->title(), QStringLiteral("王小明"));
    QCOMPARE(labelText(profile, "profileSubtitle"), QStringLiteral("星云科技 · 总监"));
    QVERIFY(profile->findChild<QWidget *>(QStringLiteral("profileIntroTag")));
    // Contacted 5 days ago; the birthday task wins the advice.
    QCOMPARE(labelText(profile, "profileInsightText"), QStringLiteral("「王小明生日」已记在日程里，别错过"));
    QCOMPARE(labelText(profile, "profileMoneyCount"), QStringLiteral("2 笔"));
    QCOMPARE(labelText(profile, "profilePendingCount"), QStringLiteral("2 项待办"));
    QCOMPARE(profile->findChild<QWidget *>(QStringLiteral("profileMoneyCard"))->property("onboardingTarget").toString(),
             QStringLiteral("person.profile.money"));
    QStringList chips;
    for (QPushButton *chip : profile->findChildren<QPushButton *>(QStringLiteral("profileNetworkChip")))
        chips << chip->text();
    // The label "老同事" is preferred to the type "同事", and the type is used where no label exists.
    // The order matches the relations as served.
    QCOMPARE(chips, (QStringList{QStringLiteral("李雷 · 老同事"), QStringLiteral("韩梅梅 · 朋友"),
                                 QStringLiteral("已删除联系人 · 客户")}));
    QCOMPARE(profile->findChildren<QWidget *>(QStringLiteral("profileContactRow")).size(), 4);
    // Four contact rows but two call buttons: phone and landline can be dialled, email and address
    // cannot.
    QCOMPARE(profile->findChildren<QWidget *>(QStringLiteral("profileCall")).size(), 2);
    saveShot(profile->findChild<QWidget *>(QStringLiteral("profilePage")), QStringLiteral("profile_full"));

    // Dialling from the contact card opens the tel: link.
    profile->findChildren<QToolButton *>(QStringLiteral("profileCall")).first()->click();
    // The blanks in "138 0000 1111" are dropped for the link.
    QCOMPARE(_f->platform.linkOpener.opened.value(0).toString(), QStringLiteral("tel:13800001111"));

    // A chip opens the profile of that person.
    profile->findChildren<QPushButton *>(QStringLiteral("profileNetworkChip")).first()->click();
    // The other profile is pushed on top and the first stays below it at depth 1, so the pointer
    // to it is still usable after the pop.
    QTRY_COMPARE(_f->stack->depth(), 2);
    auto *other = qobject_cast<PersonProfileScreen *>(_f->stack->currentPage());
    QVERIFY(other);
    QCOMPARE(other->person().id(), QStringLiteral("p2"));
    _f->stack->pop();

    // The title bar's refresh button and pulling the page down load again.
    auto loads = [this] { return _http->count("GET", QStringLiteral("/persons/me")); };
    // The count is cumulative and covers this person's path alone: 1 from the first load, 2 after
    // the button, 3 after the long pull. Requests of the other profile for p2 do not disturb it.
    profile->findChild<QToolButton *>(QStringLiteral("profileRefreshButton"))->click();
    QTRY_COMPARE(loads(), 2);
    QTRY_VERIFY(!profile->isLoading());
    QWidget *viewport = profile->findChild<QScrollArea *>(QStringLiteral("profileScroll"))->viewport();
    // Plays a pull as press, one move and release, starting near the top of the viewport.
    auto drag = [viewport](int distance) {
        const QPoint start(200, 40);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        QTest::mouseMove(viewport, start + QPoint(0, distance));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, distance));
    };
    drag(30); // too short to count
    // A load that must not happen cannot be waited for, so the test lets all detached work finish
    // first and then checks that the count is still 2.
    QVERIFY(QTest::qWaitFor([] { return detachedRunning() == 0; }, 5000));
    QCOMPARE(loads(), 2);
    drag(120);
    QTRY_COMPARE(loads(), 3);
    QTRY_VERIFY(!profile->isLoading());
    saveShot(_f->window.get(), QStringLiteral("profile_refresh_button"));

    // A reload while the service cannot be reached shows the local copy kept
    // by the first load, under the offline banner. (Answers to the other
    // profile's requests may still arrive and make the banner try again.)
    _f->persons.setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    _f->tasks.setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    _f->money.setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    // Awaiting load directly leaves no doubt that this attempt has run to its end before the
    // offline state is read.
    TestWait::await(profile->load());
    QTRY_VERIFY(!profile->isLoading());
    QVERIFY(profile->isOffline());
    QVERIFY(!profile->offlineBanner()->isHidden());
    QCOMPARE(profile->person().name(), QStringLiteral("王小明"));
    QCOMPARE(profile->relations().size(), 3);
}

// With an empty id there is nothing to ask for: no request may go out at all, sign-in included,
// and the screen must still leave its loading state and show fallback texts. No replies are
// registered for that reason.
void TstPersonProfileScreen::withoutIdNothingIsAsked()
{
    _f->signIn();
    auto *profile = _f->push(new PersonProfileScreen(_f->context, Json{{"id", ""}, {"name", ""}}));
    QTRY_VERIFY(!profile->isLoading());
    QCOMPARE(_http->requests().size(), 0);
    QCOMPARE(profile->title(), QStringLiteral("人物档案"));
    QCOMPARE(labelText(profile, "profileName"), QStringLiteral("未命名"));
    // The contacts card is left out entirely, not shown empty.
    QVERIFY(!profile->findChild<QWidget *>(QStringLiteral("profileContactsCard")));
    QCOMPARE(labelText(profile, "profileInsightText"), QStringLiteral("补全资料，让这段关系更立体"));
}

// Supplies main with a QApplication, which widgets need. The moc file is included after it because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstPersonProfileScreen)
#include "tst_person_profile_screen.moc"
