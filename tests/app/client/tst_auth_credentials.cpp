// Secrets in the credential store: the token and the remembered password,
// and the move of old clear-text preferences into the store, both when the
// store can keep them and when it cannot.

#include "auth_fixture.h"

#include "services/auth_storage.h"

#include <QtTest>

namespace {
// The store key is the prefix plus the user name. It is spelled out here so that a change of the
// key format, which would orphan saved passwords, fails the tests.
const QString kEntryAlice = QStringLiteral("remember_password:alice");
}

// Each test builds its own AuthFixture, so stores, preferences and scripted answers start fresh
// and no test depends on another.
class TestAuthCredentials : public QObject {
    Q_OBJECT

private slots:
    void oldTokenPreference_data();
    void oldTokenPreference();
    void storeWinsOverOldPreference();
    void tokenWithoutCredentialStore();
    void rememberedRoundTrip();
    void rememberedNeedsBothParts();
    void oldRememberedPassword_data();
    void oldRememberedPassword();
    void rememberingAnotherNameDropsTheOldEntry();
};

// store: "persistent" = moved and removed; "refusing" = write fails;
// "memory" = kept for the run only; in the last two the preference stays.
void TestAuthCredentials::oldTokenPreference_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<bool>("preferenceRemoved");
    QTest::newRow("persistent store") << QStringLiteral("persistent") << true;
    QTest::newRow("store refuses writes") << QStringLiteral("refusing") << false;
    QTest::newRow("store keeps memory only") << QStringLiteral("memory") << false;
}

void TestAuthCredentials::oldTokenPreference()
{
    QFETCH(QString, store);
    QFETCH(bool, preferenceRemoved);
    AuthFixture f;
    // The two flags are independent: "refusing" sets failWrites and stays persistent, "memory"
    // accepts writes but is not persistent, and "persistent" is the plain working case.
    f.platform.credentials.failWrites = store == QLatin1String("refusing");
    f.platform.credentials.persistent = store != QLatin1String("memory");
    f.platform.preferences.setString(QStringLiteral("auth_token"), QStringLiteral("tok-legacy"));
    f.platform.preferences.setString(QStringLiteral("auth_user"), QStringLiteral(R"({"id":1,"username":"old"})"));
    // Scripted before loadToken(), because the old token has to be used against the service and
    // not merely found on disk; the header check below confirms it.
    f.server.on("GET", QStringLiteral("/auth/me"), ScriptedHttpServer::json(200, {{"id", 1}, {"username", "old"}}));
    f.server.on("POST", QStringLiteral("/auth/devices/register"), ScriptedHttpServer::json(200, {{"id", "d"}}));

    TestWait::await(f.auth->loadToken());
    // The sign-in survives in every case.
    QVERIFY(f.auth->isLoggedIn());
    QCOMPARE(f.auth->token(), std::optional<QString>(QStringLiteral("tok-legacy")));
    QCOMPARE(f.server.requestsFor("GET", QStringLiteral("/auth/me")).first().header("authorization"),
             QByteArray("Bearer tok-legacy"));
    // The clear-text copy may go only once the store keeps the token for good. Removing it in the
    // other two cases would lose the sign-in at the end of the run.
    QCOMPARE(f.platform.preferences.containsKey(QStringLiteral("auth_token")), !preferenceRemoved);
    // A refusing store holds nothing, so the moved copy is checked only for the other two.
    if (store != QLatin1String("refusing"))
        QCOMPARE(f.secret(QStringLiteral("auth_token")), std::optional<QString>(QStringLiteral("tok-legacy")));

    // A second read behaves the same ("until the preference is gone").
    const auto again = TestWait::await(AuthStorage::readToken());
    QCOMPARE(again, std::optional<QString>(QStringLiteral("tok-legacy")));
}

void TestAuthCredentials::storeWinsOverOldPreference()
{
    AuthFixture f;
    // The two places hold different tokens, so the result shows which one was read.
    f.platform.credentials.secrets.insert(QStringLiteral("auth_token"), QStringLiteral("tok-store"));
    f.platform.preferences.setString(QStringLiteral("auth_token"), QStringLiteral("tok-legacy"));
    QCOMPARE(TestWait::await(AuthStorage::readToken()), std::optional<QString>(QStringLiteral("tok-store")));
    // A new token held by the store retires the old preference.
    QVERIFY(TestWait::await(AuthStorage::writeToken(QStringLiteral("tok-new"))));
    QVERIFY(!f.platform.preferences.containsKey(QStringLiteral("auth_token")));
    QCOMPARE(f.secret(QStringLiteral("auth_token")), std::optional<QString>(QStringLiteral("tok-new")));
}

void TestAuthCredentials::tokenWithoutCredentialStore()
{
    AuthFixture f;
    // Takes a copy of the fixture's platform and removes only the credential store. The
    // preferences are still the fixture's own, so the checks through f.platform see what the code
    // under test writes.
    Platform withoutStore = f.platform.platform();
    withoutStore.credentials = nullptr;
    Platform::install(withoutStore);
    f.platform.preferences.setString(QStringLiteral("auth_token"), QStringLiteral("tok-legacy"));
    QCOMPARE(TestWait::await(AuthStorage::readToken()), std::optional<QString>(QStringLiteral("tok-legacy")));
    // With no store to move to, the preference is the only copy and has to survive the read.
    QVERIFY(f.platform.preferences.containsKey(QStringLiteral("auth_token")));

    // A login works for the run; nothing is written in the clear.
    f.platform.preferences.remove(QStringLiteral("auth_token"));
    // Starts a second case with the old preference gone, so a token found there later could only
    // come from this login.
    f.server.on("POST", QStringLiteral("/auth/login"),
                ScriptedHttpServer::json(200, {{"token", "tok-run"}, {"user", {{"id", 1}}}}));
    TestWait::await(f.auth->login(QStringLiteral("alice"), QStringLiteral("pw")));
    QVERIFY(f.auth->isLoggedIn());
    QVERIFY(!f.platform.preferences.containsKey(QStringLiteral("auth_token")));
    // Remembered credentials cannot be saved and read gives none.
    TestWait::await(f.auth->saveRememberedCredentials(QStringLiteral("alice"), QStringLiteral("pw")));
    // Without a store the password has nowhere to go, so saving must end quietly and must not fall
    // back to the preference checked next.
    QCOMPARE(TestWait::await(f.auth->getRememberedCredentials()).has_value(), false);
    QVERIFY(!f.platform.preferences.containsKey(QStringLiteral("remember_password")));
}

void TestAuthCredentials::rememberedRoundTrip()
{
    AuthFixture f;
    // Seeds an old clear-text password, which saving through the store has to remove.
    f.platform.preferences.setString(QStringLiteral("remember_password"), QStringLiteral("stale"));
    // The space and the Chinese characters show that the password comes back unchanged.
    TestWait::await(f.auth->saveRememberedCredentials(QStringLiteral("alice"), QStringLiteral("p@ss 中文")));
    QCOMPARE(f.pref(QStringLiteral("remember_username")), std::optional<QString>(QStringLiteral("alice")));
    QCOMPARE(f.secret(kEntryAlice), std::optional<QString>(QStringLiteral("p@ss 中文")));
    QVERIFY(!f.platform.preferences.containsKey(QStringLiteral("remember_password")));

    const auto remembered = TestWait::await(f.auth->getRememberedCredentials());
    QVERIFY(remembered.has_value());
    QCOMPARE(remembered->username, QStringLiteral("alice"));
    QCOMPARE(remembered->password, QStringLiteral("p@ss 中文"));

    TestWait::await(f.auth->clearRememberedCredentials());
    QVERIFY(!f.platform.preferences.containsKey(QStringLiteral("remember_username")));
    // Clearing must remove both halves: the name in the preferences and the password in the store.
    QCOMPARE(f.secret(kEntryAlice), std::nullopt);
    QVERIFY(!TestWait::await(f.auth->getRememberedCredentials()).has_value());
}

// The name lives in the preferences and the password in the store under a key that contains the
// name. Either half alone must give nothing, not a half-filled result.
void TestAuthCredentials::rememberedNeedsBothParts()
{
    AuthFixture f;
    f.platform.credentials.secrets.insert(kEntryAlice, QStringLiteral("pw"));
    QVERIFY(!TestWait::await(f.auth->getRememberedCredentials()).has_value()); // no name
    f.platform.credentials.secrets.clear();
    f.platform.preferences.setString(QStringLiteral("remember_username"), QStringLiteral("alice"));
    QVERIFY(!TestWait::await(f.auth->getRememberedCredentials()).has_value()); // no password
}

void TestAuthCredentials::oldRememberedPassword_data()
{
    // Columns and rows go to the table of the test that is running, so calling the other data slot
    // gives this test the same three store cases.
    oldTokenPreference_data();
}

// The password counterpart of oldTokenPreference(): reading the remembered credentials is what
// triggers the move.
void TestAuthCredentials::oldRememberedPassword()
{
    QFETCH(QString, store);
    QFETCH(bool, preferenceRemoved);
    AuthFixture f;
    f.platform.credentials.failWrites = store == QLatin1String("refusing");
    f.platform.credentials.persistent = store != QLatin1String("memory");
    f.platform.preferences.setString(QStringLiteral("remember_username"), QStringLiteral("alice"));
    f.platform.preferences.setString(QStringLiteral("remember_password"), QStringLiteral("old-clear-pw"));

    const auto remembered = TestWait::await(f.auth->getRememberedCredentials());
    QVERIFY(remembered.has_value());
    // The password is returned in all three cases, even when the store refuses to take it over.
    QCOMPARE(remembered->password, QStringLiteral("old-clear-pw"));
    QCOMPARE(f.platform.preferences.containsKey(QStringLiteral("remember_password")), !preferenceRemoved);
    if (store != QLatin1String("refusing"))
        QCOMPARE(f.secret(kEntryAlice), std::optional<QString>(QStringLiteral("old-clear-pw")));
}

// Only one name is remembered at a time. If alice's entry stayed after bob is saved, no remembered
// name would lead to it any more and her password would linger in the store.
void TestAuthCredentials::rememberingAnotherNameDropsTheOldEntry()
{
    AuthFixture f;
    TestWait::await(f.auth->saveRememberedCredentials(QStringLiteral("alice"), QStringLiteral("a-pw")));
    TestWait::await(f.auth->saveRememberedCredentials(QStringLiteral("bob"), QStringLiteral("b-pw")));
    QCOMPARE(f.secret(kEntryAlice), std::nullopt);
    QCOMPARE(f.secret(QStringLiteral("remember_password:bob")), std::optional<QString>(QStringLiteral("b-pw")));
    const auto remembered = TestWait::await(f.auth->getRememberedCredentials());
    QCOMPARE(remembered->username, QStringLiteral("bob"));
}

QTEST_GUILESS_MAIN(TestAuthCredentials)
#include "tst_auth_credentials.moc"
