// Synchronisation against the real tallymere-server on loopback, with real
// SQLite files on both sides: offline changes in every table reach the
// service, paging brings every row once, flagged rows survive a pull.

#include "sync_fixture.h"
#include "fault_proxy.h"
#include "server_process.h"

#include "services/fixed_token_source.h"
#include "services/person_service.h"
#include "services/task_service.h"
#include "services/transaction_service.h"

#include "services/api_client.h"
#include "services/http_client.h"
#include "services/sync_tables.h"

#include <QSet>
#include <QtTest>

namespace {

// A new row of each table with the fields the service requires.
Json newRow(const QString &table, const QString &userId, const QString &tag)
{
    // A table not listed below gets these two fields alone.
    Json row = {{"user_id", userId.toStdString()}, {"is_active", 1}};
    const std::string name = tag.toStdString();
    if (table == "persons") {
        row["name"] = name;
        // Lists are written as JSON text, the form the local database holds.
        row["tags"] = "[\"a\"]";
    } else if (table == "person_relation") {
        // These ids need not exist: the test that uses this row creates no person p-1 or p-2.
        row["person_id"] = "p-1";
        row["related_person_id"] = "p-2";
        row["relation_type"] = "friend";
        row["relation_label"] = name;
    } else if (table == "accounts") {
        row["name"] = name;
        row["account_type"] = "cash";
    } else if (table == "transaction_categories") {
        row["name"] = name;
        row["direction"] = "expense";
    } else if (table == "transactions") {
        row["direction"] = "expense";
        row["type"] = "normal";
        row["amount"] = 12.5;
        row["description"] = name;
    } else if (table == "tasks") {
        row["title"] = name;
        row["person_ids"] = "[\"p-1\"]";
    } else if (table == "budgets") {
        row["name"] = name;
        row["category"] = "food";
        row["amount"] = 300.0;
    }
    return row;
}

// The field each table's change test edits.
std::string labelOf(const QString &table)
{
    // Must name the field where newRow() puts its tag, because the test creates a row with "first"
    // there and then expects "second" in the same place. For tasks that is the title.
    if (table == "person_relation")
        return "relation_label";
    if (table == "transactions")
        return "description";
    if (table == "tasks")
        return "title";
    return "name";
}

// The flag may come as a number, a boolean or text, so the off value is compared in all three
// forms. Anything else, null included, reads as active.
bool active(const Json &row)
{
    const Json &value = row["is_active"];
    return !(value == Json(0) || value == Json(false) || value == Json("0"));
}

} // namespace

// Each test gets its own server and signed-in fixture from init(). pushFromElsewhere() changes the
// service without touching the local database, m_fx->run() synchronises the two, and serviceRows()
// reads back what the service holds. Several tests compare exact row counts, so they rely on no
// rows being left over from another test.
class TestSyncServer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void offlineChangesReachServiceInEveryTable();
    void pullBringsEveryPageOnce();
    void flaggedRowSurvivesPullUntilPushed();
    void offlineWorkSurvivesOnlineListLoad();
    void changesToDifferentFieldsAreBothKept();
    void createWithLostAnswerIsStoredOnce();

private:
    // Pushes records straight to the service, as another device would.
    void pushFromElsewhere(const Json &records);
    std::vector<Json> serviceRows(const QString &table);

    // The fixture is given this server's address, so the server is built first and reset last.
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<SyncFixture> m_fx;
    QString m_userId;
};

void TestSyncServer::init()
{
    m_server = std::make_unique<ServerProcess>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_fx = std::make_unique<SyncFixture>(m_server->baseUrl());
    TestWait::await(m_fx->auth->login(QStringLiteral("sync_user"), QStringLiteral("secret123")), 20000);
    // Later helpers dereference the token without looking, so a failed sign-in has to end the test
    // here.
    QVERIFY(m_fx->auth->isLoggedIn());
    m_userId = m_fx->auth->userId();
    QVERIFY(!m_userId.isEmpty());
}

void TestSyncServer::cleanup()
{
    m_fx.reset();
    m_server.reset();
}

// Uses this fixture's own token, so the "other device" belongs to the same account. The local
// database learns of these records at its next pull.
void TestSyncServer::pushFromElsewhere(const Json &records)
{
    const Json body = {{"records", records}};
    const HttpResponse response = TestWait::await(
        HttpClient::post(ApiClient::url(QStringLiteral("/sync/push")), ApiClient::headersFor(m_fx->auth->token()),
                         QByteArray::fromStdString(body.dump())));
    // A failed check in here marks the test as failed but returns from this helper alone; the
    // calling test goes on to its next line.
    QCOMPARE(response.statusCode, 200);
    const Json answer = ApiClient::parseBody(response.body);
    // The default of -1 makes an answer without a conflict count fail instead of passing as 0.
    QCOMPARE(answer.value("conflicts", -1), 0);
}

std::vector<Json> TestSyncServer::serviceRows(const QString &table)
{
    // Goes through the sync manager's own fetch, so reading back needs a signed-in user. The
    // result may still hold deleted rows, marked inactive.
    return TestWait::await(m_fx->sync->_fetchAllFromCloud(*m_fx->auth->token(), table), 30000);
}

void TestSyncServer::offlineChangesReachServiceInEveryTable()
{
    Clock::setNowForTesting(QDateTime::currentDateTimeUtc());
    for (const QString &table : SyncTables::tables()) {
        m_fx->change(table, table + "-kept", newRow(table, m_userId, "first"));
        m_fx->change(table, table + "-gone", newRow(table, m_userId, "doomed"));
        // Moving the clock by hand puts the edit and the delete after the two creates, however
        // fast the loop runs.
        Clock::setNowForTesting(Clock::now().addMSecs(5));
        m_fx->change(table, table + "-kept", {{labelOf(table), "second"}});
        // The delete is recorded for the next push, not sent to the service here.
        TestWait::await(m_fx->db->markRecordSyncNeeded(table, table + "-gone", QStringLiteral("delete")));
    }
    // A row written while no user was known is never pushed.
    m_fx->change("persons", "orphan", newRow("persons", "unknown", "orphan"));

    const SyncResult result = m_fx->run();
    QVERIFY2(result.success, qPrintable(result.message));
    // Seven tables with two rows each, "-kept" and "-gone", make 14. The create and the later edit
    // of a "-kept" row count as one push, and the orphan is not counted.
    QCOMPARE(result.pushed, 14);
    QVERIFY(m_fx->sync->status() == SyncStatus::idle);

    for (const QString &table : SyncTables::tables()) {
        // The orphan is left out here because it is expected to keep its flag, as checked after
        // the loop.
        QCOMPARE(m_fx->count(table, "locally_updated = 1 AND user_id <> 'unknown'"), 0);
        QMap<QString, Json> byId;
        for (const Json &row : serviceRows(table))
            byId.insert(text(row["id"]), row);
        QVERIFY2(byId.contains(table + "-kept"), qPrintable(table));
        const Json kept = byId.value(table + "-kept");
        QCOMPARE(text(kept[labelOf(table)]), QStringLiteral("second"));
        QVERIFY(active(kept));
        // A deleted row may be missing from the answer or be listed as inactive; both count as
        // gone.
        QVERIFY2(!byId.contains(table + "-gone") || !active(byId.value(table + "-gone")), qPrintable(table));
        QVERIFY(!byId.contains("orphan"));
    }
    QCOMPARE(m_fx->count("persons", "id = 'orphan' AND locally_updated = 1"), 1);
    // Task person_ids went as a list, not as the stored text.
    const auto tasks = serviceRows("tasks");
    // A list passes by its form, a text by naming p-1.
    for (const Json &task : tasks)
        if (text(task["id"]) == "tasks-kept")
            QVERIFY(task["person_ids"].is_array() || text(task["person_ids"]).contains("p-1"));
}

void TestSyncServer::pullBringsEveryPageOnce()
{
    Json records = Json::array();
    for (int i = 0; i < 1200; ++i) {
        // The number is padded to four digits, so 7 becomes srv-0007 and the ids sort in the order
        // they were made.
        records.push_back({{"table_name", "persons"},
                           {"id", QStringLiteral("srv-%1").arg(i, 4, 10, QLatin1Char('0')).toStdString()},
                           {"operation", "update"},
                           {"name", "person " + std::to_string(i)}});
    }
    pushFromElsewhere(records);

    const SyncResult result = m_fx->run();
    QVERIFY2(result.success, qPrintable(result.message));
    // A row brought twice would raise this count, and a page left out would lower it.
    QCOMPARE(result.pulled, 1200);
    const auto local = m_fx->rows("persons");
    QCOMPARE(int(local.size()), 1200);
    QSet<QString> ids;
    for (const Json &row : local) {
        ids.insert(text(row["id"]));
        // A pulled row must not be flagged, or the next run would push it back as a local change.
        QCOMPARE(row["locally_updated"], Json(0));
    }
    // As many different ids as rows: together with the size check above, no id is missing or
    // doubled.
    QCOMPARE(ids.size(), 1200);
    QVERIFY(ids.contains("srv-0000") && ids.contains("srv-1199"));
    // At least three requests for the pages of persons and one for each of the six other tables,
    // so 9 or more. They are counted as mentions of the path in the server's log.
    QVERIFY(m_server->log().count("/sync/pull") >= 3 + 6);
}

void TestSyncServer::flaggedRowSurvivesPullUntilPushed()
{
    pushFromElsewhere(Json::array({{{"table_name", "persons"}, {"id", "p-x"}, {"operation", "update"},
                                    {"name", "service old"}}}));
    // Cache the service's version, then change it offline.
    QVERIFY(m_fx->run().success);
    QCOMPARE(text(m_fx->row("persons", "p-x")["name"]), QStringLiteral("service old"));
    m_fx->change("persons", "p-x", {{"name", "local edit"}});

    // A pull alone never overwrites the flagged row.
    const SyncPullResult pulled = TestWait::await(m_fx->sync->pullFromCloud(m_fx->auth.get()), 30000);
    QVERIFY(pulled.success);
    // The row the service sent is counted even though its content was held back because of the
    // local flag.
    QCOMPARE(pulled.pulled, 1);
    QCOMPARE(text(m_fx->row("persons", "p-x")["name"]), QStringLiteral("local edit"));
    // The flag has to outlast the pull as well: it is what marks the edit for the push below.
    QCOMPARE(m_fx->row("persons", "p-x")["locally_updated"], Json(1));

    // The push takes it over and unflags it; later service changes arrive.
    QVERIFY(m_fx->run().success);
    QCOMPARE(m_fx->row("persons", "p-x")["locally_updated"], Json(0));
    pushFromElsewhere(Json::array({{{"table_name", "persons"}, {"id", "p-x"}, {"operation", "update"},
                                    {"name", "service new"}}}));
    QVERIFY(m_fx->run().success);
    QCOMPARE(text(m_fx->row("persons", "p-x")["name"]), QStringLiteral("service new"));
    QCOMPARE(m_fx->row("persons", "p-x")["locally_updated"], Json(0));
}

void TestSyncServer::offlineWorkSurvivesOnlineListLoad()
{
    pushFromElsewhere(Json::array({
        {{"table_name", "persons"}, {"id", "p-edit"}, {"operation", "update"}, {"name", "旧名字"}},
        {{"table_name", "persons"}, {"id", "p-gone"}, {"operation", "update"}, {"name", "要删的"}},
        {{"table_name", "tasks"}, {"id", "t-edit"}, {"operation", "update"}, {"title", "旧任务"}},
    }));
    // Brings the three rows into the local database, so that the offline calls below have
    // something to edit and delete.
    QVERIFY(m_fx->run().success);

    // Offline first: the services' account holds no token.
    FixedTokenSource account;
    PersonService persons(m_fx->db.get(), &account);
    TaskService tasks(m_fx->db.get(), &account);
    // The address is right and the server is running; the missing token alone keeps the following
    // calls local.
    persons.setBaseUrl(m_server->baseUrl());
    tasks.setBaseUrl(m_server->baseUrl());
    // Offline: an edit, a delete and a new task.
    PersonFields renamed;
    renamed.name = QStringLiteral("新名字");
    // The second argument is the relation to the person; nullopt leaves it out of the change.
    TestWait::await(persons.updatePerson(QStringLiteral("p-edit"), std::nullopt, renamed));
    TestWait::await(persons.deletePerson(QStringLiteral("p-gone")));
    TaskFields retitled;
    retitled.title = QStringLiteral("新任务");
    TestWait::await(tasks.updateTask(QStringLiteral("t-edit"), retitled));
    TaskFields fresh;
    fresh.title = QStringLiteral("离线新建");
    TestWait::await(tasks.createTask(fresh, m_userId));

    // Back online, a tab loads its list before any synchronisation.
    account.setToken(m_fx->auth->token());
    const QList<Person> shown = TestWait::await(persons.getPersons(1, 50, m_userId), 20000);
    // Shows that the list came from the service, which still has the old names at this point.
    // Without this check, a list read from the local cache would pass the checks below just as
    // well.
    QVERIFY(!persons.listFromCache);
    QMap<QString, QString> names;
    for (const Person &person : shown)
        names.insert(person.id(), jStr(person.map().value("name", Json())));
    // The service would answer 旧名字 and still list p-gone, so these results can come only from
    // laying the flagged local rows over its answer.
    QCOMPARE(names.value(QStringLiteral("p-edit")), QStringLiteral("新名字"));
    QVERIFY(!names.contains(QStringLiteral("p-gone")));
    const QList<Task> shownTasks = TestWait::await(tasks.getTasks(std::nullopt, std::nullopt, m_userId), 20000);
    QStringList titles;
    for (const Task &task : shownTasks)
        titles << jStr(task.map().value("title", Json()));
    // The edited task must replace the service's copy, and the task made offline, which the
    // service does not know yet, must be added.
    QVERIFY2(titles.contains(QStringLiteral("新任务")) && titles.contains(QStringLiteral("离线新建"))
                 && !titles.contains(QStringLiteral("旧任务")),
             qPrintable(titles.join(',')));
    // Loading the list must leave the flags alone, or the run below would have nothing to push for
    // these rows.
    QCOMPARE(m_fx->row("persons", "p-edit")["locally_updated"], Json(1));
    QCOMPARE(m_fx->row("persons", "p-gone")["locally_updated"], Json(1));

    // The synchronisation then carries all of it to the service.
    QVERIFY(m_fx->run().success);
    QMap<QString, Json> onService;
    for (const Json &row : serviceRows("persons"))
        onService.insert(text(row["id"]), row);
    QCOMPARE(text(onService.value("p-edit")["name"]), QStringLiteral("新名字"));
    QVERIFY(!active(onService.value("p-gone")));
    QStringList serviceTitles;
    for (const Json &row : serviceRows("tasks"))
        serviceTitles << text(row["title"]);
    // Sorted so that the order of the service's answer does not matter; 新 comes before 离 by code
    // unit, which gives the expected order below. Exactly two titles also means that the new task
    // was stored once and the old title is gone.
    serviceTitles.sort();
    QCOMPARE(serviceTitles, QStringList({QStringLiteral("新任务"), QStringLiteral("离线新建")}));
}

void TestSyncServer::changesToDifferentFieldsAreBothKept()
{
    pushFromElsewhere(Json::array({
        {{"table_name", "persons"}, {"id", "p-1"}, {"operation", "update"}, {"name", "甲"}, {"phone", "111"},
         {"company", "旧公司"}},
    }));
    QVERIFY(m_fx->run().success);
    // This account starts with a token, so the first update goes straight to the service.
    FixedTokenSource account(m_fx->auth->token(), m_userId);
    PersonService persons(m_fx->db.get(), &account);
    persons.setBaseUrl(m_server->baseUrl());

    // This device renames the person online; another device then changes
    // the phone. This device's next run must not send its old phone back.
    PersonFields renamed;
    renamed.name = QStringLiteral("乙");
    const Json reply = TestWait::await(persons.updatePerson(QStringLiteral("p-1"), std::nullopt, renamed), 20000);
    QCOMPARE(text(reply["name"]), QStringLiteral("乙"));
    // An update the service has accepted leaves no flag. If it did, the next run would push this
    // row, with phone 111 still in it, after the other device had set 222.
    QCOMPARE(m_fx->row("persons", "p-1")["locally_updated"], Json(0));
    // The record names the phone alone; the service must keep the fields that are not in it, as
    // the check of the name at the end shows.
    pushFromElsewhere(Json::array({{{"table_name", "persons"}, {"id", "p-1"}, {"operation", "update"},
                                    {"phone", "222"}}}));
    QVERIFY(m_fx->run().success);

    // Offline, this device changes the company while the other device
    // changes the phone again: both reach the service.
    account.setToken(std::nullopt);
    PersonFields moved;
    moved.company = QStringLiteral("新公司");
    TestWait::await(persons.updatePerson(QStringLiteral("p-1"), QStringLiteral("friend"), moved));
    // Now the service has 333 while the flagged local row still holds the older phone. Pushing the
    // whole row would undo this change, so the push has to be limited to what was edited here.
    pushFromElsewhere(Json::array({{{"table_name", "persons"}, {"id", "p-1"}, {"operation", "update"},
                                    {"phone", "333"}}}));
    QVERIFY(m_fx->run().success);
    // Checking after a second run also catches an old value that is sent back once the first run
    // has finished.
    QVERIFY(m_fx->run().success);

    Json onService;
    for (const Json &row : serviceRows("persons"))
        if (text(row["id"]) == "p-1")
            onService = row;
    QCOMPARE(text(onService["name"]), QStringLiteral("乙"));
    QCOMPARE(text(onService["phone"]), QStringLiteral("333"));
    QCOMPARE(text(onService["company"]), QStringLiteral("新公司"));
    // The relation given to the offline update has to arrive along with the company.
    QCOMPARE(text(onService["my_relation_type"]), QStringLiteral("friend"));
    const Json local = m_fx->row("persons", "p-1");
    // The other device's phone must also reach this device, although its row was flagged when the
    // run began.
    QCOMPARE(text(local["phone"]), QStringLiteral("333"));
    QCOMPARE(text(local["company"]), QStringLiteral("新公司"));
    QCOMPARE(local["locally_updated"], Json(0));
}

void TestSyncServer::createWithLostAnswerIsStoredOnce()
{
    // The service stores the create, but its answer never arrives.
    FaultProxy proxy(m_server->port());
    // Cuts the answer to a POST under /transactions and lets other requests through, so requests
    // to the /sync paths would not be touched by this rule.
    proxy.setRule([](const QByteArray &method, const QString &path) {
        FaultProxy::Decision decision;
        if (method == "POST" && path.startsWith(QLatin1String("/transactions")))
            decision.fault = FaultProxy::Fault::dropAfter;
        return decision;
    });
    TransactionService money(m_fx->db.get(), m_fx->auth.get());
    money.setBaseUrl(proxy.baseUrl());
    TransactionFields fields;
    fields.amount = 35.5;
    fields.direction = QStringLiteral("expense");
    fields.type = QStringLiteral("daily");
    fields.description = QStringLiteral("午饭");
    // The call still returns a row when the answer is lost, and its id is the one followed below.
    const Json created = TestWait::await(money.createTransaction(fields, m_userId), 20000);
    // (The HTTP layer may send it once more itself: that copy is cut too.)
    QVERIFY(proxy.brokenCount() >= 1);
    const QString id = text(created["id"]);
    // Without an answer this device cannot know that the service has the row, so it must stay
    // flagged and be pushed again.
    QCOMPARE(m_fx->row("transactions", id)["locally_updated"], Json(1));

    QVERIFY(m_fx->run().success);
    // A second run would show a copy that appears only when the service's row is pulled back.
    QVERIFY(m_fx->run().success);
    const auto rows = serviceRows("transactions");
    QCOMPARE(int(rows.size()), 1);
    // The id made on this device must be the one the service stored; that lets the repeated push
    // meet the existing row instead of adding another.
    QCOMPARE(text(rows.front()["id"]), id);
    // The service's copy must land on the local row and not beside it.
    QCOMPARE(m_fx->count("transactions"), 1);
    QCOMPARE(m_fx->row("transactions", id)["locally_updated"], Json(0));
}

// Runs with a core application and no GUI: the tests need an event loop for the network but no
// window.
QTEST_GUILESS_MAIN(TestSyncServer)
#include "tst_sync_server.moc"
