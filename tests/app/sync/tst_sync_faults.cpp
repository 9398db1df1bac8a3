// SyncManager against a scripted service: push flags across an in-flight
// change, conflicts, 401, failing tables and broken replies, serialised runs,
// the connectivity subscription, and push record building.

#include "sync_fixture.h"
#include "scripted_http_server.h"

#include "services/sync_tables.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

using Reply = ScriptedHttpServer::Reply;

// A persons row in the shape the service returns it. The stamp is plain text, so a test can choose
// both its precision and its value; the paging test uses it as the cursor.
Json person(const std::string &id, const std::string &name, const std::string &stamp)
{
    return {{"id", id}, {"user_id", "u1"}, {"name", name}, {"is_active", 1}, {"updated_at", stamp}};
}

} // namespace

// Each test function starts with a new scripted server and a new fixture already signed in as u1.
// The default answers from init() let a whole run succeed, so a test replaces only the answer it
// is about by calling on() again for the same method and path.
class TestSyncFaults : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rowChangedDuringPushStaysFlagged();
    void refusedRecordsStayFlaggedOthersAreCleared();
    void hungRegistrationEndsRunAndNextRunWorks();
    void unauthorizedRemovesStoredSignIn();
    void brokenTableIsSkipped_data();
    void brokenTableIsSkipped();
    void pagingStopsAndDropsRepeats();
    void twoRunsSendOneSetOfRequests();
    void networkReturnStartsRun();
    void buildPushRecord_data();
    void buildPushRecord();

private:
    // Pull answers: persons from `persons`, every other table empty.
    void servePersons(const Json &persons);
    void signIn();

    // Has to outlive m_fx, which is built with this server's base URL; init() and cleanup() keep
    // that order.
    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<SyncFixture> m_fx;
};

// The default answers are in place before signIn(), which comes last and empties the request log,
// so the counts in a test cover only its own requests.
void TestSyncFaults::init()
{
    m_server = std::make_unique<ScriptedHttpServer>();
    m_fx = std::make_unique<SyncFixture>(m_server->baseUrl());
    m_server->on("POST", "/auth/devices/register", ScriptedHttpServer::json(200, {{"id", "dev-1"}}));
    servePersons(Json::array());
    m_server->on("POST", "/sync/push", ScriptedHttpServer::json(200, {{"pushed", 1}, {"conflicts", 0}}));
    signIn();
}

// The fixture goes first, so that the server still exists while the client side is being torn
// down.
void TestSyncFaults::cleanup()
{
    m_fx.reset();
    m_server.reset();
}

// Signs in through the real login call against one queued answer. The log is cleared afterwards
// because several tests compare exact request counts, one of them with zero.
void TestSyncFaults::signIn()
{
    m_server->queue("POST", "/auth/login",
                    {ScriptedHttpServer::json(200, {{"token", "tok-1"},
                                                    {"user", {{"id", "u1"}, {"username", "alice"}}},
                                                    {"device", {{"id", "dev-1"}}}})});
    TestWait::await(m_fx->auth->login(QStringLiteral("alice"), QStringLiteral("secret-pw")));
    QVERIFY(m_fx->auth->isLoggedIn());
    m_server->clearRequests();
}

// The handler holds its own copy of the rows, since it answers long after this call has returned.
// With has_more false a table is finished after one page, which is why tests can expect exactly 7
// pulls for a run.
void TestSyncFaults::servePersons(const Json &persons)
{
    m_server->on("POST", "/sync/pull", [persons](const ScriptedHttpServer::Request &request) {
        const Json body = request.json();
        const Json records = body.value("table_name", "") == "persons" ? persons : Json::array();
        return ScriptedHttpServer::json(200, {{"records", records}, {"has_more", false}});
    });
}

// A successful push may clear the flag only of a row that is still as it was sent. Here "a"
// changes between request and answer, so it must stay flagged and go out again, while "b" is
// cleared.
void TestSyncFaults::rowChangedDuringPushStaysFlagged()
{
    Clock::setNowForTesting(QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC));
    m_fx->change("persons", "a", {{"user_id", "u1"}, {"name", "A1"}});
    m_fx->change("persons", "b", {{"user_id", "u1"}, {"name", "B1"}});
    // The 600 ms delay holds the answer back long enough for the test to change "a" after the
    // request has arrived.
    m_server->on("POST", "/sync/push", ScriptedHttpServer::json(200, {{"pushed", 2}, {"conflicts", 0}}, 600));

    // Not awaited yet: the run has to be in progress while the test goes on to edit the row.
    auto running = m_fx->sync->sync(m_fx->auth.get());
    // Change "a" while the push is on the wire.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->count("POST", "/sync/push"), 1, 5000);
    // One minute later than the first change, so the two changes to "a" are not made at the same
    // instant.
    Clock::setNowForTesting(QDateTime(QDate(2026, 3, 1), QTime(8, 1), Qt::UTC));
    m_fx->change("persons", "a", {{"name", "A2"}});
    const SyncResult result = TestWait::await(std::move(running));
    QVERIFY(result.success);

    QCOMPARE(m_fx->row("persons", "a")["locally_updated"], Json(1));
    QCOMPARE(m_fx->row("persons", "b")["locally_updated"], Json(0));

    // The second run must send one record, "a" with the name A2. Sending "b" too would mean its
    // flag was not cleared; sending nothing would mean the edit was lost.
    m_server->clearRequests();
    QVERIFY(m_fx->run().success);
    const auto pushes = m_server->requestsFor("POST", "/sync/push");
    QCOMPARE(pushes.size(), 1);
    const Json sent = pushes.front().json()["records"];
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(sent[0]["id"], Json("a"));
    QCOMPARE(sent[0]["name"], Json("A2"));
    QCOMPARE(m_fx->row("persons", "a")["locally_updated"], Json(0));
}

// The service accepts two of three records and names the third. Persons and tasks both hold an id
// "a", so matching refusals by id alone would wrongly keep the task flagged.
void TestSyncFaults::refusedRecordsStayFlaggedOthersAreCleared()
{
    m_fx->change("persons", "a", {{"user_id", "u1"}, {"name", "A"}});
    m_fx->change("persons", "b", {{"user_id", "u1"}, {"name", "B"}});
    m_fx->change("tasks", "a", {{"user_id", "u1"}, {"title", "T"}});
    const Json refused = Json::array({{{"table_name", "persons"}, {"id", "a"}, {"reason", "记录不属于当前用户"}}});
    m_server->on("POST", "/sync/push",
                 ScriptedHttpServer::json(200, {{"pushed", 2}, {"conflicts", 1}, {"conflict_records", refused}}));
    // QtTest fails the test if this warning does not appear, so the line also checks that a
    // refusal is logged with its table, id and reason.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused persons a - 记录不属于当前用户")));
    QVERIFY(m_fx->run().success);
    // Refused by table and id: the task with the same id is cleared.
    QCOMPARE(m_fx->row("persons", "a")["locally_updated"], Json(1));
    QCOMPARE(m_fx->row("persons", "b")["locally_updated"], Json(0));
    QCOMPARE(m_fx->row("tasks", "a")["locally_updated"], Json(0));

    // Only the refused record is sent again.
    m_server->clearRequests();
    m_server->on("POST", "/sync/push", ScriptedHttpServer::json(200, {{"pushed", 0}, {"conflicts", 1}}));
    m_fx->run();
    const Json sent = m_server->requestsFor("POST", "/sync/push").front().json()["records"];
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(sent[0]["id"], Json("a"));
    // An answer that counts conflicts without naming them clears nothing.
    QCOMPARE(m_fx->row("persons", "a")["locally_updated"], Json(1));
}

// A registration that gets no answer must end with a failure once the request timeout passes,
// before anything is pushed, and must leave the manager able to run again.
void TestSyncFaults::hungRegistrationEndsRunAndNextRunWorks()
{
    m_fx->change("persons", "a", {{"user_id", "u1"}, {"name", "A"}});
    // Far below the 60000 ms delay of the answer, so the timeout decides the outcome. It still
    // applies to the second run, which is answered without delay.
    m_fx->sync->setRequestTimeout(std::chrono::milliseconds(300));
    // Accepted and never answered (within the test).
    m_server->on("POST", "/auth/devices/register", ScriptedHttpServer::json(200, {{"id", "dev-1"}}, 60000));
    const SyncResult hung = m_fx->run();
    QVERIFY(!hung.success);
    QVERIFY(!hung.message.isEmpty());
    QVERIFY(m_fx->sync->status() == SyncStatus::idle);
    QCOMPARE(m_server->count("POST", "/sync/push"), 0);

    m_server->on("POST", "/auth/devices/register", ScriptedHttpServer::json(200, {{"id", "dev-1"}}));
    const SyncResult next = m_fx->run();
    QVERIFY2(next.success, qPrintable(next.message));
    QCOMPARE(m_server->count("POST", "/sync/push"), 1);
    QCOMPARE(m_fx->row("persons", "a")["locally_updated"], Json(0));
}

// Both directions drop the stored token on a 401 but report it differently: the pull succeeds with
// 0 records, the push fails. The unsent change keeps its flag, so it can go out after a new
// sign-in.
void TestSyncFaults::unauthorizedRemovesStoredSignIn()
{
    QVERIFY(m_fx->platform.credentials.secrets.contains("auth_token"));
    m_fx->change("persons", "a", {{"user_id", "u1"}, {"name", "A"}});
    m_server->on("POST", "/sync/pull", ScriptedHttpServer::json(401, {{"detail", "expired"}}));
    m_server->on("POST", "/sync/push", ScriptedHttpServer::json(401, {{"detail", "expired"}}));

    const SyncPullResult pulled = TestWait::await(m_fx->sync->pullFromCloud(m_fx->auth.get()));
    QVERIFY(pulled.success);
    QCOMPARE(pulled.pulled, 0);
    QVERIFY(!m_fx->platform.credentials.secrets.contains("auth_token"));

    // The pull has just removed the token; it is put back so that the push starts with one and its
    // own removal can be observed.
    m_fx->platform.credentials.secrets.insert("auth_token", "tok-1");
    const SyncPushResult pushed = TestWait::await(m_fx->sync->pushToCloud(m_fx->auth.get()));
    QVERIFY(!pushed.success);
    QVERIFY(!m_fx->platform.credentials.secrets.contains("auth_token"));
    QCOMPARE(m_fx->row("persons", "a")["locally_updated"], Json(1));
}

// Three ways for an answer to be unusable: an error status, a 200 that is not JSON, and a 200
// whose JSON ends in the middle of a string.
void TestSyncFaults::brokenTableIsSkipped_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("500") << 500 << QByteArray(R"({"detail":"boom"})");
    QTest::newRow("not json") << 200 << QByteArray("<html>oops</html>");
    QTest::newRow("cut off") << 200 << QByteArray(R"({"records":[{"id":"x","name":"ha)");
}

void TestSyncFaults::brokenTableIsSkipped()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const Json persons = Json::array({person("p1", "P1", "2026-01-01T00:00:00.000")});
    // Captures by value because the handler stays registered in the server until cleanup(), after
    // the locals of this function are gone.
    m_server->on("POST", "/sync/pull", [=](const ScriptedHttpServer::Request &request) {
        const std::string table = request.json().value("table_name", "");
        if (table == "tasks")
            return ScriptedHttpServer::raw(status, body, "application/json");
        const Json records = table == "persons" ? persons : Json::array();
        return ScriptedHttpServer::json(200, {{"records", records}, {"has_more", false}});
    });
    m_fx->change("budgets", "b1", {{"user_id", "u1"}, {"name", "B"}, {"category", "餐饮"}, {"amount", 500}});
    m_fx->change("tasks", "t-local", {{"user_id", "u1"}, {"title", "mine"}});

    const SyncResult result = m_fx->run();
    QVERIFY2(result.success, qPrintable(result.message));
    // Only p1 counts as pulled. All 7 tables are still asked, so the failure of tasks does not
    // stop the others, and the local changes to both budgets and tasks go out in a single push.
    QCOMPARE(result.pulled, 1);
    QCOMPARE(m_server->count("POST", "/sync/pull"), 7);
    QCOMPARE(m_server->count("POST", "/sync/push"), 1);
    QCOMPARE(m_fx->count("persons"), 1);
    // The one row is t-local: nothing of the half-received record "x" may be stored.
    QCOMPARE(m_fx->count("tasks"), 1);
    QCOMPARE(m_fx->count("tasks", "locally_updated = 1"), 0);

    // The push itself failing the same way ends the run cleanly, losing nothing.
    m_fx->change("tasks", "t-local", {{"title", "mine again"}});
    m_server->on("POST", "/sync/push", ScriptedHttpServer::raw(status == 200 ? 200 : 500, body));
    // The run as a whole still reports success when its push fails. The kept flag shows that the
    // change was not taken as sent, and the direct pushToCloud() call below is what exposes the
    // failure and its message.
    const SyncResult second = m_fx->run();
    QVERIFY(second.success);
    QVERIFY(m_fx->sync->status() == SyncStatus::idle);
    QCOMPARE(m_fx->count("tasks", "locally_updated = 1"), 1);
    const SyncPushResult push = TestWait::await(m_fx->sync->pushToCloud(m_fx->auth.get()));
    QVERIFY(!push.success);
    QVERIFY(!push.message.isEmpty());
}

// Traces the cursor: the first request has no since, page 1 ends at 2026-01-02, page 2 at
// 2026-01-01, and page 3 offers no stamp to continue from. Fetching must stop there after 3
// requests although has_more is still true, or it would never end.
void TestSyncFaults::pagingStopsAndDropsRepeats()
{
    // Page 1 and 2 share "p2"; page 2 repeats the cursor row; page 3 has no stamps.
    m_server->on("POST", "/sync/pull", [](const ScriptedHttpServer::Request &request) {
        const Json body = request.json();
        if (body.value("table_name", "") != "persons")
            return ScriptedHttpServer::json(200, {{"records", nullptr}});
        const std::string since = body.value("since", "");
        if (since.empty())
            return ScriptedHttpServer::json(200, {{"records", {person("p1", "1", "2026-01-03"), person("p2", "2", "2026-01-02")}},
                                                  {"has_more", true}});
        // The repeated p2 must appear once in the result, and the bare number 5, which is not a
        // record, must be passed over without losing p3 behind it.
        if (since == "2026-01-02")
            return ScriptedHttpServer::json(200, {{"records", {person("p2", "2", "2026-01-02"), 5, person("p3", "3", "2026-01-01")}},
                                                  {"has_more", true}});
        return ScriptedHttpServer::json(200, {{"records", {{{"id", "p4"}, {"name", "4"}}}}, {"has_more", true}});
    });
    const auto records = TestWait::await(m_fx->sync->_fetchAllFromCloud("tok-1", "persons"));
    QStringList ids;
    for (const Json &r : records)
        ids << text(r["id"]);
    QCOMPARE(ids, QStringList({"p1", "p2", "p3", "p4"}));
    QCOMPARE(m_server->count("POST", "/sync/pull"), 3);
}

// A sync() call made while another run is in progress returns success with an empty message and
// does no work of its own. One registration, 7 pulls and a single syncing/idle pair show that only
// the first call ran.
void TestSyncFaults::twoRunsSendOneSetOfRequests()
{
    QList<int> published; // as numbers, so QCOMPARE can print them
    connect(m_fx->sync.get(), &SyncManager::statusChanged, this, [&](SyncStatus s) { published << int(s); });
    auto first = m_fx->sync->sync(m_fx->auth.get());
    const SyncResult second = TestWait::await(m_fx->sync->sync(m_fx->auth.get()));
    QCOMPARE(second.message, QString());
    QVERIFY(second.success);
    const SyncResult done = TestWait::await(std::move(first));
    QVERIFY(done.message.startsWith("Sync complete - Pulled: 0"));
    QCOMPARE(m_server->count("POST", "/sync/pull"), 7);
    QCOMPARE(m_server->count("POST", "/auth/devices/register"), 1);
    QCOMPARE(published, QList<int>({int(SyncStatus::syncing), int(SyncStatus::idle)}));
}

// After init() the manager holds one connectivity subscription. Losing the network must send
// nothing; its return must start a run without any call from the test.
void TestSyncFaults::networkReturnStartsRun()
{
    TestWait::await(m_fx->sync->init(m_fx->auth.get()));
    QCOMPARE(m_fx->platform.connectivity.subscriberCount(), 1);
    m_fx->platform.connectivity.setKinds({"none"});
    TestWait::settle();
    QTRY_COMPARE(detachedRunning(), 0); // whatever the change started has ended
    QCOMPARE(m_server->count("POST", "/sync/pull"), 0);
    // Offline: a run sends nothing.
    QVERIFY(TestWait::await(m_fx->sync->sync()).success);
    QCOMPARE(m_server->requests().size(), 0);

    // Nobody calls sync() here, so the 7 pulls can come only from the subscription. Waiting for
    // idle as well lets the run finish before cleanup() takes the fixture away.
    m_fx->platform.connectivity.setKinds({"wifi"});
    QTRY_COMPARE_WITH_TIMEOUT(m_server->count("POST", "/sync/pull"), 7, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->sync->status() == SyncStatus::idle, 5000);
}

void TestSyncFaults::buildPushRecord_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("expected");
    // A delete carries no field values, even when changed_fields names some.
    QTest::newRow("deleted task: the envelope only")
        << "tasks" << R"({"id":"t","is_active":0,"updated_at":"s","title":"x","person_ids":"abc","notes":null,"locally_updated":1,"changed_fields":"[\"title\"]"})"
        << R"({"table_name":"tasks","id":"t","operation":"delete","updated_at":"s"})";
    // Without changed_fields, null columns such as notes are left out. Text that does not parse is
    // handled by column: person_ids "abc" becomes the list ["abc"], reminder "nope" becomes null.
    QTest::newRow("task, person_ids not JSON")
        << "tasks" << R"({"id":"t","is_active":1,"updated_at":"s","title":"x","person_ids":"abc","reminder":"nope","notes":null,"locally_updated":1})"
        << R"({"table_name":"tasks","id":"t","operation":"update","updated_at":"s","person_ids":["abc"],"title":"x","reminder":null})";
    // With changed_fields, email is left out although it has a value, and phone is sent as null so
    // that clearing it reaches the service.
    QTest::newRow("changed fields only, a cleared one as null")
        << "persons" << R"({"id":"p","is_active":1,"updated_at":"s","name":"n","phone":null,"email":"e","category":"Work","changed_fields":"[\"phone\",\"name\",\"category\"]"})"
        << R"({"table_name":"persons","id":"p","operation":"update","updated_at":"s","name":"n","phone":null,"category":"Work"})";
    // is_active given as the text "1" still means an update, an empty person_ids becomes an empty
    // list, and a missing updated_at is sent as null.
    QTest::newRow("task lists decoded, empty ids")
        << "tasks" << R"({"id":"t","is_active":"1","person_ids":"","reminder":"{\"minutes\":5}","is_all_day":1})"
        << R"({"table_name":"tasks","id":"t","operation":"update","updated_at":null,"person_ids":[],"is_all_day":1,"reminder":{"minutes":5}})";
    // tags stays a string even though it holds JSON, unlike the task columns above, and the
    // unknown column extra is dropped.
    QTest::newRow("person text fields kept")
        << "persons" << R"({"id":"p","is_active":true,"name":"n","tags":"[\"a\"]","extra":"x"})"
        << R"({"table_name":"persons","id":"p","operation":"update","updated_at":null,"name":"n","tags":"[\"a\"]"})";
    // With no known columns for the table, only the envelope remains and name is not sent.
    QTest::newRow("unknown table") << "other" << R"({"id":"o","is_active":1,"name":"n"})"
                                   << R"({"table_name":"other","id":"o","operation":"update","updated_at":null})";
}

// The expected text is parsed and dumped like the result, so its spacing does not matter, and a
// mismatch prints both records as readable strings.
void TestSyncFaults::buildPushRecord()
{
    QFETCH(QString, table);
    QFETCH(QString, row);
    QFETCH(QString, expected);
    const Json built = SyncManager::_buildPushRecord(table, Json::parse(row.toStdString()));
    QCOMPARE(QString::fromStdString(built.dump()), QString::fromStdString(Json::parse(expected.toStdString()).dump()));
}

QTEST_GUILESS_MAIN(TestSyncFaults)
#include "tst_sync_faults.moc"
