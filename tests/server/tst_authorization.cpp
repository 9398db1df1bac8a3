// User isolation: user B, through every endpoint, can neither read nor change
// nor delete user A's rows; on both stores.

#include "server_suite.h"

#include <QTest>
#include <QUuid>

namespace {

QString str(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

} // namespace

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
    QHash<QString, QString> _ids;   // placeholders -> alice's ids
    QString _secretName;            // appears in alice's rows only

    ApiTestClient &api() { return _server.api(); }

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
        QVERIFY2(!body.contains(_secretName), qPrintable(body.left(300)));
        for (auto it = _ids.cbegin(); it != _ids.cend(); ++it) {
            if (!sent.contains(it.value()))
                QVERIFY2(!body.contains(it.value()), qPrintable(it.key() + QStringLiteral(" leaked: ") + body.left(300)));
        }
    }

private slots:
    void initTestCase()
    {
        qInfo() << "store:" << storeName(_store);
        bool skip = false;
        const QString error = _server.start(_store, skip);
        if (skip)
            QSKIP(qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const QString aliceName = ApiTestClient::uniqueName(QStringLiteral("alice"));
        const ApiReply login = api().post(QStringLiteral("/auth/register"),
                                          {{"username", aliceName.toStdString()}, {"password", "secret123"}}, {},
                                          {{"X-Device-Id", "alice-laptop"}, {"X-Device-Type", "linux"}});
        QCOMPARE(login.status, 200);
        _alice.token = str(login.json, "token");
        _alice.userId = str(login.json["user"], "id");
        _ids["device"] = str(login.json["device"], "id");
        _bob = api().registerUser(QStringLiteral("bob"));
        QVERIFY(!_bob.token.isEmpty());

        _secretName = QStringLiteral("机密联系人") + QString::number(QDateTime::currentMSecsSinceEpoch());
        _ids["person"] = api().createPerson(_alice, {{"name", _secretName.toStdString()}, {"phone", "13812345678"}});
        _ids["person2"] = api().createPerson(_alice, {{"name", (_secretName + u'2').toStdString()}});
        _ids["relation"] = api().createRelation(_alice, _ids["person"], _ids["person2"]);
        _ids["task"] = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const ApiReply pushed = api().post(QStringLiteral("/sync/push"),
                                           {{"records", Json::array({{{"table_name", "tasks"},
                                                                      {"id", _ids["task"].toStdString()},
                                                                      {"operation", "update"},
                                                                      {"title", _secretName.toStdString()}}})}},
                                           _alice.token);
        QCOMPARE(pushed.json["pushed"].get<int>(), 1);
        for (auto it = _ids.cbegin(); it != _ids.cend(); ++it)
            QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
    }
    void cleanupTestCase() { _server.stop(); }

    void bobCannotReachAlicesRows_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");

        QTest::newRow("read person") << QByteArray("GET") << "/persons/{person}" << "" << 404;
        QTest::newRow("edit person") << QByteArray("PUT") << "/persons/{person}" << R"({"name":"hijack","my_relation_type":null})" << 404;
        QTest::newRow("delete person") << QByteArray("DELETE") << "/persons/{person}" << "" << 404;
        QTest::newRow("list persons") << QByteArray("GET") << "/persons/?page=1&page_size=500" << "" << 200;
        QTest::newRow("search persons") << QByteArray("GET") << "/persons/search?q=%E6%9C%BA%E5%AF%86" << "" << 200;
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
        QTest::newRow("push over person") << QByteArray("POST") << "/sync/push"
                                          << R"({"records":[{"table_name":"persons","id":"{person}","operation":"update","name":"hijack"}]})" << 200;
        QTest::newRow("push delete relation") << QByteArray("POST") << "/sync/push"
                                              << R"({"records":[{"table_name":"person_relation","id":"{relation}","operation":"delete"}]})" << 200;
        QTest::newRow("push over task") << QByteArray("POST") << "/sync/push"
                                        << R"({"records":[{"table_name":"tasks","id":"{task}","operation":"update","title":"hijack"}]})" << 200;
        QTest::newRow("me") << QByteArray("GET") << "/auth/me" << "" << 200;
    }
    void bobCannotReachAlicesRows()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        const ApiReply reply = api().send(method, expand(path), expand(body).toUtf8(), _bob.token);
        QCOMPARE(reply.status, status);
        verifyNoLeak(reply, expand(body));
        if (path == u"/sync/push")
            QCOMPARE(reply.json["conflicts"].get<int>(), 1);
    }

    void bobsImportDoesNotSeeAlicesPersons()
    {
        const Json list = Json::array({{{"name", _secretName.toStdString()}, {"phone", "13812345678"}}});
        const ApiReply reply = api().post(QStringLiteral("/persons/import"), list, _bob.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json["imported"].get<int>(), 1);
        QCOMPARE(reply.json["skipped_duplicates"].get<int>(), 0);
    }

    void alicesRowsAreUnchanged()
    {
        ApiReply reply = api().get(QStringLiteral("/persons/%1").arg(_ids["person"]), _alice.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "name"), _secretName);
        QCOMPARE(reply.json["relation_count"].get<int>(), 1);
        reply = api().get(QStringLiteral("/person-relations/?person_id=") + _ids["person"], _alice.token);
        QCOMPARE(reply.json.size(), std::size_t(1));
        reply = api().post(QStringLiteral("/sync/pull"), {{"table_name", "tasks"}}, _alice.token);
        QCOMPARE(str(reply.json["records"][0], "title"), _secretName);
        reply = api().get(QStringLiteral("/auth/devices"), _alice.token);
        QCOMPARE(reply.json.size(), std::size_t(1));
        QCOMPARE(reply.json[0]["is_active"].get<bool>(), true);
        QCOMPARE(api().get(QStringLiteral("/auth/me"), _alice.token).status, 200);
    }
};

TALLYMERE_SERVER_TEST_MAIN(TestAuthorization)

#include "tst_authorization.moc"
