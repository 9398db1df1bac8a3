// Bad input: malformed and deeply nested JSON, invalid UTF-8, huge numbers,
// members of the wrong type, unknown paths and methods, oversized, lying and
// slow bodies, protocol upgrades, too many connections, missing, bad and
// expired tokens. Each gets a 4xx (or 503 for the connection cap) with a
// `detail`, nothing is stored, and the server keeps serving; on both stores.

#include "raw_http.h"
#include "server_suite.h"

#include "store/database_config.h"
#include "store/sql_connection.h"
#include "util/timestamp.h"

#include <QDir>
#include <QTest>

namespace {

// Every route that reads a JSON body, the open ones included.
const std::initializer_list<std::pair<const char *, const char *>> kBodyRoutes = {
    {"POST", "/auth/login"}, {"POST", "/auth/register"}, {"POST", "/auth/sms/send"}, {"POST", "/auth/sms/login"},
    {"POST", "/persons/"}, {"PUT", "/persons/{person}"}, {"POST", "/persons/import"},
    {"POST", "/person-relations/"}, {"POST", "/sync/pull"}, {"POST", "/sync/push"},
    {"POST", "/feedback"}, {"POST", "/auth/devices/register"}, {"PATCH", "/auth/me"},
    {"PATCH", "/auth/password"}, {"POST", "/tasks/"}, {"PUT", "/tasks/{person}"},
    {"POST", "/tasks/reminders/ack"}, {"POST", "/accounts/"}, {"PUT", "/accounts/{person}"},
    {"POST", "/transaction-categories/"}, {"POST", "/transactions/"}, {"PUT", "/transactions/{person}"},
    {"POST", "/ai/parse-transaction"}};

// Looked up by path alone, without the method, so an entry has to be spelled exactly as in
// kBodyRoutes. A small route missing here would get the 200,000-byte body and could be refused for
// its size before its nesting is looked at.
const QStringList kSmallBodyRoutes = {"/auth/login", "/auth/register", "/auth/sms/send", "/auth/sms/login",
                                      "/feedback", "/ai/parse-transaction"};

// Builds balanced JSON of 2 × depth bytes: nested(2) is "[[]]". Because the brackets match, the
// depth is the one reason to refuse it. A depth of 0 gives an empty array of bytes, which is not
// JSON.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// Reads a text member without throwing. The checks come in this order because indexing a const
// object by a missing key is not allowed. A value that failed to parse is no object, so it also
// ends as an empty string, and callers test for emptiness alone.
QString str(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

} // namespace

// One server, one account and one person serve the whole run. Qt Test calls the slots in the order
// they are declared, so initTestCase fills the fields that the later slots read, and
// serverKeepsServing sees the state left by the bad requests before it. Every row must therefore
// leave the account and its person as they were.
class TestBadInput : public QObject
{
    Q_OBJECT
public:
    explicit TestBadInput(Store store) : _store(store) {}

private:
    // Chosen by whoever constructs the suite; the tests themselves do not depend on which store it
    // is.
    Store _store;
    ServerUnderTest _server;
    // The account whose token goes with the ordinary requests. A test that spoils a token has to
    // register its own account, as expiredTokenIsRefused does.
    ApiTestClient::Session _me;
    // Takes the place of "{person}" in the row paths, and its name is read back after each refused
    // request.
    QString _person;
    ApiTestClient &api() { return _server.api(); }

    // Counts one page of up to 500 entries, enough for the single person kept here. A reply that
    // is no list gives -1, which cannot be mistaken for the 0 of an empty list.
    int personCount()
    {
        const ApiReply reply = api().get(QStringLiteral("/persons/?page=1&page_size=500"), _me.token);
        return reply.json.is_object() && reply.json["items"].is_array() ? int(reply.json["items"].size()) : -1;
    }

    // Points at the database the running server uses, so a test can change a row behind its back.
    // An empty URL means the SQLite file in the server's data directory.
    srv::DatabaseConfig databaseConfig()
    {
        if (_server.databaseUrl().isEmpty())
            return srv::DatabaseConfig::sqlite(QDir(_server.process().dataDir()).filePath(QStringLiteral("tallymere.db")));
        return srv::DatabaseConfig::fromUrl(_server.databaseUrl());
    }

private slots:
    void initTestCase()
    {
        qInfo() << "store:" << storeName(_store);
        bool skip = false;
        const QString error = _server.start(_store, skip);
        // Tested before the error, since the same string carries the reason for skipping; the
        // other way round, a store that is not available would count as a failure.
        if (skip)
            QSKIP(qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        _me = api().registerUser(QStringLiteral("bad"));
        _person = api().createPerson(_me, {{"name", "原样"}});
        QVERIFY(!_person.isEmpty());
    }
    void cleanupTestCase() { _server.stop(); }

    // Each row gives the method, path, body and expected status. The path keeps its "{person}"
    // placeholder, which refusedWithDetail fills in.
    void refusedWithDetail_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");

        // Stops after the colon, so the text ends where a value must follow. That is wrong for any
        // route, whatever members it expects.
        const QByteArray broken = "{\"name\": ";
        // The routes of kBodyRoutes without login, register and the two SMS ones. The PUT rows for
        // tasks, accounts and transactions carry a person's id, which names nothing there;
        // expecting 400 and not 404 means the body is parsed before the id is looked up.
        for (const auto &[method, path] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"POST", "/persons/"}, {"PUT", "/persons/{person}"}, {"POST", "/persons/import"},
                 {"POST", "/person-relations/"}, {"POST", "/sync/pull"}, {"POST", "/sync/push"},
                 {"POST", "/feedback"}, {"POST", "/auth/devices/register"}, {"PATCH", "/auth/me"},
                 {"PATCH", "/auth/password"}, {"POST", "/tasks/"}, {"PUT", "/tasks/{person}"},
                 {"POST", "/tasks/reminders/ack"}, {"POST", "/accounts/"}, {"PUT", "/accounts/{person}"},
                 {"POST", "/transaction-categories/"}, {"POST", "/transactions/"}, {"PUT", "/transactions/{person}"},
                 {"POST", "/ai/parse-transaction"}}) {
            QTest::newRow(qPrintable(QStringLiteral("broken JSON %1 %2").arg(method, path)))
                << QByteArray(method) << QString::fromLatin1(path) << broken << 400;
        }
        QTest::newRow("empty body") << QByteArray("POST") << "/persons/" << QByteArray() << 400;
        QTest::newRow("name is a number") << QByteArray("POST") << "/persons/" << QByteArray(R"({"name":5})") << 400;
        QTest::newRow("name missing") << QByteArray("POST") << "/persons/" << QByteArray(R"({"phone":"1"})") << 400;
        QTest::newRow("score is text") << QByteArray("POST") << "/persons/" << QByteArray(R"({"name":"a","value_score":"high"})") << 400;
        QTest::newRow("phone is an object") << QByteArray("PUT") << "/persons/{person}" << QByteArray(R"({"phone":{"a":1}})") << 400;
        QTest::newRow("import not a list") << QByteArray("POST") << "/persons/import" << QByteArray(R"({"name":"a"})") << 400;
        // The two ids name no persons either, but the wrong type of relation_type has to be
        // answered as 400 first.
        QTest::newRow("relation type list") << QByteArray("POST") << "/person-relations/"
                                            << QByteArray(R"({"person_id":"a","related_person_id":"b","relation_type":[]})") << 400;
        QTest::newRow("unknown table") << QByteArray("POST") << "/sync/pull" << QByteArray(R"({"table_name":"users"})") << 400;
        QTest::newRow("records not a list") << QByteArray("POST") << "/sync/push" << QByteArray(R"({"records":{"a":1}})") << 400;
        // The bad value is in the query string, so this covers parameters that do not come through
        // the JSON parser.
        QTest::newRow("depth not a number") << QByteArray("GET") << "/person-relations/network/{person}?depth=deep" << QByteArray() << 400;
        QTest::newRow("nickname too long") << QByteArray("PATCH") << "/auth/me" << QByteArray("{\"nickname\":\"" + QByteArray(60, 'x') + "\"}") << 400;
        QTest::newRow("unknown path") << QByteArray("GET") << "/persons/{person}/friends" << QByteArray() << 404;
        QTest::newRow("unknown area") << QByteArray("GET") << "/admin" << QByteArray() << 404;
        // GET and POST exist on this path, so the answer is 405 and not 404. The body is valid
        // JSON, which leaves the method as the only thing wrong.
        QTest::newRow("wrong method") << QByteArray("PATCH") << "/persons/" << QByteArray("{}") << 405;
        // Nesting is refused while parsing, before any handler copies or
        // writes the value (which would recurse once per level).
        for (const auto &[method, path] : kBodyRoutes) {
            const QString route = QStringLiteral("%1 %2").arg(method, path);
            // Sign-in, SMS, feedback and AI bodies are small; 2,000 levels
            // fit them, 100,000 (200 KB) fit the others.
            const int depth = kSmallBodyRoutes.contains(QString::fromLatin1(path)) ? 2000 : 100000;
            QTest::newRow(qPrintable(QStringLiteral("nested body %1").arg(route)))
                << QByteArray(method) << QString::fromLatin1(path) << nested(depth) << 400;
            // Puts the same nesting inside an otherwise ordinary object, so a check of the
            // outermost value alone would not pass.
            QTest::newRow(qPrintable(QStringLiteral("nested member %1").arg(route)))
                << QByteArray(method) << QString::fromLatin1(path)
                << QByteArray("{\"name\":\"n\",\"username\":\"u\",\"tags\":" + nested(depth) + "}") << 400;
            // The bytes FF and FE never occur in UTF-8, and C3 starts a two-byte character that
            // the closing quote cuts short. The JSON around them is well formed.
            QTest::newRow(qPrintable(QStringLiteral("invalid UTF-8 %1").arg(route)))
                << QByteArray(method) << QString::fromLatin1(path) << QByteArray("{\"name\":\"\xff\xfe\xc3\"}") << 400;
        }
        // The deep value sits in the fields of one record, and the tail closes the fields, the
        // record, the list and the body in turn. The whole push must fail with 400, not just the
        // record.
        QTest::newRow("nested record in a push") << QByteArray("POST") << "/sync/push"
            << QByteArray(R"({"records":[{"table_name":"persons","record_id":"p1","fields":{"name":"a","tags":)"
                          + nested(50000) + "}}]}") << 400;
        // Correct JSON syntax, but a double ends near 1.8e308, so 1e400 has no finite value to
        // store.
        QTest::newRow("number beyond double") << QByteArray("POST") << "/persons/"
                                              << QByteArray(R"({"name":"a","value_score":1e400})") << 400;
        // The text alone is 1,126,400 bytes, just over 1 MiB. The body is otherwise a valid
        // person, so size is the only ground for refusing it, and this row expects 413 where the
        // malformed ones expect 400.
        QTest::newRow("body too large") << QByteArray("POST") << "/persons/"
                                        << QByteArray("{\"name\":\"a\",\"notes\":\"" + QByteArray(1100 * 1024, 'x') + "\"}") << 413;
    }
    void refusedWithDetail()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Taken anew for each row, so a row that did store something fails by itself and does not
        // upset the rows after it.
        const int before = personCount();
        const ApiReply reply = api().send(method, QString(path).replace(QStringLiteral("{person}"), _person), body, _me.token);
        QCOMPARE(reply.status, status);
        QVERIFY2(!reply.detail().isEmpty(), reply.body.constData());
        // The two checks cover different damage: the count shows a person added or removed, while
        // reading the name back shows a PUT that changed the existing one and left the count
        // alone.
        QCOMPARE(personCount(), before);
        QCOMPARE(str(api().get(QStringLiteral("/persons/%1").arg(_person), _me.token).json, "name"), QStringLiteral("原样"));
    }

    void tokensAreChecked_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("authorization");
        // Ids such as "x" name nothing, and some routes would change or delete data. A 401 on them
        // means the token is checked before the id is looked up or the action is done.
        const QList<QPair<QByteArray, QString>> endpoints = {
            {"GET", "/auth/me"}, {"POST", "/auth/refresh"}, {"GET", "/auth/devices"}, {"GET", "/persons/"},
            {"GET", "/persons/search?q=a"}, {"POST", "/persons/import"}, {"GET", "/person-relations/?person_id=x"},
            {"POST", "/sync/pull"}, {"POST", "/sync/push"}, {"PATCH", "/auth/password"}, {"DELETE", "/auth/me"},
            {"POST", "/auth/avatar"}, {"GET", "/tasks/"}, {"GET", "/tasks/quadrants"}, {"POST", "/tasks/x/repeat"},
            {"GET", "/tasks/reminders"}, {"POST", "/tasks/reminders/ack"}, {"GET", "/accounts/"},
            {"GET", "/accounts/x/statement"}, {"GET", "/accounts/x/transaction-count"},
            {"GET", "/transaction-categories/"}, {"GET", "/transactions/"}, {"GET", "/transactions/summary"},
            {"POST", "/ai/parse-transaction"}, {"POST", "/ai/daily-summary"}, {"POST", "/ai/monthly-analysis?month=3"},
            {"POST", "/ai/yearly-report?year=2024"}};
        for (const auto &[method, path] : endpoints) {
            // Three rows per endpoint: no header, a Bearer token that was not issued, and another
            // scheme. The empty string here tells tokensAreChecked to leave the header out.
            QTest::newRow(qPrintable(QStringLiteral("none %1 %2").arg(QString::fromLatin1(method), path))) << method << path << QString();
            QTest::newRow(qPrintable(QStringLiteral("bad %1 %2").arg(QString::fromLatin1(method), path)))
                << method << path << QStringLiteral("Bearer 0123456789abcdef0123456789abcdef0123456789a");
            QTest::newRow(qPrintable(QStringLiteral("basic %1 %2").arg(QString::fromLatin1(method), path)))
                << method << path << QStringLiteral("Basic YWxpY2U6c2VjcmV0");
        }
    }
    void tokensAreChecked()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, authorization);
        ApiTestClient::Headers headers;
        if (!authorization.isEmpty())
            headers.append({"Authorization", authorization.toUtf8()});
        // The token argument stays empty, so the Authorization header built above, if there is
        // one, is the only credential sent. "{}" is valid JSON and cannot itself cause the
        // refusal.
        const ApiReply reply = api().send(method, path, "{}", {}, headers);
        QCOMPARE(reply.status, 401);
        QVERIFY(!reply.detail().isEmpty());
    }

    void expiredTokenIsRefused()
    {
        const auto session = api().registerUser(QStringLiteral("expired"));
        // Shows that the token works at first, so the 401 further down can only come from the
        // changed expiry time.
        QCOMPARE(api().get(QStringLiteral("/auth/me"), session.token).status, 200);
        {
            // The block ends this second connection before the server is asked again, so the test
            // does not hold the database open meanwhile.
            srv::SqlConnection db(databaseConfig());
            // 1,000,000 microseconds put the expiry one second in the past, which avoids waiting
            // for a real one. The update covers all tokens of this user and leaves _me alone.
            db.exec(QStringLiteral("UPDATE auth_tokens SET expires_at = ? WHERE user_id = ?"),
                    {srv::Timestamp::format(srv::Timestamp::nowMicros() - 1000000), session.userId});
        }
        const ApiReply reply = api().get(QStringLiteral("/auth/me"), session.token);
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.detail(), QStringLiteral("登录状态已失效，请重新登录"));
        // An expired token must not be exchanged for a fresh one, or expiry would have no effect.
        QCOMPARE(api().post(QStringLiteral("/auth/refresh"), Json(), session.token).status, 401);
    }

    void endlessBodyIsCutOff()
    {
        // Far beyond every route's limit: the connection is answered 413 and
        // closed without the body being kept.
        const QByteArray huge(70 * 1024 * 1024, 'x');
        const ApiReply reply = api().send("POST", QStringLiteral("/auth/login"), huge);
        // The server may close while the client is still sending, and the client then has no
        // answer to read. Status 0 is accepted for that case; what counts is that the server still
        // answers afterwards.
        QVERIFY2(reply.status == 413 || reply.status == 0, qPrintable(QString::number(reply.status)));
        QCOMPARE(api().get(QStringLiteral("/auth/me"), _me.token).status, 200);
        QVERIFY(_server.process().isRunning());
    }

    // Requests judged by their headers alone: answered before any body is
    // sent or kept.
    void refusedAtHeaders_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        // Qt Test calls a data slot after initTestCase, so the token is already known here.
        const QByteArray token = _me.token.toUtf8();
        // A sign-in takes 8 KiB: a larger announced body is refused before
        // it is sent (the largest route limit no longer counts).
        QTest::newRow("login announces 2 MiB")
            << QByteArray("POST /auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                          "Content-Length: 2097152\r\n\r\n") << 413;
        QTest::newRow("sms announces 100 KiB")
            << QByteArray("POST /auth/sms/send HTTP/1.1\r\nHost: x\r\nContent-Length: 102400\r\n\r\n") << 413;
        // Large bodies only with a valid token.
        QTest::newRow("push of 8 MiB without a token")
            << QByteArray("POST /sync/push HTTP/1.1\r\nHost: x\r\nContent-Length: 8388608\r\n\r\n") << 413;
        // A bad token earns no larger allowance than none: the size is refused with 413 before the
        // token would give a 401.
        QTest::newRow("push of 8 MiB with a bad token")
            << QByteArray("POST /sync/push HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer nope\r\n"
                          "Content-Length: 8388608\r\n\r\n") << 413;
        // The token is valid here, so the 70,000,000 bytes themselves are what is refused.
        QTest::newRow("push over its own limit")
            << QByteArray("POST /sync/push HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token
                          + "\r\nContent-Length: 70000000\r\n\r\n") << 413;
        // With two lengths, the end of the body, and so the start of the next request, is
        // ambiguous; picking either one would be a guess.
        QTest::newRow("two different lengths")
            << QByteArray("POST /persons/ HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 900\r\n\r\n")
            << 400;
        QTest::newRow("negative length")
            << QByteArray("POST /persons/ HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n") << 400;
        // A complete handshake without a token. This path answers 401 to an ordinary request
        // without one, so 400 shows that the upgrade is turned down first.
        QTest::newRow("websocket upgrade")
            << QByteArray("GET /persons/ HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                          "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n") << 400;
        QTest::newRow("header block of 20 KiB")
            << QByteArray("GET /app/version HTTP/1.1\r\nHost: x\r\nX-Filler: " + QByteArray(20 * 1024, 'a')
                          + "\r\n\r\n") << 431;
    }
    void refusedAtHeaders()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        // Writes the bytes as they stand, which these heads need: they contradict themselves or
        // announce a body that is not sent.
        RawHttp raw;
        QVERIFY(raw.connectTo(_server.process().port()));
        raw.send(head);
        const QByteArray answer = raw.readAnswer(10000);
        QCOMPARE(RawHttp::status(answer), status);
        // With exceptions off, an answer that is not JSON becomes a discarded value; str then
        // gives an empty string, and the check fails with the raw answer printed.
        const Json body = Json::parse(RawHttp::body(answer).toStdString(), nullptr, false);
        QVERIFY2(!str(body, "detail").isEmpty(), answer.constData());
        // A refused announced body is read and dropped (so the client can
        // read the answer) before the connection closes; the others close now.
        if (status != 413)
            QVERIFY(raw.waitForClose(5000));
        QCOMPARE(api().get(QStringLiteral("/auth/me"), _me.token).status, 200);
    }

    // A client that sends slowly, or connects and says nothing, is cut off;
    // one client cannot take every connection.
    void slowAndGreedyClients()
    {
        QString error;
        // A second server with tight limits: one second for reading, two for idling, three
        // connections per peer. The main server keeps its own settings, so the other tests are not
        // cut off.
        auto strict = _server.startSibling({QStringLiteral("--read-timeout"), QStringLiteral("1"),
                                            QStringLiteral("--idle-timeout"), QStringLiteral("2"),
                                            QStringLiteral("--max-connections-per-peer"), QStringLiteral("3")},
                                           &error);
        QVERIFY2(strict, qPrintable(error));
        const quint16 port = strict->port();

        // These three fill the cap, each stalled at another point: a head without its closing
        // blank line, a body with 6 of its 100 bytes sent, and no bytes at all. They must still be
        // open when the fourth connects, so nothing slow may be put in between.
        RawHttp slowHead;
        QVERIFY(slowHead.connectTo(port));
        slowHead.send("POST /auth/login HTTP/1.1\r\nHost: x\r\n");
        RawHttp slowBody;
        QVERIFY(slowBody.connectTo(port));
        slowBody.send("POST /auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"user");
        RawHttp silent;
        QVERIFY(silent.connectTo(port));

        // A fourth connection from the same address is refused at once.
        RawHttp greedy;
        QVERIFY(greedy.connectTo(port));
        // Nothing was sent on this connection; the 503 has to come from connecting alone.
        const QByteArray refused = greedy.readAnswer(10000);
        QCOMPARE(RawHttp::status(refused), 503);
        QVERIFY(!str(Json::parse(RawHttp::body(refused).toStdString(), nullptr, false), "detail").isEmpty());

        QVERIFY(slowHead.waitForClose(10000));
        QVERIFY(slowBody.waitForClose(10000));
        QVERIFY(silent.waitForClose(10000));

        // The slots are free again and the service answers.
        ApiTestClient client(strict->baseUrl());
        // Retried for up to ten seconds, because the server may free a slot slightly later than
        // the client sees its connection close.
        QTRY_COMPARE_WITH_TIMEOUT(client.get(QStringLiteral("/app/version")).status, 200, 10000);
        QVERIFY(strict->isRunning());
    }

    // Declared last so that it runs after all the bad requests. The count must be exactly 1, the
    // person from initTestCase; the account made for the expired token has its own data.
    void serverKeepsServing()
    {
        QVERIFY(_server.process().isRunning());
        QCOMPARE(api().get(QStringLiteral("/persons/%1").arg(_person), _me.token).status, 200);
        QCOMPARE(personCount(), 1);
    }
};

TALLYMERE_SERVER_TEST_MAIN(TestBadInput)

#include "tst_bad_input.moc"
