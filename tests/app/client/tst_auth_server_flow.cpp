// The whole sign-in road against the reference service on loopback: an
// unknown name is registered, the user fetched, the token refreshed, the
// device registered at the next start, the session ended; then a wrong
// password and an SMS code login.

#include "test_platform.h"
#include "test_wait.h"

#include "providers/auth_provider.h"
#include "services/auth_service.h"
#include "services/service_settings.h"

#include <QtTest>

#if __has_include("server_process.h")
#include "server_process.h"
// Selects the real test bodies below. Without the header the slots still need definitions, because
// the code made by moc calls them, so the other branch supplies ones that skip.
#define TALLYMERE_HAS_SERVER_PROCESS 1
#endif

// Both slots are defined twice further down, under #ifdef and #else, and the build takes one pair.
class TestAuthServerFlow : public QObject {
    Q_OBJECT

private slots:
    void passwordFlow();
    void smsFlow();
};

#ifdef TALLYMERE_HAS_SERVER_PROCESS

// Plays two program starts with two providers over one TestPlatform, so whatever the second one
// knows must have come from the stores.
void TestAuthServerFlow::passwordFlow()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    TestPlatform platform;
    // Set after start(), and before the providers are used, since neither is given an address of
    // its own.
    ServiceSettings::overrideBaseUrl(server.baseUrl());

    QString token;
    {
        // This provider ends with the block while the platform lives on, which is what makes the
        // next block a restart.
        AuthProvider auth;
        TestWait::await(auth.loadToken());
        QVERIFY(!auth.isLoggedIn());

        TestWait::await(auth.login(QStringLiteral("flow_user"), QStringLiteral("secret123")));
        QCOMPARE(auth.error(), std::nullopt);
        QVERIFY(auth.isLoggedIn());
        QVERIFY(auth.isNewUser());
        QCOMPARE(jStr(auth.user()->value("username", Json())), QStringLiteral("flow_user"));
        const QString userId = auth.userId();
        QVERIFY(!userId.isEmpty());

        const auto fetched = TestWait::await(auth.getCurrentUser());
        QVERIFY(fetched.has_value());
        QCOMPARE(jStr(fetched->value("username", Json())), QStringLiteral("flow_user"));

        // Copied before the refresh, which replaces the token, so that old and new can be
        // compared.
        const QString first = *auth.token();
        TestWait::await(auth.refreshToken());
        token = *auth.token();
        QVERIFY(!token.isEmpty());
        QVERIFY(token != first);
        QCOMPARE(platform.credentials.secrets.value(QStringLiteral("auth_token")), token);
        // Fetching the user again shows that the refreshed token is accepted and still belongs to
        // the same user.
        TestWait::await(auth.fetchUser());
        QVERIFY(auth.isLoggedIn());
        QCOMPARE(auth.userId(), userId);
    }

    // The next start restores the sign-in and registers this computer.
    {
        AuthProvider auth;
        TestWait::await(auth.loadToken());
        QVERIFY(auth.isLoggedIn());
        QCOMPARE(*auth.token(), token);
        QVERIFY(auth.currentDeviceId().has_value());
        QCOMPARE(platform.preferences.getString(QStringLiteral("current_device_id")), auth.currentDeviceId());

        TestWait::await(auth.logout());
        QVERIFY(!auth.isLoggedIn());
        QVERIFY(!platform.credentials.secrets.contains(QStringLiteral("auth_token")));

        // flow_user exists by now, so the wrong password cannot create an account and has to end
        // in the wrong-password error.
        TestWait::await(auth.login(QStringLiteral("flow_user"), QStringLiteral("wrong-password")));
        QCOMPARE(auth.error(), std::optional<QString>(QStringLiteral("用户名或密码错误")));
        QVERIFY(!auth.isLoggedIn());

        TestWait::await(auth.login(QStringLiteral("flow_user"), QStringLiteral("secret123")));
        QCOMPARE(auth.error(), std::nullopt);
        QVERIFY(auth.isLoggedIn());
        // The same credentials registered the user in the first block; this time they only log in,
        // so the flag must be false.
        QVERIFY(!auth.isNewUser());
    }
    ServiceSettings::overrideBaseUrl(QString());
}

// Sends a code, signs in with it, then tries it a second time. The address is set on this one
// provider, without the global override used above.
void TestAuthServerFlow::smsFlow()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    TestPlatform platform;
    AuthProvider auth;
    auth.setBaseUrl(server.baseUrl());
    const auto code = TestWait::await(auth.sendSmsCode(QStringLiteral("13800138000")));
    QCOMPARE(auth.error(), std::nullopt);
    // Without the code in the answer the login below could not go on, and *code would read an
    // empty optional.
    QVERIFY2(code.has_value(), "the development service hands the code back");
    TestWait::await(auth.loginByPhone(QStringLiteral("13800138000"), *code));
    QCOMPARE(auth.error(), std::nullopt);
    QVERIFY(auth.isLoggedIn());
    QVERIFY(auth.isNewUser());

    // The code is used up.
    TestWait::await(auth.logout());
    // The logout comes first, so that isLoggedIn below reports on this attempt and not on the
    // earlier sign-in.
    TestWait::await(auth.loginByPhone(QStringLiteral("13800138000"), *code));
    QVERIFY(auth.error().has_value());
    QVERIFY(!auth.isLoggedIn());
}

#else

// QSKIP reports the test as skipped, so a run without the service does not look like a pass.
void TestAuthServerFlow::passwordFlow()
{
    QSKIP("tests/support/server_process.h is not available yet");
}

void TestAuthServerFlow::smsFlow()
{
    QSKIP("tests/support/server_process.h is not available yet");
}

#endif

QTEST_GUILESS_MAIN(TestAuthServerFlow)
#include "tst_auth_server_flow.moc"
