// The service under attack: development mode only when asked for, SMS
// codes limited per phone and bound to their purpose, per-client budgets
// behind a trusted proxy, login throttling that cannot lock out the owner,
// sessions that end (logout, absolute lifetime, device deactivation),
// concurrent account edits that keep each other's columns, account deletion
// without leftovers, answers that cannot be sniffed or forge log lines, and
// slow outside calls (AI endpoint, SMS command) that leave the worker
// threads free. On both stores.

#include "raw_http.h"
#include "scripted_http_server.h"
#include "server_suite.h"

#include "store/database_config.h"
#include "store/sql_connection.h"
#include "util/timestamp.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

// Gives 11 digits: 158 and eight more, padded with zeros. The clock counts in steps of 10 ms and
// the counter moves by 7919 per call. If the clock part is 1234, the first call gives 15800001234
// and the next one in the same step gives 15800009153. Send and guess limits are kept per phone,
// so a new number starts with a clean count.
QString uniquePhone()
{
    static QAtomicInteger<int> counter;
    const qint64 n = (QDateTime::currentMSecsSinceEpoch() / 10 + counter.fetchAndAddRelaxed(7919)) % 100000000;
    return QStringLiteral("158%1").arg(n, 8, 10, QLatin1Char('0'));
}

// Gives an empty string when the answer is not an object, lacks the key or holds something other
// than text. A failed request thus shows up in the next comparison instead of as a JSON exception.
QString str(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

// Names the client address as a proxy would. It counts only on servers started with
// --trusted-proxy for the address the test connects from.
ApiTestClient::Headers from(const QByteArray &address)
{
    return {{"X-Forwarded-For", address}};
}

bool writeFile(const QString &path, const QByteArray &text, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    file.close();
    // The file is closed before it is made executable, so the script is complete when a server
    // runs it. The result also covers the change of permissions.
    return !executable
        || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Only the id varies. Two logins with different ids count as two devices although type and name
// are equal.
ApiTestClient::Headers deviceHeaders(const QByteArray &id)
{
    return {{"X-Device-Id", id}, {"X-Device-Type", "linux"}, {"X-Device-Name", "Studio"}};
}

} // namespace

// One server, started in initTestCase, serves the whole class. Tests that need other settings
// start a sibling process of their own. Since the main server's data lives on from test to test,
// each test makes its own users and phone numbers and does not depend on what earlier ones left
// behind.
class TestAbuse : public QObject
{
    Q_OBJECT
public:
    explicit TestAbuse(Store store) : _store(store) {}

private:
    Store _store;
    ServerUnderTest _server;
    ApiTestClient &api() { return _server.api(); }

    // Opens the way to the server's own data from the test process, to age sessions, read hashes
    // or count rows that no request shows. For SQLite this is the file in the server's data
    // directory, otherwise the database named by the URL.
    srv::DatabaseConfig databaseConfig()
    {
        if (_server.databaseUrl().isEmpty())
            return srv::DatabaseConfig::sqlite(QDir(_server.process().dataDir()).filePath(QStringLiteral("tallymere.db")));
        return srv::DatabaseConfig::fromUrl(_server.databaseUrl());
    }

    // In development mode the answer carries the code itself, and the tests read it from there in
    // place of a text message.
    ApiReply sendCode(ApiTestClient &client, const QString &phone, const char *purpose = "login",
                      const ApiTestClient::Headers &headers = {})
    {
        return client.post(QStringLiteral("/auth/sms/send"), {{"phone", phone.toStdString()}, {"purpose", purpose}},
                           {}, headers);
    }
    ApiReply smsLogin(const QString &phone, const QString &code)
    {
        return api().post(QStringLiteral("/auth/sms/login"), {{"phone", phone.toStdString()}, {"code", code.toStdString()}});
    }
    // Picks 000000 unless that is the real code, so the guess is wrong in every case.
    static QString wrongCode(const QString &code)
    {
        return code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
    }

private slots:
    void initTestCase()
    {
        qInfo() << "store:" << storeName(_store);
        bool skip = false;
        // With no wait between codes, several can be sent to one phone in a row. The limits per
        // hour still apply, as sendsLimitedPerHour shows.
        const QString error = _server.start(_store, skip, {QStringLiteral("--sms-resend-seconds"), QStringLiteral("0")});
        // start() returns a text for a store that is not installed too, so skip has to be looked
        // at before the error. A skip here leaves out the whole class for this store.
        if (skip)
            QSKIP(qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { _server.stop(); }

    void productionUnlessDevIsAsked()
    {
        ServerProcess::Options options;
        options.databaseUrl = _server.databaseUrl();
        options.dev = false;
        ServerProcess production(options);
        QVERIFY2(production.start(), qPrintable(production.errorString()));
        ApiTestClient client(production.baseUrl());
        const ApiReply reply = sendCode(client, uniquePhone());
        // Neither development mode nor an SMS command is set, so there is no way to deliver a
        // code. The server must say so with 503 and must not give the code away in the answer.
        QCOMPARE(reply.status, 503);
        QVERIFY(!reply.json.contains("code"));
        QVERIFY(!production.log().contains("DEVELOPMENT MODE"));
        // The same text must be present in the main server's log. Otherwise its absence above
        // would prove nothing.
        QVERIFY(_server.process().log().contains("DEVELOPMENT MODE"));

        // Handing codes out and sending them to phones exclude each other.
        options.dev = true;
        options.extraArguments = {QStringLiteral("--dev"), QStringLiteral("--sms-command"), QStringLiteral("/bin/true")};
        ServerProcess both(options);
        // The start itself must fail, and the reason must reach the error text, which is checked
        // for the word "exclude".
        QVERIFY(!both.start());
        QVERIFY2(both.errorString().contains(QStringLiteral("exclude")), qPrintable(both.errorString()));
    }

    // Needs a sibling with the standard wait, since the main server runs with a wait of 0. Using
    // up the code must not clear the record of when it was sent: if it did, anyone who signs in
    // could have the next message sent at once.
    void usedCodeDoesNotShortenTheWait()
    {
        QString error;
        auto standard = _server.startSibling({}, &error);   // one code a minute
        QVERIFY2(standard, qPrintable(error));
        ApiTestClient client(standard->baseUrl());
        const QString phone = uniquePhone();
        const ApiReply sent = sendCode(client, phone);
        QCOMPARE(sent.status, 200);
        QCOMPARE(client.post(QStringLiteral("/auth/sms/login"),
                             {{"phone", phone.toStdString()}, {"code", str(sent.json, "code").toStdString()}}).status, 200);
        const ApiReply again = sendCode(client, phone);
        QCOMPARE(again.status, 429);
        QVERIFY(!again.detail().isEmpty());
    }

    // Five codes go out and the sixth is refused with 429. A different phone is still served right
    // after, so the count belongs to the phone and not to the server as a whole.
    void sendsLimitedPerHour()
    {
        const QString phone = uniquePhone();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(sendCode(api(), phone).status, 200);
        const ApiReply refused = sendCode(api(), phone);
        QCOMPARE(refused.status, 429);
        QVERIFY(!refused.detail().isEmpty());
        QCOMPARE(sendCode(api(), uniquePhone()).status, 200);
    }

    // Two codes with five wrong guesses each make ten. The third code is guessed right and still
    // refused, which shows that asking for a new code does not reset the count. Only three codes
    // are sent, so the limit of five sends per hour does not come into play.
    void wrongGuessesCountAcrossCodes()
    {
        const QString phone = uniquePhone();
        for (int round = 0; round < 2; ++round) {
            const QString code = str(sendCode(api(), phone).json, "code");
            // Makes sure a code really came. With an empty one, the wrong guesses below would test
            // nothing.
            QCOMPARE(code.size(), 6);
            for (int i = 0; i < 5; ++i)
                QCOMPARE(smsLogin(phone, wrongCode(code)).status, 400);
        }
        // Ten wrong guesses on this phone within the hour: even the right
        // code of a fresh one is refused.
        const QString code = str(sendCode(api(), phone).json, "code");
        QCOMPARE(smsLogin(phone, code).status, 400);
    }

    // The purpose given when a code is sent is stored with it and checked when it is used. Each
    // crossing is tried once and refused with 400, then a bind code is used for binding and
    // accepted.
    void codesKeepToTheirPurpose()
    {
        const auto session = api().registerUser(QStringLiteral("bindme"));
        const QString phone = uniquePhone();
        // A sign-in code does not bind a phone ...
        QString code = str(sendCode(api(), phone, "login").json, "code");
        // The code travels in a header, while the body holds just the profile fields to change.
        ApiReply reply = api().patch(QStringLiteral("/auth/me"), {{"phone", phone.toStdString()}}, session.token,
                                     {{"X-Verification-Code", code.toUtf8()}});
        QCOMPARE(reply.status, 400);
        QVERIFY(!reply.detail().isEmpty());
        // ... and a binding code does not sign in.
        code = str(sendCode(api(), phone, "bind").json, "code");
        QCOMPARE(smsLogin(phone, code).status, 400);
        // Asks for a new code, so the result does not depend on what the refused sign-in did to
        // the one before.
        code = str(sendCode(api(), phone, "bind").json, "code");
        reply = api().patch(QStringLiteral("/auth/me"), {{"phone", phone.toStdString()}}, session.token,
                            {{"X-Verification-Code", code.toUtf8()}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json["user"], "phone"), phone);
    }

    // Ten wrong passwords from one address are answered with 401 and the eleventh try with 429.
    // The owner then signs in from another address with the right password. Blocking by account
    // name alone would fail that last step, and a stranger could keep the owner out.
    void loginThrottleCannotLockTheOwnerOut()
    {
        QString error;
        auto proxied = _server.startSibling({QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1")}, &error);
        QVERIFY2(proxied, qPrintable(error));
        ApiTestClient client(proxied->baseUrl());
        const auto victim = client.registerUser(QStringLiteral("victim"));
        const Json wrong = {{"username", victim.user["username"]}, {"password", "guess-000"}};
        for (int i = 0; i < 10; ++i)
            QCOMPARE(client.post(QStringLiteral("/auth/login"), wrong, {}, from("203.0.113.7")).status, 401);
        const ApiReply blocked = client.post(QStringLiteral("/auth/login"), wrong, {}, from("203.0.113.7"));
        QCOMPARE(blocked.status, 429);
        QVERIFY(!blocked.detail().isEmpty());
        // This is the default password of registerUser.
        const Json right = {{"username", victim.user["username"]}, {"password", "secret123"}};
        QCOMPARE(client.post(QStringLiteral("/auth/login"), right, {}, from("198.51.100.2")).status, 200);
    }

    // Checks limits that count per client address, first behind a trusted proxy and then without
    // one. Each SMS request uses a new phone number, so a refusal cannot come from the limit per
    // phone.
    void budgetsPerClient()
    {
        QString error;
        auto proxied = _server.startSibling({QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1"),
                                             QStringLiteral("--rate-scale"), QStringLiteral("1")},
                                            &error);
        QVERIFY2(proxied, qPrintable(error));
        ApiTestClient client(proxied->baseUrl());
        for (int i = 0; i < 5; ++i)
            QCOMPARE(sendCode(client, uniquePhone(), "login", from("203.0.113.9")).status, 200);
        const ApiReply refused = sendCode(client, uniquePhone(), "login", from("203.0.113.9"));
        QCOMPARE(refused.status, 429);
        QVERIFY(!refused.detail().isEmpty());
        // Another client behind the same proxy has its own budget.
        QCOMPARE(sendCode(client, uniquePhone(), "login", from("198.51.100.20")).status, 200);

        const Json feedback = {{"content", "很好用"}, {"category", "other"}};
        // Feedback has its own limit: ten are taken and the eleventh is refused. The address
        // differs from the one used up above, so the two counts do not mix.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(client.post(QStringLiteral("/feedback"), feedback, {}, from("203.0.113.10")).status, 200);
        QCOMPARE(client.post(QStringLiteral("/feedback"), feedback, {}, from("203.0.113.10")).status, 429);

        // Without a trusted proxy the header is the client's own word and
        // changes nothing.
        auto direct = _server.startSibling({QStringLiteral("--rate-scale"), QStringLiteral("1")}, &error);
        QVERIFY2(direct, qPrintable(error));
        ApiTestClient plain(direct->baseUrl());
        for (int i = 0; i < 5; ++i) {
            const QByteArray spoofed = "192.0.2." + QByteArray::number(i + 1);
            QCOMPARE(sendCode(plain, uniquePhone(), "login", from(spoofed)).status, 200);
        }
        QCOMPARE(sendCode(plain, uniquePhone(), "login", from("192.0.2.99")).status, 429);
    }

    // Signs one account in on two devices and logs the first one out. Its token must fail for
    // reading and also for refreshing, or a logged-out session could renew itself. The second
    // device's token goes on working, and a logout without a token is answered with 401.
    void logoutEndsThisSessionOnly()
    {
        const QString name = ApiTestClient::uniqueName(QStringLiteral("out"));
        const Json credentials = {{"username", name.toStdString()}, {"password", "secret123"}};
        const QString one = str(api().post(QStringLiteral("/auth/register"), credentials, {}, deviceHeaders("one")).json, "token");
        const QString two = str(api().post(QStringLiteral("/auth/login"), credentials, {}, deviceHeaders("two")).json, "token");
        QCOMPARE(api().post(QStringLiteral("/auth/logout"), Json(), one).status, 200);
        QCOMPARE(api().get(QStringLiteral("/auth/me"), one).status, 401);
        QCOMPARE(api().post(QStringLiteral("/auth/refresh"), Json(), one).status, 401);
        QCOMPARE(api().get(QStringLiteral("/auth/me"), two).status, 200);
        QCOMPARE(api().post(QStringLiteral("/auth/logout"), Json()).status, 401);
    }

    void sessionsEndAfterTheirLifetime()
    {
        const auto session = api().registerUser(QStringLiteral("old"));
        // One day in microseconds, the unit of nowMicros(). The LL suffix makes the product 64
        // bits wide, as 86400000000 does not fit into 32.
        const qint64 day = 24LL * 3600 * 1000000;
        {
            // The block closes the direct connection before the next request goes to the server,
            // so the two do not meet on the database.
            srv::SqlConnection db(databaseConfig());
            // Moves the start of the session back 89 days, which saves waiting. The row is found
            // by user, and this user has just one session.
            db.exec(QStringLiteral("UPDATE auth_tokens SET session_started_at = ? WHERE user_id = ?"),
                    {srv::Timestamp::format(srv::Timestamp::nowMicros() - 89 * day), session.userId});
        }
        // Refreshing does not start the session anew.
        const ApiReply refreshed = api().post(QStringLiteral("/auth/refresh"), Json(), session.token);
        QCOMPARE(refreshed.status, 200);
        const auto expires = srv::Timestamp::parse(str(refreshed.json, "expires_at"));
        QVERIFY(expires);
        // A refreshed session that began 89 days ago may end less than two days from now. If
        // refreshing set a new start, the expiry would lie much further ahead and this would fail.
        QVERIFY(*expires < srv::Timestamp::nowMicros() + 2 * day);
        {
            // At 91 days the session is over, even with the token that the refresh has just handed
            // out. The two steps together place the limit between 89 and 91 days.
            srv::SqlConnection db(databaseConfig());
            db.exec(QStringLiteral("UPDATE auth_tokens SET session_started_at = ? WHERE user_id = ?"),
                    {srv::Timestamp::format(srv::Timestamp::nowMicros() - 91 * day), session.userId});
        }
        QCOMPARE(api().get(QStringLiteral("/auth/me"), str(refreshed.json, "token")).status, 401);
    }

    // A registration without device headers must still create a device, because deactivating a
    // device is the way to end a session from elsewhere. The second login names a device, so the
    // list holds two. Deactivating the first ends its token and leaves the other one valid.
    void everyTokenHasADevice()
    {
        const QString name = ApiTestClient::uniqueName(QStringLiteral("nodev"));
        const Json credentials = {{"username", name.toStdString()}, {"password", "secret123"}};
        const ApiReply bare = api().post(QStringLiteral("/auth/register"), credentials);
        QCOMPARE(bare.status, 200);
        const QString bareDevice = str(bare.json["device"], "id");
        QVERIFY(!bareDevice.isEmpty());
        const QString other = str(api().post(QStringLiteral("/auth/login"), credentials, {}, deviceHeaders("desk")).json, "token");
        // QCOMPARE wants the same type on both sides, and size() of the JSON value is a
        // std::size_t.
        QCOMPARE(api().get(QStringLiteral("/auth/devices"), other).json.size(), std::size_t(2));
        QCOMPARE(api().post(QStringLiteral("/auth/devices/%1/deactivate").arg(bareDevice), Json(), other).status, 200);
        QCOMPARE(api().get(QStringLiteral("/auth/me"), str(bare.json, "token")).status, 401);
        QCOMPARE(api().get(QStringLiteral("/auth/me"), other).status, 200);
    }

    // A profile edit that waits for a row lock while the password changes
    // must not write the old password hash back.
    void profileEditKeepsAConcurrentPasswordChange()
    {
        if (_store != Store::Postgres)
            QSKIP("needs row locks another connection can hold (PostgreSQL)");
        const auto session = api().registerUser(QStringLiteral("race"));
        const QString name = str(session.user, "username");
        srv::SqlConnection db(databaseConfig());
        // Reads the hash the account has now. It serves only for the check below that both
        // accounts have one.
        const QString newHash = db.exec(QStringLiteral("SELECT password_hash FROM users WHERE id = ?"),
                                        {session.userId}).scalar().toString();
        // The hash of a password set elsewhere: take the one of a second
        // account whose password is known.
        const auto donor = api().registerUser(QStringLiteral("donor"), QStringLiteral("other-pass-9"));
        const QString donorHash = db.exec(QStringLiteral("SELECT password_hash FROM users WHERE id = ?"),
                                          {donor.userId}).scalar().toString();
        QVERIFY(!newHash.isEmpty() && !donorHash.isEmpty());

        db.begin(true);
        // Locks the user's row until the commit. The profile edit sent next has to wait for it,
        // which fixes the order of the two changes.
        db.exec(QStringLiteral("SELECT id FROM users WHERE id = ? FOR UPDATE"), {session.userId});
        // ApiTestClient would wait for the answer, and the answer cannot come before the commit
        // further down. This request is therefore sent without waiting.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(_server.process().baseUrl() + QStringLiteral("/auth/me")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer " + session.token.toUtf8());
        std::unique_ptr<QNetworkReply> reply(
            network.sendCustomRequest(request, "PATCH", QByteArray(R"({"nickname":"并发"})")));
        // Wait until the edit is blocked on the row lock.
        QTRY_VERIFY_WITH_TIMEOUT(db.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity "
                                                        "WHERE wait_event_type = 'Lock' AND datname = current_database() "
                                                        "AND pid <> pg_backend_pid()"))
                                         .scalar()
                                         .toInt() > 0,
                                 4000);
        // Changes the password on the connection that holds the lock, while the edit is still
        // waiting. The commit then releases the row and lets the edit go on.
        db.exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {donorHash, session.userId});
        db.commit();
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

        // Signing in with the donor's password works only if the copied hash is still there. An
        // edit that wrote back every column as it was read before would have restored the old one.
        // The nickname check below shows that the edit was not lost either.
        QCOMPARE(api().post(QStringLiteral("/auth/login"),
                            {{"username", name.toStdString()}, {"password", "other-pass-9"}}).status, 200);
        QCOMPARE(str(api().get(QStringLiteral("/auth/me"), session.token).json, "nickname"), QStringLiteral("并发"));
    }

    // Signing in by SMS with an unknown phone creates the account, so the user, a token, a device
    // and code rows exist before the deletion.
    void deletionLeavesNothingOfTheUser()
    {
        const QString phone = uniquePhone();
        const ApiReply login = smsLogin(phone, str(sendCode(api(), phone).json, "code"));
        QCOMPARE(login.status, 200);
        const QString token = str(login.json, "token");
        const QString userId = str(login.json["user"], "id");
        {
            // Adds a reminder row straight into the table, so there is something to delete in it.
            // The task id is just a text for this purpose.
            srv::SqlConnection db(databaseConfig());
            db.exec(QStringLiteral("INSERT INTO reminder_acks (user_id, task_id, reminder_at, acknowledged_at) "
                                   "VALUES (?, 't1', ?, ?)"),
                    {userId, srv::Timestamp::now(), srv::Timestamp::now()});
        }
        // The first code was used up by signing in, so the deletion is confirmed with a new one.
        const QString code = str(sendCode(api(), phone).json, "code");
        QCOMPARE(api().del(QStringLiteral("/auth/me"), token, {{"X-Verification-Code", code.toUtf8()}}).status, 200);
        srv::SqlConnection db(databaseConfig());
        for (const char *table : {"users", "auth_tokens", "devices", "reminder_acks", "persons", "tasks"}) {
            // The users table holds the id in its own key column, the others point to it by
            // user_id. Table and column names cannot be bound as parameters, so they are put into
            // the text from this fixed list. The user id is bound.
            const QString column = QString::fromLatin1(table) == u"users" ? QStringLiteral("id") : QStringLiteral("user_id");
            QCOMPARE(db.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(QString::fromLatin1(table), column),
                             {userId}).scalar().toInt(), 0);
        }
        // Codes belong to a phone and not to a user id, so they need a query of their own.
        QCOMPARE(db.exec(QStringLiteral("SELECT COUNT(*) FROM sms_codes WHERE phone = ?"), {phone}).scalar().toInt(), 0);
    }

    // Signing in with one code from several connections at once: the code
    // is used up by exactly one of them.
    void simultaneousChecksOfOneCodeLetOneIn()
    {
        const QString phone = uniquePhone();
        const QString code = str(sendCode(api(), phone).json, "code");
        QCOMPARE(code.size(), 6);
        const QByteArray body = QByteArray::fromStdString(
            Json{{"phone", phone.toStdString()}, {"code", code.toStdString()}}.dump());
        QNetworkAccessManager network;   // six connections to one host at once
        // Declared after the manager, so the replies are destroyed first. The manager is also
        // their parent and would otherwise delete them a second time.
        std::vector<std::unique_ptr<QNetworkReply>> replies;
        for (int i = 0; i < 6; ++i) {
            QNetworkRequest request(QUrl(_server.process().baseUrl() + QStringLiteral("/auth/sms/login")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            replies.emplace_back(network.post(request, body));
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.begin(), replies.end(),
                                             [](const auto &reply) { return reply->isFinished(); }),
                                 20000);
        QList<int> statuses;
        for (const auto &reply : replies)
            statuses.append(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        // Exactly one sign-in passes and the other five get the ordinary refusal. Checking the
        // code and marking it as used must therefore be one step in the database. A server error
        // or a time-out among the six would also break these counts.
        QCOMPARE(statuses.count(200), 1);
        QCOMPARE(statuses.count(400), 5);
    }

    // Outside calls run on a pool of their own: with the only worker
    // thread's pool slots taken by a stalled AI endpoint or a slow SMS
    // command, plain requests are still answered before those calls end.
    void slowOutsideCallsLeaveWorkersFree_data()
    {
        QTest::addColumn<bool>("sms");
        QTest::newRow("AI endpoint") << false;
        QTest::newRow("SMS command") << true;
    }
    void slowOutsideCallsLeaveWorkersFree()
    {
        QFETCH(bool, sms);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        ScriptedHttpServer ai;
        const QString chat = QStringLiteral("/v1/chat/completions");
        ScriptedHttpServer::Reply stalled = ScriptedHttpServer::json(200, {{"choices", Json::array()}});
        stalled.stallAfter = 0;   // the endpoint never answers; the call ends at its time-out
        ai.on("POST", chat, stalled);
        // Each run of the SMS command leaves a file, then takes its time.
        const QString command = scratch.filePath(QStringLiteral("slow-sms"));
        // The script reads its input to the end, then creates a file named after itself and its
        // process id, so each run leaves a mark of its own. After that it sleeps for 4 seconds.
        QVERIFY(writeFile(command, "#!/bin/sh\ncat >/dev/null\ntouch \"$0.$$\"\nsleep 4\n", true));
        // Counts the outside calls that have begun, by the marks of the script or by the requests
        // that reached the scripted endpoint. The script's own name has no dot after it and does
        // not match the pattern.
        const auto started = [&] {
            return sms ? int(QDir(scratch.path()).entryList({QStringLiteral("slow-sms.*")}, QDir::Files).size())
                       : ai.count("POST", chat);
        };

        // One worker thread makes any blocking visible, because nobody else could answer. Two
        // slots for outside calls are just enough for the two slow requests.
        QStringList arguments = {QStringLiteral("--threads"), QStringLiteral("1"),
                                 QStringLiteral("--blocking-slots"), QStringLiteral("2")};
        if (sms)
            arguments << QStringLiteral("--sms-command") << command;
        QString error;
        auto server = _server.startSibling(arguments, &error);
        QVERIFY2(server, qPrintable(error));
        // The scripted endpoint does not answer, so the AI call ends through this limit of 4
        // seconds. The server adds /chat/completions to the URL, which gives the path the script
        // listens on.
        const Json config = {{"url", (ai.baseUrl() + QStringLiteral("/v1")).toStdString()},
                             {"model", "test-model"}, {"timeout_seconds", 4}};
        // The data directory is known only once the process exists, so the file is written while
        // the server is already running. It is there before the first AI request.
        QVERIFY(writeFile(QDir(server->dataDir()).filePath(QStringLiteral("ai.json")),
                            QByteArray::fromStdString(config.dump())));
        ApiTestClient client(server->baseUrl());
        const auto me = client.registerUser(QStringLiteral("slow"));

        QNetworkAccessManager network;
        std::vector<std::unique_ptr<QNetworkReply>> slow;
        for (int i = 0; i < 2; ++i) {
            const QString path = sms ? QStringLiteral("/auth/sms/send") : QStringLiteral("/ai/daily-summary");
            QNetworkRequest request(QUrl(server->baseUrl() + path));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            request.setRawHeader("Authorization", "Bearer " + me.token.toUtf8());
            // Every SMS request gets a new phone, so neither is held back by the limits per phone.
            const Json body = sms ? Json{{"phone", uniquePhone().toStdString()}, {"purpose", "login"}} : Json::object();
            slow.emplace_back(network.post(request, QByteArray::fromStdString(body.dump())));
        }
        // Waits until both calls are really under way. Without this, the plain requests might be
        // answered before the slots are taken and would show nothing.
        QTRY_COMPARE_WITH_TIMEOUT(started(), 2, 10000);

        // Both calls are under way; the one worker thread still answers.
        ApiTestClient fresh(server->baseUrl());
        QCOMPARE(fresh.get(QStringLiteral("/tasks"), me.token).status, 200);
        QCOMPARE(fresh.get(QStringLiteral("/app/version")).status, 200);
        // Both slow calls must still be open at this point. This proves that the plain requests
        // were answered during them and not after them.
        QVERIFY(!slow[0]->isFinished());
        QVERIFY(!slow[1]->isFinished());
        // A third outside call meanwhile finds the pool full.
        const ApiReply busy = sms ? sendCode(fresh, uniquePhone())
                                  : fresh.post(QStringLiteral("/ai/daily-summary"), Json::object(), me.token);
        // A full pool is reported at once with 503 and a reason. The request is not queued behind
        // the slow calls.
        QCOMPARE(busy.status, 503);
        QVERIFY(!busy.detail().isEmpty());

        // The slow calls then end with their own answers.
        QTRY_VERIFY_WITH_TIMEOUT(slow[0]->isFinished() && slow[1]->isFinished(), 20000);
        for (const auto &reply : slow)
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The AI call ran into its time-out, yet the user gets a summary. Its source is "rule",
        // which tells that it was made without the endpoint.
        if (!sms)
            QCOMPARE(str(Json::parse(slow[0]->readAll().toStdString()), "source"), QStringLiteral("rule"));
    }

    // Answers on one connection keep the order of its requests, also when
    // the first one finishes later on a pool (a password hash).
    void answersKeepTheirRequestsOrder()
    {
        const QByteArray name = ApiTestClient::uniqueName(QStringLiteral("order")).toUtf8();
        const QByteArray body = QByteArray::fromStdString(
            Json{{"username", name.toStdString()}, {"password", "secret123"}}.dump());
        RawHttp raw;
        QVERIFY(raw.connectTo(_server.process().port()));
        // Both requests go out in one write, before any answer has been read. The content length
        // has to be the exact number of bytes, because the next request begins right behind the
        // body.
        raw.send("POST /auth/register HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body
                 + "GET /nothing-here HTTP/1.1\r\nHost: x\r\n\r\n");
        // readAnswer takes just the first answer and keeps the rest in its buffer, so the second
        // call below finds the next one even if both arrived together. The name in the body shows
        // that the first answer belongs to the registration.
        const QByteArray first = raw.readAnswer();
        QCOMPARE(RawHttp::status(first), 200);
        QVERIFY2(RawHttp::body(first).contains(name), first.constData());
        QCOMPARE(RawHttp::status(raw.readAnswer()), 404);
    }

    // Every connection to PostgreSQL ends with a restart of the database:
    // the requests after it reconnect and are answered, reads and writes,
    // on every worker thread.
    void databaseRestartIsSurvived()
    {
        if (_store != Store::Postgres)
            QSKIP("needs a database server to restart (PostgreSQL)");
        QString error;
        // Gives the cluster that initTestCase already started for this store, so the restart hits
        // the database of the running server.
        PostgresCluster *cluster = sharedCluster(&error);
        QVERIFY2(cluster, qPrintable(error));
        const auto me = api().registerUser(QStringLiteral("restart"));
        // A request before the restart makes sure that the server has an open connection to lose.
        QCOMPARE(api().get(QStringLiteral("/tasks"), me.token).status, 200);

        QVERIFY2(cluster->restart(), qPrintable(cluster->errorString()));
        // More requests than worker threads, each on a connection of its
        // own, so every worker meets its broken connection.
        for (int i = 0; i < 6; ++i) {
            // A new client has a network manager of its own and so opens a new connection instead
            // of using the last one again.
            ApiTestClient client(_server.process().baseUrl());
            const ApiReply read = client.get(QStringLiteral("/tasks"), me.token);
            // The message names the round and the status, so a failure shows which request met the
            // broken connection.
            QVERIFY2(read.status == 200, qPrintable(QStringLiteral("read %1: %2").arg(i).arg(read.status)));
            const ApiReply write = client.post(QStringLiteral("/tasks"), {{"title", "重连后"}}, me.token);
            QVERIFY2(write.status == 200, qPrintable(QStringLiteral("write %1: %2").arg(i).arg(write.status)));
        }
        // Six writes must give six tasks. A lost write would leave fewer, and one carried out
        // twice while reconnecting would leave more.
        QCOMPARE(api().get(QStringLiteral("/tasks"), me.token).json.size(), std::size_t(6));
    }

    void answersAreNotSniffedAndLogLinesNotForged()
    {
        RawHttp raw;
        QVERIFY(raw.connectTo(_server.process().port()));
        raw.send("GET /app/version HTTP/1.1\r\nHost: x\r\n\r\n");
        const QByteArray answer = raw.readAnswer();
        QCOMPARE(RawHttp::status(answer), 200);
        // Header names may be written in any case, so the answer is put into lower case before the
        // search.
        QVERIFY2(answer.toLower().contains("x-content-type-options: nosniff"), answer.constData());

        // %0A stands for a line break and %20 for a space. Written to the log as decoded, this
        // path would start a new line that looks like a normal entry for another request.
        QCOMPARE(api().get(QStringLiteral("/nothing%0A2030-01-01T00:00:00Z%20GET%20/forged%20200%201ms")).status, 404);
        const QByteArray log = _server.process().log();
        // The line break must appear in the log as the four characters \x0a. Together with the
        // next check this shows that the path was logged, but inside one line.
        QVERIFY(log.contains("\\x0a"));
        QVERIFY(!log.contains("\n2030-01-01T00:00:00Z GET /forged"));
    }
};

// Both stores are run in one program, each with a new test object and a new server. The shared
// cluster is stopped after the last run.
TALLYMERE_SERVER_TEST_MAIN(TestAbuse)

#include "tst_abuse.moc"
