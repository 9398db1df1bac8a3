// Accounts, SMS codes, tokens, profile, password, devices, feedback and
// avatar: the statuses and members the program reads, on both stores.

#include "server_suite.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QTest>

namespace {

// Builds an 11-digit number from 139 and eight digits, so n = 4217 gives 13900004217. The clock
// part keeps runs apart and wraps after about 11.6 days (100000000 steps of 10 ms); the counter
// keeps calls apart that fall into the same step.
QString uniquePhone()
{
    static QAtomicInteger<int> counter;
    // fetchAndAddRelaxed returns the old value, so the first call adds 0, the second 7919, the
    // third 15838. The modulo holds n to eight digits; a ninth would make the phone too long.
    const qint64 n = (QDateTime::currentMSecsSinceEpoch() / 10 + counter.fetchAndAddRelaxed(7919)) % 100000000;
    // Padding with zeros matters for small n, which would otherwise give a shorter number.
    return QStringLiteral("139%1").arg(n, 8, 10, QLatin1Char('0'));
}

// Type and name are fixed, so two sets of headers differ in their id alone.
ApiTestClient::Headers deviceHeaders(const QByteArray &id)
{
    return {{"X-Device-Id", id}, {"X-Device-Type", "linux"}, {"X-Device-Name", "Studio - Linux 6.1"}};
}

// Gives an empty string when the value is not an object, lacks the key or holds something other
// than a string. A reply of the wrong shape then fails the comparison that follows instead of
// throwing in the middle of a test.
QString str(const Json &object, const char *key)
{
    // The order of the checks counts: the key is looked up only in an object, and indexed only
    // once it is known to exist, because indexing a const object needs the key to be there.
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

} // namespace

// The slots share one running server and its database, so each test that needs an account asks for
// its own user, name or phone. Keep to that when adding tests: a fixed name would meet the rows of
// an earlier test. The steps inside a slot do build on each other, and their order is part of what
// is tested.
class TestAuthContract : public QObject
{
    Q_OBJECT
public:
    // Only notes the store. The server starts in initTestCase, where Qt Test can report a failure
    // or a skip.
    explicit TestAuthContract(Store store) : _store(store) {}

private:
    Store _store;
    // Lives from initTestCase to cleanupTestCase. Tests that need other options start a sibling
    // through it and leave this one as it is.
    ServerUnderTest _server;
    ApiTestClient &api() { return _server.api(); }

    // Sends a code in development mode and returns it.
    QString smsCode(const QString &phone, const QString &purpose = QStringLiteral("login"))
    {
        // The code can be read from the reply only in development mode. The purpose goes along as
        // given: signing in uses the default, binding a phone asks for "bind".
        const ApiReply reply = api().post(QStringLiteral("/auth/sms/send"),
                                          {{"phone", phone.toStdString()}, {"purpose", purpose.toStdString()}});
        // QCOMPARE leaves the function with a plain return, which a function with a result cannot
        // use. So failure is told by an empty string, which the caller's next check then trips
        // over.
        if (reply.status != 200)
            return {};
        return str(reply.json, "code");
    }

    // A user signed in by SMS, so it has a bound phone.
    ApiTestClient::Session phoneUser(const QString &phone)
    {
        // smsCode runs while the body is being built, so the code is requested before the login is
        // sent. A number not seen before gets a new account this way, as smsCodeAndLogin checks.
        const ApiReply login = api().post(QStringLiteral("/auth/sms/login"),
                                          {{"phone", phone.toStdString()}, {"code", smsCode(phone).toStdString()}});
        // After a failed login the token stays empty, and that is what the callers check.
        ApiTestClient::Session session;
        session.token = str(login.json, "token");
        session.user = login.json.value("user", Json::object());
        session.userId = str(session.user, "id");
        return session;
    }

private slots:
    // Qt Test calls this before the first test and runs none of them if it fails or skips.
    void initTestCase()
    {
        qInfo() << "store:" << storeName(_store);
        bool skip = false;
        // Codes may be resent at once here; the one-minute limit has its own test.
        const QString error = _server.start(_store, skip, {QStringLiteral("--sms-resend-seconds"), QStringLiteral("0")});
        // Test skip before the error: on a skip the same string holds the reason, and the check
        // below would turn the skip into a failure.
        if (skip)
            QSKIP(qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { _server.stop(); }

    // Follows one account from unknown name to signed-in user. The first login has to come before
    // the registration, since it depends on the name not existing yet.
    void registerLoginAndMe()
    {
        const QString name = ApiTestClient::uniqueName(QStringLiteral("alice"));
        const Json credentials = {{"username", name.toStdString()}, {"password", "secret123"}};

        // An unknown name is 401, which makes the program register it.
        ApiReply reply = api().post(QStringLiteral("/auth/login"), credentials, {}, deviceHeaders("linux_a"));
        QCOMPARE(reply.status, 401);
        QVERIFY(!reply.detail().isEmpty());

        reply = api().post(QStringLiteral("/auth/register"), credentials, {}, deviceHeaders("linux_a"));
        QCOMPARE(reply.status, 200);
        // The default is false, so a reply without the member fails here too.
        QCOMPARE(reply.json.value("is_new_user", false), true);
        // Sets a lower bound on the length only; the form of the token is left open.
        QVERIFY(str(reply.json, "token").size() >= 40);
        // Should "user" be missing, str gets a null value and returns an empty string, so the
        // comparison fails with a readable message.
        QCOMPARE(str(reply.json["user"], "username"), name);
        QVERIFY(!str(reply.json["user"], "id").isEmpty());
        QVERIFY(!str(reply.json["device"], "id").isEmpty());

        // The same name again is 400, not 401. Only the phrase is looked for, so the rest of the
        // message may change.
        reply = api().post(QStringLiteral("/auth/register"), credentials);
        QCOMPARE(reply.status, 400);
        QVERIFY2(reply.detail().contains(QStringLiteral("已存在")), qPrintable(reply.detail()));

        reply = api().post(QStringLiteral("/auth/login"), {{"username", name.toStdString()}, {"password", "wrong-one"}});
        // A wrong password has the same status as the unknown name above; the status does not tell
        // the two cases apart.
        QCOMPARE(reply.status, 401);

        reply = api().post(QStringLiteral("/auth/login"), credentials, {}, deviceHeaders("linux_a"));
        QCOMPARE(reply.status, 200);
        const QString token = str(reply.json, "token");
        const QString deviceId = str(reply.json["device"], "id");
        QVERIFY(!token.isEmpty());
        QVERIFY(!deviceId.isEmpty());

        reply = api().get(QStringLiteral("/auth/me"), token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "username"), name);
        // Checks presence only. A value may be null or empty, but the member itself must be there.
        for (const char *key : {"id", "nickname", "phone", "bio", "avatar", "avatar_url"})
            QVERIFY2(reply.json.contains(key), key);

        // Names are unique regardless of letter case; login ignores it too.
        reply = api().post(QStringLiteral("/auth/login"),
                           {{"username", name.toUpper().toStdString()}, {"password", "secret123"}});
        QCOMPARE(reply.status, 200);
    }

    // Qt Test pairs this with registerRejectsBadInput by the _data suffix. The limits are probed
    // from just below: "ab" has two characters where three are needed, "12345" has five where six
    // are needed. A number as name must be refused for its type, and a list, though valid JSON,
    // gets another message than text that does not parse.
    void registerRejectsBadInput_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("detail");
        QTest::newRow("short name") << QByteArray(R"({"username":"ab","password":"secret123"})") << "用户名至少 3 位";
        QTest::newRow("short password") << QByteArray(R"({"username":"abcdef","password":"12345"})") << "密码至少 6 位";
        QTest::newRow("no password") << QByteArray(R"({"username":"abcdef"})") << "请输入密码";
        QTest::newRow("number name") << QByteArray(R"({"username":12345,"password":"secret123"})") << "字段 username 的格式不正确";
        QTest::newRow("list body") << QByteArray(R"(["a"])") << "请求内容必须是 JSON 对象";
        QTest::newRow("not json") << QByteArray("username=a") << "请求内容不是有效的 JSON";
    }
    void registerRejectsBadInput()
    {
        // QFETCH finds a column by the variable's name, so body and detail must match the names
        // given to addColumn.
        QFETCH(QByteArray, body);
        QFETCH(QString, detail);
        // Sent as raw bytes, because a body built from a Json value could not be malformed.
        const ApiReply reply = api().send("POST", QStringLiteral("/auth/register"), body);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.detail(), detail);
    }

    void refreshIssuesNewToken()
    {
        const auto session = api().registerUser();
        QVERIFY(!session.token.isEmpty());
        const ApiReply reply = api().post(QStringLiteral("/auth/refresh"), Json(), session.token);
        QCOMPARE(reply.status, 200);
        const QString fresh = str(reply.json, "token");
        QVERIFY(!fresh.isEmpty());
        QVERIFY(fresh != session.token);
        // The new token is used before the old one is tried again, so this also shows that using
        // the new one does not end the old one.
        QCOMPARE(api().get(QStringLiteral("/auth/me"), fresh).status, 200);
        // The old token keeps working for a grace period (requests in flight).
        QCOMPARE(api().get(QStringLiteral("/auth/me"), session.token).status, 200);

        // Refreshing without a token and reading with an unknown one both end in 401.
        QCOMPARE(api().post(QStringLiteral("/auth/refresh"), Json()).status, 401);
        QCOMPARE(api().get(QStringLiteral("/auth/me"), QStringLiteral("not-a-token")).status, 401);
    }

    // Tries a wrong code, the right one and the right one again. The middle step shows that a
    // single wrong try does not use the code up.
    void smsCodeAndLogin()
    {
        const QString phone = uniquePhone();
        ApiReply reply = api().post(QStringLiteral("/auth/sms/send"), {{"phone", phone.toStdString()}, {"purpose", "login"}});
        QCOMPARE(reply.status, 200);
        const QString code = str(reply.json, "code");
        QCOMPARE(code.size(), 6);
        QVERIFY(code.toInt() >= 0);

        // The code could happen to be 000000, so the wrong one is chosen to differ: 111111 in that
        // case, 000000 otherwise.
        const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        reply = api().post(QStringLiteral("/auth/sms/login"), {{"phone", phone.toStdString()}, {"code", wrong.toStdString()}});
        QCOMPARE(reply.status, 400);

        reply = api().post(QStringLiteral("/auth/sms/login"),
                           {{"phone", phone.toStdString()}, {"code", code.toStdString()}}, {}, deviceHeaders("linux_sms"));
        QCOMPARE(reply.status, 200);
        // The number is new, so this login creates the account and must say so.
        QCOMPARE(reply.json.value("is_new_user", false), true);
        QCOMPARE(str(reply.json["user"], "phone"), phone);
        QVERIFY(!str(reply.json, "token").isEmpty());

        // A used code does not work twice.
        reply = api().post(QStringLiteral("/auth/sms/login"), {{"phone", phone.toStdString()}, {"code", code.toStdString()}});
        QCOMPARE(reply.status, 400);
    }

    // The shared server runs with a resend wait of 0 and would accept both requests, so this test
    // needs a sibling with the standard options.
    void smsCodeOncePerMinute()
    {
        QString error;
        auto standard = _server.startSibling({}, &error);
        QVERIFY2(standard, qPrintable(error));
        ApiTestClient client(standard->baseUrl());
        // One body serves both requests, so the second asks for the same phone and purpose right
        // after the first.
        const Json body = {{"phone", uniquePhone().toStdString()}, {"purpose", "login"}};
        QCOMPARE(client.post(QStringLiteral("/auth/sms/send"), body).status, 200);
        const ApiReply reply = client.post(QStringLiteral("/auth/sms/send"), body);
        QCOMPARE(reply.status, 429);
        // The message has to speak of seconds, the unit of the wait.
        QVERIFY(reply.detail().contains(QStringLiteral("秒")));
    }

    // One code serves the whole test. Five wrong tries use it up, so the sixth request is refused
    // although it carries the right code.
    void smsCodeGivesUpAfterFiveWrongTries()
    {
        const QString phone = uniquePhone();
        const QString code = smsCode(phone);
        QCOMPARE(code.size(), 6);
        const QString wrong = code == u"123456" ? QStringLiteral("654321") : QStringLiteral("123456");
        for (int i = 0; i < 5; ++i) {
            // Each wrong try is a plain 400, the fifth included; the test stops at the first that
            // is not.
            QCOMPARE(api().post(QStringLiteral("/auth/sms/login"),
                                {{"phone", phone.toStdString()}, {"code", wrong.toStdString()}}).status, 400);
        }
        const ApiReply reply = api().post(QStringLiteral("/auth/sms/login"),
                                          {{"phone", phone.toStdString()}, {"code", code.toStdString()}});
        QCOMPARE(reply.status, 400);
        // The message is the one a wrong code gets in changePasswordWithSmsCode, so the caller is
        // not told that the tries ran out.
        QCOMPARE(reply.detail(), QStringLiteral("验证码错误或已过期"));
    }

    void smsSendRejectsBadPhone()
    {
        // Ten digits starting with 2, where uniquePhone makes eleven starting with 1.
        const ApiReply reply = api().post(QStringLiteral("/auth/sms/send"), {{"phone", "2380013800"}});
        QCOMPARE(reply.status, 400);
        QVERIFY(!reply.detail().isEmpty());
    }

    // With --no-dev and no way to send a message the request has to fail openly with 503, not
    // pretend that a code is on its way.
    void smsWithoutGatewayOutsideDevMode()
    {
        QString error;
        auto production = _server.startSibling({QStringLiteral("--no-dev")}, &error);
        QVERIFY2(production, qPrintable(error));
        ApiTestClient client(production->baseUrl());
        const ApiReply reply = client.post(QStringLiteral("/auth/sms/send"), {{"phone", uniquePhone().toStdString()}});
        QCOMPARE(reply.status, 503);
        QVERIFY(!reply.detail().isEmpty());
        // smsCode lives on this member in development mode; outside it the code must not show, not
        // even in an error reply.
        QVERIFY(!reply.json.contains("code"));
    }

    // Sends one member per request, so each step can also show that the others were left alone.
    void updateProfile()
    {
        const auto session = api().registerUser(QStringLiteral("prof"));
        ApiReply reply = api().patch(QStringLiteral("/auth/me"), {{"nickname", "小明"}}, session.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json["user"], "nickname"), QStringLiteral("小明"));
        QCOMPARE(str(reply.json["user"], "username"), str(session.user, "username"));

        reply = api().patch(QStringLiteral("/auth/me"), {{"bio", "你好"}}, session.token);
        QCOMPARE(str(reply.json["user"], "bio"), QStringLiteral("你好"));
        // The second request named only the bio; the nickname from the first must have survived
        // it.
        QCOMPARE(str(reply.json["user"], "nickname"), QStringLiteral("小明"));

        // The second user is there to hold a name that the first one then asks for.
        const auto other = api().registerUser(QStringLiteral("prof"));
        reply = api().patch(QStringLiteral("/auth/me"), {{"username", str(other.user, "username").toStdString()}},
                            session.token);
        QCOMPARE(reply.status, 400);
        QVERIFY(reply.detail().contains(QStringLiteral("已存在")));

        // Binding a phone needs the code sent to that phone.
        const QString phone = uniquePhone();
        // Without the header the phone is refused, even though the user is signed in.
        reply = api().patch(QStringLiteral("/auth/me"), {{"phone", phone.toStdString()}}, session.token);
        QCOMPARE(reply.status, 400);
        // The code belongs to the new phone, not to the account, and travels in a header while the
        // phone itself is in the body.
        const QString code = smsCode(phone, QStringLiteral("bind"));
        reply = api().patch(QStringLiteral("/auth/me"), {{"phone", phone.toStdString()}}, session.token,
                            {{"X-Verification-Code", code.toUtf8()}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json["user"], "phone"), phone);
        // Reads the profile afresh, to show that the phone was stored and not just echoed.
        QCOMPARE(str(api().get(QStringLiteral("/auth/me"), session.token).json, "phone"), phone);
    }

    // The two refused changes come first and must have no effect: the third request still relies
    // on the same token and on the old password.
    void changePasswordWithOldPassword()
    {
        const auto session = api().registerUser(QStringLiteral("pw"));
        const QString name = str(session.user, "username");
        ApiReply reply = api().patch(QStringLiteral("/auth/password"),
                                     {{"old_password", "not-mine"}, {"new_password", "newpass1"}}, session.token);
        QCOMPARE(reply.status, 400);   // never 401: that would end the sign-in
        QCOMPARE(reply.detail(), QStringLiteral("原密码错误"));

        // The old password is right here, so the refusal comes from the new one, whose three
        // characters are below the minimum of six.
        reply = api().patch(QStringLiteral("/auth/password"), {{"old_password", "secret123"}, {"new_password", "123"}},
                            session.token);
        QCOMPARE(reply.status, 400);

        reply = api().patch(QStringLiteral("/auth/password"),
                            {{"old_password", "secret123"}, {"new_password", "newpass1"}}, session.token);
        QCOMPARE(reply.status, 200);
        // A successful change ends even the session that made it, so the user signs in again, and
        // only the new password works.
        QCOMPARE(api().get(QStringLiteral("/auth/me"), session.token).status, 401);
        QCOMPARE(api().post(QStringLiteral("/auth/login"), {{"username", name.toStdString()}, {"password", "secret123"}}).status, 401);
        QCOMPARE(api().post(QStringLiteral("/auth/login"), {{"username", name.toStdString()}, {"password", "newpass1"}}).status, 200);
    }

    // The account was made by SMS and no password was set by this test, so old_password is empty
    // and the code in the header takes its place.
    void changePasswordWithSmsCode()
    {
        const QString phone = uniquePhone();
        const auto session = phoneUser(phone);
        QVERIFY(!session.token.isEmpty());
        // The first code was spent by phoneUser. A second one for the same phone is granted at
        // once because the shared server has no resend wait.
        const QString code = smsCode(phone);
        const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        const Json body = {{"old_password", ""}, {"new_password", "viaphone1"}};
        ApiReply reply = api().patch(QStringLiteral("/auth/password"), body, session.token,
                                     {{"X-Verification-Code", wrong.toUtf8()}});
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.detail(), QStringLiteral("验证码错误或已过期"));
        // The wrong try before did not use the code up, so the same one still works.
        reply = api().patch(QStringLiteral("/auth/password"), body, session.token, {{"X-Verification-Code", code.toUtf8()}});
        QCOMPARE(reply.status, 200);
        // The test never chose a name; it takes the one the login reply gave, to show that the new
        // password works for an ordinary login.
        const QString name = str(session.user, "username");
        QCOMPARE(api().post(QStringLiteral("/auth/login"), {{"username", name.toStdString()}, {"password", "viaphone1"}}).status, 200);
    }

    void deleteAccount()
    {
        const auto session = api().registerUser(QStringLiteral("del"));
        const QString name = str(session.user, "username");
        // Gives the account a row, without which the empty list at the end would prove nothing.
        QVERIFY(!api().createPerson(session, {{"name", "张三"}}).isEmpty());
        ApiReply reply = api().del(QStringLiteral("/auth/me"), session.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(api().get(QStringLiteral("/auth/me"), session.token).status, 401);
        // The name is free again: registering it starts an empty account.
        reply = api().post(QStringLiteral("/auth/register"), {{"username", name.toStdString()}, {"password", "secret123"}});
        QCOMPARE(reply.status, 200);
        const ApiReply persons = api().get(QStringLiteral("/persons/?page=1&page_size=50"), str(reply.json, "token"));
        // Zero persons shows that the new account did not inherit the row made above under the
        // same name.
        QCOMPARE(persons.json["items"].size(), std::size_t(0));
    }

    // deleteAccount needs no code, as its user has no phone. With a bound phone the token alone is
    // not enough: no code and a wrong code are both 400.
    void deleteAccountWithPhoneNeedsCode()
    {
        const QString phone = uniquePhone();
        const auto session = phoneUser(phone);
        QVERIFY(!session.token.isEmpty());
        ApiReply reply = api().del(QStringLiteral("/auth/me"), session.token);
        QCOMPARE(reply.status, 400);
        QVERIFY(!reply.detail().isEmpty());
        const QString code = smsCode(phone);
        const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        reply = api().del(QStringLiteral("/auth/me"), session.token, {{"X-Verification-Code", wrong.toUtf8()}});
        QCOMPARE(reply.status, 400);
        // Checked between the refusals and the real deletion, to show that the account is still
        // whole after them.
        QCOMPARE(api().get(QStringLiteral("/auth/me"), session.token).status, 200);
        reply = api().del(QStringLiteral("/auth/me"), session.token, {{"X-Verification-Code", code.toUtf8()}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(api().get(QStringLiteral("/auth/me"), session.token).status, 401);
    }

    // Two device ids sign in to one account, then the first switches the second off. Later steps
    // depend on the state left by earlier ones.
    void devices()
    {
        const QString name = ApiTestClient::uniqueName(QStringLiteral("dev"));
        const Json credentials = {{"username", name.toStdString()}, {"password", "secret123"}};
        ApiReply first = api().post(QStringLiteral("/auth/register"), credentials, {}, deviceHeaders("linux_one"));
        ApiReply second = api().post(QStringLiteral("/auth/login"), credentials, {}, deviceHeaders("linux_two"));
        QCOMPARE(first.status, 200);
        QCOMPARE(second.status, 200);
        const QString tokenOne = str(first.json, "token");
        const QString tokenTwo = str(second.json, "token");
        // The id in the reply is the one that the device paths take, not the linux_one sent in the
        // header.
        const QString deviceOne = str(first.json["device"], "id");
        const QString deviceTwo = str(second.json["device"], "id");

        // Start-up registration answers the same service id as the login.
        ApiReply reply = api().post(QStringLiteral("/auth/devices/register"),
                                    {{"device_id", "linux_one"}, {"device_type", "linux"}, {"device_name", "Studio"}},
                                    tokenOne);
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "id"), deviceOne);
        QCOMPARE(reply.json.value("is_active", false), true);

        // The extra _t parameter must be ignored; the answer is still the full list of two.
        reply = api().get(QStringLiteral("/auth/devices?_t=1700000000000"), tokenOne);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.json.is_array());
        QCOMPARE(reply.json.size(), std::size_t(2));
        for (const Json &device : reply.json) {
            for (const char *key : {"id", "device_type", "device_name", "last_login_at", "created_at"})
                QVERIFY2(device.contains(key), key);
        }

        // A session cannot switch off its own device (400), and an unknown id is 404. Neither may
        // change anything, as the next request still has to succeed.
        QCOMPARE(api().post(QStringLiteral("/auth/devices/%1/deactivate").arg(deviceOne), Json(), tokenOne).status, 400);
        QCOMPARE(api().post(QStringLiteral("/auth/devices/nope/deactivate"), Json(), tokenOne).status, 404);
        reply = api().post(QStringLiteral("/auth/devices/%1/deactivate").arg(deviceTwo), Json(), tokenOne);
        QCOMPARE(reply.status, 200);
        // The deactivated device's session ends ...
        QCOMPARE(api().get(QStringLiteral("/auth/me"), tokenTwo).status, 401);
        // ... and registering it again says so.
        reply = api().post(QStringLiteral("/auth/devices/register"),
                           {{"device_id", "linux_two"}, {"device_type", "linux"}, {"device_name", "Laptop"}}, tokenOne);
        QCOMPARE(reply.status, 200);
        // The default is true here, so a missing member fails the test just like a wrong one.
        QCOMPARE(reply.json.value("is_active", true), false);
        // The list falls from two to one: the registration just above did not bring the device
        // back.
        QCOMPARE(api().get(QStringLiteral("/auth/devices"), tokenOne).json.size(), std::size_t(1));

        // Signing in with the password again brings the device back.
        reply = api().post(QStringLiteral("/auth/login"), credentials, {}, deviceHeaders("linux_two"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json["device"].value("is_active", false), true);
    }

    // A token is optional, but one that is sent must be valid: no token is 200, a bogus one is 401
    // and not treated as absent.
    void feedback()
    {
        const auto session = api().registerUser(QStringLiteral("fb"));
        const Json body = {{"content", "希望增加导出功能"}, {"category", "suggestion"}, {"subject", ""}, {"contact", "a@b.c"}};
        ApiReply reply = api().post(QStringLiteral("/feedback"), body, session.token);
        QCOMPARE(reply.status, 200);
        QVERIFY(!reply.json.contains("error"));
        QCOMPARE(api().post(QStringLiteral("/feedback"), body).status, 200);
        QCOMPARE(api().post(QStringLiteral("/feedback"), body, QStringLiteral("bogus")).status, 401);
        // Three spaces count as no content.
        reply = api().post(QStringLiteral("/feedback"), {{"content", "   "}, {"category", "bug"}}, session.token);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.detail(), QStringLiteral("请填写反馈内容"));
    }

    // One good upload, then two that are refused for different reasons. The last line checks that
    // neither replaced the first picture.
    void avatarUpload()
    {
        const auto session = api().registerUser(QStringLiteral("av"));
        // The eight-byte PNG signature and 1000 filler bytes. It is no real picture, so the upload
        // passes only as long as the server does not decode it.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(1000, 'x');
        // Wraps the data as one form part. The empty line ends the part's headers, and the
        // boundary must be the one named in type below. File name and content type are the same
        // for all three uploads, so only the data can make the difference.
        auto multipart = [](const QByteArray &data) {
            return QByteArray("--BOUNDARY\r\nContent-Disposition: form-data; name=\"file\"; filename=\"avatar.png\"\r\n"
                              "Content-Type: application/octet-stream\r\n\r\n")
                + data + "\r\n--BOUNDARY--\r\n";
        };
        const QByteArray type = "multipart/form-data; boundary=BOUNDARY";
        ApiReply reply = api().send("POST", QStringLiteral("/auth/avatar"), multipart(png), session.token, {}, type);
        QCOMPARE(reply.status, 200);
        const QString path = str(reply.json, "avatar_url");
        QVERIFY(path.startsWith(QStringLiteral("/avatars/")));
        QCOMPARE(str(api().get(QStringLiteral("/auth/me"), session.token).json, "avatar"), path);
        // Fetched without a token, and the bytes must come back unchanged.
        const ApiReply image = api().get(path);
        QCOMPARE(image.status, 200);
        QCOMPARE(image.body, png);

        reply = api().send("POST", QStringLiteral("/auth/avatar"), multipart("GIF89a not allowed"), session.token, {}, type);
        QCOMPARE(reply.status, 400);

        // 18 bytes over the limit: 5242880 plus 10 filler bytes plus the signature. The signature
        // is valid, so only the size can be the reason for the refusal.
        const QByteArray huge = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5 * 1024 * 1024 + 10, 'x');
        reply = api().send("POST", QStringLiteral("/auth/avatar"), multipart(huge), session.token, {}, type);
        QCOMPARE(reply.status, 413);
        QCOMPARE(reply.detail(), QStringLiteral("图片不能超过 5MB"));
        QCOMPARE(str(api().get(QStringLiteral("/auth/me"), session.token).json, "avatar"), path);
    }
};

// Q_OBJECT in a .cpp file needs the moc include below, after the class, or the program does not
// link.
TALLYMERE_SERVER_TEST_MAIN(TestAuthContract)

#include "tst_auth_contract.moc"
