// Configuration of the AI endpoint, the shapes of its requests and replies,
// and the checks an AI answer passes before it reaches the user.
#include "logic/ai_endpoint.h"
#include "logic/ai_prompts.h"
#include "logic/category_tree.h"

#include <QtTest>

using logic::Json;

namespace {

// Fixed data for the parse tests: a set date, so that fallback dates can be compared exactly, and
// a few known ids. Ids such as "p404" and "a9" are absent on purpose and stand for ones an AI made
// up.
logic::ParseContext context()
{
    logic::ParseContext c;
    c.today = QDate(2024, 3, 13);
    c.categories = logic::systemCategories();
    c.persons = Json::array({Json{{"id", "p1"}, {"name", "张三"}}, Json{{"id", "p2"}, {"name", "李四"}}});
    c.accounts = Json::array({Json{{"id", "a1"}, {"name", "微信钱包"}}});
    return c;
}

} // namespace

// Calls the logic functions directly with text and JSON, so no server or network is involved. The
// slots share nothing but context(), which builds a new value per call, and can run in any order.
class TstLogicAiEndpoint : public QObject {
    Q_OBJECT

private slots:
    void configFromEnvironment()
    {
        // Starts out empty and does not read the machine's own variables, so a real setting there
        // cannot change the result.
        QProcessEnvironment env;
        QVERIFY(!logic::aiConfigFromEnvironment(env));
        env.insert("TALLYMERE_AI_URL", "https://ai.example.com/v1/");
        QVERIFY(!logic::aiConfigFromEnvironment(env));  // no model
        env.insert("TALLYMERE_AI_MODEL", "chat-small");
        env.insert("TALLYMERE_AI_KEY", "sk-secret-123");
        env.insert("TALLYMERE_AI_TIMEOUT", "30");
        const auto config = logic::aiConfigFromEnvironment(env);
        QVERIFY(config);
        QCOMPARE(config->model, QStringLiteral("chat-small"));
        QCOMPARE(config->timeoutSeconds, 30);
        QCOMPARE(logic::aiConfigProblem(*config), QString());
        // The trailing slash of "/v1/" must not be doubled when the path is appended.
        QCOMPARE(logic::chatCompletionsUrl(*config), QUrl("https://ai.example.com/v1/chat/completions"));
        // The description may name the host but must not contain the key, so that it can be shown
        // or logged.
        const QString described = logic::describeAiConfig(*config);
        QVERIFY(described.contains("ai.example.com"));
        QVERIFY(!described.contains("sk-secret"));
    }

    void configFromFile()
    {
        // The settings sit under "ai", and the URL already ends in the full path;
        // chatCompletionsUrl has to leave it as it is instead of appending the path again.
        const auto nested = logic::aiConfigFromJson(
            Json{{"ai", {{"url", "http://127.0.0.1:8080/v1/chat/completions"}, {"model", "local"}}}});
        QVERIFY(nested);
        QCOMPARE(logic::chatCompletionsUrl(*nested), QUrl("http://127.0.0.1:8080/v1/chat/completions"));
        QCOMPARE(logic::aiConfigProblem(*nested), QString());
        QVERIFY(!logic::aiConfigFromJson(Json{{"url", "https://x"}}));
    }

    // Plain http is accepted for loopback addresses, where nothing leaves the machine; to a remote
    // host it would send the key and the texts unencrypted. A password inside the URL is refused
    // even with https.
    void unsafeEndpointsAreRefused_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("usable");
        QTest::newRow("https") << "https://ai.example.com/v1" << true;
        QTest::newRow("http to loopback") << "http://localhost:11434/v1" << true;
        QTest::newRow("http to ::1") << "http://[::1]:8000/v1" << true;
        QTest::newRow("http to a remote host") << "http://ai.example.com/v1" << false;
        QTest::newRow("credentials in the URL") << "https://user:pw@ai.example.com/v1" << false;
        QTest::newRow("another scheme") << "ftp://ai.example.com" << false;
        QTest::newRow("not a URL") << "ai example" << false;
    }
    void unsafeEndpointsAreRefused()
    {
        QFETCH(QString, url);
        QFETCH(bool, usable);
        // An empty problem text means usable. The braces fill URL, model, key and timeout by
        // position, so a change in the order of the fields would alter this test.
        QCOMPARE(logic::aiConfigProblem({url, "m", "k", 60}).isEmpty(), usable);
    }

    void requestShape()
    {
        const logic::AiEndpointConfig config{"https://ai.example.com/v1", "chat-small", "sk-1", 60};
        const auto headers = logic::chatRequestHeaders(config);
        QCOMPARE(headers.size(), size_t(2));
        QCOMPARE(headers[1].second, QByteArray("Bearer sk-1"));
        // Without a key there is no Authorization header at all, which leaves one header of the
        // two; a local endpoint may need no key.
        QCOMPARE(logic::chatRequestHeaders({"http://localhost/v1", "m", "", 60}).size(), size_t(1));
        const Json body = logic::chatRequestBody(config, "系统", "用户");
        QCOMPARE(body["model"], Json("chat-small"));
        // The extra parentheses are needed: QCOMPARE is a macro and would split its arguments at
        // the commas inside the braces.
        QCOMPARE(body["messages"][0], (Json{{"role", "system"}, {"content", "系统"}}));
        QCOMPARE(body["messages"][1], (Json{{"role", "user"}, {"content", "用户"}}));
    }

    // Content may be plain text, which is trimmed, or a list of parts, which are joined without a
    // separator: "A" and "B" give "AB". An error object, an empty list of choices and a page that
    // is not JSON give no value.
    void replyContent()
    {
        QCOMPARE(logic::chatReplyContent(R"({"choices":[{"message":{"role":"assistant","content":" 好的 "}}]})"),
                 std::optional<QString>("好的"));
        QCOMPARE(logic::chatReplyContent(
                     R"({"choices":[{"message":{"content":[{"type":"text","text":"A"},{"type":"text","text":"B"}]}}]})"),
                 std::optional<QString>("AB"));
        QCOMPARE(logic::chatReplyContent(R"({"error":{"message":"quota"}})"), std::nullopt);
        QCOMPARE(logic::chatReplyContent(R"({"choices":[]})"), std::nullopt);
        QCOMPARE(logic::chatReplyContent("<html>"), std::nullopt);
    }

    // The prompt leaves the machine, so it carries just the persons the sentence mentions: 张三 goes
    // out with his id, 李四 does not appear.
    void parsePromptSendsOnlyNamedPersons()
    {
        const QString prompt = logic::parseUserPrompt("请张三吃饭300", context());
        QVERIFY(prompt.contains("p1=张三"));
        QVERIFY(!prompt.contains("李四"));
        QVERIFY(prompt.contains("sys-exp-dining-groceries=餐饮 · 买菜(expense)"));
        QVERIFY(prompt.contains("2024-03-13"));
    }

    void aiParseAnswersAreChecked()
    {
        // The code fence is removed and the amount "300" becomes the number 300. Of the persons,
        // p1 is kept, p404 is dropped as unknown and the name 李四 is turned into p2; person_id
        // repeats the first of the list.
        const auto good = logic::readAiParseReply(
            "```json\n{\"amount\": \"300\", \"direction\": \"expense\", \"category_id\": \"sys-exp-social-treat\","
            " \"person_ids\": [\"p1\", \"p404\", \"李四\"], \"account_id\": \"a1\", \"date\": \"2024-03-12\","
            " \"note\": \"请张三吃饭\"}\n```",
            context());
        QVERIFY(good);
        QCOMPARE((*good)["amount"], Json(300.0));
        QCOMPARE((*good)["category_id"], Json("sys-exp-social-treat"));
        QCOMPARE((*good)["person_ids"], Json::array({"p1", "p2"}));
        QCOMPARE((*good)["person_id"], Json("p1"));
        QCOMPARE((*good)["account_id"], Json("a1"));
        QCOMPARE((*good)["date"], Json("2024-03-12"));
        QCOMPARE((*good)["source"], Json("ai"));

        // A category of the other direction, an unknown account and an
        // impossible date are dropped; a category may be given by name.
        const auto odd = logic::readAiParseReply(
            R"({"amount": 8000, "direction": "income", "category_id": "sys-exp-dining", "category": "月薪",
                "account_id": "a9", "date": "2024-13-01"})",
            context());
        QVERIFY(odd);
        // The expense id does not fit an income, so the name 月薪 decides. Month 13 does not exist,
        // and the date falls back to the context's day.
        QCOMPARE((*odd)["category_id"], Json("sys-inc-salary-monthly"));
        QVERIFY((*odd)["account_id"].is_null());
        QCOMPARE((*odd)["date"], Json("2024-03-13"));

        // Here the whole answer is rejected, not repaired: text without JSON, an amount below
        // zero, and a list where an object is expected.
        QVERIFY(!logic::readAiParseReply("抱歉，我无法理解。", context()));
        QVERIFY(!logic::readAiParseReply(R"({"amount": -5, "note": "x"})", context()));
        QVERIFY(!logic::readAiParseReply(R"([1, 2])", context()));
    }

    // Fences and outer blanks are removed first, so an answer of spaces counts as none. An
    // overlong one is cut, not refused: 5,000 characters become 4,000.
    void summaryAnswer()
    {
        QCOMPARE(logic::readAiSummaryReply("```\n今天过得充实。\n```"), std::optional<QString>("今天过得充实。"));
        QCOMPARE(logic::readAiSummaryReply("   "), std::nullopt);
        QCOMPARE(logic::readAiSummaryReply(QString(5000, u'好'))->size(), 4000);
    }
};

QTEST_APPLESS_MAIN(TstLogicAiEndpoint)
#include "tst_logic_ai_endpoint.moc"
