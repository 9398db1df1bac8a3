// The server's building blocks without a database: stamps, the relation
// graph searches, routing, multipart bodies, value conversions, bounded JSON
// parsing, client addresses and rate buckets, and options;
// plus the process itself: its log and a clean stop on SIGTERM.

#include "api_test_client.h"
#include "server_process.h"

#include "graph/person_graph.h"
#include "http/client_guards.h"
#include "http/json.h"
#include "http/multipart.h"
#include "http/router.h"
#include "server_options.h"
#include "store/record_codec.h"
#include "util/timestamp.h"

#include <QTest>

using namespace srv;

// QTest runs the private slots in the order they are declared, and runs a slot that has a matching
// `_data` slot once per row of that table. No state is kept in members, so a test can run alone or
// be moved without touching the others. processLogsAndStopsCleanly differs from the rest: it
// starts a real server process and talks to it over HTTP, while the others call the building
// blocks directly.
class TestServerUnits : public QObject
{
    Q_OBJECT

private slots:
    void stampsSortAsText()
    {
        // Microseconds since 1970. The list must stay strictly ascending, because the loop
        // compares each stamp with the one before it. Neighbours straddle the places where text
        // order could slip: 999999 to 1000000 rolls the fraction over into a second,
        // 946684799999999 to 946684800000000 rolls 1999 over into 2000, and 1700000000123456 to
        // ...457 differs in the last digit alone.
        const QList<qint64> times = {0, 999999, 1000000, 946684799999999, 946684800000000,
                                     1700000000123456, 1700000000123457, 4102444800000000};
        // Starts empty, and an empty string sorts before any stamp, so the first comparison holds
        // without a special case.
        QString previous;
        for (qint64 t : times) {
            const QString stamp = Timestamp::format(t);
            // Ten characters of date, the T, fifteen of time with six fraction digits, and the Z
            // make 27. Without the fixed width, text order would stop matching time order.
            QCOMPARE(stamp.size(), 27);
            QVERIFY2(previous < stamp, qPrintable(previous + QStringLiteral(" !< ") + stamp));
            QCOMPARE(Timestamp::parse(stamp), std::optional<qint64>(t));
            previous = stamp;
        }
        QCOMPARE(Timestamp::format(1700000000123456), QStringLiteral("2023-11-14T22:13:20.123456Z"));
        // Three fraction digits are read as milliseconds, so .123 becomes 123000 microseconds, not
        // 123.
        QCOMPARE(Timestamp::parse(QStringLiteral("2023-11-14T22:13:20.123Z")), std::optional<qint64>(1700000000123000));
        QVERIFY(!Timestamp::parse(QStringLiteral("yesterday")));
    }

    // 1 - 2 - 3 - 4 and 1 - 5 - 4 (a cycle), 6 - 7 apart, 8 alone.
    void graphSearches()
    {
        // The first argument of addEdge is the edge's own number. shortestPath answers with those
        // numbers, while reachable and distancesFromUser answer with person ids.
        PersonGraph graph;
        graph.addEdge(0, "1", "2");
        graph.addEdge(1, "2", "3");
        graph.addEdge(2, "3", "4");
        graph.addEdge(3, "1", "5");
        graph.addEdge(4, "5", "4");
        graph.addEdge(5, "6", "7");
        graph.addEdge(6, "8", "8");   // a self-relation is ignored

        // Edges 3 and 4 lead 1 - 5 - 4 in two steps, which beats the three steps 1 - 2 - 3 - 4
        // over edges 0, 1 and 2.
        QCOMPARE(graph.shortestPath("1", "4"), std::optional<std::vector<int>>({3, 4}));
        // Edges can be walked from either end. The way back uses the same two edges, listed in
        // walking order.
        QCOMPARE(graph.shortestPath("4", "1"), std::optional<std::vector<int>>({4, 3}));
        // A path from a person to the same person exists and has no edges. The inner vector is
        // spelled out so that the expected value is a present but empty list, which is a different
        // answer from the missing optional for unconnected people below.
        QCOMPARE(graph.shortestPath("2", "2"), std::optional<std::vector<int>>(std::vector<int>{}));
        QVERIFY(!graph.shortestPath("1", "7"));
        QVERIFY(!graph.shortestPath("8", "1"));

        // The start counts as distance 0 and comes first, so one step from 2 gives three entries:
        // 2 itself, 1 and 3.
        const auto within = graph.reachable("2", 1);
        QCOMPARE(within.size(), std::size_t(3));
        QCOMPARE(within.front(), (std::pair<QString, int>("2", 0)));
        // Four steps cover the whole group 1 to 5, yet 6 and 7 stay out because no edge leads to
        // them.
        QCOMPARE(graph.reachable("2", 4).size(), std::size_t(5));
        // With its self-relation ignored, 8 has no neighbours, but the start is still reported.
        QCOMPARE(graph.reachable("8", 3).size(), std::size_t(1));

        // The listed people are one step from the user, so counting starts at 1. With 3 and 6 as
        // starting points, 2 and 4 are at 2 through 3, 7 is at 2 through 6, and 1 and 5 follow at
        // 3.
        const auto distance = graph.distancesFromUser({"3", "6"});
        QCOMPARE(distance.value("3"), 1);
        QCOMPARE(distance.value("2"), 2);
        QCOMPARE(distance.value("4"), 2);
        QCOMPARE(distance.value("1"), 3);
        QCOMPARE(distance.value("5"), 3);
        QCOMPARE(distance.value("7"), 2);
        // Unreachable people have no entry. The test asks contains() because value() would answer
        // 0 for a missing key, which looks like a real distance.
        QVERIFY(!distance.contains("8"));
    }

    void routing()
    {
        Router router;
        int hit = -1;
        auto handler = [&](int n) { return [&hit, n](Request &) { hit = n; return Response(); }; };
        // The pattern with a placeholder is registered before the literal /persons/search on
        // purpose: the literal has to win by being more exact, not by coming first.
        router.get("/persons/{id}", handler(1));
        router.get("/persons/search", handler(2));
        router.get("/persons", handler(3));
        router.post("/persons", handler(4));
        router.get("/person-relations/path/{from}/{to}", handler(5));

        auto match = [&](const QByteArray &method, const QByteArray &path) {
            return router.match(method, splitPath(path));
        };
        QCOMPARE(match("GET", "/persons/search").route->segments.last(), QStringLiteral("search"));
        // %2F is decoded after the path has been split, so the id keeps its slash inside one
        // segment. Decoding first would give three segments, and no route here has that shape, as
        // the /persons/a/b case below shows.
        Router::Match m = match("GET", "/persons/abc%2Fdef");
        QVERIFY(m.route);
        QCOMPARE(m.params, QStringList{QStringLiteral("abc/def")});
        // Trailing slashes, one or two, do not add an empty segment, so these paths reach the
        // plain /persons routes.
        QVERIFY(match("GET", "/persons/").route);
        QCOMPARE(match("POST", "/persons//").route->method, QByteArray("POST"));
        // pathKnown separates the two ways of finding no route: here the path exists under other
        // methods, while /persons/a/b below fits no pattern at all.
        m = match("DELETE", "/persons");
        QVERIFY(!m.route);
        QVERIFY(m.pathKnown);
        m = match("GET", "/persons/a/b");
        QVERIFY(!m.route);
        QVERIFY(!m.pathKnown);
        m = match("GET", "/person-relations/path/x/y");
        // Parameters come back by position, in the order the placeholders stand in the pattern.
        QCOMPARE(m.params, (QStringList{"x", "y"}));
    }

    void multipart()
    {
        // The second part's data holds a byte outside ASCII and ends in a line break and two
        // dashes, which is how a delimiter begins. The parser may end the part only where the full
        // boundary follows, so those four bytes must survive as data.
        const QByteArray body = "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
                                "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"avatar.png\"\r\n"
                                "Content-Type: application/octet-stream\r\n\r\n\x89PNG\r\n--\r\n--XyZ--\r\n";
        // The boundary is quoted here and bare in the truncated case further down, since a
        // Content-Type header allows both forms.
        const auto parts = parseMultipart("multipart/form-data; boundary=\"XyZ\"", body);
        QVERIFY(parts);
        QCOMPARE(parts->size(), std::size_t(2));
        QCOMPARE(parts->at(0).name, QStringLiteral("note"));
        QCOMPARE(parts->at(0).data, QByteArray("hello"));
        QCOMPARE(parts->at(1).fileName, QStringLiteral("avatar.png"));
        QCOMPARE(parts->at(1).data, QByteArray("\x89PNG\r\n--"));
        // The closing delimiter with its line breaks is 11 bytes, so cutting 12 removes it and one
        // byte of data. A body without its end is refused whole, and the complete first part is
        // not returned either.
        QVERIFY(!parseMultipart("multipart/form-data; boundary=XyZ", body.left(body.size() - 12)));
        QVERIFY(!parseMultipart("application/json", body));
    }

    void valueConversions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QVariant>("expected");   // invalid: refused
        const auto K = [](ColumnKind k) { return int(k); };
        // A row whose expected value is a default QVariant means that the conversion must throw
        // FieldError. Numbers are accepted for text columns and numeric text for integer columns,
        // with spaces around it trimmed, but a list is no text and a bool is no real.
        QTest::newRow("text") << K(ColumnKind::Text) << QByteArray(R"("张三")") << QVariant(QStringLiteral("张三"));
        QTest::newRow("text from number") << K(ColumnKind::Text) << QByteArray("13800138000") << QVariant(QStringLiteral("13800138000"));
        QTest::newRow("text from list") << K(ColumnKind::Text) << QByteArray("[1]") << QVariant();
        QTest::newRow("integer") << K(ColumnKind::Integer) << QByteArray("42") << QVariant(qlonglong(42));
        QTest::newRow("integer from text") << K(ColumnKind::Integer) << QByteArray(R"(" 7 ")") << QVariant(qlonglong(7));
        QTest::newRow("integer from word") << K(ColumnKind::Integer) << QByteArray(R"("many")") << QVariant();
        QTest::newRow("real") << K(ColumnKind::Real) << QByteArray("12.5") << QVariant(12.5);
        QTest::newRow("real from bool") << K(ColumnKind::Real) << QByteArray("true") << QVariant();
        // Bools are stored as the integers 1 and 0. A JSON 0 is accepted as false, while 2 is
        // refused instead of being taken as true.
        QTest::newRow("bool true") << K(ColumnKind::Bool) << QByteArray("true") << QVariant(qlonglong(1));
        QTest::newRow("bool 0") << K(ColumnKind::Bool) << QByteArray("0") << QVariant(qlonglong(0));
        QTest::newRow("bool 2") << K(ColumnKind::Bool) << QByteArray("2") << QVariant();
        QTest::newRow("json list") << K(ColumnKind::Json) << QByteArray(R"(["a","b"])") << QVariant(QStringLiteral(R"(["a","b"])"));
        // The JSON value here is a string whose content is itself a list. It is stored as that
        // list, not as a quoted string, whereas the plain text in the next row keeps its quotes so
        // that the column still holds valid JSON.
        QTest::newRow("json list as text") << K(ColumnKind::Json) << QByteArray("\"[\\\"a\\\"]\"") << QVariant(QStringLiteral(R"(["a"])"));
        QTest::newRow("json plain text") << K(ColumnKind::Json) << QByteArray(R"("abc")") << QVariant(QStringLiteral(R"("abc")"));
    }
    void valueConversions()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, json);
        QFETCH(QVariant, expected);
        const ColumnSpec column{QStringLiteral("field"), ColumnKind(kind)};
        const Json value = Json::parse(json.toStdString());
        if (!expected.isValid()) {
            QVERIFY_THROWS_EXCEPTION(FieldError, RecordCodec::toSql(column, value));
            return;
        }
        const QVariant stored = RecordCodec::toSql(column, value);
        QCOMPARE(stored, expected);
        if (ColumnKind(kind) != ColumnKind::Json)
            return;
        // Stored JSON reads back as the value (lists), or the text itself.
        const Json back = RecordCodec::toJson(ColumnKind::Json, stored);
        // The order of the two checks matters. For "abc" the first one already holds, and parsing
        // abc as JSON in the second would throw. The second serves the list sent as text:
        // "[\"a\"]" goes in as a string and comes back as the list ["a"].
        QVERIFY(back == value || (value.is_string() && back == Json::parse(value.get<std::string>())));
    }

    void jsonDepthIsBounded_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("tooDeep");
        QTest::newRow("flat record") << QByteArray(R"({"a":[1,2,{"b":null}]})") << false;
        // The limit is 32 open brackets at once: 32 levels pass and the 33rd is too many. These
        // two rows pin both sides of the limit.
        QTest::newRow("32 levels") << QByteArray(32, '[') + QByteArray(32, ']') << false;
        QTest::newRow("33 levels") << QByteArray(33, '[') + QByteArray(33, ']') << true;
        // Brackets inside a string do not nest, so a hundred of them count for nothing. The next
        // row adds an escaped quote, which must not be taken for the end of the string, or the
        // braces after it would be counted.
        QTest::newRow("brackets inside a text") << QByteArray("[\"" + QByteArray(100, '[') + "\"]") << false;
        QTest::newRow("escaped quote then brackets") << QByteArray("[\"\\\"" + QByteArray(100, '{') + "\"]") << false;
        // Never closed, so it is not valid JSON either. The depth check has to answer from the
        // opening brackets alone.
        QTest::newRow("unclosed deep text") << QByteArray(200000, '[') << true;
    }
    void jsonDepthIsBounded()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, tooDeep);
        const std::string_view view(text.constData(), std::size_t(text.size()));
        QCOMPARE(jsonTooDeep(view), tooDeep);
        if (tooDeep)
            QVERIFY(parseJson(view).is_discarded());
        // A stored list column holding deep text reads back as that text,
        // never as a value that recursion would choke on.
        const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
        // The brackets balance, so this text is valid JSON and its depth is the one reason it
        // comes back as a string.
        const Json back = RecordCodec::toJson(ColumnKind::Json, QString::fromLatin1(deep));
        QVERIFY(back.is_string());
    }

    void clientAddresses_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QByteArray>("forwardedFor");
        QTest::addColumn<QString>("client");
        QTest::newRow("direct") << "203.0.113.5" << QByteArray() << "203.0.113.5";
        // The peer is not one of the two proxies the test lists, so whatever it claims in the
        // header has no effect on its key.
        QTest::newRow("header from a stranger is ignored") << "203.0.113.5" << QByteArray("10.9.9.9") << "203.0.113.5";
        QTest::newRow("proxy names the client") << "10.0.0.1" << QByteArray("198.51.100.7") << "198.51.100.7";
        QTest::newRow("forged hops on the left are skipped")
            << "10.0.0.1" << QByteArray("1.2.3.4, 198.51.100.7") << "198.51.100.7";
        QTest::newRow("chain of our proxies") << "10.0.0.1" << QByteArray("198.51.100.7, 10.0.0.2") << "198.51.100.7";
        QTest::newRow("garbage keeps the proxy") << "10.0.0.1" << QByteArray("not-an-address") << "10.0.0.1";
        // The key is the first four groups with the rest dropped, so changing the lower half of an
        // address does not give a client a fresh budget.
        QTest::newRow("IPv6 counts per /64") << "2001:db8:1:2:aaaa::1" << QByteArray() << "2001:db8:1:2::/64";
        // A mapped address must be turned back into IPv4 before the /64 rule applies. Otherwise
        // all mapped clients would share the one key ::/64.
        QTest::newRow("mapped IPv4") << "::ffff:203.0.113.5" << QByteArray() << "203.0.113.5";
    }
    void clientAddresses()
    {
        QFETCH(QString, peer);
        QFETCH(QByteArray, forwardedFor);
        QFETCH(QString, client);
        const QList<QHostAddress> proxies = {QHostAddress(QStringLiteral("10.0.0.1")), QHostAddress(QStringLiteral("10.0.0.2"))};
        QCOMPARE(clientKey(QHostAddress(peer), forwardedFor, proxies), client);
    }

    void budgetsAndConnectionCaps()
    {
        // Budgets are kept per pair of class and key. After "a" has used its five SmsSend takes
        // the sixth is refused, but "b" in the same class and "a" in another class still get
        // through.
        RateLimiter limiter;
        int retryAfter = 0;
        for (int i = 0; i < 5; ++i)
            QVERIFY(limiter.take(RateClass::SmsSend, QStringLiteral("a"), &retryAfter));
        QVERIFY(!limiter.take(RateClass::SmsSend, QStringLiteral("a"), &retryAfter));
        QVERIFY(retryAfter > 60);
        QVERIFY(limiter.take(RateClass::SmsSend, QStringLiteral("b"), &retryAfter));
        QVERIFY(limiter.take(RateClass::General, QStringLiteral("a"), &retryAfter));

        // At most three connections in total and two per peer. A refused open must not be counted:
        // after the third "a" is turned away the total is still 2, which leaves room for "proxy".
        // Closing one "a" then brings the total from 3 to 2, so "b" fits.
        ConnectionCounter counter(3, 2);
        QVERIFY(counter.open(QStringLiteral("a"), false));
        QVERIFY(counter.open(QStringLiteral("a"), false));
        QVERIFY(!counter.open(QStringLiteral("a"), false));
        QVERIFY(counter.open(QStringLiteral("proxy"), true));   // exempt from the per-peer cap ...
        QVERIFY(!counter.open(QStringLiteral("proxy"), true));  // ... not from the total
        counter.close(QStringLiteral("a"), false);
        QVERIFY(counter.open(QStringLiteral("b"), false));
    }

    void options()
    {
        // Parsing returns no options when the process should end at once, and exitCode then says
        // how: 2 for a bad command line, 0 for --help.
        int exitCode = -1;
        QString message;
        auto options = ServerOptions::parse({"tallymere-server", "--port", "0", "--data", "/tmp/x"}, exitCode, message);
        QVERIFY(options);
        // Port 0 is valid and leaves the choice of a free port to the system.
        QCOMPARE(options->port, 0);
        QVERIFY(!options->devMode());   // production everywhere, loopback too
        options = ServerOptions::parse({"tallymere-server", "--listen", "0.0.0.0"}, exitCode, message);
        QVERIFY(options);
        QVERIFY(!options->devMode());
        options = ServerOptions::parse({"tallymere-server", "--listen", "0.0.0.0", "--dev"}, exitCode, message);
        QVERIFY(options->devMode());
        // Development mode and a real SMS command exclude each other, so the pair is refused as a
        // usage error.
        QVERIFY(!ServerOptions::parse({"tallymere-server", "--dev", "--sms-command", "/bin/true"}, exitCode, message));
        QCOMPARE(exitCode, 2);
        options = ServerOptions::parse({"tallymere-server", "--trusted-proxy", "10.0.0.1", "--trusted-proxy", "::1",
                                        "--max-connections-per-peer", "5", "--read-timeout", "7", "--rate-scale", "0.5"},
                                       exitCode, message);
        QVERIFY(options);
        // A repeated --trusted-proxy adds to the list in the order given. Entries must be
        // addresses, so the host name proxy.local further down is refused.
        QCOMPARE(options->trustedProxies, QStringList({"10.0.0.1", "::1"}));
        QCOMPARE(options->maxConnectionsPerPeer, 5);
        QCOMPARE(options->readTimeoutSeconds, 7);
        QCOMPARE(options->rateScale, 0.5);
        QVERIFY(!ServerOptions::parse({"tallymere-server", "--trusted-proxy", "proxy.local"}, exitCode, message));
        QVERIFY(!ServerOptions::parse({"tallymere-server", "--read-timeout", "0"}, exitCode, message));

        QVERIFY(!ServerOptions::parse({"tallymere-server", "--port", "70000"}, exitCode, message));
        QCOMPARE(exitCode, 2);
        QVERIFY(!ServerOptions::parse({"tallymere-server", "--listen", "somewhere"}, exitCode, message));
        QCOMPARE(exitCode, 2);
        QVERIFY(!ServerOptions::parse({"tallymere-server", "--help"}, exitCode, message));
        QCOMPARE(exitCode, 0);
        QVERIFY(message.contains(QStringLiteral("listening on ADDRESS:PORT")));
    }

    // One line per request with method, path, status and time; never a
    // password, token or SMS code. SIGTERM ends the process with status 0.
    void processLogsAndStopsCleanly()
    {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        ApiTestClient api(server.baseUrl());
        const QString password = QStringLiteral("pa55-word-7781");
        const ApiReply registered = api.post("/auth/register", {{"username", ApiTestClient::uniqueName("log").toStdString()},
                                                                 {"password", password.toStdString()}});
        QCOMPARE(registered.status, 200);
        const QString token = QString::fromStdString(registered.json["token"].get<std::string>());
        const ApiReply sms = api.post("/auth/sms/send", {{"phone", "13700001111"}, {"purpose", "login"}});
        // A missing code becomes an empty string, which the length check on the next line catches.
        // Without that check, the search of the log for the code would prove nothing.
        const QString code = QString::fromStdString(sms.json.value("code", std::string()));
        QCOMPARE(code.size(), 6);
        QCOMPARE(api.get("/persons/search?q=secretquery", token).status, 200);

        // The log is read after the process has ended, so it includes the closing "stopped" line
        // checked at the end.
        QVERIFY(server.stop());
        const QString log = QString::fromUtf8(server.log());
        QVERIFY2(log.contains(QRegularExpression(QStringLiteral("\\S+Z POST /auth/register 200 [0-9.]+ms"))), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("POST /auth/sms/send 200")));
        QVERIFY(log.contains(QStringLiteral("GET /persons/search 200")));
        QVERIFY(!log.contains(password));
        QVERIFY(!log.contains(token));
        // The request carried ?q=secretquery, but the log line goes straight from the path to the
        // status, so search terms stay out of it.
        QVERIFY(!log.contains(QStringLiteral("secretquery")));
        // Looked for with a space on both sides, because the same six digits could turn up by
        // chance inside a longer run, such as the fraction of a time stamp.
        QVERIFY(!log.contains(u' ' + code + u' '));
        QVERIFY(log.contains(QStringLiteral("stopped")));
    }
};

QTEST_GUILESS_MAIN(TestServerUnits)

#include "tst_server_units.moc"
