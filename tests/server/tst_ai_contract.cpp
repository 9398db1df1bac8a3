// The AI functions and the version record over HTTP: the rule-based reading
// of a bookkeeping line with the user's persons, categories and accounts;
// the daily, monthly and yearly reviews with the period's real figures; a
// configured AI endpoint (a scripted loopback server) answering first, and
// the rules taking over when it fails; GET /app/version with and without the
// release file; on both stores.

#include "server_suite.h"
#include "scripted_http_server.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace {

// Gives an empty string when the value is no object, lacks the key, or holds null or a number
// there. The type check comes before the read, so a reply of the wrong shape ends in a failed
// comparison instead of an exception. A missing field and a null one therefore look alike to the
// callers.
QString str(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

// ISO form, such as 2030-01-02, which is how the requests and replies here carry dates.
std::string day(const QDate &date)
{
    return date.toString(Qt::ISODate).toStdString();
}

// Truncating matters when a shorter text replaces a longer one, since no tail of the earlier file
// may stay behind. A short write counts as failure. The file closes when the function returns, so
// the content is on disk before the next request.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Wraps a text as a chat completion: the text sits in the message of the first entry of choices,
// the other fields being filler around it.
ScriptedHttpServer::Reply chatReply(const QString &content)
{
    return ScriptedHttpServer::json(
        200, {{"id", "chat-1"}, {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content.toStdString()}}}}}}});
}

} // namespace

// One server process serves the slots, which Qt Test runs in the order of declaration. They stay
// apart by registering users of their own and by removing the files they put into the shared data
// directory. The slot that needs tight limits starts a second server instead.
class TestAiContract : public QObject
{
    Q_OBJECT
public:
    explicit TestAiContract(Store store) : _store(store) {}

private:
    Store _store;
    // Started in initTestCase and stopped in cleanupTestCase; the slots between share it and its
    // data directory.
    ServerUnderTest _server;
    ApiTestClient &api() { return _server.api(); }

    // Path inside the data directory of the running server. Files written there take effect on the
    // next request, without a restart.
    QString dataFile(const QString &name) { return QDir(_server.process().dataDir()).filePath(name); }

    // Looks the id up by name and direction together, as income and expense categories share one
    // list. A name the user lacks gives an empty string, not a failed check.
    QString categoryId(const ApiTestClient::Session &me, const QString &name, const char *direction = "expense")
    {
        for (const Json &c : api().get(QStringLiteral("/transaction-categories/"), me.token).json) {
            if (str(c, "name") == name && str(c, "direction") == QLatin1String(direction))
                return str(c, "id");
        }
        return {};
    }

    // Returns the whole reply, not just the JSON, so that refusals can be checked by their status
    // as well.
    ApiReply parse(const ApiTestClient::Session &me, const QString &text)
    {
        return api().post(QStringLiteral("/ai/parse-transaction"), {{"text", text.toStdString()}}, me.token);
    }

private slots:
    void initTestCase()
    {
        qInfo() << "store:" << storeName(_store);
        bool skip = false;
        const QString error = _server.start(_store, skip);
        // Looked at before the error check: a store that can't be run here skips the tests with
        // the reason, while another start error fails them.
        if (skip)
            QSKIP(qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { _server.stop(); }

    // Persons and accounts are given by name because their ids exist only after the test has
    // created them. An amount of -1 stands for a reply without an amount, and an empty person or
    // account for none found.
    void parseByRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("person");
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<QString>("account");
        QTest::newRow("treat a friend") << "请张三吃饭300" << 300.0 << "expense" << "请客" << "张三" << 0 << "";
        // The line says 工资 but must land in the category 月薪, and 昨天 moves the date back by one
        // day.
        QTest::newRow("salary yesterday") << "昨天收到工资8000" << 8000.0 << "income" << "月薪" << "" << 1 << "";
        // In 一百二 the last digit counts tens, so the amount is 120 and not 102. The category is one
        // the user made, which the rules must find by its name.
        QTest::newRow("own category, Chinese numeral") << "买猫粮一百二" << 120.0 << "expense" << "猫粮" << "" << 0 << "";
        // 微信 matches the account created in the test, 午饭 must lead to 午餐, and 前天 means two days
        // back.
        QTest::newRow("named account") << "前天用微信付午饭25块" << 25.0 << "expense" << "午餐" << "" << 2 << "微信";
        // 李四 stands first in the text although 张三 is created first, so the expected first id shows
        // that the order of the text decides.
        QTest::newRow("two persons, no amount") << "和李四张三打车" << -1.0 << "expense" << "打车" << "李四" << 0 << "";
    }
    // No AI setting has been written when these rows run, so the rules must answer each of them.
    // Every row registers its own user and creates the same persons, category and account before
    // parsing, since the rules can match just what the user already has.
    void parseByRules()
    {
        QFETCH(QString, text);
        QFETCH(double, amount);
        QFETCH(QString, direction);
        QFETCH(QString, category);
        QFETCH(QString, person);
        QFETCH(int, daysAgo);
        QFETCH(QString, account);
        const auto me = api().registerUser(QStringLiteral("parse"));
        const QString zhang = api().createPerson(me, {{"name", "张三"}});
        const QString li = api().createPerson(me, {{"name", "李四"}});
        QCOMPARE(api().post(QStringLiteral("/transaction-categories/"), {{"name", "猫粮"}, {"direction", "expense"}},
                            me.token).status, 200);
        const ApiReply wechat = api().post(QStringLiteral("/accounts/"), {{"name", "微信"}, {"account_type", "wallet"}}, me.token);
        QCOMPARE(wechat.status, 200);
        const QString personId = person == u"张三" ? zhang : person == u"李四" ? li : QString();

        const ApiReply reply = parse(me, text);
        QCOMPARE(reply.status, 200);
        const Json &r = reply.json;
        QCOMPARE(str(r, "source"), QStringLiteral("rule"));
        // A line without an amount must give null; a zero would read as a real figure.
        if (amount < 0)
            QVERIFY(r["amount"].is_null());
        else
            QCOMPARE(r["amount"].get<double>(), amount);
        QCOMPARE(str(r, "direction"), direction);
        // The direction picks the list to search: the salary row looks for 月薪 among income, the
        // others search expenses.
        QCOMPARE(str(r, "category_id"), categoryId(me, category, direction.toLatin1().constData()));
        // Just the first id is compared, so the row with two persons says nothing about the length
        // of the list.
        if (personId.isEmpty())
            QCOMPARE(r["person_ids"].size(), std::size_t(0));
        else
            QCOMPARE(QString::fromStdString(r["person_ids"].at(0).get<std::string>()), personId);
        QCOMPARE(str(r, "date"), QString::fromStdString(day(QDate::currentDate().addDays(-daysAgo))));
        // Without a named account the field must be null or absent, which str turns into an empty
        // string.
        QCOMPARE(str(r, "account_id"), account.isEmpty() ? QString() : str(wechat.json, "id"));
    }

    // The first three calls carry a token and fail on the body: blank text, a number as text, an
    // array instead of an object. The last has a good body and no token, so its 401 comes from the
    // missing login.
    void parseRefusesBadInput()
    {
        const auto me = api().registerUser(QStringLiteral("parsebad"));
        QCOMPARE(parse(me, QStringLiteral("   ")).status, 400);
        QCOMPARE(api().post(QStringLiteral("/ai/parse-transaction"), {{"text", 300}}, me.token).status, 400);
        QCOMPARE(api().post(QStringLiteral("/ai/parse-transaction"), Json::array(), me.token).status, 400);
        QCOMPARE(api().post(QStringLiteral("/ai/parse-transaction"), {{"text", "午饭20"}}).status, 401);
    }

    // Sets up one user with known tasks and bookings, then checks that each review quotes the sums
    // of its own period.
    void reviewsUseThePeriodsFigures()
    {
        const auto me = api().registerUser(QStringLiteral("review"));
        const QDate today = QDate::currentDate();
        const QString wallet = str(api().post(QStringLiteral("/accounts/"), {{"name", "钱包"}}, me.token).json, "id");
        const QString friendId = api().createPerson(me, {{"name", "周七"}});
        // One task is completed and one stays open, both due today, so the daily review has to
        // name both kinds.
        const ApiReply done = api().post(QStringLiteral("/tasks/"), {{"title", "交房租"}, {"end_date", day(today)}}, me.token);
        QCOMPARE(api().put(QStringLiteral("/tasks/%1").arg(str(done.json, "id")), {{"status", "completed"}}, me.token).status, 200);
        QCOMPARE(api().post(QStringLiteral("/tasks/"), {{"title", "写方案"}, {"end_date", day(today)}}, me.token).status, 200);
        // Books income as well as expenses, depending on direction, and returns the HTTP status.
        // Each booking names the friend, which is why 周七 must turn up in the daily review.
        auto spend = [&](double amount, const char *direction, const QString &category, const QDate &date) {
            return api().post(QStringLiteral("/transactions/"),
                              {{"amount", amount}, {"direction", direction}, {"type", "daily"}, {"date", day(date)},
                               {"account_id", wallet.toStdString()}, {"category_id", category.toStdString()},
                               {"person_ids", {friendId.toStdString()}}},
                              me.token).status;
        };
        QCOMPARE(spend(35.5, "expense", categoryId(me, QStringLiteral("午餐")), today), 200);
        QCOMPARE(spend(8000, "income", categoryId(me, QStringLiteral("工资"), "income"), today), 200);
        // Outside the day and the month, inside the year (unless it is January).
        const QDate earlier = today.month() > 1 ? QDate(today.year(), 1, 1) : today;
        // In January this booking falls on today, so it belongs to the day's figures as well; the
        // check on the daily text below allows for that.
        QCOMPARE(spend(1000, "expense", categoryId(me, QStringLiteral("房租")), earlier), 200);

        // The request carries no date, yet the review must cover today.
        ApiReply reply = api().post(QStringLiteral("/ai/daily-summary"), Json(), me.token);
        QCOMPARE(reply.status, 200);
        QString content = str(reply.json, "content");
        QCOMPARE(str(reply.json, "source"), QStringLiteral("rule"));
        // Amounts appear with two decimals and a comma for thousands: 35.5 becomes ¥35.50 and 8000
        // becomes ¥8,000.00.
        QVERIFY2(content.contains(QStringLiteral("¥35.50")), qPrintable(content));
        QVERIFY2(content.contains(QStringLiteral("¥8,000.00")), qPrintable(content));
        QVERIFY2(content.contains(QStringLiteral("交房租")) && content.contains(QStringLiteral("写方案")), qPrintable(content));
        QVERIFY2(content.contains(QStringLiteral("周七")), qPrintable(content));
        // The booking from the start of the year must stay out of the daily review.
        if (earlier != today)
            QVERIFY2(!content.contains(QStringLiteral("¥1,000.00")), qPrintable(content));

        // The program sends the month without a year.
        reply = api().post(QStringLiteral("/ai/monthly-analysis?month=%1").arg(today.month()), Json(), me.token);
        QCOMPARE(reply.status, 200);
        content = str(reply.json, "content");
        QVERIFY2(content.contains(QStringLiteral("¥35.50")) && content.contains(QStringLiteral("¥8,000.00")), qPrintable(content));

        reply = api().post(QStringLiteral("/ai/yearly-report?year=%1").arg(today.year()), Json(), me.token);
        QCOMPARE(reply.status, 200);
        content = str(reply.json, "content");
        QVERIFY2(content.contains(QStringLiteral("¥8,000.00")), qPrintable(content));
        // The year's expenses added up: 35.50 today plus 1,000.00 for the rent. The sum is the
        // same in January, when both fall on one day.
        QVERIFY2(content.contains(QStringLiteral("¥1,035.50")), qPrintable(content));

        // A month out of range, a month that is no number and a year too far back are refused with
        // a message, not replaced by a default.
        for (const QString &bad : {QStringLiteral("/ai/monthly-analysis?month=13"), QStringLiteral("/ai/monthly-analysis?month=x"),
                                   QStringLiteral("/ai/yearly-report?year=1800")}) {
            reply = api().post(bad, Json(), me.token);
            QCOMPARE(reply.status, 400);
            QVERIFY(!reply.detail().isEmpty());
        }

        // Another user's review knows nothing of these records.
        const auto stranger = api().registerUser(QStringLiteral("review2"));
        reply = api().post(QStringLiteral("/ai/daily-summary"), Json(), stranger.token);
        QCOMPARE(reply.status, 200);
        // Checked first, because an empty text would pass the two checks after it.
        QVERIFY(!str(reply.json, "content").isEmpty());
        QVERIFY(!str(reply.json, "content").contains(QStringLiteral("交房租")));
        QVERIFY(!str(reply.json, "content").contains(QStringLiteral("¥35.50")));
    }

    // Walks one user through a good answer, a failing endpoint, an unusable answer, a setting that
    // is refused and no setting at all. Each new script for the chat path takes the place of the
    // one before, so the order of the steps matters.
    void configuredEndpointFirstThenRules()
    {
        const auto me = api().registerUser(QStringLiteral("aiuser"));
        const QString zhang = api().createPerson(me, {{"name", "张三"}});
        const QString lunch = categoryId(me, QStringLiteral("午餐"));
        ScriptedHttpServer ai;
        const QString chat = QStringLiteral("/v1/chat/completions");
        // The setting ends at the version part of the path; the server adds the rest, as the
        // scripted path shows.
        const Json config = {{"url", (ai.baseUrl() + QStringLiteral("/v1")).toStdString()},
                             {"model", "test-model"}, {"key", "test-key"}, {"timeout_seconds", 10}};
        QVERIFY(writeFile(dataFile(QStringLiteral("ai.json")), QByteArray::fromStdString(config.dump())));

        // The person is given by name and the category by id; the reply must hold ids for both.
        // The date is far from today, so finding it in the reply proves it came from the endpoint.
        const Json aiParse = {{"amount", 88}, {"direction", "expense"}, {"category_id", lunch.toStdString()},
                              {"person_ids", {"张三"}}, {"date", "2030-01-02"}, {"note", "和张三吃午饭"}};
        // The JSON comes inside a code fence, as chat models often write it, and the server has to
        // get it out.
        ai.on("POST", chat, chatReply(QStringLiteral("```json\n%1\n```").arg(QString::fromStdString(aiParse.dump()))));
        ApiReply reply = parse(me, QStringLiteral("中午和张三吃饭88"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "source"), QStringLiteral("ai"));
        QCOMPARE(reply.json["amount"].get<double>(), 88.0);
        QCOMPARE(str(reply.json, "category_id"), lunch);
        QVERIFY(reply.json["person_ids"] == Json::array({zhang.toStdString()}));
        QCOMPARE(str(reply.json, "date"), QStringLiteral("2030-01-02"));
        // One parse request makes one outside call.
        QCOMPARE(ai.count("POST", chat), 1);
        const ScriptedHttpServer::Request sent = ai.requestsFor("POST", chat).first();
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer test-key"));
        QCOMPARE(sent.json()["model"], Json("test-model"));
        // The user's line must reach the endpoint unchanged, whichever message carries it.
        QVERIFY(QString::fromStdString(sent.json()["messages"].dump()).contains(QStringLiteral("中午和张三吃饭88")));

        // A review is free text, so it is passed on as it stands, with no JSON expected.
        ai.on("POST", chat, chatReply(QStringLiteral("今天过得充实：写了方案，也照顾好了开销。")));
        reply = api().post(QStringLiteral("/ai/daily-summary"), Json(), me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "source"), QStringLiteral("ai"));
        QCOMPARE(str(reply.json, "content"), QStringLiteral("今天过得充实：写了方案，也照顾好了开销。"));

        // Any failure of the endpoint: the rules answer.
        ai.on("POST", chat, ScriptedHttpServer::json(500, {{"error", {{"message", "overloaded"}}}}));
        reply = parse(me, QStringLiteral("请张三吃饭300"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "source"), QStringLiteral("rule"));
        QCOMPARE(reply.json["amount"].get<double>(), 300.0);
        // Sent without a year, which the server must accept.
        reply = api().post(QStringLiteral("/ai/yearly-report"), Json(), me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "source"), QStringLiteral("rule"));
        QVERIFY(!str(reply.json, "content").isEmpty());

        // The status is 200 here, so the content alone makes the server turn to the rules. The
        // same kind of prose was a valid answer for the daily review.
        ai.on("POST", chat, chatReply(QStringLiteral("我不太明白。")));   // no JSON object in it
        QCOMPARE(str(parse(me, QStringLiteral("午饭20")).json, "source"), QStringLiteral("rule"));

        // A key must not travel in clear to another host: such a setting is not used.
        const int asked = ai.count("POST", chat);
        Json remote = config;
        // Only the address changes; the key stays in the setting, which is what makes the plain
        // connection unacceptable.
        remote["url"] = "http://ai.invalid/v1";
        QVERIFY(writeFile(dataFile(QStringLiteral("ai.json")), QByteArray::fromStdString(remote.dump())));
        QCOMPARE(str(parse(me, QStringLiteral("午饭20")).json, "source"), QStringLiteral("rule"));
        // Takes the setting away while the server runs: the rules must answer at once, and later
        // slots find no endpoint configured.
        QVERIFY(QFile::remove(dataFile(QStringLiteral("ai.json"))));
        QCOMPARE(str(parse(me, QStringLiteral("午饭20")).json, "source"), QStringLiteral("rule"));
        QCOMPARE(ai.count("POST", chat), asked);
        // The key went out in a request header above, but it must not show up in the server's log.
        QVERIFY(!_server.process().log().contains("test-key"));
    }

    // Outside calls hold one of a few shared slots (503 when all are
    // taken, instead of every worker waiting on the endpoint) and count
    // against the user's daily quota (429).
    void endpointCallsAreBounded()
    {
        QString error;
        // A second server with two AI calls a day and one slot, so that both limits are reached
        // with few requests and the shared server keeps its own.
        auto bounded = _server.startSibling({QStringLiteral("--ai-per-day"), QStringLiteral("2"),
                                             QStringLiteral("--blocking-slots"), QStringLiteral("1")},
                                            &error);
        QVERIFY2(bounded, qPrintable(error));
        ApiTestClient client(bounded->baseUrl());
        ScriptedHttpServer ai;
        const QString chat = QStringLiteral("/v1/chat/completions");
        // No key this time; the calls below still go out, so a key is optional for this endpoint.
        const Json config = {{"url", (ai.baseUrl() + QStringLiteral("/v1")).toStdString()},
                             {"model", "test-model"}, {"timeout_seconds", 20}};
        QVERIFY(writeFile(QDir(bounded->dataDir()).filePath(QStringLiteral("ai.json")),
                          QByteArray::fromStdString(config.dump())));
        const auto me = client.registerUser(QStringLiteral("quota"));

        // A slow answer holds the only slot ...
        ai.on("POST", chat, ScriptedHttpServer::json(200, {{"choices", Json::array({{{"message", {{"content", "慢"}}}}})}}, 3000));
        // The test client returns a finished reply and would block until the slow answer is there.
        // The plain network manager lets this request stay open while the next one is sent.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(bounded->baseUrl() + QStringLiteral("/ai/daily-summary")));
        request.setRawHeader("Authorization", "Bearer " + me.token.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Declared after the manager and so destroyed before it. The manager owns its replies, and
        // the other order would delete this one twice.
        std::unique_ptr<QNetworkReply> slow(network.post(request, QByteArray("{}")));
        // Waits until the endpoint has seen the request, because from then on the slot is surely
        // taken. Without the wait the second call could get the slot first. Waiting also runs the
        // event loop, which sends the request.
        QTRY_COMPARE_WITH_TIMEOUT(ai.count("POST", chat), 1, 10000);
        // ... so a second call meanwhile is told to come back later (on a
        // connection of its own: the held worker accepts none meanwhile).
        ApiTestClient fresh(bounded->baseUrl());
        const ApiReply busy = fresh.post(QStringLiteral("/ai/parse-transaction"), {{"text", "午饭20"}}, me.token);
        // A taken slot is reported to the user, unlike a failing endpoint, where the rules step
        // in.
        QCOMPARE(busy.status, 503);
        QVERIFY(!busy.detail().isEmpty());
        // The held request must still end well: the refused call beside it has no effect on it.
        QTRY_VERIFY_WITH_TIMEOUT(slow->isFinished(), 15000);
        QCOMPARE(slow->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

        // Two answers a day for this user: the busy one did not count.
        ai.on("POST", chat, chatReply(QStringLiteral("今天不错。")));
        // With a limit of two, the slow review was the first call and this is the second. The next
        // one is over the limit and gets 429; had the refused call counted, this one would already
        // fail.
        QCOMPARE(client.post(QStringLiteral("/ai/daily-summary"), Json(), me.token).status, 200);
        const ApiReply over = client.post(QStringLiteral("/ai/daily-summary"), Json(), me.token);
        QCOMPARE(over.status, 429);
        QVERIFY(!over.detail().isEmpty());
        // Another user has a quota of its own.
        const auto other = client.registerUser(QStringLiteral("quota"));
        // The first user's quota is used up at this point, so a 200 shows that calls are counted
        // per user.
        QCOMPARE(client.post(QStringLiteral("/ai/daily-summary"), Json(), other.token).status, 200);
    }

    // Goes through three states of the release file: absent, valid and broken. The server picks up
    // each change on the next request.
    void versionRecord()
    {
        const QString file = dataFile(QStringLiteral("version.json"));
        ApiReply reply = api().get(QStringLiteral("/app/version"));   // no token needed
        QCOMPARE(reply.status, 200);
        // Without a release file the server reports the version it was built with as both latest
        // and min, and forces no update.
        QCOMPARE(str(reply.json, "latest"), QStringLiteral(TALLYMERE_VERSION));
        QCOMPARE(str(reply.json, "min"), QStringLiteral(TALLYMERE_VERSION));
        QCOMPARE(reply.json["force"], Json(false));

        // The two versions differ, so mixing up latest and min would show. Address and size are
        // objects keyed by platform.
        const Json release = {{"latest", "0.7.0"}, {"min", "0.6.0"}, {"force", false}, {"notes", "修复若干问题"},
                              {"url", {{"linux", "https://example.com/Tallymere-0.7.0.tar.gz"}}},
                              {"size", {{"linux", 73400320}}}};
        QVERIFY(writeFile(file, QByteArray::fromStdString(release.dump())));
        reply = api().get(QStringLiteral("/app/version"));
        QCOMPARE(str(reply.json, "latest"), QStringLiteral("0.7.0"));
        QCOMPARE(str(reply.json, "min"), QStringLiteral("0.6.0"));
        QCOMPARE(str(reply.json, "notes"), QStringLiteral("修复若干问题"));
        QCOMPARE(str(reply.json["url"], "linux"), QStringLiteral("https://example.com/Tallymere-0.7.0.tar.gz"));
        QCOMPARE(reply.json["size"]["linux"].get<qint64>(), qint64(73400320));

        // A file that can't be parsed must not break the request; the answer falls back to the
        // built-in version, as with no file.
        QVERIFY(writeFile(file, "{not json"));
        reply = api().get(QStringLiteral("/app/version"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "latest"), QStringLiteral(TALLYMERE_VERSION));
        QVERIFY(QFile::remove(file));
    }
};

// The moc include after it is needed because the class with Q_OBJECT is defined in a source file,
// not in a header.
TALLYMERE_SERVER_TEST_MAIN(TestAiContract)

#include "tst_ai_contract.moc"
