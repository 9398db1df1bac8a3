// The HTTP layer against a real loopback server: methods, headers and bodies
// reach the wire, answers come back whatever their status, and each kind of
// failure is its own exception type.

#include "scripted_http_server.h"
#include "test_wait.h"

#include "services/http_client.h"
#include "utils/network_errors.h"

#include <QTcpServer>
#include <QtTest>

#include <algorithm>

using namespace std::chrono_literals;

// HttpClient's functions are static and return tasks, so there is no client object to set up.
// Tests that need a peer start their own server and build full URLs from its baseUrl(). Any status
// is an ordinary HttpResponse; exceptions are left for requests that got no usable answer and for
// a sink that throws.
class TestHttpClient : public QObject {
    Q_OBJECT

private slots:
    void methodsCarryHeadersAndBodies_data();
    void methodsCarryHeadersAndBodies();
    void answersKeepStatusBodyAndHeaders();
    void timeLimitAbortsSlowReply();
    void noTimeLimitWaitsForSlowReply();
    void refusedConnectionIsTransportError();
    void insecureAddressesAreRefused_data();
    void insecureAddressesAreRefused();
    void multipartUploadSendsFilePart();
    void downloadStreamsBodyWithProgress();
    void downloadKeepsErrorBodyAndSkipsSink();
    void downloadSinkFailureIsRethrown();
};

// The less common pairs matter most here: a POST with no body and a DELETE with one. The PUT row
// holds non-ASCII text, which must arrive as the same UTF-8 bytes.
void TestHttpClient::methodsCarryHeadersAndBodies_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("GET") << QByteArray("GET") << QByteArray();
    QTest::newRow("POST") << QByteArray("POST") << QByteArray(R"({"a":1})");
    QTest::newRow("POST without body") << QByteArray("POST") << QByteArray();
    QTest::newRow("PUT") << QByteArray("PUT") << QByteArray(R"({"name":"张三"})");
    QTest::newRow("PATCH") << QByteArray("PATCH") << QByteArray(R"({"bio":"x"})");
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray();
    QTest::newRow("DELETE with body") << QByteArray("DELETE") << QByteArray(R"([1,2])");
}

void TestHttpClient::methodsCarryHeadersAndBodies()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    ScriptedHttpServer server;
    // The route is given without the query, while the URL below carries ?page=2. The server
    // reports the two apart, as path and query.
    server.on(method, QStringLiteral("/things/7"), ScriptedHttpServer::json(200, {{"ok", true}}));

    const QUrl url(server.baseUrl() + QStringLiteral("/things/7?page=2"));
    // The last header value contains a line break. Sent as it is, the text after the break would
    // reach the server as a header of its own.
    HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                        {QStringLiteral("X-Device-Id"), QStringLiteral("linux_abc")},
                        {QStringLiteral("X-Evil"), QStringLiteral("a\r\nInjected: yes")}};
    // Starts empty and is filled by the branch for the row's method. GET is the one call that
    // takes no body.
    QCoro::Task<HttpResponse> task;
    if (method == "GET")
        task = HttpClient::get(url, headers);
    else if (method == "POST")
        task = HttpClient::post(url, headers, body);
    else if (method == "PUT")
        task = HttpClient::put(url, headers, body);
    else if (method == "PATCH")
        task = HttpClient::patch(url, headers, body);
    else
        task = HttpClient::deleteResource(url, headers, body);
    const HttpResponse response = TestWait::await(std::move(task));

    QCOMPARE(response.statusCode, 200);
    QCOMPARE(response.body, QByteArray(R"({"ok":true})"));
    QCOMPARE(server.requests().size(), 1);
    const auto &seen = server.requests().first();
    QCOMPARE(seen.method, method);
    QCOMPARE(seen.path, QStringLiteral("/things/7"));
    QCOMPARE(seen.query, QStringLiteral("page=2"));
    // Also holds for the empty rows: no placeholder body may be sent in its place.
    QCOMPARE(seen.body, body);
    QCOMPARE(seen.header("content-type"), QByteArray("application/json"));
    QCOMPARE(seen.header("x-device-id"), QByteArray("linux_abc"));
    // A line break cannot smuggle in another header.
    QVERIFY(!seen.hasHeader("injected"));
    // Only the carriage return and the line feed are removed and the rest is joined: "a", break,
    // "Injected: yes" arrives as "aInjected: yes".
    QCOMPARE(seen.header("x-evil"), QByteArray("aInjected: yes"));
}

void TestHttpClient::answersKeepStatusBodyAndHeaders()
{
    ScriptedHttpServer server;
    // An error status with a body that is not JSON: the client must hand both back untouched and
    // neither parse nor throw.
    auto notFound = ScriptedHttpServer::raw(404, "<html>nope</html>", "text/html");
    notFound.headers.append(std::pair<QByteArray, QByteArray>("X-Request-Id", "r-42"));
    server.on("GET", QStringLiteral("/missing"), notFound);
    server.on("DELETE", QStringLiteral("/gone"), ScriptedHttpServer::raw(204, {}));

    const HttpResponse missing = TestWait::await(
        HttpClient::get(QUrl(server.baseUrl() + QStringLiteral("/missing")), {}));
    QCOMPARE(missing.statusCode, 404);
    QVERIFY(!missing.isSuccess());
    QCOMPARE(missing.body, QByteArray("<html>nope</html>"));
    // Asked for in lower case although it was sent as X-Request-Id, and Content-Type below in
    // mixed case: looking up a header ignores case.
    QCOMPARE(missing.header("x-request-id"), QByteArray("r-42"));
    QCOMPARE(missing.header("Content-Type"), QByteArray("text/html"));

    const HttpResponse gone = TestWait::await(
        HttpClient::deleteResource(QUrl(server.baseUrl() + QStringLiteral("/gone")), {}));
    QCOMPARE(gone.statusCode, 204);
    QVERIFY(gone.isSuccess());
    QVERIFY(gone.body.isEmpty());
}

void TestHttpClient::timeLimitAbortsSlowReply()
{
    ScriptedHttpServer server;
    // The reply takes 3000 ms against a limit of 250 ms, so the two outcomes are far enough apart
    // to tell by the clock.
    server.on("POST", QStringLiteral("/auth/login"),
              ScriptedHttpServer::json(200, {{"token", "late"}}, 3000));
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(
        TimeoutError,
        TestWait::await(HttpClient::post(QUrl(server.baseUrl() + QStringLiteral("/auth/login")),
                                         {}, "{}", 250ms)));
    // 2500 ms leaves a slow machine plenty of room after the limit and is still below the 3000 ms
    // of the reply.
    QVERIFY2(clock.elapsed() < 2500, "the limit must end the wait, not the reply");
    // Shows that the request really waited instead of failing at once. The bound is 200 and not
    // 250 because timers may fire a little early.
    QVERIFY(clock.elapsed() >= 200);
}

void TestHttpClient::noTimeLimitWaitsForSlowReply()
{
    ScriptedHttpServer server;
    // No limit is passed below, so the 600 ms delay must simply be waited out.
    server.on("GET", QStringLiteral("/slow"), ScriptedHttpServer::json(200, {{"v", 1}}, 600));
    const HttpResponse response =
        TestWait::await(HttpClient::get(QUrl(server.baseUrl() + QStringLiteral("/slow")), {}));
    QCOMPARE(response.statusCode, 200);
    QCOMPARE(response.body, QByteArray(R"({"v":1})"));
}

void TestHttpClient::refusedConnectionIsTransportError()
{
    quint16 port = 0;
    {
        // The inner scope destroys the probe before the request is made. If it were still
        // listening, the connection would be accepted and the test would hang or fail in another
        // way.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    } // closed again: nothing listens there now
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/auth/me").arg(port));
    QVERIFY_THROWS_EXCEPTION(TransportError, TestWait::await(HttpClient::get(url, {})));
    // A time limit does not turn a refusal into a time-out.
    QVERIFY_THROWS_EXCEPTION(TransportError, TestWait::await(HttpClient::get(url, {}, 5000ms)));
}

// Plain http is accepted for the loopback addresses used by the other tests, but not for a private
// network address. The ftp row shows that a loopback host is not enough by itself, and the last
// two rows have neither scheme nor host.
void TestHttpClient::insecureAddressesAreRefused_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("plain http to a remote host") << QStringLiteral("http://example.com/auth/me");
    QTest::newRow("http to a private address") << QStringLiteral("http://192.168.1.10:8000/x");
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/x");
    QTest::newRow("relative (refused base)") << QStringLiteral("/auth/me");
    QTest::newRow("empty") << QString();
}

void TestHttpClient::insecureAddressesAreRefused()
{
    QFETCH(QString, url);
    // Gives the request something secret to carry, so that the test can check that the exception
    // text does not repeat it.
    HttpHeaders headers{{QStringLiteral("Authorization"), QStringLiteral("Bearer secret")}};
    try {
        TestWait::await(HttpClient::get(QUrl(url), headers));
        QFAIL("the request was sent");
    } catch (const TransportError &error) {
        const QString text = QString::fromUtf8(error.what());
        // The message has to mention https, which tells this refusal apart from an ordinary
        // connection failure of the same type.
        QVERIFY2(text.contains(QLatin1String("https")), qPrintable(text));
        QVERIFY(!text.contains(QLatin1String("secret")));
    }
}

void TestHttpClient::multipartUploadSendsFilePart()
{
    ScriptedHttpServer server;
    server.on("POST", QStringLiteral("/auth/avatar"),
              ScriptedHttpServer::json(200, {{"avatar_url", "/static/a.png"}}));
    // The length is given because the data contains a NUL byte, where a plain C string would end.
    const QByteArray image("\x89PNG\r\n\x1a\n\x00\x01binary", 16);
    MultipartPart part;
    part.name = QStringLiteral("file");
    part.fileName = QStringLiteral("avatar.png");
    part.data = image;
    // Includes a JSON content type, as a caller with a common set of headers might pass. The
    // upload has to replace it with the multipart type and its boundary, or the server could not
    // split the body, while the other headers go through unchanged.
    HttpHeaders headers{{QStringLiteral("Authorization"), QStringLiteral("Bearer t1")},
                        {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    const HttpResponse response = TestWait::await(HttpClient::postMultipart(
        QUrl(server.baseUrl() + QStringLiteral("/auth/avatar")), headers, {part}));
    QCOMPARE(response.statusCode, 200);

    const auto &seen = server.requests().first();
    QCOMPARE(seen.header("authorization"), QByteArray("Bearer t1"));
    const QByteArray contentType = seen.header("content-type");
    QVERIFY2(contentType.startsWith("multipart/form-data; boundary="), contentType.constData());
    QVERIFY(seen.body.contains(R"(Content-Disposition: form-data; name="file"; filename="avatar.png")"));
    // The part names no content type of its own, so it is sent as general binary data.
    QVERIFY(seen.body.contains("application/octet-stream"));
    QVERIFY(seen.body.contains(image));
}

void TestHttpClient::downloadStreamsBodyWithProgress()
{
    ScriptedHttpServer server;
    // Byte i is i * 7 % 251, for example 0, 7, 14 and then 1 at i = 36. The pattern repeats only
    // every 251 bytes, so the comparison can notice pieces that arrive in the wrong order.
    QByteArray archive;
    // Several pieces' worth: the body reaches the sink piece by piece.
    for (qint64 i = 0; i < 3 * HttpClient::kDownloadPiece + 17; ++i)
        archive.append(char(i * 7 % 251));
    server.on("GET", QStringLiteral("/files/update.tar.gz"),
              ScriptedHttpServer::raw(200, archive, "application/octet-stream"));

    QByteArray received;
    int chunks = 0;
    qint64 largest = 0;
    // Starts below zero so that a first report of 0 bytes passes the check that progress never
    // goes back. The total starts at -2, which differs from the -1 that Qt uses for an unknown
    // size.
    qint64 lastReceived = -1;
    qint64 lastTotal = -2;
    DownloadSink sink = [&](const QByteArray &chunk) {
        received += chunk;
        ++chunks;
        largest = std::max(largest, qint64(chunk.size()));
    };
    HttpDownloadProgress progress = [&](qint64 done, qint64 total) {
        QVERIFY(done >= lastReceived);
        lastReceived = done;
        lastTotal = total;
    };
    const HttpResponse response = TestWait::await(HttpClient::download(
        QUrl(server.baseUrl() + QStringLiteral("/files/update.tar.gz")), {}, sink, progress));
    QCOMPARE(response.statusCode, 200);
    // On success the body goes only to the sink; keeping it in the response too would hold the
    // whole file in memory.
    QVERIFY(response.body.isEmpty());
    QCOMPARE(response.header("content-length").toLongLong(), archive.size());
    QCOMPARE(received.size(), archive.size());
    QVERIFY(received == archive);
    // The archive is three pieces plus 17 bytes, so with no chunk larger than a piece it takes at
    // least four.
    QVERIFY(chunks >= 4);
    QVERIFY(largest <= HttpClient::kDownloadPiece);
    QCOMPARE(lastTotal, archive.size());
    QCOMPARE(lastReceived, archive.size());
}

// For an error status the roles are reversed: the body stays in the response, where the caller can
// read the detail, and the sink is not called, so an error message never ends up in the downloaded
// file.
void TestHttpClient::downloadKeepsErrorBodyAndSkipsSink()
{
    ScriptedHttpServer server;
    server.on("GET", QStringLiteral("/files/missing"),
              ScriptedHttpServer::json(404, {{"detail", "no such file"}}));
    bool sinkCalled = false;
    DownloadSink sink = [&](const QByteArray &) { sinkCalled = true; };
    const HttpResponse response = TestWait::await(
        HttpClient::download(QUrl(server.baseUrl() + QStringLiteral("/files/missing")), {}, sink));
    QCOMPARE(response.statusCode, 404);
    QCOMPARE(response.body, QByteArray(R"({"detail":"no such file"})"));
    QVERIFY(!sinkCalled);
}

void TestHttpClient::downloadSinkFailureIsRethrown()
{
    ScriptedHttpServer server;
    server.on("GET", QStringLiteral("/files/big"),
              ScriptedHttpServer::raw(200, QByteArray(100000, 'x'), "application/octet-stream"));
    // Fails on the first chunk, in the middle of a transfer. The exception has to end the download
    // and come out of the await with its type and text intact.
    DownloadSink sink = [](const QByteArray &) { throw std::runtime_error("disk full"); };
    try {
        TestWait::await(
            HttpClient::download(QUrl(server.baseUrl() + QStringLiteral("/files/big")), {}, sink));
        QFAIL("the sink's failure was lost");
    } catch (const std::runtime_error &error) {
        // The text is compared because other errors may also derive from std::runtime_error and
        // would be caught here just the same.
        QCOMPARE(QByteArray(error.what()), QByteArray("disk full"));
    }
}

// Sockets and timers need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
