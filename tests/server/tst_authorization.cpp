// User isolation: user B, through every endpoint, can neither read nor change
// nor delete user A's rows; on both stores.

#include "server_suite.h"

#include <QTest>
#include <QUuid>

namespace {

// An empty string stands for a missing or ill-typed value. initTestCase relies on this: a row that
// could not be created shows up as an empty id.
QString str(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

} // namespace

// Alice's rows are made once, then bob goes at them, and at the end alice looks at what is left.
// Qt Test runs slots in the order they are declared and this class depends on it: new attempts by
// bob belong before alicesRowsAreUnchanged, or their effect goes unchecked.
class TestAuthorization : public QObject
{
    Q_OBJECT
public:
    explicit TestAuthorization(Store store) : _store(store) {}

private:
    Store _store;
    ServerUnderTest _server;
    ApiTestClient::Session _alice;
    ApiTestClient::Session _bob;
    // Serves twice: expand puts the values into paths and bodies, and verifyNoLeak searches the
    // answers for them. An id added here is therefore covered by both.
    QHash<QString, QString> _ids;   // placeholders -> alice's ids
    QString _secretName;            // appears in alice's rows only

    ApiTestClient &api() { return _server.api(); }

    // With person = 42, /persons/{person} becomes /persons/42. The braces are part of the match,
    // so {person} does not touch {person2}, and the braces of a JSON body stay as they are.
    QString expand(QString text) const
    {
        for (auto it = _ids.cbegin(); it != _ids.cend(); ++it)
            text.replace(u'{' + it.key() + u'}', it.value());
        return text;
    }

    // Nothing of alice's may show in an answer to bob (a push answer may
    // name the ids bob sent himself).
    void verifyNoLeak(const ApiReply &reply, const QString &sent)
    {
        const QString body = QString::fromUtf8(reply.body);
        // The name has no exception, unlike the ids below: no request in the table sends it in
        // full.
        QVERIFY2(!body.contains(_secretName), qPrintable(body.left(300)));
        for (auto it = _ids.cbegin(); it != _ids.cend(); ++it) {
            // An id that was in the request may come back, as in a push answer; one that was not
            // must have come from alice's rows.
            if (!sent.contains(it.value()))
                QVERIFY2(!body.contains(it.value()), qPrintable(it.key() + QStringLiteral(" leaked: ") + body.left(300)));
        }
    }

private slots:
    // Creates alice's rows in the order they depend on each other: two persons before their
    // relation, and account, category and person before the transaction that names them.
    void initTestCase()
    {
        qInfo() << "store:" << storeName(_store);
        bool skip = false;
        const QString error = _server.start(_store, skip);
        if (skip)
            QSKIP(qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const QString aliceName = ApiTestClient::uniqueName(QStringLiteral("alice"));
        // Registers by hand rather than with registerUser, because the device id in the reply is
        // needed for {device}.
        const ApiReply login = api().post(QStringLiteral("/auth/register"),
                                          {{"username", aliceName.toStdString()}, {"password", "secret123"}}, {},
                                          {{"X-Device-Id", "alice-laptop"}, {"X-Device-Type", "linux"}});
        QCOMPARE(login.status, 200);
        _alice.token = str(login.json, "token");
        _alice.userId = str(login.json["user"], "id");
        _ids["device"] = str(login.json["device"], "id");
        _bob = api().registerUser(QStringLiteral("bob"));
        QVERIFY(!_bob.token.isEmpty());

        // The time makes the name differ from run to run, so a match in an answer can only mean
        // the rows made here.
        _secretName = QStringLiteral("机密联系人") + QString::number(QDateTime::currentMSecsSinceEpoch());
        _ids["person"] = api().createPerson(_alice, {{"name", _secretName.toStdString()}, {"phone", "13812345678"}});
        _ids["person2"] = api().createPerson(_alice, {{"name", (_secretName + u'2').toStdString()}});
        _ids["relation"] = api().createRelation(_alice, _ids["person"], _ids["person2"]);
        // A pushed record brings its own id, so it is made here and not read from a reply.
        _ids["task"] = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The reminder is dated 2020, in the past, so it is already due. alicesRowsAreUnchanged
        // counts on finding it.
        const ApiReply pushed = api().post(QStringLiteral("/sync/push"),
                                           {{"records", Json::array({{{"table_name", "tasks"},
                                                                      {"id", _ids["task"].toStdString()},
                                                                      {"operation", "update"},
                                                                      {"title", _secretName.toStdString()},
                                                                      {"reminder", {{"type", "time"}, {"time", "08:00"}, {"date", "2020-01-02"}}}}})}},
                                           _alice.token);
        QCOMPARE(pushed.json["pushed"].get<int>(), 1);
        // The balance starts at 4321; the expense of 77 below brings it to 4244, which is checked
        // at the end.
        _ids["account"] = str(api().post(QStringLiteral("/accounts/"), {{"name", _secretName.toStdString()},
                                                                       {"initial_balance", 4321}}, _alice.token).json, "id");
        // Has no transactions, so bob's attempt to delete it cannot be turned down because the
        // account is in use.
        _ids["account2"] = str(api().post(QStringLiteral("/accounts/"), {{"name", "储蓄"}}, _alice.token).json, "id");
        _ids["category"] = str(api().post(QStringLiteral("/transaction-categories/"),
                                          {{"name", _secretName.toStdString()}, {"direction", "expense"}}, _alice.token).json, "id");
        _ids["transaction"] = str(api().post(QStringLiteral("/transactions/"),
                                             {{"amount", 77}, {"direction", "expense"}, {"date", "2030-01-01"},
                                              {"description", _secretName.toStdString()},
                                              {"account_id", _ids["account"].toStdString()},
                                              {"category_id", _ids["category"].toStdString()},
                                              {"person_ids", {_ids["person"].toStdString()}}}, _alice.token).json, "id");
        // An empty id would spoil the tests silently: /persons/{person} would become the list path
        // /persons/, and verifyNoLeak would skip the id, since any text contains the empty string.
        for (auto it = _ids.cbegin(); it != _ids.cend(); ++it)
            QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
    }
    void cleanupTestCase() { _server.stop(); }

    // A path that names one of her rows answers 404, as if the row did not exist. Lists answer
    // 200, and there the content is what gets checked. Her account or category named inside a new
    // row of bob's is 400.
    void bobCannotReachAlicesRows_data()
    {
        // The method is wrapped in QByteArray in each row because Qt Test stores a bare literal as
        // a QString, which fits the path and body columns but not this one.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");

        QTest::newRow("read person") << QByteArray("GET") << "/persons/{person}" << "" << 404;
        QTest::newRow("edit person") << QByteArray("PUT") << "/persons/{person}" << R"({"name":"hijack","my_relation_type":null})" << 404;
        QTest::newRow("delete person") << QByteArray("DELETE") << "/persons/{person}" << "" << 404;
        QTest::newRow("list persons") << QByteArray("GET") << "/persons/?page=1&page_size=500" << "" << 200;
        // The query is 机密 in percent encoding, the start of the secret name, so a search across
        // users would find her.
        QTest::newRow("search persons") << QByteArray("GET") << "/persons/search?q=%E6%9C%BA%E5%AF%86" << "" << 200;
        // The person id is in the request and may be echoed; the ids of the relation and of the
        // second person may not appear.
        QTest::newRow("list relations") << QByteArray("GET") << "/person-relations/?person_id={person}" << "" << 200;
        QTest::newRow("create relation") << QByteArray("POST") << "/person-relations/"
                                         << R"({"person_id":"{person}","related_person_id":"{person2}","relation_type":"friend"})" << 404;
        QTest::newRow("delete relation") << QByteArray("DELETE") << "/person-relations/{relation}" << "" << 404;
        QTest::newRow("network") << QByteArray("GET") << "/person-relations/network/{person}?depth=4" << "" << 404;
        QTest::newRow("path") << QByteArray("GET") << "/person-relations/path/{person}/{person2}" << "" << 404;
        QTest::newRow("list devices") << QByteArray("GET") << "/auth/devices" << "" << 200;
        QTest::newRow("deactivate device") << QByteArray("POST") << "/auth/devices/{device}/deactivate" << "" << 404;
        QTest::newRow("pull persons") << QByteArray("POST") << "/sync/pull" << R"({"table_name":"persons","limit":500})" << 200;
        QTest::newRow("pull relations") << QByteArray("POST") << "/sync/pull" << R"({"table_name":"person_relation","limit":500})" << 200;
        QTest::newRow("pull tasks") << QByteArray("POST") << "/sync/pull" << R"({"table_name":"tasks","limit":500})" << 200;
        QTest::newRow("pull since") << QByteArray("POST") << "/sync/pull" << R"({"table_name":"persons","since":"9999"})" << 200;
        // A push is 200 even when its record is refused; the test function looks at the conflict
        // count as well.
        QTest::newRow("push over person") << QByteArray("POST") << "/sync/push"
                                          << R"({"records":[{"table_name":"persons","id":"{person}","operation":"update","name":"hijack"}]})" << 200;
        QTest::newRow("push delete relation") << QByteArray("POST") << "/sync/push"
                                              << R"({"records":[{"table_name":"person_relation","id":"{relation}","operation":"delete"}]})" << 200;
        QTest::newRow("push over task") << QByteArray("POST") << "/sync/push"
                                        << R"({"records":[{"table_name":"tasks","id":"{task}","operation":"update","title":"hijack"}]})" << 200;
        QTest::newRow("me") << QByteArray("GET") << "/auth/me" << "" << 200;
        QTest::newRow("list tasks") << QByteArray("GET") << "/tasks/?status=&priority&person_id={person}&skip=0&limit=200" << "" << 200;
        QTest::newRow("read task") << QByteArray("GET") << "/tasks/{task}" << "" << 404;
        QTest::newRow("edit task") << QByteArray("PUT") << "/tasks/{task}" << R"({"status":"completed"})" << 404;
        QTest::newRow("delete task") << QByteArray("DELETE") << "/tasks/{task}" << "" << 404;
        QTest::newRow("repeat task") << QByteArray("POST") << "/tasks/{task}/repeat" << "" << 404;
        QTest::newRow("quadrants") << QByteArray("GET") << "/tasks/quadrants" << "" << 200;
        QTest::newRow("reminders") << QByteArray("GET") << "/tasks/reminders" << "" << 200;
        // Also 200, although the task is hers. That it had no effect shows only later, when alice
        // still gets her reminder.
        QTest::newRow("acknowledge") << QByteArray("POST") << "/tasks/reminders/ack" << R"({"task_ids":["{task}"]})" << 200;
        QTest::newRow("list accounts") << QByteArray("GET") << "/accounts/" << "" << 200;
        QTest::newRow("read account") << QByteArray("GET") << "/accounts/{account}" << "" << 404;
        QTest::newRow("edit account") << QByteArray("PUT") << "/accounts/{account}" << R"({"name":"hijack"})" << 404;
        QTest::newRow("delete account") << QByteArray("DELETE") << "/accounts/{account2}" << "" << 404;
        QTest::newRow("statement") << QByteArray("GET") << "/accounts/{account}/statement?start_date=2000-01-01&end_date=2100-01-01" << "" << 404;
        QTest::newRow("transaction count") << QByteArray("GET") << "/accounts/{account}/transaction-count" << "" << 404;
        QTest::newRow("list categories") << QByteArray("GET") << "/transaction-categories/" << "" << 200;
        QTest::newRow("category under hers") << QByteArray("POST") << "/transaction-categories/"
                                             << R"({"name":"子项","direction":"expense","parent_id":"{category}"})" << 400;
        QTest::newRow("list transactions") << QByteArray("GET") << "/transactions/?skip=0&limit=1000&person_id={person}" << "" << 200;
        QTest::newRow("read transaction") << QByteArray("GET") << "/transactions/{transaction}" << "" << 404;
        QTest::newRow("edit transaction") << QByteArray("PUT") << "/transactions/{transaction}" << R"({"amount":1})" << 404;
        QTest::newRow("delete transaction") << QByteArray("DELETE") << "/transactions/{transaction}" << "" << 404;
        QTest::newRow("spend from her account") << QByteArray("POST") << "/transactions/"
                                                << R"({"amount":5,"direction":"expense","account_id":"{account}"})" << 400;
        QTest::newRow("her category") << QByteArray("POST") << "/transactions/"
                                      << R"({"amount":5,"direction":"expense","category_id":"{category}"})" << 400;
        QTest::newRow("transfer into hers") << QByteArray("POST") << "/transactions/"
                                            << R"({"amount":5,"direction":"transfer","account_id":"{account}","target_account_id":"{account2}"})" << 400;
        // The range covers her transaction of 2030-01-01, so a sum or list across users would
        // include it.
        QTest::newRow("summary") << QByteArray("GET") << "/transactions/summary?start_date=2000-01-01&end_date=2100-01-01" << "" << 200;
        QTest::newRow("parse") << QByteArray("POST") << "/ai/parse-transaction" << R"({"text":"午饭20"})" << 200;
        QTest::newRow("daily review") << QByteArray("POST") << "/ai/daily-summary" << "" << 200;
        // 2030 is the year of her transaction, for the same reason.
        QTest::newRow("yearly review") << QByteArray("POST") << "/ai/yearly-report?year=2030" << "" << 200;
    }
    void bobCannotReachAlicesRows()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        // Path and body are expanded only now, since the ids do not exist as constants and the
        // table holds just the placeholders.
        const ApiReply reply = api().send(method, expand(path), expand(body).toUtf8(), _bob.token);
        QCOMPARE(reply.status, status);
        // A failed check returns from verifyNoLeak only. The test is still marked as failed, but
        // the lines below run.
        verifyNoLeak(reply, expand(body));
        // Each push row sends one record, so exactly one conflict means that it was refused.
        if (path == u"/sync/push")
            QCOMPARE(reply.json["conflicts"].get<int>(), 1);
    }

    // Same name and phone as alice's person. Comparing across users would skip it as a duplicate
    // and so tell bob that she has this contact. It has to run after the table above: from here on
    // bob owns a person with the secret name, and verifyNoLeak would find it in his lists.
    void bobsImportDoesNotSeeAlicesPersons()
    {
        const Json list = Json::array({{{"name", _secretName.toStdString()}, {"phone", "13812345678"}}});
        const ApiReply reply = api().post(QStringLiteral("/persons/import"), list, _bob.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json["imported"].get<int>(), 1);
        QCOMPARE(reply.json["skipped_duplicates"].get<int>(), 0);
    }

    // Reads everything with alice's token, because a refusal seen by bob does not prove that
    // nothing was written.
    void alicesRowsAreUnchanged()
    {
        ApiReply reply = api().get(QStringLiteral("/persons/%1").arg(_ids["person"]), _alice.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "name"), _secretName);
        // Still one: bob neither removed her relation nor added his "friend" one.
        QCOMPARE(reply.json["relation_count"].get<int>(), 1);
        reply = api().get(QStringLiteral("/person-relations/?person_id=") + _ids["person"], _alice.token);
        QCOMPARE(reply.json.size(), std::size_t(1));
        reply = api().post(QStringLiteral("/sync/pull"), {{"table_name", "tasks"}}, _alice.token);
        QCOMPARE(str(reply.json["records"][0], "title"), _secretName);
        reply = api().get(QStringLiteral("/auth/devices"), _alice.token);
        QCOMPARE(reply.json.size(), std::size_t(1));
        // Her device is still active, and the request for /auth/me below shows that her session is
        // too.
        QCOMPARE(reply.json[0]["is_active"].get<bool>(), true);
        QCOMPARE(api().get(QStringLiteral("/auth/me"), _alice.token).status, 200);
        reply = api().get(QStringLiteral("/tasks/reminders"), _alice.token);
        QCOMPARE(reply.json.size(), std::size_t(1));   // bob's acknowledgement did not count
        reply = api().get(QStringLiteral("/accounts/%1").arg(_ids["account"]), _alice.token);
        QCOMPARE(str(reply.json, "name"), _secretName);
        // 4321 - 77 = 4244. Had bob's expense of 5 gone through, it would be 4239.
        QCOMPARE(reply.json["balance"].get<double>(), 4321.0 - 77);
        reply = api().get(QStringLiteral("/transactions/%1").arg(_ids["transaction"]), _alice.token);
        QCOMPARE(reply.json["amount"].get<double>(), 77.0);
        // Both accounts are there, so the attempt to delete the second one changed nothing.
        QCOMPARE(api().get(QStringLiteral("/accounts/"), _alice.token).json.size(), std::size_t(2));
    }
};

TALLYMERE_SERVER_TEST_MAIN(TestAuthorization)

#include "tst_authorization.moc"
