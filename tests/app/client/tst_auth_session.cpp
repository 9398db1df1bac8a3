// The signed-in session: start-up from the stored sign-in, token and user
// refresh, 401 handling, logout, and the account changes.

#include "auth_fixture.h"

#include "services/task_service.h"
#include "utils/error_log.h"

#include <QTcpServer>
#include <QtTest>

using Reply = ScriptedHttpServer::Reply;
// Lets a scripted reply be a column of test data, which Qt Test stores and fetches by meta-type.
// The macro has to stand outside any namespace, so it comes before the anonymous one.
Q_DECLARE_METATYPE(ScriptedHttpServer::Reply)

namespace {

// Listening on port 0 makes the system pick a free port. The number is read while the probe still
// listens; the probe's destructor then closes it, so a later connection to that port is refused at
// once instead of timing out. This holds as long as no other process takes the port in between.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Has no bio, so a bio seen after a refresh can only have come from the server. The nickname is
// what the failing updateProfile rows expect to find unchanged.
const Json kAlice = {{"id", 7}, {"username", "alice"}, {"nickname", "爱丽丝"}};

// A missing object gives a null QString, and a missing member reaches jStr as a null Json.
// QCOMPARE treats null and empty strings as equal, so tests that must tell "no user" from "no such
// member" check has_value() as well.
QString field(const std::optional<Json> &object, const char *key)
{
    return object ? jStr(object->value(key, Json())) : QString();
}

} // namespace

// Each test builds its own AuthFixture, scripts the routes it needs, awaits one or more operations
// and then compares up to four things: the provider's state in memory, what is left in the secret
// store and the preferences, the requests the server saw, and the number of change notifications.
// A slot ending in _data supplies the rows for the slot of the same name, which runs once per row.
class TestAuthSession : public QObject {
    Q_OBJECT

private slots:
    void loadTokenWithoutStoredSignIn();
    void loadTokenRestoresAndRegistersDevice();
    void loadTokenOfflineKeepsStoredSignIn();
    void loadTokenDeactivatedDeviceSignsOut();
    void loadTokenUserRejectedByService();
    void refreshToken_data();
    void refreshToken();
    void refreshFinishingAfterNewLoginKeepsNewToken();
    void fetchUser_data();
    void fetchUser();
    void unauthorizedAnywhereForgetsStoredSignIn();
    void logoutRunsHooksAndClearsStoredSignIn();
    void changePassword();
    void updateProfile_data();
    void updateProfile();
    void deleteAccount();
    void deletionForgetsWhatThisComputerKeeps_data();
    void deletionForgetsWhatThisComputerKeeps();
    void passwordChangeReplacesRememberedPassword_data();
    void passwordChangeReplacesRememberedPassword();
    void operationsWithoutTokenSendNothing();
    void secretsStayOutOfLogs();
};

void TestAuthSession::loadTokenWithoutStoredSignIn()
{
    AuthFixture f;
    // Offline verifier entries left behind without a sign-in: start-up has to remove them, not
    // just ignore them.
    for (const char *key : {"offline_verifier_user", "offline_verifier_salt", "offline_verifier_hash"})
        f.platform.preferences.setString(QString::fromLatin1(key), QStringLiteral("x"));
    QVERIFY(!f.auth->isInitialized());
    TestWait::await(f.auth->loadToken());
    QVERIFY(f.auth->isInitialized());
    QVERIFY(!f.auth->isLoggedIn());
    // Without a stored token there is nothing to ask the service, so start-up must finish without
    // touching the network.
    QCOMPARE(f.server.requests().size(), 0);
    QVERIFY(!f.platform.preferences.containsKey(QStringLiteral("offline_verifier_user")));
    QVERIFY(!f.platform.preferences.containsKey(QStringLiteral("offline_verifier_salt")));
    QVERIFY(!f.platform.preferences.containsKey(QStringLiteral("offline_verifier_hash")));
    // The count covers the whole start-up. Listeners are notified twice even though nobody ends up
    // signed in, and an added or lost notification fails here.
    QCOMPARE(f.changes->count(), 2);
}

void TestAuthSession::loadTokenRestoresAndRegistersDevice()
{
    AuthFixture f;
    f.storeSignIn(QStringLiteral("tok-stored"), kAlice);
    // An older id is planted so that the test can see it replaced: the id in the registration
    // answer, dev-77, wins both in memory and in the preferences.
    f.platform.preferences.setString(QStringLiteral("current_device_id"), QStringLiteral("old-dev"));
    // This answer has a bio but no nickname, while the stored user has a nickname but no bio. That
    // difference shows below whether the record was replaced or merged.
    f.server.on("GET", QStringLiteral("/auth/me"),
                ScriptedHttpServer::json(200, {{"id", 7}, {"username", "alice"}, {"bio", "新签名"}}));
    f.server.on("POST", QStringLiteral("/auth/devices/register"),
                ScriptedHttpServer::json(200, {{"id", "dev-77"}, {"is_active", true}}));
    TestWait::await(f.auth->loadToken());

    QVERIFY(f.auth->isInitialized());
    QVERIFY(f.auth->isLoggedIn());
    QCOMPARE(f.auth->token(), std::optional<QString>(QStringLiteral("tok-stored")));
    QCOMPARE(field(f.auth->user(), "bio"), QStringLiteral("新签名"));
    // The fetched record replaces the stored one as a whole: the nickname from kAlice is gone.
    // Comparing the text also fixes the member order, which is id, username, bio as the server
    // sent it and not sorted by name.
    QCOMPARE(f.pref(QStringLiteral("auth_user")), std::optional<QString>(QStringLiteral(R"({"id":7,"username":"alice","bio":"新签名"})")));
    QCOMPARE(f.auth->currentDeviceId(), std::optional<QString>(QStringLiteral("dev-77")));
    QCOMPARE(f.pref(QStringLiteral("current_device_id")), std::optional<QString>(QStringLiteral("dev-77")));

    const auto registration = f.server.requestsFor("POST", QStringLiteral("/auth/devices/register")).first();
    QCOMPARE(registration.header("authorization"), QByteArray("Bearer tok-stored"));
    // Comparing the whole object means that an extra or missing member fails too, not only a wrong
    // value.
    QCOMPARE(registration.json(), Json({{"device_id", "linux_0123456789abcdef0123456789abcdef"},
                                        {"device_type", "linux"},
                                        {"device_name", "Studio - Linux 6.1.0-18-amd64"}}));
    QCOMPARE(f.server.requestsFor("GET", QStringLiteral("/auth/me")).first().header("authorization"),
             QByteArray("Bearer tok-stored"));
}

void TestAuthSession::loadTokenOfflineKeepsStoredSignIn()
{
    AuthFixture f;
    f.storeSignIn(QStringLiteral("tok-stored"), kAlice);
    f.platform.preferences.setString(QStringLiteral("current_device_id"), QStringLiteral("dev-5"));
    // Moves the provider away from the scripted server to a port that refuses connections, so
    // start-up gets no answer at all. Only an answer from the service may end a stored sign-in; a
    // failed connection may not.
    f.auth->setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    TestWait::await(f.auth->loadToken());
    QVERIFY(f.auth->isInitialized());
    QVERIFY(f.auth->isLoggedIn());
    // The stored id is the number 7, and userId() gives it as text. With no server to ask, it can
    // only come from the stored user.
    QCOMPARE(f.auth->userId(), QStringLiteral("7"));
    QCOMPARE(f.auth->currentDeviceId(), std::optional<QString>(QStringLiteral("dev-5")));
    // Being offline at start-up is not reported as an error, since the stored sign-in still works.
    QCOMPARE(f.auth->error(), std::nullopt);
    QCOMPARE(f.secret(QStringLiteral("auth_token")), std::optional<QString>(QStringLiteral("tok-stored")));
}

void TestAuthSession::loadTokenDeactivatedDeviceSignsOut()
{
    AuthFixture f;
    f.storeSignIn(QStringLiteral("tok-stored"), kAlice);
    int hookRuns = 0;
    // Counts the hook runs to show that a device turned off by the service goes through the same
    // hooks as an ordinary logout, and exactly once.
    f.auth->addLogoutHook([&]() -> QCoro::Task<void> {
        ++hookRuns;
        co_return;
    });
    // The user request succeeds, so the sign-out below can only come from is_active being false in
    // the registration answer.
    f.server.on("GET", QStringLiteral("/auth/me"), ScriptedHttpServer::json(200, kAlice));
    f.server.on("POST", QStringLiteral("/auth/devices/register"),
                ScriptedHttpServer::json(200, {{"id", "dev-1"}, {"is_active", false}}));
    TestWait::await(f.auth->loadToken());
    // Start-up must count as finished even when it ends in a sign-out, or code waiting for
    // isInitialized() would wait for ever.
    QVERIFY(f.auth->isInitialized());
    QVERIFY(!f.auth->isLoggedIn());
    QCOMPARE(hookRuns, 1);
    QCOMPARE(f.secret(QStringLiteral("auth_token")), std::nullopt);
    QCOMPARE(f.pref(QStringLiteral("auth_user")), std::nullopt);
    // Logout keeps the device id.
    QCOMPARE(f.pref(QStringLiteral("current_device_id")), std::optional<QString>(QStringLiteral("dev-1")));
}

void TestAuthSession::loadTokenUserRejectedByService()
{
    AuthFixture f;
    f.storeSignIn(QStringLiteral("tok-old"), kAlice);
    // Overwrites the valid user written by storeSignIn() with text that does not parse. Start-up
    // has to get past the damaged record as well as the 401, and neither may escape from
    // loadToken() as an exception.
    f.platform.preferences.setString(QStringLiteral("auth_user"), QStringLiteral("{not json"));
    f.server.on("GET", QStringLiteral("/auth/me"), ScriptedHttpServer::json(401, {{"detail", "expired"}}));
    TestWait::await(f.auth->loadToken());
    QVERIFY(f.auth->isInitialized());
    QCOMPARE(f.auth->token(), std::nullopt);
    QCOMPARE(f.auth->user(), std::nullopt);
    QCOMPARE(f.secret(QStringLiteral("auth_token")), std::nullopt);
    QCOMPARE(f.pref(QStringLiteral("auth_user")), std::nullopt);
    // No device registration without a token.
    QCOMPARE(f.server.count("POST", QStringLiteral("/auth/devices/register")), 0);
}

void TestAuthSession::refreshToken_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("token");
    // One notification is expected when the token changes and none otherwise, so a refresh that
    // achieves nothing stays invisible to listeners.
    QTest::addColumn<int>("notifications");
    QTest::newRow("new token") << ScriptedHttpServer::json(200, {{"token", "tok-2"}}) << QStringLiteral("tok-2") << 1;
    // A 401 to the refresh itself does not sign out, unlike a 401 from /auth/me in the fetchUser
    // rows.
    QTest::newRow("401 leaves it") << ScriptedHttpServer::json(401, {}) << QStringLiteral("tok-1") << 0;
    // An empty string counts as no token. Taking it over would replace a working tok-1 with
    // nothing.
    QTest::newRow("empty token") << ScriptedHttpServer::json(200, {{"token", ""}}) << QStringLiteral("tok-1") << 0;
    // The body holds a usable token, so this row fails if every 2xx status is accepted instead of
    // exactly 200.
    QTest::newRow("201 is not 200") << ScriptedHttpServer::json(201, {{"token", "tok-2"}}) << QStringLiteral("tok-1") << 0;
    QTest::newRow("not JSON") << ScriptedHttpServer::raw(200, "nope") << QStringLiteral("tok-1") << 0;
}

void TestAuthSession::refreshToken()
{
    QFETCH(Reply, reply);
    QFETCH(QString, token);
    QFETCH(int, notifications);
    AuthFixture f;
    f.signIn(QStringLiteral("tok-1"));
    // Resets the error so that the check for no error below speaks only about the refresh. The
    // notification count is cleared after this call for the same reason.
    f.auth->setError();
    f.changes->clear();
    f.server.on("POST", QStringLiteral("/auth/refresh"), reply);
    TestWait::await(f.auth->refreshToken());
    QCOMPARE(f.auth->token(), std::optional<QString>(token));
    // The token in memory and the one in the secret store must agree in every row; otherwise the
    // next start would come up with a different token from the one in use.
    QCOMPARE(f.secret(QStringLiteral("auth_token")), std::optional<QString>(token));
    QCOMPARE(f.changes->count(), notifications);
    QCOMPARE(f.auth->error(), std::nullopt);
    const auto request = f.server.requests().first();
    // The request carries the old token even in the row that brings a new one, since the refresh
    // is authorised by the token it replaces.
    QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-1"));
    QVERIFY(request.body.isEmpty());
}

void TestAuthSession::refreshFinishingAfterNewLoginKeepsNewToken()
{
    AuthFixture f;
    f.signIn(QStringLiteral("tok-old"));
    // The 500 ms delay keeps the refresh open while the second sign-in happens.
    f.server.on("POST", QStringLiteral("/auth/refresh"),
                ScriptedHttpServer::json(200, {{"token", "tok-refreshed-old"}}, 500));
    // A QCoro task starts running when it is called, not when it is awaited, so the refresh begins
    // under tok-old before the next line signs in again. Awaiting it here would finish it too
    // early and the overlap would be lost.
    auto refreshing = f.auth->refreshToken();
    f.signIn(QStringLiteral("tok-new"));
    // By now tok-new is in place. The late answer belongs to the sign-in before it and has to be
    // dropped, or tok-refreshed-old would overwrite the newer token in memory and in the store.
    // The task is moved because it cannot be copied.
    TestWait::await(std::move(refreshing));
    QCOMPARE(f.auth->token(), std::optional<QString>(QStringLiteral("tok-new")));
    QCOMPARE(f.secret(QStringLiteral("auth_token")), std::optional<QString>(QStringLiteral("tok-new")));
}

void TestAuthSession::fetchUser_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<int>("notifications");
    QTest::newRow("200 with username") << ScriptedHttpServer::json(200, {{"id", 7}, {"username", "alice"}, {"nickname", "新"}})
                                       << true << QStringLiteral("新") << 1;
    // An answer without a username is not taken as a user, even with status 200. The nickname "x"
    // must not show up: the signed-in user stays as it was and nobody is notified.
    QTest::newRow("200 without username") << ScriptedHttpServer::json(200, {{"id", 7}, {"nickname", "x"}})
                                          << true << QString() << 0;
    // The one failure here that ends the sign-in. The 500 and the unreadable body below say
    // nothing about the token, so they leave everything in place.
    QTest::newRow("401 signs out") << ScriptedHttpServer::json(401, {}) << false << QString() << 1;
    QTest::newRow("500 only logs") << ScriptedHttpServer::json(500, {}) << true << QString() << 0;
    QTest::newRow("not JSON only logs") << ScriptedHttpServer::raw(200, "<html>") << true << QString() << 0;
}

void TestAuthSession::fetchUser()
{
    QFETCH(Reply, reply);
    QFETCH(bool, signedIn);
    QFETCH(QString, nickname);
    QFETCH(int, notifications);
    AuthFixture f;
    f.signIn();
    f.server.on("GET", QStringLiteral("/auth/me"), reply);
    // Goes through getCurrentUser() so that one call covers both the fetch and the returned user.
    // After a 401 it must return no user instead of the last one known.
    const auto user = TestWait::await(f.auth->getCurrentUser());
    QCOMPARE(f.auth->isLoggedIn(), signedIn);
    QCOMPARE(user.has_value(), signedIn);
    if (user) {
        QCOMPARE(field(user, "nickname"), nickname);
        // Handing the user out keeps it signed in.
        QCOMPARE(field(f.auth->user(), "nickname"), nickname);
    }
    QCOMPARE(f.changes->count(), notifications);
    // Storage has to follow memory: both entries are still there while signed in, and both are
    // gone after the 401.
    QCOMPARE(f.secret(QStringLiteral("auth_token")).has_value(), signedIn);
    QCOMPARE(f.pref(QStringLiteral("auth_user")).has_value(), signedIn);
    QCOMPARE(f.auth->error(), std::nullopt);
}

void TestAuthSession::unauthorizedAnywhereForgetsStoredSignIn()
{
    AuthFixture f;
    f.signIn();
    // Makes sure that there is a device id to remove; without this the check for its absence below
    // would pass for the wrong reason.
    QVERIFY(f.pref(QStringLiteral("current_device_id")).has_value());
    // Any service reading the account from the provider reports the 401.
    f.server.on("GET", QStringLiteral("/tasks/lunar-to-solar"), ScriptedHttpServer::json(401, {}));
    TaskService tasks(&f.db, f.auth.get());
    tasks.setBaseUrl(f.server.baseUrl());
    // The caller still gets the failure as an ApiException. Forgetting the stored sign-in is a
    // side effect and does not swallow the error.
    QVERIFY_THROWS_EXCEPTION(ApiException, TestWait::await(tasks.lunarToSolar(2024, 8, 15)));
    // The removal runs detached; let it finish.
    QTRY_COMPARE(f.secret(QStringLiteral("auth_token")), std::nullopt);
    // Checked without waiting, so the user and the device id must already be gone when the token
    // is. Removing the token first, with a pause before the others, could make these lines fail.
    QCOMPARE(f.pref(QStringLiteral("auth_user")), std::nullopt);
    // Stricter than logout, which keeps the device id.
    QCOMPARE(f.pref(QStringLiteral("current_device_id")), std::nullopt);
    // The running program keeps its sign-in and nobody is told.
    QVERIFY(f.auth->isLoggedIn());
    QCOMPARE(f.changes->count(), 0);
}

void TestAuthSession::logoutRunsHooksAndClearsStoredSignIn()
{
    AuthFixture f;
    f.signIn();
    // Entries of both kinds are planted: the device id and the remembered name have to survive
    // logout, while the verifier hash has to go.
    f.platform.preferences.setString(QStringLiteral("stable_device_id"), QStringLiteral("native_1_1"));
    f.platform.preferences.setString(QStringLiteral("remember_username"), QStringLiteral("alice"));
    f.platform.preferences.setString(QStringLiteral("offline_verifier_hash"), QStringLiteral("h"));
    // An old clear-text token must not come back after logout.
    f.platform.preferences.setString(QStringLiteral("auth_token"), QStringLiteral("tok-legacy"));
    QStringList order;
    // Starts as true so that the check below also fails if the first hook never runs.
    bool signedInDuringHooks = true;
    f.auth->addLogoutHook([&]() -> QCoro::Task<void> {
        signedInDuringHooks = f.auth->isLoggedIn();
        order << QStringLiteral("reminders stopped");
        co_return;
    });
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is therefore stored in the task and comes out when the hook is awaited, not when
    // it is called.
    f.auth->addLogoutHook([&]() -> QCoro::Task<void> {
        order << QStringLiteral("notifications cancelled");
        throw std::runtime_error("notification service gone");
        co_return;
    });
    f.auth->addLogoutHook([&]() -> QCoro::Task<void> {
        order << QStringLiteral("after failure");
        co_return;
    });
    TestWait::await(f.auth->logout());

    // Hooks run in the order they were added, and one that throws does not keep the later ones
    // from running.
    QCOMPARE(order, QStringList({QStringLiteral("reminders stopped"), QStringLiteral("notifications cancelled"),
                                 QStringLiteral("after failure")}));
    // The sign-in is already gone from memory when the first hook runs, so a hook must not rely on
    // the token or the user.
    QVERIFY(!signedInDuringHooks);
    QVERIFY(!f.auth->isLoggedIn());
    QCOMPARE(f.changes->count(), 1);
    QCOMPARE(f.secret(QStringLiteral("auth_token")), std::nullopt);
    QVERIFY(!f.platform.preferences.containsKey(QStringLiteral("auth_token")));
    QVERIFY(!f.platform.preferences.containsKey(QStringLiteral("auth_user")));
    QVERIFY(!f.platform.preferences.containsKey(QStringLiteral("offline_verifier_hash")));
    QVERIFY(f.platform.preferences.containsKey(QStringLiteral("current_device_id")));
    QVERIFY(f.platform.preferences.containsKey(QStringLiteral("stable_device_id")));
    QVERIFY(f.platform.preferences.containsKey(QStringLiteral("remember_username")));
    // The service is told to end the token, without the sign-out waiting
    // for it (the scripted server never answers this route with success).
    QTRY_COMPARE(f.server.requestsFor("POST", QStringLiteral("/auth/logout")).size(), 1);
    // The request needs the token that logout has just removed, so it has to be taken before the
    // state is cleared.
    QCOMPARE(f.server.requestsFor("POST", QStringLiteral("/auth/logout")).front().header("Authorization"),
             QByteArray("Bearer tok-1"));
    // The logout call is the only request: neither the hooks nor the clearing of storage asks the
    // service for anything.
    QCOMPARE(f.server.requests().size(), 1);

    // A new run finds no sign-in.
    AuthProvider next;
    // A second provider starts with empty memory, so only something that logout left in storage
    // could sign it in, such as the clear-text token planted above.
    TestWait::await(next.loadToken());
    QVERIFY(!next.isLoggedIn());
}

void TestAuthSession::changePassword()
{
    AuthFixture f;
    f.signIn(QStringLiteral("tok-1"));
    f.server.on("PATCH", QStringLiteral("/auth/password"), ScriptedHttpServer::json(200, {{"ok", true}}));
    // The arguments are the new password, the old one and then the code, while the request names
    // them old_password and new_password. Swapping the first two would still compile; the JSON
    // comparison below catches it. An empty code must leave out the header instead of sending it
    // empty.
    QVERIFY(TestWait::await(f.auth->changePassword(QStringLiteral("new-pass"), QStringLiteral("old-pass"), QStringLiteral(""))));
    auto request = f.server.requests().last();
    QCOMPARE(request.json(), Json({{"old_password", "old-pass"}, {"new_password", "new-pass"}}));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-1"));
    QVERIFY(!request.hasHeader("x-verification-code"));
    // One successful change notifies twice, counted before the failing attempt below adds to it.
    QCOMPARE(f.changes->count(), 2);

    f.server.on("PATCH", QStringLiteral("/auth/password"), ScriptedHttpServer::json(400, {{"detail", "原密码错误"}}));
    // Leaves out the old password and gives a code instead, so that the header is seen with a
    // value. The service's detail text then becomes the provider's error as it stands.
    QVERIFY(!TestWait::await(f.auth->changePassword(QStringLiteral("n"), QString(), QStringLiteral("112233"))));
    QCOMPARE(f.auth->error(), std::optional<QString>(QStringLiteral("原密码错误")));
    QCOMPARE(f.server.requests().last().header("x-verification-code"), QByteArray("112233"));
    // A failed change leaves the sign-in alone.
    QVERIFY(f.auth->isLoggedIn());
}

void TestAuthSession::updateProfile_data()
{
    // Chooses between a change with only the nickname and one with every field and a code. It
    // drives the expected request body; the other columns describe the answer and its effect.
    QTest::addColumn<bool>("full");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("nickname");
    QTest::newRow("only nickname, whole answer is the user")
        << false << ScriptedHttpServer::json(200, {{"id", 7}, {"username", "alice"}, {"nickname", "小爱"}})
        << true << QString() << QStringLiteral("tok-1") << QStringLiteral("小爱");
    // When the answer has a user member, the user is read from there and not from the whole
    // object. The token beside it replaces tok-1 and has to reach the secret store too.
    QTest::newRow("user member and a new token")
        << true << ScriptedHttpServer::json(200, {{"user", {{"id", 7}, {"username", "alice2"}, {"nickname", "A"}}}, {"token", "tok-2"}})
        << true << QString() << QStringLiteral("tok-2") << QStringLiteral("A");
    // Valid JSON of the wrong kind. The update fails without an error text, and both the token and
    // the user stay as they were.
    QTest::newRow("answer not an object") << false << ScriptedHttpServer::raw(200, "[1]")
                                          << false << QString() << QStringLiteral("tok-1") << QStringLiteral("爱丽丝");
    QTest::newRow("refused") << true << ScriptedHttpServer::json(400, {{"detail", "手机号已被绑定"}})
                             << false << QStringLiteral("手机号已被绑定") << QStringLiteral("tok-1") << QStringLiteral("爱丽丝");
}

void TestAuthSession::updateProfile()
{
    QFETCH(bool, full);
    QFETCH(Reply, reply);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QString, token);
    QFETCH(QString, nickname);
    AuthFixture f;
    // Signs in through a real login so that the user is kAlice with her nickname; the failing rows
    // need that value to show that nothing changed.
    f.server.queue("POST", QStringLiteral("/auth/login"),
                   {ScriptedHttpServer::json(200, {{"token", "tok-1"}, {"user", kAlice}})});
    TestWait::await(f.auth->login(QStringLiteral("alice"), QStringLiteral("pw")));
    // Drops the login request, so that first() below is the PATCH.
    f.server.clearRequests();
    f.server.on("PATCH", QStringLiteral("/auth/me"), reply);

    AuthProvider::ProfileChange change;
    change.nickname = QStringLiteral("小爱");
    if (full) {
        change.bio = QStringLiteral("签名");
        change.phone = QStringLiteral("13800138000");
        change.username = QStringLiteral("alice2");
        change.verificationCode = QStringLiteral("556677");
    }
    QCOMPARE(TestWait::await(f.auth->updateProfile(change)), ok);
    QCOMPARE(f.auth->error().value_or(QString()), error);
    QCOMPARE(f.auth->token(), std::optional<QString>(token));
    QCOMPARE(f.secret(QStringLiteral("auth_token")), std::optional<QString>(token));
    QCOMPARE(field(f.auth->user(), "nickname"), nickname);
    // Holds in every row, the failing ones included: the stored user is exactly the text of the
    // user in memory. A change applied to only one of them fails here.
    QCOMPARE(f.pref(QStringLiteral("auth_user")).value(), QString::fromStdString(f.auth->user()->dump()));

    const auto request = f.server.requests().first();
    if (full) {
        // Members in the fixed order, whatever the order they were given in.
        QCOMPARE(request.body, QByteArray(R"({"nickname":"小爱","username":"alice2","phone":"13800138000","bio":"签名"})"));
        // The code travels as a header and is not part of the body compared above.
        QCOMPARE(request.header("x-verification-code"), QByteArray("556677"));
    } else {
        // Fields that were not set are left out. Sending them as null or empty could ask the
        // service to clear them.
        QCOMPARE(request.body, QByteArray(R"({"nickname":"小爱"})"));
        QVERIFY(!request.hasHeader("x-verification-code"));
    }
}

void TestAuthSession::deleteAccount()
{
    AuthFixture f;
    f.signIn();
    int hookRuns = 0;
    f.auth->addLogoutHook([&]() -> QCoro::Task<void> {
        ++hookRuns;
        co_return;
    });
    // The answer has no detail text, so the error checked below is the general message for status
    // 403.
    f.server.on("DELETE", QStringLiteral("/auth/me"), ScriptedHttpServer::json(403, {}));
    QVERIFY(!TestWait::await(f.auth->deleteAccount(QStringLiteral("123456"))));
    QCOMPARE(f.auth->error(), std::optional<QString>(QStringLiteral("没有权限执行该操作")));
    QVERIFY(f.auth->isLoggedIn());
    QCOMPARE(f.server.requests().last().header("x-verification-code"), QByteArray("123456"));

    // Status 204 comes without a body, so success must not depend on parsing one.
    f.server.on("DELETE", QStringLiteral("/auth/me"), ScriptedHttpServer::raw(204, {}));
    QVERIFY(TestWait::await(f.auth->deleteAccount()));
    QVERIFY(!f.server.requests().last().hasHeader("x-verification-code"));
    QVERIFY(!f.auth->isLoggedIn());
    QVERIFY(!f.auth->isNewUser());
    QCOMPARE(f.auth->error(), std::nullopt);
    // Waits because the hooks may still be running when deleteAccount() returns. A total of one
    // also shows that the refused attempt ran none.
    QTRY_COMPARE(hookRuns, 1);
    QTRY_COMPARE(f.secret(QStringLiteral("auth_token")), std::nullopt);
    QCOMPARE(f.pref(QStringLiteral("auth_user")), std::nullopt);
}

void TestAuthSession::deletionForgetsWhatThisComputerKeeps_data()
{
    QTest::addColumn<QString>("remembered"); // the remembered login name
    QTest::addColumn<bool>("forgotten");
    // The remembered login name may be the username or the phone number, and either one ties it to
    // the deleted account. A name that matches neither belongs to someone else and stays.
    QTest::newRow("this account's name") << "alice" << true;
    QTest::newRow("this account's phone") << "13800001111" << true;
    QTest::newRow("another account") << "bob" << false;
}

void TestAuthSession::deletionForgetsWhatThisComputerKeeps()
{
    QFETCH(QString, remembered);
    QFETCH(bool, forgotten);
    AuthFixture f;
    f.server.queue("POST", QStringLiteral("/auth/login"),
                   {ScriptedHttpServer::json(200, {{"token", "tok-1"},
                                                   {"user", {{"id", 7}, {"username", "alice"}, {"phone", "13800001111"}}}})});
    TestWait::await(f.auth->login(QStringLiteral("alice"), QStringLiteral("secret-pw")));
    TestWait::await(f.auth->saveRememberedCredentials(remembered, QStringLiteral("secret-pw")));
    // The keys end in the user id: the three for 7 must go with the account, and the one for 8
    // must stay.
    for (const char *key : {"onboarding_identity_7", "onboarding_step_7", "onboarding_done_7", "onboarding_step_8"})
        f.platform.preferences.setString(QString::fromLatin1(key), QStringLiteral("x"));
    // One person for each of two accounts, p1 for user 7 and p2 for user 8, to show that the
    // clean-up is limited to the deleted user.
    TestWait::await(f.db.cachePersons({Json{{"id", "p1"}, {"user_id", "7"}, {"name", "甲"}, {"is_active", true}},
                                       Json{{"id", "p2"}, {"user_id", "8"}, {"name", "乙"}, {"is_active", true}}}));
    // A local edit that has not been sent. It has to be dropped with the account, as there is no
    // longer a user to send it for.
    TestWait::await(f.db.updateRecordLocally(QStringLiteral("tasks"), QStringLiteral("t1"),
                                             Json{{"user_id", "7"}, {"title", "未同步"}}));

    // A refused deletion keeps everything.
    f.server.on("DELETE", QStringLiteral("/auth/me"), ScriptedHttpServer::json(400, {{"detail", "验证码错误"}}));
    QVERIFY(!TestWait::await(f.auth->deleteAccount(QStringLiteral("123456"))));
    // Cache and preferences are checked between the two attempts, since a clean-up done before the
    // service agrees would lose data for an account that still exists.
    QCOMPARE(TestWait::await(f.db.getCachedPersons(QStringLiteral("7"))).size(), std::size_t(1));
    QVERIFY(f.pref(QStringLiteral("onboarding_step_7")).has_value());

    f.server.on("DELETE", QStringLiteral("/auth/me"), ScriptedHttpServer::json(200, {{"deleted", true}}));
    QVERIFY(TestWait::await(f.auth->deleteAccount(QStringLiteral("123456"))));
    QVERIFY(TestWait::await(f.db.getCachedPersons(QStringLiteral("7"))).empty());
    QVERIFY(TestWait::await(f.db.getPendingSync(QStringLiteral("7"), QStringLiteral("tasks"))).empty());
    QCOMPARE(TestWait::await(f.db.getCachedPersons(QStringLiteral("8"))).size(), std::size_t(1));
    for (const char *key : {"onboarding_identity_7", "onboarding_step_7", "onboarding_done_7"})
        QCOMPARE(f.pref(QString::fromLatin1(key)), std::nullopt);
    QVERIFY(f.pref(QStringLiteral("onboarding_step_8")).has_value());
    const auto kept = TestWait::await(f.auth->getRememberedCredentials());
    QCOMPARE(kept.has_value(), !forgotten);
    QCOMPARE(f.pref(QStringLiteral("remember_username")).has_value(), !forgotten);
}

void TestAuthSession::passwordChangeReplacesRememberedPassword_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("password"); // remembered afterwards
    // The signed-in user is alice, so only this row may take over the new password. In the other
    // row the entry is bob's and must keep its own.
    QTest::newRow("this account") << "alice" << "new-pass-1";
    QTest::newRow("another account") << "bob" << "old-pass";
}

void TestAuthSession::passwordChangeReplacesRememberedPassword()
{
    QFETCH(QString, remembered);
    QFETCH(QString, password);
    AuthFixture f;
    f.signIn();
    TestWait::await(f.auth->saveRememberedCredentials(remembered, QStringLiteral("old-pass")));
    f.server.on("PATCH", QStringLiteral("/auth/password"), ScriptedHttpServer::json(400, {{"detail", "原密码错误"}}));
    // The refusal is scripted, whatever old password is given. The remembered password must stay,
    // or the next login would try one that the service never accepted.
    QVERIFY(!TestWait::await(f.auth->changePassword(QStringLiteral("new-pass-1"), QStringLiteral("bad"))));
    QCOMPARE(TestWait::await(f.auth->getRememberedCredentials())->password, QStringLiteral("old-pass"));

    f.server.on("PATCH", QStringLiteral("/auth/password"), ScriptedHttpServer::json(200, {{"success", true}}));
    QVERIFY(TestWait::await(f.auth->changePassword(QStringLiteral("new-pass-1"), QStringLiteral("old-pass"))));
    const auto saved = TestWait::await(f.auth->getRememberedCredentials());
    QVERIFY(saved.has_value());
    QCOMPARE(saved->username, remembered);
    QCOMPARE(saved->password, password);
}

void TestAuthSession::operationsWithoutTokenSendNothing()
{
    // No signIn() here, so the provider has no token from the start.
    AuthFixture f;
    QVERIFY(!TestWait::await(f.auth->changePassword(QStringLiteral("a"), QStringLiteral("b"))));
    QVERIFY(!TestWait::await(f.auth->updateProfile({})));
    QVERIFY(!TestWait::await(f.auth->deleteAccount()));
    TestWait::await(f.auth->refreshToken());
    TestWait::await(f.auth->fetchUser());
    QCOMPARE(f.server.requests().size(), 0);
    // The operations stop before they change any state that listeners could see, so not even a
    // start and an end are announced.
    QCOMPARE(f.changes->count(), 0);
}

namespace {
// A Qt message handler is a plain function and cannot capture a local list, so it reaches the list
// through this pointer. Null means that nothing is being collected, and messages are then dropped.
QStringList *g_messages = nullptr;
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_messages)
        g_messages->append(message);
}
} // namespace

void TestAuthSession::secretsStayOutOfLogs()
{
    AuthFixture f;
    // The log is shared by the whole process; entries from earlier tests would otherwise be
    // searched too.
    ErrorLog::clearForTesting();
    QStringList messages;
    // Set before the handler is installed, and reset only after the previous handler is back. The
    // list is local to this test, so the pointer must not outlive it.
    g_messages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(collect);

    // Unusual values, so that finding one in the log cannot be a coincidence.
    const QString token = QStringLiteral("tok-VERY-SECRET-1");
    const QString password = QStringLiteral("pw-VERY-SECRET-2");
    const QString code = QStringLiteral("987123");
    f.server.on("POST", QStringLiteral("/auth/login"), ScriptedHttpServer::json(401, {}));
    f.server.on("POST", QStringLiteral("/auth/register"),
                ScriptedHttpServer::json(200, {{"token", token.toStdString()}, {"user", kAlice}}));
    // The answer repeats the code, so logging the response body would be caught as well as logging
    // the request.
    f.server.on("POST", QStringLiteral("/auth/sms/send"), ScriptedHttpServer::json(200, {{"code", code.toStdString()}}));
    // A cut-off answer must not be quoted in the log either.
    f.server.on("POST", QStringLiteral("/auth/sms/login"),
                ScriptedHttpServer::raw(200, R"({"token":")" + token.toUtf8()));
    f.server.on("PATCH", QStringLiteral("/auth/password"), ScriptedHttpServer::json(500, {}));
    f.server.on("GET", QStringLiteral("/auth/me"), ScriptedHttpServer::json(401, {}));
    TestWait::await(f.auth->login(QStringLiteral("alice"), password));
    TestWait::await(f.auth->sendSmsCode(QStringLiteral("13800138000")));
    // Comes before fetchUser(), whose 401 ends a sign-in; without a token the password change
    // would return early and its failure path would not be tried.
    TestWait::await(f.auth->changePassword(password + QStringLiteral("x"), password, code));
    TestWait::await(f.auth->fetchUser());
    TestWait::await(f.auth->loginByPhone(QStringLiteral("13800138000"), code));
    TestWait::await(f.auth->saveRememberedCredentials(QStringLiteral("alice"), password));
    // Makes the credential store refuse writes, so the next save takes its failure path with the
    // password at hand.
    f.platform.credentials.failWrites = true;
    TestWait::await(f.auth->saveRememberedCredentials(QStringLiteral("bob"), password));
    // The last login fails to connect, which adds the messages of a transport failure to those of
    // refused and damaged answers.
    f.auth->setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    TestWait::await(f.auth->login(QStringLiteral("alice"), password));

    qInstallMessageHandler(previous);
    g_messages = nullptr;
    // Guards the search below: with nothing collected it would pass without proving anything.
    QVERIFY(!messages.isEmpty()); // the operations did log something
    const QString all = messages.join(QLatin1Char('\n')) + ErrorLog::logs().join(QLatin1Char('\n'));
    for (const QString &secret : {token, password, code})
        QVERIFY2(!all.contains(secret), qPrintable(QStringLiteral("logged: ") + secret));
}

// Runs with a core application: the event loop that the network and the timers need, but no
// display.
QTEST_GUILESS_MAIN(TestAuthSession)
#include "tst_auth_session.moc"
