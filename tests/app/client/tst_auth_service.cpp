// The device and feedback client.

#include "auth_fixture.h"

#include "utils/clock.h"

#include <QTcpServer>
#include <QtTest>

using Reply = ScriptedHttpServer::Reply;
// The Reply columns of devices_data and avatarUploadOutcomes_data travel through QVariant, which
// needs this declaration.
Q_DECLARE_METATYPE(ScriptedHttpServer::Reply)

class TestAuthService : public QObject {
    Q_OBJECT

private slots:
    void registerDevice();
    void deactivateDevice();
    void submitFeedback();
    void parseResponse_data();
    void parseResponse();
    void unauthorizedFeedbackForgetsStoredSignIn();
    void devices_data();
    void devices();
    void avatarUpload();
    void avatarUploadOutcomes_data();
    void avatarUploadOutcomes();
};

// Checks the bearer token, the body and the returned device object, then a success status that is
// not accepted.
void TestAuthService::registerDevice()
{
    AuthFixture f;
    AuthService &service = f.service;
    f.account.setToken(QStringLiteral("tok-s"));
    f.server.on("POST", QStringLiteral("/auth/devices/register"),
                ScriptedHttpServer::json(200, {{"id", "d-1"}, {"is_active", true}}));
    const auto answer = TestWait::await(service.registerDevice(QStringLiteral("linux_x"), QStringLiteral("Studio - Linux 6")));
    QVERIFY(answer.has_value());
    QCOMPARE(jStr(answer->value("id", Json())), QStringLiteral("d-1"));
    const auto request = f.server.requests().first();
    QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-s"));
    QCOMPARE(request.json(), Json({{"device_id", "linux_x"}, {"device_type", "linux"}, {"device_name", "Studio - Linux 6"}}));

    // Only a 200 yields a device here: a 201 gives nothing, even with an id in its body.
    f.server.on("POST", QStringLiteral("/auth/devices/register"), ScriptedHttpServer::json(201, {{"id", "d-2"}}));
    QVERIFY(!TestWait::await(service.registerDevice(QStringLiteral("linux_x"), QString())).has_value());
}

// Covers the path built from the id and the three results: true for a 200, false for a 204, and
// false when no connection can be made.
void TestAuthService::deactivateDevice()
{
    AuthFixture f;
    AuthService &service = f.service;
    f.account.setToken(QStringLiteral("tok-s"));
    // A fallback answers whatever path is asked for, so the path can be checked afterwards instead
    // of having to be scripted.
    f.server.setFallback(ScriptedHttpServer::json(200, {{"ok", true}}));
    QVERIFY(TestWait::await(service.deactivateDevice(QStringLiteral("d-1"))));
    QCOMPARE(f.server.requests().last().path, QStringLiteral("/auth/devices/d-1/deactivate"));
    QVERIFY(f.server.requests().last().body.isEmpty());

    // An id cannot leave its path segment.
    QVERIFY(TestWait::await(service.deactivateDevice(QStringLiteral("../../persons/1?x=1"))));
    // Each slash turns into %2F, the question mark into %3F and the equals sign into %3D, while
    // the dots stay. The id thus remains one segment between devices/ and /deactivate and cannot
    // start a query.
    QCOMPARE(f.server.requests().last().path, QStringLiteral("/auth/devices/..%2F..%2Fpersons%2F1%3Fx%3D1/deactivate"));

    f.server.setFallback(ScriptedHttpServer::raw(204, {}));
    QVERIFY(!TestWait::await(service.deactivateDevice(QStringLiteral("d-1"))));

    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    // Keeps the port number and then frees the port, so that the service finds nobody listening
    // there.
    probe.close();
    service.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    QVERIFY(!TestWait::await(service.deactivateDevice(QStringLiteral("d-1"))));
}

// Sends one feedback that is accepted and one that cannot be sent. The result is a Json in both
// cases, so callers recognise a failure by its error member.
void TestAuthService::submitFeedback()
{
    AuthFixture f;
    AuthService &service = f.service;
    f.account.setToken(QString());
    f.server.on("POST", QStringLiteral("/feedback"), ScriptedHttpServer::json(201, {{"id", 5}}));
    const Json answer = TestWait::await(service.submitFeedback(QStringLiteral("bug"), QStringLiteral("a@b.c"), QStringLiteral("闪退")));
    QCOMPARE(answer, Json({{"id", 5}}));
    const auto request = f.server.requests().first();
    // Compared byte by byte, so the member order is fixed: content, category, subject, contact.
    // The call takes category, contact and content, and the subject is sent empty.
    QCOMPARE(request.body, QByteArray(R"({"content":"闪退","category":"bug","subject":"","contact":"a@b.c"})"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer")); // blanks at the end are not part of a value

    // A request that cannot be sent gives an error member instead of throwing.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    service.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const Json failed = TestWait::await(service.submitFeedback(QStringLiteral("bug"), QString(), QStringLiteral("x")));
    QCOMPARE(failed, Json({{"error", "网络连接失败，请检查网络后重试"}}));
}

// Each row maps a status and a body to the compact JSON text expected back. The status is weighed
// first, and the body matters only within what it allows.
void TestAuthService::parseResponse_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    // A 401 always gives the fixed word session_expired; the detail "x" is dropped.
    QTest::newRow("401") << 401 << QByteArray(R"({"detail":"x"})") << QByteArray(R"({"error":"session_expired"})");
    // A refusal is a failure: the service's own text, else the status text.
    QTest::newRow("400 with detail") << 400 << QByteArray(R"({"detail":" 内容过长 "})") << QByteArray(R"({"error":"内容过长"})");
    // The same body would be a success with a 2xx status. Under a 500 its id must not get through.
    QTest::newRow("500 success-looking body") << 500 << QByteArray(R"({"id":5})")
                                              << QByteArray(R"({"error":"服务暂时不可用，请稍后重试"})");
    QTest::newRow("refusal not JSON") << 502 << QByteArray("<html>bad gateway</html>")
                                      << QByteArray(R"({"error":"服务暂时不可用，请稍后重试"})");
    // A success body is handed on unchanged, and it need not be an object.
    QTest::newRow("200 list") << 200 << QByteArray("[1]") << QByteArray("[1]");
    QTest::newRow("2xx not JSON") << 200 << QByteArray("<html>ok</html>")
                                  << QByteArray(R"({"error":"服务器返回数据异常，请稍后重试"})");
    // An empty body becomes an empty object, so callers find no error member and treat it as a
    // success.
    QTest::newRow("2xx empty body is success") << 204 << QByteArray() << QByteArray("{}");
}

// Calls the parser directly on a hand-made response, with no server involved. Comparing the dumped
// text also fixes the member order.
void TestAuthService::parseResponse()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    TestPlatform platform;
    HttpResponse response;
    response.statusCode = status;
    response.body = body;
    QCOMPARE(QByteArray::fromStdString(AuthService::_parseResponse(response).dump()), expected);
}

// A 401 on feedback must clear the stored token and user, although the call itself only returns an
// error object.
void TestAuthService::unauthorizedFeedbackForgetsStoredSignIn()
{
    AuthFixture f;
    f.signIn();
    // The signed-in AuthProvider is the service's token source.
    AuthService service(f.auth.get());
    // This service is not the fixture's own, so it has to be pointed at the test server itself.
    service.setBaseUrl(f.server.baseUrl());
    f.server.on("POST", QStringLiteral("/feedback"), ScriptedHttpServer::json(401, {}));
    const Json answer = TestWait::await(service.submitFeedback(QStringLiteral("a"), QString(), QStringLiteral("b")));
    QCOMPARE(answer, Json({{"error", "session_expired"}}));
    // Polls instead of comparing once, as the secret may be removed only after the answer has been
    // delivered.
    QTRY_COMPARE(f.secret(QStringLiteral("auth_token")), std::nullopt);
    QCOMPARE(f.pref(QStringLiteral("auth_user")), std::nullopt);
    // Only the stored copies go; the running provider keeps its sign-in in memory.
    QVERIFY(f.auth->isLoggedIn());
}

// An empty list and no list are different results: the first has a value of size 0, the second has
// no value.
void TestAuthService::devices_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("count"); // -1: none
    QTest::newRow("list") << ScriptedHttpServer::json(200, Json::array({{{"id", "a"}}, {{"id", "b"}}})) << 2;
    QTest::newRow("empty list") << ScriptedHttpServer::json(200, Json::array()) << 0;
    QTest::newRow("object") << ScriptedHttpServer::json(200, {{"items", Json::array()}}) << -1;
    // The body is a valid list, so only the status can make this row fail.
    QTest::newRow("500") << ScriptedHttpServer::json(500, Json::array()) << -1;
    QTest::newRow("not JSON") << ScriptedHttpServer::raw(200, "<html>") << -1;
}

void TestAuthService::devices()
{
    QFETCH(Reply, reply);
    QFETCH(int, count);
    AuthFixture f;
    // Fixes the clock, because the request carries the current time in milliseconds as its _t
    // parameter and the test compares the exact number.
    Clock::setNowForTesting(QDateTime::fromMSecsSinceEpoch(1714552200123));
    AuthService &service = f.service;
    f.account.setToken(QStringLiteral("tok-d"));
    f.server.on("GET", QStringLiteral("/auth/devices"), reply);
    const std::optional<QList<Json>> devices = TestWait::await(service.getDevices());
    // Released before the checks: a failing QCOMPARE returns at once and would leave the clock
    // fixed for the following rows.
    Clock::setNowForTesting(std::nullopt);
    QCOMPARE(devices.has_value(), count >= 0);
    if (devices)
        QCOMPARE(devices->size(), count);
    const auto request = f.server.requests().first();
    QCOMPARE(request.query, QStringLiteral("_t=1714552200123"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-d"));
    QCOMPARE(request.header("content-type"), QByteArray("application/json"));
}

// Takes the multipart body apart by hand to show that the image bytes arrive unchanged, then
// checks which member of the answer names the path.
void TestAuthService::avatarUpload()
{
    AuthFixture f;
    AuthService &service = f.service;
    f.account.setToken(QStringLiteral("tok-a"));
    f.server.on("POST", QStringLiteral("/auth/avatar"),
                ScriptedHttpServer::json(200, {{"avatar_url", "/avatars/new.png"}}));
    static const char raw[] = "\x89PNG\r\n\x1a\n-bytes-\0-kept";
    // The bytes include line breaks and a zero. With an explicit length the array does not end at
    // that zero, and the minus one drops only the terminator of the literal.
    const QByteArray image(raw, sizeof(raw) - 1);
    const AuthService::AvatarUpload result = TestWait::await(service.uploadAvatar(image));
    QCOMPARE(result.avatarPath, std::optional<QString>(QStringLiteral("/avatars/new.png")));

    const auto request = f.server.requests().first();
    QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-a"));
    const QByteArray type = request.header("content-type");
    QVERIFY2(type.startsWith("multipart/form-data; boundary="), type.constData());
    // The 9 is the length of "boundary=". The value may come in quotes, which are not part of the
    // boundary used in the body and are removed next.
    QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    QCOMPARE(request.body.count("--" + boundary), 2); // one part, then the end
    // uploadAvatar receives bytes only, so the file name and the content type of the part do not
    // depend on the image.
    QVERIFY(request.body.contains(R"(Content-Disposition: form-data; name="file"; filename="avatar.png")"));
    QVERIFY(request.body.contains("Content-Type: application/octet-stream\r\n"));
    // The bytes unchanged, up to the closing boundary.
    QVERIFY(request.body.contains("\r\n\r\n" + image + "\r\n--" + boundary + "--"));

    // "avatar" wins over "avatar_url".
    f.server.on("POST", QStringLiteral("/auth/avatar"),
                ScriptedHttpServer::json(201, {{"avatar", "/avatars/a.png"}, {"avatar_url", "/avatars/b.png"}}));
    QCOMPARE(TestWait::await(service.uploadAvatar(image)).avatarPath, std::optional<QString>("/avatars/a.png"));
}

// Every row is a failure. The service's own detail is shown alone; an unreadable or incomplete
// success and a timeout get the prefix 上传失败： followed by the reason.
void TestAuthService::avatarUploadOutcomes_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("413 with detail") << ScriptedHttpServer::json(413, {{"detail", "图片不能超过 5MB"}}) << "图片不能超过 5MB";
    QTest::newRow("413 without detail") << ScriptedHttpServer::raw(413, "too large") << "上传失败";
    QTest::newRow("2xx not JSON") << ScriptedHttpServer::raw(200, "<html>") << "上传失败：服务器返回数据异常，请稍后重试";
    QTest::newRow("2xx without a path") << ScriptedHttpServer::json(200, {{"ok", true}})
                                        << "上传失败：服务器返回数据异常，请稍后重试";
    // The answer comes after 3000 ms, well past the 500 ms that avatarUploadOutcomes allows.
    QTest::newRow("slow") << ScriptedHttpServer::json(200, {{"avatar_url", "/a.png"}}, 3000)
                          << "上传失败：请求超时，请检查网络后重试";
}

void TestAuthService::avatarUploadOutcomes()
{
    QFETCH(Reply, reply);
    QFETCH(QString, message);
    AuthFixture f;
    AuthService &service = f.service;
    f.account.setToken(QStringLiteral("tok-a"));
    f.server.on("POST", QStringLiteral("/auth/avatar"), reply);
    // The short limit is passed in every row, but only the slow one reaches it.
    const AuthService::AvatarUpload result =
        TestWait::await(service.uploadAvatar(QByteArray("png"), std::chrono::milliseconds(500)));
    QCOMPARE(result.avatarPath, std::nullopt);
    QCOMPARE(result.message, message);
}

// The requests and awaits above need an event loop but no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestAuthService)
#include "tst_auth_service.moc"
