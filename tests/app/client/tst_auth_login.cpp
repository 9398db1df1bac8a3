// Signing in: password login with automatic registration, SMS code login,
// code requests, and the device id sent with them.

#include "auth_fixture.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

#include <chrono>

using namespace std::chrono_literals;
using Reply = ScriptedHttpServer::Reply;
// Lets a QVariant hold a Reply, which addColumn<Reply> and QFETCH(Reply, ...) need. The macro has
// to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(ScriptedHttpServer::Reply)

namespace {
// Marks a table row that expects no registration. Status 0 is not an HTTP status, so loginOutcomes
// can tell it from a scripted answer, leaves /auth/register unscripted and expects no request to
// it.
Reply noReply()
{
    Reply reply;
    reply.status = 0;
    return reply;
}
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot it
// is named after, which then runs once per row. Each test builds its own fixture or platform as a
// local, so scripted answers and counted requests start afresh for every row.
class TestAuthLogin : public QObject {
    Q_OBJECT

private slots:
    void loginSendsDeviceHeadersAndStoresSignIn();
    void loginOutcomes_data();
    void loginOutcomes();
    void loginTimeLimit();
    void loginWithoutNetwork();
    void loginByPhone_data();
    void loginByPhone();
    void sendSmsCode_data();
    void sendSmsCode();
    void deviceIdRules();
};

// Follows one login through the request on the wire, the state the provider shows and the copies
// kept in the secret store and the preferences. A second login then checks the one header that
// changes once the device info has been read.
void TestAuthLogin::loginSendsDeviceHeadersAndStoresSignIn()
{
    AuthFixture f;
    // The device name is Chinese and the host name plain ASCII, so the x-device-name header shows
    // which of the two was used.
    f.platform.deviceInfo.name = QStringLiteral("李雷的工作站");
    f.platform.deviceInfo.hostName = QStringLiteral("ws-7");
    // Both ids are JSON numbers here. The provider hands them out as text, "42" and "9", while the
    // stored auth_user keeps 42 as a number.
    f.server.on("POST", QStringLiteral("/auth/login"),
                ScriptedHttpServer::json(200, {{"token", "tok-abc"},
                                               {"user", {{"id", 42}, {"username", "alice"}}},
                                               {"device", {{"id", 9}}}}));
    TestWait::await(f.auth->login(QStringLiteral("alice"), QStringLiteral(" pw with blanks ")));

    QCOMPARE(f.server.requests().size(), 1);
    const auto &request = f.server.requests().first();
    // The blanks around the password must arrive untouched, because trimming them would change the
    // password.
    QCOMPARE(request.json(), Json({{"username", "alice"}, {"password", " pw with blanks "}}));
    QCOMPARE(request.header("content-type"), QByteArray("application/json"));
    QVERIFY(!request.hasHeader("authorization"));
    // This id rests on the platform's guid; deviceIdRules covers the cases without one.
    QCOMPARE(request.header("x-device-id"), QByteArray("linux_0123456789abcdef0123456789abcdef"));
    QCOMPARE(request.header("x-device-type"), QByteArray("linux"));
    // Before initDeviceInfo the display name is the static host name.
    QCOMPARE(request.header("x-device-name"), QByteArray("ws-7"));

    QCOMPARE(f.auth->token(), std::optional<QString>(QStringLiteral("tok-abc")));
    QVERIFY(f.auth->isLoggedIn());
    QCOMPARE(f.auth->userId(), QStringLiteral("42"));
    QCOMPARE(f.auth->currentDeviceId(), std::optional<QString>(QStringLiteral("9")));
    QVERIFY(!f.auth->isNewUser());
    QCOMPARE(f.auth->error(), std::nullopt);
    QCOMPARE(f.secret(QStringLiteral("auth_token")), std::optional<QString>(QStringLiteral("tok-abc")));
    // Compared as text, so member order and spacing count: only the user member is stored, compact
    // and in the order it was sent.
    QCOMPARE(f.pref(QStringLiteral("auth_user")), std::optional<QString>(QStringLiteral(R"({"id":42,"username":"alice"})")));
    QCOMPARE(f.pref(QStringLiteral("current_device_id")), std::optional<QString>(QStringLiteral("9")));
    // The token never lands in the preferences.
    QVERIFY(!f.platform.preferences.containsKey(QStringLiteral("auth_token")));
    // Counted before the second login below, which adds notifications of its own.
    QCOMPARE(f.changes->count(), 2);

    // With the display name known, the header carries its ASCII part only.
    initDeviceInfo();
    // Drops the first login's request, so that first() below finds the one sent after
    // initDeviceInfo.
    f.server.clearRequests();
    TestWait::await(f.auth->login(QStringLiteral("alice"), QStringLiteral("pw")));
    // The six Chinese characters of the device name are gone, and so is the blank after them: the
    // value begins at the dash.
    QCOMPARE(f.server.requests().first().header("x-device-name"), QByteArray("- Linux 6.1.0-18-amd64"));
}

// Each row gives the answer to the login, the answer to the registration that follows a 401, and
// the state expected afterwards. Empty text in error or storedUser stands for an absent value, as
// loginOutcomes reads both through value_or(QString()).
void TestAuthLogin::loginOutcomes_data()
{
    QTest::addColumn<Reply>("login");
    QTest::addColumn<Reply>("registration");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("newUser");
    QTest::addColumn<QString>("storedUser");

    QTest::newRow("answer without user member is the user")
        << ScriptedHttpServer::json(200, {{"token", "t"}, {"id", "u1"}, {"username", "bob"}}) << noReply()
        << QString() << true << false << QStringLiteral(R"({"token":"t","id":"u1","username":"bob"})");
    // The service's text may come in a message member as well as in detail. It is trimmed: the
    // blanks around it in the answer are missing from the expected error.
    QTest::newRow("2xx without token, with detail")
        << ScriptedHttpServer::json(200, {{"message", " 账号已冻结 "}}) << noReply()
        << QStringLiteral("账号已冻结") << false << false << QString();
    QTest::newRow("2xx without token or detail")
        << ScriptedHttpServer::json(200, {{"ok", true}}) << noReply()
        << QStringLiteral("登录失败") << false << false << QString();
    // An empty 204 body counts as an answer without a token, not as broken JSON, so the error
    // differs from that of the "success body not JSON" row.
    QTest::newRow("2xx empty body") << ScriptedHttpServer::raw(204, {}) << noReply()
                                    << QStringLiteral("登录失败") << false << false << QString();
    // A 401 does not end the login: the same name and password go to /auth/register, and a token
    // in that answer signs the user in and sets isNewUser.
    QTest::newRow("unknown name is registered")
        << ScriptedHttpServer::json(401, {{"detail", "Invalid credentials"}})
        << ScriptedHttpServer::json(201, {{"token", "t-new"}, {"user", {{"id", "n1"}, {"username", "new"}}}})
        << QString() << true << true << QStringLiteral(R"({"id":"n1","username":"new"})");
    // A registration refused because the name exists shows that the 401 was about the password.
    // The user therefore sees the wrong-password text and not "Username already exists".
    QTest::newRow("known name, wrong password (english)")
        << ScriptedHttpServer::json(401, {{"detail", "Invalid credentials"}})
        << ScriptedHttpServer::json(400, {{"detail", "Username already exists"}})
        << QStringLiteral("用户名或密码错误") << false << false << QString();
    // Same outcome with status 409 in place of 400 and a Chinese detail. The login's 401 has no
    // detail here, so its status alone is enough to start the registration.
    QTest::newRow("known name, wrong password (chinese)")
        << ScriptedHttpServer::json(401, {}) << ScriptedHttpServer::json(409, {{"detail", "用户名已存在"}})
        << QStringLiteral("用户名或密码错误") << false << false << QString();
    // A refusal that does not say the name is taken is passed on in the service's own words, since
    // it tells the user what to change.
    QTest::newRow("registration refused with its own detail")
        << ScriptedHttpServer::json(401, {}) << ScriptedHttpServer::json(422, {{"detail", "密码至少 6 位"}})
        << QStringLiteral("密码至少 6 位") << false << false << QString();
    // The body "oops" is not JSON, so there is no detail to quote and the text for the status is
    // shown.
    QTest::newRow("registration refused without detail")
        << ScriptedHttpServer::json(401, {}) << ScriptedHttpServer::raw(500, "oops")
        << QStringLiteral("服务暂时不可用，请稍后重试") << false << false << QString();
    // A success status is not enough without a token. The fallback text is the one for
    // registration, not the 登录失败 used when the login answer lacks a token.
    QTest::newRow("registration 2xx without token")
        << ScriptedHttpServer::json(401, {}) << ScriptedHttpServer::json(200, {{"queued", true}})
        << QStringLiteral("注册失败") << false << false << QString();
    // A 403 must not lead to a registration; noReply() makes the test expect none.
    QTest::newRow("other status") << ScriptedHttpServer::json(403, {}) << noReply()
                                  << QStringLiteral("没有权限执行该操作") << false << false << QString();
    QTest::newRow("success body not JSON") << ScriptedHttpServer::raw(200, "<html>") << noReply()
                                           << QStringLiteral("服务器返回数据异常，请稍后重试") << false
                                           << false << QString();
}

// Runs one row: scripts the answers, logs in once, then compares the provider, both stores and the
// number of requests with the row.
void TestAuthLogin::loginOutcomes()
{
    QFETCH(Reply, login);
    QFETCH(Reply, registration);
    QFETCH(QString, error);
    QFETCH(bool, signedIn);
    QFETCH(bool, newUser);
    QFETCH(QString, storedUser);

    AuthFixture f;
    f.server.on("POST", QStringLiteral("/auth/login"), login);
    if (registration.status != 0)
        f.server.on("POST", QStringLiteral("/auth/register"), registration);
    TestWait::await(f.auth->login(QStringLiteral("newbie"), QStringLiteral("pass123")));

    QCOMPARE(f.auth->error().value_or(QString()), error);
    QCOMPARE(f.auth->isLoggedIn(), signedIn);
    QCOMPARE(f.auth->isNewUser(), newUser);
    QCOMPARE(f.pref(QStringLiteral("auth_user")).value_or(QString()), storedUser);
    // Presence of the stored token must follow signedIn in both directions, so a failed login may
    // leave no token behind.
    QCOMPARE(f.secret(QStringLiteral("auth_token")).has_value(), signedIn);
    QCOMPARE(f.server.count("POST", QStringLiteral("/auth/register")), registration.status != 0 ? 1 : 0);
    // Only these rows have a second request; for the others at(1) would reach past the end of the
    // list.
    if (registration.status != 0) {
        // The registration repeats the login's headers and body.
        const auto first = f.server.requests().at(0);
        const auto second = f.server.requests().at(1);
        QCOMPARE(second.body, first.body);
        QCOMPARE(second.header("x-device-id"), first.header("x-device-id"));
    }
    // Cleared and notified at the start, notified at the end.
    QCOMPARE(f.changes->count(), 2);
}

// The login is answered at once with a 401, so the 300 ms run out during the registration that
// follows. This shows that the limit covers that second step too.
void TestAuthLogin::loginTimeLimit()
{
    AuthFixture f;
    f.auth->setLoginTimeout(300ms);
    f.server.on("POST", QStringLiteral("/auth/login"), ScriptedHttpServer::json(401, {}));
    f.server.on("POST", QStringLiteral("/auth/register"),
                ScriptedHttpServer::json(200, {{"token", "late"}}, 3000));
    QElapsedTimer clock;
    clock.start();
    TestWait::await(f.auth->login(QStringLiteral("slowpoke"), QStringLiteral("pass123")));
    // The registration answers only after 3000 ms, so staying below 2500 proves that the login
    // gave up without waiting for it. The gap above 300 leaves room for slow machines.
    QVERIFY(clock.elapsed() < 2500);
    QCOMPARE(f.auth->error(), std::optional<QString>(QStringLiteral("请求超时，请检查网络后重试")));
    QVERIFY(!f.auth->isLoggedIn());

    // The SMS login has no limit: a slow answer still signs in.
    f.server.on("POST", QStringLiteral("/auth/sms/login"),
                ScriptedHttpServer::json(200, {{"token", "t"}, {"user", {{"id", 1}}}}, 600));
    TestWait::await(f.auth->loginByPhone(QStringLiteral("13800000000"), QStringLiteral("123456")));
    QVERIFY(f.auth->isLoggedIn());
}

// Checks that a refused connection ends in an error text and no sign-in. It needs an address where
// nothing listens.
void TestAuthLogin::loginWithoutNetwork()
{
    AuthFixture f;
    quint16 port = 0;
    {
        // Listening on port 0 lets the system pick a free port. The probe closes at the end of
        // this block, so connections to that port are refused afterwards.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    f.auth->setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    TestWait::await(f.auth->login(QStringLiteral("alice"), QStringLiteral("pass123")));
    QCOMPARE(f.auth->error(), std::optional<QString>(QStringLiteral("网络连接失败，请检查网络后重试")));
    QVERIFY(!f.auth->isLoggedIn());
}

// Rows for the answers to an SMS login. Unlike the password login there is no registration answer,
// because a new user is reported by the is_new_user member of the same answer.
void TestAuthLogin::loginByPhone_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("newUser");
    QTest::newRow("new user") << ScriptedHttpServer::json(200, {{"token", "p1"}, {"user", {{"id", 3}}}, {"is_new_user", true}})
                              << QString() << true << true;
    QTest::newRow("existing user") << ScriptedHttpServer::json(200, {{"token", "p1"}, {"user", {{"id", 3}}}, {"is_new_user", false}})
                                   << QString() << true << false;
    // Only the JSON value true marks a new user; the text "true" does not, and it does not spoil
    // the login either.
    QTest::newRow("is_new_user as text is not true")
        << ScriptedHttpServer::json(200, {{"token", "p1"}, {"is_new_user", "true"}}) << QString() << true << false;
    QTest::newRow("no token") << ScriptedHttpServer::json(200, {{"detail", "验证码已过期"}})
                              << QStringLiteral("验证码已过期") << false << false;
    QTest::newRow("no token, no detail") << ScriptedHttpServer::json(200, {}) << QStringLiteral("登录失败")
                                         << false << false;
    // For the password login a 401 starts a registration. Here it is final and its detail is
    // shown.
    QTest::newRow("401 does not register") << ScriptedHttpServer::json(401, {{"detail", "验证码错误"}})
                                           << QStringLiteral("验证码错误") << false << false;
}

// Runs one row and also checks the request itself, which must carry the phone number, the code and
// the device headers whatever the answer is.
void TestAuthLogin::loginByPhone()
{
    QFETCH(Reply, reply);
    QFETCH(QString, error);
    QFETCH(bool, signedIn);
    QFETCH(bool, newUser);
    AuthFixture f;
    f.server.on("POST", QStringLiteral("/auth/sms/login"), reply);
    TestWait::await(f.auth->loginByPhone(QStringLiteral("13800138000"), QStringLiteral("654321")));
    QCOMPARE(f.auth->error().value_or(QString()), error);
    // One row sends a token but no user member. There isLoggedIn has to agree with whether a user
    // is held, while the token is checked on its own in the next line.
    QCOMPARE(f.auth->isLoggedIn(), signedIn && f.auth->user().has_value());
    QCOMPARE(f.auth->token().has_value(), signedIn);
    QCOMPARE(f.auth->isNewUser(), newUser);
    QCOMPARE(f.server.count("POST", QStringLiteral("/auth/register")), 0);
    const auto request = f.server.requests().first();
    QCOMPARE(request.json(), Json({{"phone", "13800138000"}, {"code", "654321"}}));
    QVERIFY(request.hasHeader("x-device-id"));
    QCOMPARE(request.header("x-device-type"), QByteArray("linux"));
}

// In this table an empty code means that none is returned. The notifications column is 1 for a
// request that succeeds and 2 for one that is refused and leaves an error.
void TestAuthLogin::sendSmsCode_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("purpose");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("notifications");
    QTest::newRow("code in answer") << ScriptedHttpServer::json(200, {{"code", "246810"}})
                                    << QStringLiteral("login") << QStringLiteral("246810") << QString() << 1;
    // A code sent as a JSON number is handed over as text, 135790 becoming "135790".
    QTest::newRow("numeric code") << ScriptedHttpServer::json(200, {{"code", 135790}})
                                  << QStringLiteral("bind") << QStringLiteral("135790") << QString() << 1;
    // A success without a code is not an error: both the code and the error stay absent.
    QTest::newRow("no code") << ScriptedHttpServer::json(200, {{"sent", true}}) << QStringLiteral("login")
                             << QString() << QString() << 1;
    QTest::newRow("rate limited") << ScriptedHttpServer::json(429, {{"detail", "请 60 秒后再试"}})
                                  << QStringLiteral("login") << QString() << QStringLiteral("请 60 秒后再试") << 2;
}

// Requests a code and checks the result, the error, the number of notifications and what was sent.
void TestAuthLogin::sendSmsCode()
{
    QFETCH(Reply, reply);
    QFETCH(QString, purpose);
    QFETCH(QString, code);
    QFETCH(QString, error);
    QFETCH(int, notifications);
    AuthFixture f;
    f.server.on("POST", QStringLiteral("/auth/sms/send"), reply);
    const std::optional<QString> sent =
        TestWait::await(f.auth->sendSmsCode(QStringLiteral("13800138000"), purpose));
    QCOMPARE(sent.value_or(QString()), code);
    // value_or above cannot tell an absent code from an empty one, so presence is compared
    // separately.
    QCOMPARE(sent.has_value(), !code.isEmpty());
    QCOMPARE(f.auth->error().value_or(QString()), error);
    QCOMPARE(f.changes->count(), notifications);
    const auto request = f.server.requests().first();
    QCOMPARE(request.json(), Json({{"phone", "13800138000"}, {"purpose", purpose.toStdString()}}));
    QVERIFY(!request.hasHeader("authorization"));
    // Unlike the two logins, a code request does not carry the device id.
    QVERIFY(!request.hasHeader("x-device-id"));
}

// Walks through the sources of the device id in order of precedence: the platform's guid, then the
// id stored in the preferences, then a newly made one that is stored for later calls.
void TestAuthLogin::deviceIdRules()
{
    TestPlatform platform;
    QCOMPARE(AuthService::resolveDeviceId(), QStringLiteral("linux_0123456789abcdef0123456789abcdef"));
    // An id taken from the guid can be derived again at any time, and it is not written to the
    // preferences.
    QVERIFY(!platform.preferences.containsKey(QStringLiteral("stable_device_id")));

    // With the guid gone the stored id is returned as it is. native_1_2 would not match the
    // pattern for new ids below, so no format check stands in its way.
    platform.deviceInfo.guid.clear();
    platform.preferences.setString(QStringLiteral("stable_device_id"), QStringLiteral("native_1_2"));
    QCOMPARE(AuthService::resolveDeviceId(), QStringLiteral("native_1_2"));

    for (const QString &stored : {QString(), QStringLiteral("<none>")}) {
        if (stored.isNull())
            platform.preferences.setString(QStringLiteral("stable_device_id"), QString());
        else
            platform.preferences.remove(QStringLiteral("stable_device_id"));
        const QString fresh = AuthService::resolveDeviceId();
        // New ids have 13 digits and then one to three. The earlier native_1_2 fails this pattern,
        // so a leftover value would be noticed.
        QVERIFY2(QRegularExpression(QStringLiteral("^native_\\d{13}_\\d{1,3}$")).match(fresh).hasMatch(),
                 qPrintable(fresh));
        QCOMPARE(platform.preferences.getString(QStringLiteral("stable_device_id")), std::optional<QString>(fresh));
        // Stable from then on.
        QCOMPARE(AuthService::resolveDeviceId(), fresh);
    }
}

// Starts a QCoreApplication, which gives the network code its event loop without needing a
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestAuthLogin)
#include "tst_auth_login.moc"
