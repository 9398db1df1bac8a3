// Money over HTTP: the built-in category tree and the user's own
// categories, accounts with balances from their initial date, statements
// with running balances and transfers seen from both sides, transaction
// counts, refused account deletion, the transaction list and its filters,
// period totals without transfers, bad input and isolation; on both stores.

#include "server_suite.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Reads a string member without throwing: a value that isn't an object, a missing key, a null and
// a number all come back as an empty QString, so a wrong reply shows up as a failed comparison.
// byName also depends on this, because a null parent_id reads as "".
QString str(const Json &object, const char *key)
{
    // contains must run before the indexing: operator[] on a const object needs the key to be
    // there, and get<std::string> throws on other types.
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

// Numeric counterpart of str. A missing or non-numeric member becomes NaN, which matches none of
// the finite amounts expected below, so an absent balance can't pass for 0.
double num(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_number())
        return std::nan("");
    return object[key].get<double>();
}

// Finds the first entry with this name directly under the given parent. With parentId left empty
// it matches top-level entries, whose null parent_id str turns into "". The result points into
// list, so list has to outlive it; nullptr means no match.
const Json *byName(const Json &list, const QString &name, const QString &parentId = {})
{
    for (const Json &item : list) {
        if (str(item, "name") == name && str(item, "parent_id") == parentId)
            return &item;
    }
    return nullptr;
}

// Keeps the order of the reply, so comparing the result with a QStringList checks sorting as well
// as content. An entry without an id still adds an empty string, which makes such a comparison
// fail.
QStringList ids(const Json &list)
{
    QStringList out;
    for (const Json &item : list)
        out << str(item, "id");
    return out;
}

// One character in the range U+4E00 to U+9FFF is enough, and an empty text gives false. The tests
// use it to check that a refusal carries a Chinese message and not a bare status code.
bool chinese(const QString &text)
{
    return text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")));
}

} // namespace

// Runs the money tests over HTTP against one server on the store given to the constructor. The
// slots share that server and its data, so each registers its own user and counts only what that
// user can see. A new slot should do the same, or its list sizes and totals will depend on what
// ran before it.
class TestMoneyContract : public QObject
{
    Q_OBJECT
public:
    // Only remembers the store. The server starts in initTestCase, where a failure can be reported
    // as a test result.
    explicit TestMoneyContract(Store store) : _store(store) {}

private:
    Store _store;
    // Shared by the slots from initTestCase to cleanupTestCase, so api() is of use only between
    // the two.
    ServerUnderTest _server;
    ApiTestClient &api() { return _server.api(); }

    // Posts a body and returns the id of the new record, or "" when the reply has none. A status
    // other than 200 is logged with its body but doesn't end the test, so callers have to check
    // the result for emptiness.
    QString post(const ApiTestClient::Session &me, const QString &path, const Json &body)
    {
        const ApiReply reply = api().post(path, body, me.token);
        if (reply.status != 200)
            qWarning() << path << reply.status << reply.body;
        return str(reply.json, "id");
    }

    // Creates a bank account and returns its id. A null since leaves initial_date out of the body
    // altogether instead of sending null.
    QString account(const ApiTestClient::Session &me, const char *name, double initial, const char *since)
    {
        Json body = {{"name", name}, {"account_type", "bank"}, {"initial_balance", initial}};
        if (since)
            body["initial_date"] = since;
        return post(me, QStringLiteral("/accounts/"), body);
    }

    // The program's create body.
    static Json transaction(double amount, const char *direction, const char *date, const QString &accountId,
                            const QString &categoryId = {}, const QString &targetId = {})
    {
        // An empty id has to go out as JSON null: an empty string would be sent as an id of its
        // own.
        auto idOrNull = [](const QString &id) { return id.isEmpty() ? Json(nullptr) : Json(id.toStdString()); };
        // The type follows from the direction: "transfer" for a transfer, "daily" for everything
        // else. The std::string makes == compare the text; on two const char pointers it would
        // compare addresses.
        return {{"amount", amount}, {"direction", direction},
                {"type", std::string(direction) == "transfer" ? "transfer" : "daily"},
                {"description", nullptr}, {"date", date}, {"person_id", nullptr}, {"person_ids", nullptr},
                {"account_id", idOrNull(accountId)}, {"target_account_id", idOrNull(targetId)},
                {"category_id", idOrNull(categoryId)}, {"tags", nullptr}};
    }

    // Returns the list by value. Callers that keep a pointer from byName must first store the list
    // in a variable, since a temporary is gone at the end of the statement.
    Json categories(const ApiTestClient::Session &me)
    {
        return api().get(QStringLiteral("/transaction-categories/?"), me.token).json;
    }

    // Looks a category up by name in a freshly fetched list. Without parentName only the top level
    // is searched, so 买菜 is found only when its parent 餐饮 is given too. An unknown parent or child
    // gives an empty string.
    QString categoryId(const ApiTestClient::Session &me, const QString &name, const QString &parentName = {})
    {
        const Json list = categories(me);
        QString parentId;
        if (!parentName.isEmpty()) {
            const Json *parent = byName(list, parentName);
            if (!parent)
                return {};
            parentId = str(*parent, "id");
        }
        const Json *found = byName(list, name, parentId);
        return found ? str(*found, "id") : QString();
    }

private slots:
    void initTestCase()
    {
        qInfo() << "store:" << storeName(_store);
        // start sets skip when the store can't be tested here, and its returned text then holds
        // the reason. That is why skip is looked at before the error check, which would turn the
        // same text into a failure. Either outcome in initTestCase keeps the test slots from
        // running.
        bool skip = false;
        const QString error = _server.start(_store, skip);
        if (skip)
            QSKIP(qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { _server.stop(); }

    // Checks the tree a new user starts with, then the rules for adding to it: a duplicate name, a
    // parent of the other direction and an unknown direction are each refused.
    void builtInAndOwnCategories()
    {
        const auto me = api().registerUser(QStringLiteral("cats"));
        const Json list = categories(me);
        QVERIFY(list.is_array());
        for (const char *name : {"餐饮", "人情", "娱乐", "医疗", "教育", "其他"}) {
            const Json *top = byName(list, QString::fromUtf8(name));
            QVERIFY2(top, name);
            QCOMPARE(str(*top, "direction"), QStringLiteral("expense"));
            QVERIFY(!top->contains("user_id"));   // stored by the program as "system"
        }
        // The child is looked up by the id of its parent, so this proves that 买菜 hangs under 餐饮
        // and isn't just somewhere in the list.
        const QString dining = str(*byName(list, QStringLiteral("餐饮")), "id");
        QVERIFY(byName(list, QStringLiteral("买菜"), dining));
        bool income = false;
        // The parent is read only for income entries, as && stops early. One top-level income
        // category is enough, whatever its name.
        for (const Json &c : list)
            income |= str(c, "direction") == u"income" && c["parent_id"].is_null();
        QVERIFY(income);

        // The program's create body.
        ApiReply reply = api().post(QStringLiteral("/transaction-categories/"),
                                    {{"name", "宠物"}, {"direction", "expense"}, {"parent_id", nullptr},
                                     {"icon", nullptr}, {"color", nullptr}}, me.token);
        QCOMPARE(reply.status, 200);
        // An own category carries the user's id, while the built-in ones above come without a
        // user_id member. That is how a client can tell them apart.
        QCOMPARE(str(reply.json, "user_id"), me.userId);
        QVERIFY(reply.json["parent_id"].is_null());
        QVERIFY(byName(categories(me), QStringLiteral("宠物")));
        // The same name and direction again. This body leaves parent_id out where the first one
        // sent null; both mean the top level, so it counts as a duplicate.
        QCOMPARE(api().post(QStringLiteral("/transaction-categories/"), {{"name", "宠物"}, {"direction", "expense"}},
                            me.token).status, 400);
        // 工资 is an income category, so an expense category can't be filed under it. The name 猫粮 is
        // new, which leaves the direction as the reason for the refusal.
        const QString salary = categoryId(me, QStringLiteral("工资"));
        reply = api().post(QStringLiteral("/transaction-categories/"),
                           {{"name", "猫粮"}, {"direction", "expense"}, {"parent_id", salary.toStdString()}}, me.token);
        QCOMPARE(reply.status, 400);
        QVERIFY(chinese(reply.detail()));
        QCOMPARE(api().post(QStringLiteral("/transaction-categories/"), {{"name", "x"}, {"direction", "sideways"}},
                            me.token).status, 400);

        // A second user on the same server must not see the first user's 宠物.
        const auto stranger = api().registerUser(QStringLiteral("cats2"));
        QVERIFY(!byName(categories(stranger), QStringLiteral("宠物")));
    }

    // Builds one ledger over two accounts and reads it back as balances, statements, counts and
    // period totals. The expected numbers below all come from the same six transactions, so
    // changing one amount or date shifts several of them.
    void balancesAndStatementsWithTransfers()
    {
        const auto me = api().registerUser(QStringLiteral("ledger"));
        const QString food = categoryId(me, QStringLiteral("买菜"), QStringLiteral("餐饮"));
        const QString salary = categoryId(me, QStringLiteral("工资"));
        QVERIFY(!food.isEmpty() && !salary.isEmpty());
        const QString a = account(me, "招商银行", 1000, "2030-01-01");
        // The second account gets no initial date and starts at 0, so everything booked on it
        // counts towards its balance.
        const QString b = account(me, "钱包", 0, nullptr);
        QVERIFY(!a.isEmpty() && !b.isEmpty());

        // Before A's initial date: already part of its initial balance.
        QVERIFY(!post(me, "/transactions/", transaction(50, "expense", "2029-12-31", a, food)).isEmpty());
        QVERIFY(!post(me, "/transactions/", transaction(500, "income", "2030-01-05", a, salary)).isEmpty());
        QVERIFY(!post(me, "/transactions/", transaction(200, "expense", "2030-01-10", a, food)).isEmpty());
        // The id is kept so that the statement of the receiving account can be shown to list this
        // very record and not a copy of it.
        const QString out = post(me, "/transactions/", transaction(300, "transfer", "2030-01-15", a, {}, b));
        QVERIFY(!out.isEmpty());
        QVERIFY(!post(me, "/transactions/", transaction(100, "transfer", "2030-02-01", b, {}, a)).isEmpty());
        QVERIFY(!post(me, "/transactions/", transaction(20.25, "expense", "2030-02-03", b, food)).isEmpty());

        const Json accounts = api().get(QStringLiteral("/accounts/"), me.token).json;
        QCOMPARE(ids(accounts), (QStringList{a, b}));
        // 1100. The 50 from 2029-12-31 is missing from the sum because it lies before the initial
        // date; subtracting it as well would count it twice.
        QCOMPARE(num(accounts[0], "balance"), 1000.0 + 500 - 200 - 300 + 100);
        // 179.75: the first transfer adds to this account without a record of its own, and the
        // second one takes from it.
        QCOMPARE(num(accounts[1], "balance"), 300.0 - 100 - 20.25);

        // The period starts on the day of the 200 expense, and that day belongs to it. Opening
        // balance 1000 + 500 = 1500, then 1500 - 200 = 1300 and 1300 - 300 = 1000.
        ApiReply reply = api().get(QStringLiteral("/accounts/%1/statement?start_date=2030-01-10&end_date=2030-01-31").arg(a), me.token);
        QCOMPARE(reply.status, 200);
        Json s = reply.json;
        QCOMPARE(num(s, "period_start_balance"), 1500.0);
        QCOMPARE(num(s, "total_income"), 0.0);
        // An outgoing transfer counts as expense in the statement of an account: 200 + 300 = 500.
        // The period totals of /transactions/summary further down treat it differently.
        QCOMPARE(num(s, "total_expense"), 500.0);
        QCOMPARE(num(s, "period_end_balance"), 1000.0);
        QCOMPARE(s["entries"].size(), std::size_t(2));
        QCOMPARE(str(s["entries"][0], "category_name"), QStringLiteral("买菜"));
        QCOMPARE(num(s["entries"][0], "running_balance"), 1300.0);
        QCOMPARE(s["entries"][0]["is_inflow"].get<bool>(), false);
        QCOMPARE(str(s["entries"][1], "direction"), QStringLiteral("transfer"));
        // The counterpart is the account on the other side, so it depends on whose statement is
        // read: 钱包 here, 招商银行 in the statement of the receiving account.
        QCOMPARE(str(s["entries"][1], "counterpart_account_name"), QStringLiteral("钱包"));
        QCOMPARE(s["entries"][1]["is_inflow"].get<bool>(), false);
        QCOMPARE(num(s["entries"][1], "running_balance"), 1000.0);

        // The same transfer seen from the receiving side, in date order.
        s = api().get(QStringLiteral("/accounts/%1/statement?start_date=2030-01-01&end_date=2030-12-31").arg(b), me.token).json;
        QCOMPARE(num(s, "period_start_balance"), 0.0);
        QCOMPARE(s["entries"].size(), std::size_t(3));
        // Direction and id are those of the stored transfer; what changes with the side is
        // is_inflow, the counterpart and the sign in the running balance.
        QCOMPARE(str(s["entries"][0], "id"), out);
        QCOMPARE(s["entries"][0]["is_inflow"].get<bool>(), true);
        QCOMPARE(str(s["entries"][0], "counterpart_account_name"), QStringLiteral("招商银行"));
        QCOMPARE(num(s["entries"][0], "running_balance"), 300.0);
        QCOMPARE(num(s["entries"][1], "running_balance"), 200.0);
        // 0 + 300 = 300, then 300 - 100 = 200, then 200 - 20.25 = 179.75, the same figure as in
        // the account list. Income is 300 and expense 100 + 20.25 = 120.25.
        QCOMPARE(num(s["entries"][2], "running_balance"), 179.75);
        QCOMPARE(num(s, "total_income"), 300.0);
        QCOMPARE(num(s, "total_expense"), 120.25);
        QCOMPARE(num(s, "period_end_balance"), 179.75);

        // The count covers each transaction that touches the account, on either side of a transfer
        // and also before the initial date. For the first account that is 50, 500, 200, 300 and
        // 100, so 5; for the second 300, 100 and 20.25, so 3.
        QCOMPARE(api().get(QStringLiteral("/accounts/%1/transaction-count").arg(a), me.token).json["count"].get<int>(), 5);
        QCOMPARE(api().get(QStringLiteral("/accounts/%1/transaction-count").arg(b), me.token).json["count"].get<int>(), 3);

        // Period totals leave transfers out.
        reply = api().get(QStringLiteral("/transactions/summary?start_date=2030-01-01&end_date=2030-12-31"), me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(num(reply.json, "total_income"), 500.0);
        // 200 + 20.25 across both accounts. The 50 falls outside the period, and 500 - 220.25
        // leaves 279.75.
        QCOMPARE(num(reply.json, "total_expense"), 220.25);
        QCOMPARE(num(reply.json, "balance"), 279.75);
        // The only transaction in these days is the transfer of 300, so both totals must be 0.
        reply = api().get(QStringLiteral("/transactions/summary?start_date=2030-01-15&end_date=2030-01-31"), me.token);
        QCOMPARE(num(reply.json, "total_income"), 0.0);
        QCOMPARE(num(reply.json, "total_expense"), 0.0);

        // A period that ends before it starts and a day that doesn't exist are refused with 400,
        // not answered with an empty statement.
        QCOMPARE(api().get(QStringLiteral("/accounts/%1/statement?start_date=2030-02-01&end_date=2030-01-01").arg(a), me.token).status, 400);
        QCOMPARE(api().get(QStringLiteral("/accounts/%1/statement?start_date=2030-02-30").arg(a), me.token).status, 400);

        // Another user gets nothing of it.
        const auto stranger = api().registerUser(QStringLiteral("ledger2"));
        // An account of another user named in the path looks as if it didn't exist, hence 404.
        // Named in a request body, as in the post below, it is bad input and gives 400.
        QCOMPARE(api().get(QStringLiteral("/accounts/%1/statement").arg(a), stranger.token).status, 404);
        QCOMPARE(api().get(QStringLiteral("/accounts/%1/transaction-count").arg(a), stranger.token).status, 404);
        reply = api().post(QStringLiteral("/transactions/"), transaction(5, "expense", "2030-01-01", a, food), stranger.token);
        QCOMPARE(reply.status, 400);
        // Shows that the refused post left nothing behind for the stranger either.
        QCOMPARE(num(api().get(QStringLiteral("/transactions/summary"), stranger.token).json, "total_expense"), 0.0);
        QCOMPARE(api().get(QStringLiteral("/accounts/"), stranger.token).json.size(), std::size_t(0));
    }

    // Takes an account through create, edit and delete. The delete is tried twice, first while a
    // transaction still uses the account and again once that is gone.
    void accountEditAndRefusedDelete()
    {
        const auto me = api().registerUser(QStringLiteral("acc"));
        const QString person = api().createPerson(me, {{"name", "王五"}});
        // The program's create body for a person's running ledger.
        ApiReply reply = api().post(QStringLiteral("/accounts/"),
                                    {{"name", "王五往来"}, {"account_type", "iou"}, {"initial_balance", nullptr},
                                     {"person_id", person.toStdString()}}, me.token);
        QCOMPARE(reply.status, 200);
        const QString id = str(reply.json, "id");
        // An initial_balance of null counts as 0, so the reply holds a number and not null.
        QCOMPARE(num(reply.json, "balance"), 0.0);
        QCOMPARE(str(reply.json, "person_id"), person);

        // Here a null is a value: person_id null cuts the link to the person. The balance follows
        // the new initial balance at once and may be negative.
        reply = api().put(QStringLiteral("/accounts/%1").arg(id),
                          {{"name", "老王"}, {"account_type", "iou"}, {"person_id", nullptr}, {"initial_balance", -200}}, me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "name"), QStringLiteral("老王"));
        QVERIFY(reply.json["person_id"].is_null());
        QCOMPARE(num(reply.json, "balance"), -200.0);
        // An empty name and a thirteenth month are refused in edits as well.
        QCOMPARE(api().put(QStringLiteral("/accounts/%1").arg(id), {{"name", ""}}, me.token).status, 400);
        QCOMPARE(api().put(QStringLiteral("/accounts/%1").arg(id), {{"initial_date", "2030-13-01"}}, me.token).status, 400);

        const QString t = post(me, "/transactions/", transaction(80, "income", "2030-03-01", id,
                                                                 categoryId(me, QStringLiteral("工资"))));
        QVERIFY(!t.isEmpty());
        // The account still has a transaction, so the delete is refused with a Chinese explanation
        // and the account stays in the list.
        reply = api().del(QStringLiteral("/accounts/%1").arg(id), me.token);
        QCOMPARE(reply.status, 400);
        QVERIFY(chinese(reply.detail()));
        QCOMPARE(api().get(QStringLiteral("/accounts/"), me.token).json.size(), std::size_t(1));

        // The order matters: deleting the transaction brings the count to 0, and only then does
        // the account go. A second delete finds nothing and gives 404.
        QCOMPARE(api().del(QStringLiteral("/transactions/%1").arg(t), me.token).status, 200);
        QCOMPARE(api().get(QStringLiteral("/accounts/%1/transaction-count").arg(id), me.token).json["count"].get<int>(), 0);
        QCOMPARE(api().del(QStringLiteral("/accounts/%1").arg(id), me.token).status, 200);
        QCOMPARE(api().get(QStringLiteral("/accounts/"), me.token).json.size(), std::size_t(0));
        QCOMPARE(api().del(QStringLiteral("/accounts/%1").arg(id), me.token).status, 404);
    }

    // Follows three expenses through the list, its paging and its filters, then edits and deletes
    // one of them.
    void transactionListEditDelete()
    {
        const auto me = api().registerUser(QStringLiteral("tx"));
        const QString wallet = account(me, "钱包", 0, nullptr);
        const QString food = categoryId(me, QStringLiteral("餐饮"));
        const QString friendId = api().createPerson(me, {{"name", "赵六"}});
        Json withPersons = transaction(60, "expense", "2030-05-02", wallet, food);
        // The second id belongs to no person of this user. The create still succeeds, and
        // person_id is taken from the first entry.
        withPersons["person_ids"] = Json::array({friendId.toStdString(), "someone-else"});
        withPersons["tags"] = Json::array({"聚餐"});
        withPersons["description"] = "火锅";
        ApiReply reply = api().post(QStringLiteral("/transactions/"), withPersons, me.token);
        QCOMPARE(reply.status, 200);
        const QString dinner = str(reply.json, "id");
        QCOMPARE(str(reply.json, "person_id"), friendId);   // the first of person_ids
        QCOMPARE(str(reply.json, "category"), QStringLiteral("餐饮"));
        QVERIFY(reply.json["tags"] == Json::array({"聚餐"}));
        // Created after the dinner but dated a day before it. The expected order newer, dinner,
        // older therefore proves that the list goes by date and not by creation.
        const QString older = post(me, "/transactions/", transaction(10, "expense", "2030-05-01", wallet, food));
        const QString newer = post(me, "/transactions/", transaction(20, "expense", "2030-06-01", wallet, food));

        // The program's list query: newest first.
        QCOMPARE(ids(api().get(QStringLiteral("/transactions/?skip=0&limit=100"), me.token).json),
                 (QStringList{newer, dinner, older}));
        // Paging runs over the same newest-first order: skip 0 gives the first record, skip 1 the
        // second.
        QCOMPARE(ids(api().get(QStringLiteral("/transactions/?skip=0&limit=1"), me.token).json), QStringList{newer});
        QCOMPARE(ids(api().get(QStringLiteral("/transactions/?skip=1&limit=1"), me.token).json), QStringList{dinner});
        QCOMPARE(ids(api().get(QStringLiteral("/transactions/?skip=0&limit=100&person_id=%1").arg(friendId), me.token).json),
                 QStringList{dinner});
        // Both ends may be part of the period: the record of 05-01 lies on the first day and is
        // listed, the one of 06-01 is not.
        QCOMPARE(ids(api().get(QStringLiteral("/transactions/?skip=0&limit=100&start_date=2030-05-01&end_date=2030-05-31"),
                               me.token).json),
                 (QStringList{dinner, older}));
        // %25 is an encoded percent sign. It has to be compared as plain text; taken as a wildcard
        // it would match the dinner's person.
        QCOMPARE(api().get(QStringLiteral("/transactions/?person_id=%25"), me.token).json.size(), std::size_t(0));

        // An edit sends only the non-null fields.
        reply = api().put(QStringLiteral("/transactions/%1").arg(dinner), {{"amount", 66.6}, {"direction", "expense"}}, me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(num(reply.json, "amount"), 66.6);
        QCOMPARE(str(reply.json, "description"), QStringLiteral("火锅"));
        // Turning it into income needs an income category.
        QCOMPARE(api().put(QStringLiteral("/transactions/%1").arg(dinner), {{"direction", "income"}}, me.token).status, 400);

        reply = api().del(QStringLiteral("/transactions/%1").arg(dinner), me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(ids(api().get(QStringLiteral("/transactions/"), me.token).json), (QStringList{newer, older}));
        // A deleted transaction can't be edited back into being; it answers like an unknown id.
        QCOMPARE(api().put(QStringLiteral("/transactions/%1").arg(dinner), {{"amount", 1}}, me.token).status, 404);
    }

    // Each row is a JSON object laid over an otherwise valid body, so a row should contain one
    // fault only. @A and @INCOME stand for ids that exist only once the test runs and are filled
    // in there.
    void badInputStoresNothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("negative amount") << R"({"amount": -5})";
        QTest::newRow("zero amount") << R"({"amount": 0})";
        QTest::newRow("amount text") << R"({"amount": "三百"})";
        // Sends null instead of dropping the key. For an edit this would mean "unchanged", so the
        // test skips the edit for this row.
        QTest::newRow("no amount") << R"({"amount": null})";
        QTest::newRow("impossible date") << R"({"date": "2030-02-30"})";
        QTest::newRow("month 13") << R"({"date": "2030-13-01"})";
        QTest::newRow("unknown direction") << R"({"direction": "gift"})";
        // The category is set to null so that the expense category of the base body can't be the
        // reason for the refusal.
        QTest::newRow("transfer to itself") << R"({"direction": "transfer", "category_id": null, "target_account_id": "@A"})";
        QTest::newRow("transfer without target") << R"({"direction": "transfer", "category_id": null})";
        QTest::newRow("transfer to unknown account") << R"({"direction": "transfer", "category_id": null, "target_account_id": "nope"})";
        QTest::newRow("income category on expense") << R"({"category_id": "@INCOME"})";
        QTest::newRow("unknown category") << R"({"category_id": "nope"})";
        QTest::newRow("unknown account") << R"({"account_id": "nope"})";
        QTest::newRow("tags not a list") << R"({"tags": "a,b"})";
    }
    // Tries each change twice, as a new transaction and as an edit of an existing one, and then
    // checks that the stored data is as it was. The final checks rely on a user with no other
    // records, so each row registers one.
    void badInputStoresNothing()
    {
        QFETCH(QString, change);
        const auto me = api().registerUser(QStringLiteral("badtx"));
        const QString a = account(me, "现金", 10, nullptr);
        const QString food = categoryId(me, QStringLiteral("餐饮"));
        // The record that has to survive. It takes the account from 10 to 10 - 12 = -2.
        const QString kept = post(me, "/transactions/", transaction(12, "expense", "2030-01-01", a, food));
        QVERIFY(!kept.isEmpty());

        QString text = change;
        text.replace(QStringLiteral("@A"), a).replace(QStringLiteral("@INCOME"), categoryId(me, QStringLiteral("工资")));
        const Json patch = Json::parse(text.toStdString());
        // Valid as it stands. The amount and date differ from those of the kept record, so a body
        // stored by mistake would show in the list and in the balance.
        Json body = transaction(30, "expense", "2030-01-02", a, food);
        for (const auto &[key, value] : patch.items())
            body[key] = value;

        ApiReply reply = api().post(QStringLiteral("/transactions/"), body, me.token);
        QCOMPARE(reply.status, 400);
        QVERIFY2(chinese(reply.detail()), reply.body.constData());
        // True for rows without an amount and for rows with a non-null one. contains comes first
        // because patch is const and may only be indexed by a key it has.
        if (!patch.contains("amount") || !patch["amount"].is_null()) {   // an edit leaves out nulls
            reply = api().put(QStringLiteral("/transactions/%1").arg(kept), patch, me.token);
            QCOMPARE(reply.status, 400);
        }
        const Json list = api().get(QStringLiteral("/transactions/"), me.token).json;
        // One record with its old amount and date shows that the create stored nothing and that
        // the refused edit wasn't applied in part. The balance of -2 confirms it from the
        // account's side.
        QCOMPARE(ids(list), QStringList{kept});
        QCOMPARE(num(list[0], "amount"), 12.0);
        QCOMPARE(str(list[0], "date"), QStringLiteral("2030-01-01"));
        QCOMPARE(num(api().get(QStringLiteral("/accounts/"), me.token).json[0], "balance"), -2.0);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc include has to stay below it.
TALLYMERE_SERVER_TEST_MAIN(TestMoneyContract)

#include "tst_money_contract.moc"
