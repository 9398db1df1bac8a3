// TransactionService, TransactionProvider and BudgetProvider offline (real
// SQLite) and against scripted answers.

#include "feature_fixture.h"

#include "providers/budget_provider.h"
#include "providers/transaction_provider.h"
#include "server_process.h"
#include "services/transaction_service.h"
#include "utils/clock.h"

#include <QRegularExpression>

using namespace Features;

namespace {

// Builds a stored expense of 12.5. The period sums further down count in cents, so each of these
// rows adds 1250 there. The strings are copied into the Json, so callers may pass pointers into
// temporaries.
Json txRow(const char *id, const char *date, const char *user = "u1", int active = 1)
{
    return Json{{"id", id}, {"user_id", user}, {"direction", "expense"}, {"type", "daily"}, {"amount", 12.5},
                {"date", date}, {"is_active", active}};
}

// Tells an id made on this side, a lower-case version 4 UUID without braces, from the short ids
// such as "old" or "srv" used in the test data.
const QRegularExpression kUuid4(QStringLiteral(
    "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

// A complete expense of 35.5 that tests change one field at a time. The person, the target account
// and the tags are left unset, so the body tests can see what becomes of missing values.
TransactionFields lunch()
{
    TransactionFields f;
    f.amount = 35.5;
    f.direction = QStringLiteral("expense");
    f.type = QStringLiteral("daily");
    f.description = QStringLiteral("午饭");
    // The same day as the fixed clock in init().
    f.date = QDate(2024, 3, 5);
    f.accountId = QStringLiteral("acc1");
    f.categoryId = QStringLiteral("cat1");
    return f;
}

} // namespace

// Each test starts with an empty local store, a scripted HTTP server, the service and a provider
// on top of it. Without a token, reads and writes stay in SQLite; with one they go to the scripted
// server, and the tests fix which failures fall back to the local copy and which are reported.
// Most tests act through the provider and then look below it, at the recorded requests, the cached
// rows and the rows waiting to be pushed.
class TstTransactionService : public QObject {
    Q_OBJECT

    std::unique_ptr<TestPlatform> _platform;
    std::unique_ptr<LocalStoreFixture> _store;
    std::unique_ptr<ScriptedHttpServer> _http;
    std::unique_ptr<TransactionService> _service;
    std::unique_ptr<TransactionProvider> _provider;
    // Kept as an optional and not a plain string, so that withToken ? _token : std::nullopt has
    // one common type.
    const std::optional<QString> _token = QStringLiteral("tok");

private slots:
    void init()
    {
        // Fixed at 09:30, which createOfflineCountsAsSaved finds again in created_at.
        Clock::setNowForTesting(QDateTime(QDate(2024, 3, 5), QTime(9, 30)));
        _platform = std::make_unique<TestPlatform>();
        _store = std::make_unique<LocalStoreFixture>();
        _http = std::make_unique<ScriptedHttpServer>();
        _service = std::make_unique<TransactionService>(&_store->db, &_store->account);
        _service->setBaseUrl(_http->baseUrl());
        // The provider holds a raw pointer to the service, and the service holds pointers into the
        // store. This is why cleanup() runs in the opposite order.
        _provider = std::make_unique<TransactionProvider>(_service.get());
    }
    void cleanup()
    {
        _provider.reset();
        _service.reset();
        _http.reset();
        _store.reset();
        _platform.reset();
        // The test clock is static state, so it goes back to real time before the next test.
        Clock::setNowForTesting(std::nullopt);
    }

    void createOfflineCountsAsSaved_data();
    void createOfflineCountsAsSaved();
    void createBodyPersonDefault_data();
    void createBodyPersonDefault();
    void createRefusedReportsAndKeepsNothing();
    void createOnlineCachesTheAnswer();
    void updateDropsNulls();
    void updateOfflineAndAfterFailure_data();
    void updateOfflineAndAfterFailure();
    void deleteOfflineLeavesRowInactiveAndFlagged();
    void listQueryAndUnsuccessfulStatus();
    void offlineListsReadLocalCopy();
    void servicesOwnMembersAreCached();
    void transactionCount_data();
    void transactionCount();
    void accountBodies();
    void accountWritesReachTheCaller();
    void incomeCategoriesHoldNoSubcategory();
    void loadTransactionsOffline();
    void pagesOfALoad();
    void onlyTheLastLoadSetsTheList();
    void offlinePagesAndPeriodSums();
    void earliestIsTheSmallerOfServiceAndLocal_data();
    void earliestIsTheSmallerOfServiceAndLocal();
    void statementAndSummary();
    void budgetsStayEmpty();
    void wholeRoadAgainstService();
};

// An entry made without a user id must not be lost: it is filed under "unknown".
void TstTransactionService::createOfflineCountsAsSaved_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("storedUser");
    QTest::newRow("user known") << "u1" << "u1";
    QTest::newRow("no user id") << "" << "unknown";
}

// An offline create is a success for the user: it returns true, is counted and sets no error. The
// record gets its own UUID and a flag so that it can be pushed later.
void TstTransactionService::createOfflineCountsAsSaved()
{
    QFETCH(QString, userId);
    QFETCH(QString, storedUser);
    // Puts an older, unflagged row beside the new one, to show the newest-first order and that
    // only the new row is pending. The pointer from constData() is valid until the end of this
    // statement; storing it in a variable first would leave it dangling.
    TestWait::await(_store->db.cacheTransactions({txRow("old", "2024-03-01", storedUser.toUtf8().constData())}));
    TransactionFields fields = lunch();
    fields.tags = QStringList{"工作餐"};
    _store->account.setToken(std::nullopt);
    QVERIFY(TestWait::await(_provider->createTransaction(userId, fields)));
    QCOMPARE(_provider->createdCount(), 1);
    QVERIFY(!_provider->hasError());

    const Transaction created = _provider->transactions().first();
    QVERIFY(kUuid4.match(created.id()).hasMatch());
    QCOMPARE(created["locally_updated"], Json(1));
    // In the fresh record an empty value is present as null, so contains() is checked first to
    // tell it from a missing key.
    QVERIFY(created.contains("receipt_image") && created["receipt_image"].is_null());
    QCOMPARE(created["user_id"], Json(storedUser.toStdString()));
    QCOMPARE(created["date"], Json("2024-03-05"));
    // Comes from the test clock: local time with milliseconds and no zone suffix.
    QCOMPARE(created["created_at"], Json("2024-03-05T09:30:00.000"));

    const auto cached = TestWait::await(_store->db.getCachedTransactions(storedUser));
    QCOMPARE(idsOf(cached), (QStringList{created.id(), "old"}));
    // Tags are kept as JSON text in their column, so they are read back as a string and not as an
    // array.
    QCOMPARE(cached.front()["tags"], Json(R"(["工作餐"])"));
    QCOMPARE(idsOf(TestWait::await(_store->db.getPendingSync(storedUser, QStringLiteral("transactions")))),
             QStringList{created.id()});
}

// person_id is filled from the first of person_ids when it is missing, so p1, p2 gives p1. A given
// person is kept even when the list names someone else, as with p9 against p1.
void TstTransactionService::createBodyPersonDefault_data()
{
    QTest::addColumn<std::optional<QString>>("personId");
    QTest::addColumn<std::optional<QStringList>>("personIds");
    QTest::addColumn<Json>("sentPersonId");
    QTest::addColumn<Json>("sentPersonIds");
    QTest::newRow("two ids, no person") << std::optional<QString>() << std::optional<QStringList>(QStringList{"p1", "p2"})
                                        << Json("p1") << Json::array({"p1", "p2"});
    // Json() is null, so an absent list is sent as null, while the next row shows an empty list
    // sent as an empty array.
    QTest::newRow("neither") << std::optional<QString>() << std::optional<QStringList>() << Json() << Json();
    QTest::newRow("empty list") << std::optional<QString>() << std::optional<QStringList>(QStringList{}) << Json()
                                << Json::array();
    QTest::newRow("explicit person wins") << std::optional<QString>(QStringLiteral("p9"))
                                          << std::optional<QStringList>(QStringList{"p1"}) << Json("p9") << Json::array({"p1"});
}

// Besides the person rule this fixes the eleven keys and their order. A value not given, such as
// target_account_id, is still present as null.
void TstTransactionService::createBodyPersonDefault()
{
    QFETCH(std::optional<QString>, personId);
    QFETCH(std::optional<QStringList>, personIds);
    QFETCH(Json, sentPersonId);
    QFETCH(Json, sentPersonIds);
    TransactionFields fields = lunch();
    fields.personId = personId;
    fields.personIds = personIds;
    const Json body = TransactionService::_createBody(fields);
    QCOMPARE(keyList(body), (QStringList{"amount", "direction", "type", "description", "date", "person_id",
                                         "person_ids", "account_id", "target_account_id", "category_id", "tags"}));
    QCOMPARE(body["person_id"], sentPersonId);
    QCOMPARE(body["person_ids"], sentPersonIds);
    QVERIFY(body["target_account_id"].is_null());
    QCOMPARE(body["amount"], Json(35.5));
}

// A refusal by the service is not the same as being offline: the entry is neither listed, counted
// nor cached. Keeping it would leave a row the service has already turned down.
void TstTransactionService::createRefusedReportsAndKeepsNothing()
{
    _http->on("POST", QStringLiteral("/transactions/"), ScriptedHttpServer::json(422, Json{{"detail", "金额必须大于0"}}));
    _store->account.setToken(_token);
    QVERIFY(!TestWait::await(_provider->createTransaction(QStringLiteral("u1"), lunch())));
    QVERIFY(_provider->hasError());
    // The user sees the provider's general message, not the detail text from the 422.
    QCOMPARE(_provider->errorMessage(), std::optional<QString>(QStringLiteral("创建失败，请稍后重试")));
    QVERIFY(_provider->transactions().isEmpty());
    QCOMPARE(_provider->createdCount(), 0);
    // Looks below the provider, since an empty list there would not prove that nothing was written
    // to SQLite.
    QVERIFY(TestWait::await(_store->db.getCachedTransactions(QStringLiteral("u1"))).empty());

    // An answer without an id is not saved either.
    _http->on("POST", QStringLiteral("/transactions/"), ScriptedHttpServer::json(200, Json{{"ok", true}}));
    _store->account.setToken(_token);
    QVERIFY(!TestWait::await(_provider->createTransaction(QStringLiteral("u1"), lunch())));
    QCOMPARE(_provider->errorMessage(), std::optional<QString>(TransactionProvider::kNotSaved));
}

// The answer gives direction in upper case; both the listed record and the cached row must hold it
// in lower case. It also names no user, yet the row is found under u1, the user passed in.
void TstTransactionService::createOnlineCachesTheAnswer()
{
    _http->on("POST", QStringLiteral("/transactions/"),
              ScriptedHttpServer::json(200, Json{{"id", "srv"}, {"amount", 35.5}, {"direction", "EXPENSE"},
                                                 {"type", "daily"}, {"category", "餐饮"}, {"date", "2024-03-05"}}));
    _store->account.setToken(_token);
    QVERIFY(TestWait::await(_provider->createTransaction(QStringLiteral("u1"), lunch())));
    QCOMPARE(_provider->transactions().first().id(), QStringLiteral("srv"));
    QCOMPARE(int(_provider->transactions().first().direction()), int(TransactionDirection::expense));
    // The create carries the record's own id, so a resent one is stored once.
    QVERIFY(!jStr(_http->requests().value(0).json().value("id", Json())).isEmpty());
    // The service holds it: its answer is the local copy, with nothing to push.
    QVERIFY(TestWait::await(_store->db.getPendingSync(QStringLiteral("u1"), QStringLiteral("transactions"))).empty());
    const auto cached = TestWait::await(_store->db.getCachedTransactions(QStringLiteral("u1")));
    // One row only: the record sent under its own id must not stay beside the service's srv.
    QCOMPARE(idsOf(cached), QStringList{"srv"});
    QCOMPARE(cached.front()["direction"], Json("expense"));
}

// For an update a missing value means no change, so it is left out. Sending null, as a create
// does, could wipe a field the user never touched.
void TstTransactionService::updateDropsNulls()
{
    TransactionFields fields;
    // The field is a floating-point number, which is why the whole 10 is written as 10.0 in the
    // expected text.
    fields.amount = 10;
    fields.description = std::nullopt;
    fields.personIds = QStringList{"p1"};
    QCOMPARE(dumpJson(TransactionService::_updateBody(fields)), std::string(R"({"amount":10.0,"person_ids":["p1"]})"));
}

void TstTransactionService::updateOfflineAndAfterFailure_data()
{
    QTest::addColumn<bool>("withToken");
    QTest::newRow("offline") << false;
    QTest::newRow("service error") << true;
}

// Unlike a refused create, an update that meets a 500 still returns true: the change is applied to
// the list and the local row, and waits to be pushed. The offline run must end with the same
// pending row.
void TstTransactionService::updateOfflineAndAfterFailure()
{
    QFETCH(bool, withToken);
    TestWait::await(_store->db.cacheTransactions({txRow("t1", "2024-03-01")}));
    _http->on("PUT", QStringLiteral("/transactions/t1"), ScriptedHttpServer::json(500, Json{{"detail", "x"}}));
    _store->account.setToken(std::nullopt);
    // Loaded signed out so that the provider already holds t1 when the update comes; the token for
    // the case under test is set only afterwards.
    TestWait::await(_provider->loadTransactions(QStringLiteral("u1")));
    TransactionFields fields;
    fields.amount = 99;
    _store->account.setToken(withToken ? _token : std::nullopt);
    QVERIFY(TestWait::await(_provider->updateTransaction(QStringLiteral("t1"), fields)));
    const Transaction updated = _provider->transactions().first();
    QCOMPARE(updated.amount(), 99.0);
    // Only the record returned after a failed request carries the flag; the row in the store is
    // pending in both cases.
    QCOMPARE(updated.contains("locally_updated"), withToken);
    const auto pending = TestWait::await(_store->db.getPendingSync(QStringLiteral("u1"), QStringLiteral("transactions")));
    QCOMPARE(idsOf(pending), QStringList{"t1"});
    QCOMPARE(pending.front()["amount"], Json(99.0));
}

// A deletion made offline cannot simply remove the row, or the synchronisation would have nothing
// to tell the service. The row stays with is_active 0, hidden from the list but pending.
void TstTransactionService::deleteOfflineLeavesRowInactiveAndFlagged()
{
    TestWait::await(_store->db.cacheTransactions({txRow("t1", "2024-03-01"), txRow("t2", "2024-03-02")}));
    const Json result = TestWait::await(_service->deleteTransaction(QStringLiteral("t1")));
    QCOMPARE(result, (Json{{"id", "t1"}, {"status", "deleted_locally"}}));
    QCOMPARE(idsOf(TestWait::await(_store->db.getCachedTransactions(QStringLiteral("u1")))), QStringList{"t2"});
    const auto pending = TestWait::await(_store->db.getPendingSync(QStringLiteral("u1"), QStringLiteral("transactions")));
    QCOMPARE(idsOf(pending), QStringList{"t1"});
    QCOMPARE(pending.front()["is_active"], Json(0));

    // Through the provider the transaction leaves the list.
    _store->account.setToken(std::nullopt);
    // Loads t2 alone, since t1 is already inactive, so the list must be empty once t2 is deleted.
    TestWait::await(_provider->loadTransactions(QStringLiteral("u1")));
    TestWait::await(_provider->deleteTransaction(QStringLiteral("t2")));
    QVERIFY(_provider->transactions().isEmpty());
}

// Fixes the query text and the fallback for a filtered list. The filters must apply to the local
// copy as well, or a failing service would suddenly show other people's entries.
void TstTransactionService::listQueryAndUnsuccessfulStatus()
{
    Json ofPerson = txRow("local", "2024-03-01");
    ofPerson["person_ids"] = Json::array({"p1"});
    // The second row belongs to the same user and lies within the dates but names no person, so
    // only the person filter can keep it out.
    TestWait::await(_store->db.cacheTransactions({ofPerson, txRow("someone else's", "2024-03-02")}));
    _http->on("GET", QStringLiteral("/transactions/"), ScriptedHttpServer::json(500, Json{{"detail", "x"}}));
    _store->account.setToken(_token);
    const auto list = TestWait::await(_service->getTransactions(QStringLiteral("u1"), QStringLiteral("p1"),
                                                                 QDate(987, 12, 9), QDate(2024, 3, 5)));
    // A failed load shows the local copy of the same query (and says so),
    // never an empty list.
    QCOMPARE(recordIds(list), QStringList{"local"});
    QVERIFY(_service->listFromCache);
    // The year 987 is sent with three digits, while month and day are padded to two.
    QCOMPARE(_http->requests().value(0).query,
             QStringLiteral("skip=0&limit=100&person_id=p1&start_date=987-12-09&end_date=2024-03-05"));
    // Filters that are not given are left out of the query altogether, and the limit passed in
    // replaces the default of 100.
    TestWait::await(_service->getTransactions(QStringLiteral("u1"), std::nullopt, std::nullopt, std::nullopt, 1000));
    QCOMPARE(_http->requests().value(1).query, QStringLiteral("skip=0&limit=1000"));
    QVERIFY(!_http->requests().value(1).hasHeader("X-User-Id"));
}

// Reads transactions, accounts and categories signed out; the request count of 0 at the end covers
// all of these calls. Transactions come newest first and without the row of u2.
void TstTransactionService::offlineListsReadLocalCopy()
{
    TestWait::await(_store->db.cacheTransactions({txRow("a", "2024-03-01"), txRow("b", "2024-03-04"),
                                                  txRow("x", "2024-03-03", "u2")}));
    TestWait::await(_store->db.cacheAccounts({Json{{"id", "acc"}, {"user_id", "u1"}, {"name", "现金"}, {"sort_order", 1}, {"is_active", 1}}}));
    TestWait::await(_store->db.cacheTransactionCategories({Json{{"id", "c"}, {"name", "餐饮"}, {"direction", "expense"}, {"is_active", 1}}}));
    QCOMPARE(recordIds(TestWait::await(_service->getTransactions(QStringLiteral("u1")))), (QStringList{"b", "a"}));
    // A period is honoured offline too: both ends included, by the day.
    TestWait::await(_store->db.cacheTransactions({txRow("c", "2024-03-05T18:30:00"), txRow("d", "2024-03-06")}));
    QCOMPARE(recordIds(TestWait::await(_service->getTransactions(QStringLiteral("u1"), std::nullopt, QDate(2024, 3, 2),
                                                                 QDate(2024, 3, 5)))),
             (QStringList{"c", "b"}));
    // With a start and no end the period is open, and a start on the row's own day includes it.
    QCOMPARE(recordIds(TestWait::await(_service->getTransactions(QStringLiteral("u1"), std::nullopt, QDate(2024, 3, 6)))),
             QStringList{"d"});
    QCOMPARE(recordIds(TestWait::await(_service->getAccounts(QStringLiteral("u1")))), QStringList{"acc"});
    QCOMPARE(recordIds(TestWait::await(_service->getTransactionCategories())), QStringList{"c"});
    QCOMPARE(_http->requests().size(), 0);
}

// The service sends accounts as a bare array and categories inside an items object, and both
// shapes must be read. What was loaded online has to be there after the token is gone.
void TstTransactionService::servicesOwnMembersAreCached()
{
    _http->on("GET", QStringLiteral("/accounts/"),
              ScriptedHttpServer::json(200, Json::array({Json{{"id", "acc"}, {"user_id", "u1"}, {"name", "银行卡"},
                                                              {"account_type", "bank"}, {"balance", 1200.5}}})));
    _http->on("GET", QStringLiteral("/transaction-categories/"),
              ScriptedHttpServer::json(200, Json{{"items", Json::array({Json{{"id", "c1"}, {"name", "工资"},
                                                                             {"direction", "income"}}})}}));
    _store->account.setToken(_token);
    const auto accounts = TestWait::await(_service->getAccounts(QStringLiteral("u1")));
    QCOMPARE(accounts.value(0).balance(), std::optional<double>(1200.5));
    const auto categories = TestWait::await(_service->getTransactionCategories());
    QCOMPARE(recordIds(categories), QStringList{"c1"});

    _store->account.setToken(std::nullopt);
    QCOMPARE(recordIds(TestWait::await(_service->getAccounts(QStringLiteral("u1")))), QStringList{"acc"});
    const auto cachedCategories = TestWait::await(_store->db.getCachedTransactionCategories());
    // The answer gives this category no user, so it is stored under "system".
    QCOMPARE(cachedCategories.front()["user_id"], Json("system"));
}

// A count that arrives as 3.0 becomes 3. An answer without a count, an error status and a missing
// token each give 0; in the last two rows the scripted body holds a count of 3 that must not be
// used.
void TstTransactionService::transactionCount_data()
{
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<int>("status");
    QTest::addColumn<Json>("body");
    QTest::addColumn<int>("expected");
    QTest::newRow("3.0") << true << 200 << Json{{"count", 3.0}} << 3;
    QTest::newRow("absent") << true << 200 << Json::object() << 0;
    QTest::newRow("error status") << true << 500 << Json{{"count", 3}} << 0;
    QTest::newRow("no token") << false << 200 << Json{{"count", 3}} << 0;
}

// The count never fails towards the caller in these cases, so a 0 may mean either no transactions
// or no usable answer.
void TstTransactionService::transactionCount()
{
    QFETCH(bool, withToken);
    QFETCH(int, status);
    QFETCH(Json, body);
    QFETCH(int, expected);
    _http->on("GET", QStringLiteral("/accounts/a1/transaction-count"), ScriptedHttpServer::json(status, body));
    _store->account.setToken(withToken ? _token : std::nullopt);
    QCOMPARE(TestWait::await(_provider->getAccountTransactionCount(QStringLiteral("a1"))), expected);
}

// Compares whole texts, so both the order and the presence of keys count. A create sends
// initial_balance even when it is null but leaves out a missing person_id and initial_date; an
// update leaves out a balance that was not given.
void TstTransactionService::accountBodies()
{
    QCOMPARE(dumpJson(TransactionService::_createAccountBody("iou", "老王", QStringLiteral("p1"), 100.0, QDate(2024, 1, 2))),
             std::string(R"({"name":"老王","account_type":"iou","initial_balance":100.0,"person_id":"p1","initial_date":"2024-01-02"})"));
    QCOMPARE(dumpJson(TransactionService::_createAccountBody("cash", "钱包", std::nullopt, std::nullopt, std::nullopt)),
             std::string(R"({"name":"钱包","account_type":"cash","initial_balance":null})"));
    // The second argument decides about the person: with true person_id is sent, here as null, and
    // with false, as in the next check, the key is left out and the person stays as it was.
    QCOMPARE(dumpJson(TransactionService::_updateAccountBody("iou", true, std::nullopt, std::nullopt, "老王", QString())),
             std::string(R"({"name":"老王","account_type":"iou","person_id":null})"));
    QCOMPARE(dumpJson(TransactionService::_updateAccountBody("iou", false, 5.0, std::nullopt, "老王", QString())),
             std::string(R"({"name":"老王","account_type":"iou","initial_balance":5.0})"));
}

// The provider changes its list from each answer without loading again: a create adds, an update
// replaces the account with the same id, and a delete removes it.
void TstTransactionService::accountWritesReachTheCaller()
{
    _http->on("POST", QStringLiteral("/accounts/"),
              ScriptedHttpServer::json(200, Json{{"id", "a1"}, {"name", "银行卡"}, {"account_type", "bank"}}));
    _store->account.setToken(_token);
    const Json created = TestWait::await(_provider->createAccount("bank", "银行卡", std::nullopt));
    QCOMPARE(created["id"], Json("a1"));
    QCOMPARE(recordIds(_provider->accounts()), QStringList{"a1"});

    _http->on("PUT", QStringLiteral("/accounts/a1"),
              ScriptedHttpServer::json(200, Json{{"id", "a1"}, {"name", "工资卡"}, {"account_type", "bank"}}));
    _store->account.setToken(_token);
    TestWait::await(_provider->updateAccount("a1", "bank", false, std::nullopt, std::nullopt, "工资卡", std::nullopt));
    QCOMPARE(_provider->accounts().first().name(), QStringLiteral("工资卡"));

    _http->on("DELETE", QStringLiteral("/accounts/a1"), ScriptedHttpServer::json(400, Json{{"detail", "账户仍有流水"}}));
    // Other provider calls report failure through a return value, but a refused deletion is
    // thrown, so that the caller can show the service's own reason. QFAIL covers the case where
    // nothing was thrown.
    try {
        _store->account.setToken(_token);
        TestWait::await(_provider->deleteAccount("a1"));
        QFAIL("a refused deletion must reach the caller");
    } catch (const ApiException &error) {
        QCOMPARE(error.message(), QStringLiteral("账户仍有流水"));
    }
    // The account must still be listed after the refusal; it goes only once the service has
    // agreed.
    QCOMPARE(_provider->accounts().size(), 1);
    _http->on("DELETE", QStringLiteral("/accounts/a1"), ScriptedHttpServer::json(200, Json{{"ok", true}}));
    _store->account.setToken(_token);
    TestWait::await(_provider->deleteAccount("a1"));
    QVERIFY(_provider->accounts().isEmpty());

    _http->on("POST", QStringLiteral("/transaction-categories/"), ScriptedHttpServer::json(200, Json{{"id", "c9"}, {"name", "奖金"}, {"direction", "income"}}));
    _store->account.setToken(_token);
    TestWait::await(_provider->createTransactionCategory("income", "奖金"));
    // The parent, icon and colour were not given and are sent as null.
    QCOMPARE(dumpJson(_http->requests().last().json()),
             std::string(R"({"name":"奖金","direction":"income","parent_id":null,"icon":null,"color":null})"));
    QCOMPARE(recordIds(_provider->categories()), QStringList{"c9"});
}

// The income and expense lists hold top-level categories only, and children are reached through
// childrenOf(). The data covers three ways to have no parent: no key (salary), null (food) and
// blank (gift).
void TstTransactionService::incomeCategoriesHoldNoSubcategory()
{
    const Json list = Json::array({Json{{"id", "salary"}, {"name", "工资"}, {"direction", "income"}},
                                   Json{{"id", "bonus"}, {"name", "年终奖"}, {"direction", "income"}, {"parent_id", "salary"}},
                                   Json{{"id", "food"}, {"name", "餐饮"}, {"direction", "expense"}, {"parent_id", nullptr}},
                                   Json{{"id", "lunch"}, {"name", "午餐"}, {"direction", "expense"}, {"parent_id", "food"}},
                                   Json{{"id", "gift"}, {"name", "红包"}, {"direction", "income"}, {"parent_id", ""}}});
    _http->on("GET", QStringLiteral("/transaction-categories/"), ScriptedHttpServer::json(200, list));
    _store->account.setToken(_token);
    TestWait::await(_provider->loadCategories());
    QCOMPARE(recordIds(_provider->incomeCategories()), (QStringList{"salary", "gift"}));
    QCOMPARE(recordIds(_provider->expenseCategories()), QStringList{"food"});
    QCOMPARE(recordIds(_provider->childrenOf("salary")), QStringList{"bonus"});
    QCOMPARE(recordIds(_provider->childrenOf("food")), QStringList{"lunch"});
}

void TstTransactionService::loadTransactionsOffline()
{
    TestWait::await(_store->db.cacheTransactions({txRow("a", "2024-03-01"), txRow("b", "2024-03-02")}));
    QSignalSpy changed(_provider.get(), &TransactionProvider::changed);
    _store->account.setToken(std::nullopt);
    TestWait::await(_provider->loadTransactions(QStringLiteral("u1")));
    QCOMPARE(recordIds(_provider->transactions()), (QStringList{"b", "a"}));
    QVERIFY(!_provider->hasError());
    QVERIFY(!_provider->isLoading());
    // A whole load emits changed twice. Extra signals would redraw the screen for nothing, and
    // fewer could leave it on an old state.
    QCOMPARE(changed.count(), 2);
}

namespace {

// The i-th newest of 250 transactions of 2024.
Json row250(int i)
{
    // One entry a day going back from 31 December, so i = 249 falls on 26 April and all of them
    // lie in 2024. The number is padded to three digits (s007), and as every entry has a day of
    // its own, the newest-first order is unambiguous.
    return txRow(qPrintable(QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0'))),
                 qPrintable(QDate(2024, 12, 31).addDays(-i).toString(Qt::ISODate)));
}

// The service's answer: those 250, a page at a time.
ScriptedHttpServer::Reply pageOf250(const ScriptedHttpServer::Request &request)
{
    const int skip = queryValue(request, QStringLiteral("skip")).toInt();
    const int limit = queryValue(request, QStringLiteral("limit")).toInt();
    Json items = Json::array();
    // Stops at 250, so with a limit of 100 the pages hold 100, 100 and 50 entries. The short third
    // page is what tells the provider that the end is reached.
    for (int i = skip; i < std::min(250, skip + limit); ++i)
        items.push_back(row250(i));
    return ScriptedHttpServer::json(200, items);
}

} // namespace

// Follows a load through its pages. Each loadMoreTransactions() must repeat the period of the
// first load and move skip on by 100; a full page means there may be more, a short one that there
// is not.
void TstTransactionService::pagesOfALoad()
{
    // The local copy holds them all (as a synchronisation leaves it).
    std::vector<Json> synced;
    for (int i = 0; i < 250; ++i)
        synced.push_back(row250(i));
    TestWait::await(_store->db.cacheTransactions(std::move(synced)));
    _http->on("GET", QStringLiteral("/transactions/"), ScriptedHttpServer::Handler(pageOf250));
    _store->account.setToken(_token);
    TestWait::await(_provider->loadTransactions(QStringLiteral("u1"), QDate(2024, 1, 1), QDate(2024, 12, 31)));
    QCOMPARE(_provider->transactions().size(), 100);
    QVERIFY(_provider->hasMoreTransactions());
    TestWait::await(_provider->loadMoreTransactions());
    TestWait::await(_provider->loadMoreTransactions());
    QCOMPARE(_provider->transactions().size(), 250);
    // The first entry of the second page follows straight on s099, so nothing is repeated or
    // skipped at the seam.
    QCOMPARE(_provider->transactions().at(100).id(), QStringLiteral("s100"));
    QVERIFY(!_provider->hasMoreTransactions());
    TestWait::await(_provider->loadMoreTransactions()); // a short page was the last
    const auto requests = _http->requestsFor("GET", QStringLiteral("/transactions/"));
    // Three pages make three requests; the fourth call above must not have sent one.
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(0).query, QStringLiteral("skip=0&limit=100&start_date=2024-01-01&end_date=2024-12-31"));
    QCOMPARE(requests.at(1).query, QStringLiteral("skip=100&limit=100&start_date=2024-01-01&end_date=2024-12-31"));
    QCOMPARE(queryValue(requests.at(2), QStringLiteral("skip")), QStringLiteral("200"));
    // The card counts every one of the period, not only the pages shown.
    QCOMPARE(_provider->periodTotals(QDate(2024, 1, 1), QDate(2024, 12, 31))->expenseCents, 250 * 1250);
    // Totals belong to the loaded period alone. One day less is another period, so there is no
    // answer rather than a wrong sum.
    QCOMPARE(_provider->periodTotals(QDate(2024, 1, 1), QDate(2024, 12, 30)), std::nullopt);
}

// Switching the period quickly leaves two loads under way at once. Only the one started last may
// set the list, the totals and the loading state, whatever order the answers arrive in.
void TstTransactionService::onlyTheLastLoadSetsTheList()
{
    // The earlier load's answer comes last; the list is still the later one's.
    _http->on("GET", QStringLiteral("/transactions/"), ScriptedHttpServer::Handler([](const ScriptedHttpServer::Request &r) {
        // The 2023 answer is held back by the extra 300, so it arrives after the 2024 one.
        if (queryValue(r, QStringLiteral("start_date")) == QLatin1String("2023-01-01"))
            return ScriptedHttpServer::json(200, Json::array({txRow("old", "2023-05-01")}), 300);
        return ScriptedHttpServer::json(200, Json::array({txRow("new", "2024-05-01")}));
    }));
    _store->account.setToken(_token);
    // A QCoro task starts running when it is called, not when it is awaited, so both loads are
    // already on their way here.
    QCoro::Task<void> first = _provider->loadTransactions(QStringLiteral("u1"), QDate(2023, 1, 1), QDate(2023, 12, 31));
    QCoro::Task<void> second = _provider->loadTransactions(QStringLiteral("u1"), QDate(2024, 1, 1), QDate(2024, 12, 31));
    TestWait::await(std::move(second));
    QCOMPARE(recordIds(_provider->transactions()), QStringList{"new"});
    // Lets the late answer arrive before the list is checked again; without this wait the test
    // would pass without having tried the case.
    TestWait::await(std::move(first));
    QCOMPARE(_http->count("GET", QStringLiteral("/transactions/")), 2);
    QCOMPARE(recordIds(_provider->transactions()), QStringList{"new"});
    QVERIFY(!_provider->isLoading());
    QVERIFY(_provider->periodTotals(QDate(2024, 1, 1), QDate(2024, 12, 31)));
    QCOMPARE(_provider->periodTotals(QDate(2023, 1, 1), QDate(2023, 12, 31)), std::nullopt);
}

// The local copy must behave like the service: pages of 100, the period's limits, and totals over
// the whole period and not just the first page.
void TstTransactionService::offlinePagesAndPeriodSums()
{
    std::vector<Json> rows;
    // Spreads 150 rows over the 31 days of March, so four or five share each day. Paging must
    // therefore cope with equal dates.
    for (int i = 0; i < 150; ++i)
        rows.push_back(txRow(qPrintable(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'))),
                             qPrintable(QDate(2024, 3, 1).addDays(i % 31).toString(Qt::ISODate))));
    // april lies one day past the period and other belongs to u2. Either would raise the row count
    // and the sum if its filter were missing.
    rows.push_back(txRow("april", "2024-04-01"));
    rows.push_back(txRow("other", "2024-03-05", "u2"));
    TestWait::await(_store->db.cacheTransactions(std::move(rows)));
    // Signed in, the service failing: the local copy answers for the period,
    // a page at a time, and says so.
    _http->on("GET", QStringLiteral("/transactions/"), ScriptedHttpServer::json(500, Json{{"detail", "down"}}));
    _store->account.setToken(_token);
    TestWait::await(_provider->loadTransactions(QStringLiteral("u1"), QDate(2024, 3, 1), QDate(2024, 3, 31)));
    QCOMPARE(_provider->transactions().size(), 100);
    QVERIFY(_provider->hasError());
    QCOMPARE(_provider->errorMessage(), std::optional(TransactionProvider::kOfflineNotice));
    const std::optional<PeriodTotals> sums = _provider->periodTotals(QDate(2024, 3, 1), QDate(2024, 3, 31));
    QVERIFY(sums);
    // 150 rows of 12.50 make 187500 cents, although only 100 of them are listed so far.
    QCOMPARE(sums->expenseCents, 150 * 1250);
    TestWait::await(_provider->loadMoreTransactions());
    QCOMPARE(_provider->transactions().size(), 150);
    QVERIFY(!_provider->hasMoreTransactions());
    QVERIFY(!recordIds(_provider->transactions()).contains(QStringLiteral("april")));

    // A change made offline counts in the sums at once.
    _store->account.setToken(std::nullopt);
    TransactionFields f = lunch();
    // Moved to 20 March; what counts is that the entry lies within the loaded period, since the
    // sums follow only that one.
    f.date = QDate(2024, 3, 20);
    QVERIFY(TestWait::await(_provider->createTransaction(QStringLiteral("u1"), f)));
    // lunch() adds 35.50, so the sum goes from 187500 to 191050 cents without a new load.
    QCOMPARE(_provider->periodTotals(QDate(2024, 3, 1), QDate(2024, 3, 31))->expenseCents, 150 * 1250 + 3550);
    // The new entry stands first in the list, so deleting the first takes exactly its 3550 cents
    // off again.
    TestWait::await(_provider->deleteTransaction(_provider->transactions().first().id()));
    QCOMPARE(_provider->periodTotals(QDate(2024, 3, 1), QDate(2024, 3, 31))->expenseCents, 150 * 1250);
}

// The earliest date is the smaller of what the service and the local copy know. If one of them has
// nothing or fails, the other decides alone; with neither there is no date.
void TstTransactionService::earliestIsTheSmallerOfServiceAndLocal_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("serviceDate"); // the oldest of the service's newest 1000
    QTest::addColumn<QString>("localDate");   // empty: no local row
    QTest::addColumn<QDate>("earliest");      // invalid: none
    QTest::newRow("an older local row") << 200 << "2024-02-01" << "2023-06-01" << QDate(2023, 6, 1);
    // The time of day is dropped, so 2022-01-09T10:00:00 counts as 9 January.
    QTest::newRow("the service's is older") << 200 << "2022-01-09T10:00:00" << "2023-06-01" << QDate(2022, 1, 9);
    QTest::newRow("the service fails") << 500 << "" << "2023-06-01" << QDate(2023, 6, 1);
    QTest::newRow("nothing anywhere") << 200 << "" << "" << QDate();
}

void TstTransactionService::earliestIsTheSmallerOfServiceAndLocal()
{
    QFETCH(int, status);
    QFETCH(QString, serviceDate);
    QFETCH(QString, localDate);
    QFETCH(QDate, earliest);
    // A second, newer row makes sure that the smallest date is picked and not just any local row.
    if (!localDate.isEmpty())
        TestWait::await(_store->db.cacheTransactions({txRow("local", qPrintable(localDate)), txRow("newer", "2024-05-01")}));
    Json items = Json::array();
    if (!serviceDate.isEmpty())
        items = Json::array({txRow("s1", "2024-06-01"), txRow("s2", qPrintable(serviceDate))});
    _http->on("GET", QStringLiteral("/transactions/"), ScriptedHttpServer::json(status, status == 200 ? items : Json::object()));
    _store->account.setToken(_token);
    const std::optional<QDate> found = TestWait::await(_service->getEarliestDate(QStringLiteral("u1")));
    // An absent result becomes an invalid date, which is how the data table writes "none".
    QCOMPARE(found.value_or(QDate()), earliest);
    QCOMPARE(_http->requests().value(0).query, QStringLiteral("skip=0&limit=1000"));
}

// Statements have no local copy, so a missing token and a 404 both give an empty optional. The
// summary behaves differently: the body of the 500 is handed on as it came.
void TstTransactionService::statementAndSummary()
{
    _store->account.setToken(std::nullopt);
    QVERIFY(!TestWait::await(_provider->loadAccountStatement("a1", QDate(2024, 3, 31), QDate(2024, 3, 1))));
    _http->on("GET", QStringLiteral("/accounts/a1/statement"), ScriptedHttpServer::json(200, Json{{"opening_balance", 1}}));
    _store->account.setToken(_token);
    // The later date is passed first, yet the query must have 1 March as its start and 31 March as
    // its end. Mind this order when adding calls.
    const auto statement = TestWait::await(_provider->loadAccountStatement("a1", QDate(2024, 3, 31), QDate(2024, 3, 1)));
    QVERIFY(statement.has_value());
    QCOMPARE(*statement, (Json{{"opening_balance", 1}}));
    QCOMPARE(_http->requests().last().query, QStringLiteral("start_date=2024-03-01&end_date=2024-03-31"));
    _http->on("GET", QStringLiteral("/accounts/a1/statement"), ScriptedHttpServer::json(404, Json{{"detail", "x"}}));
    _store->account.setToken(_token);
    QVERIFY(!TestWait::await(_provider->loadAccountStatement("a1", QDate(2024, 3, 31), QDate(2024, 3, 1))));

    _http->on("GET", QStringLiteral("/transactions/summary"), ScriptedHttpServer::json(500, Json{{"total_income", 0}}));
    _store->account.setToken(_token);
    QCOMPARE(TestWait::await(_service->getSummary(QDate(2024, 3, 1), QDate(2024, 3, 31))), (Json{{"total_income", 0}}));
}

void TstTransactionService::budgetsStayEmpty()
{
    BudgetProvider budgets(&_store->db);
    QVERIFY(budgets.budgets().isEmpty());
    // Compares addresses, so the provider must refer to the store's own database and not to a copy
    // of it.
    QCOMPARE(&budgets.database(), &_store->db);
}

// Takes one account through a real server process by way of the provider: categories, an account,
// a transaction, its change and its deletion. The balance and the count come from the service, so
// they show that the writes really arrived.
void TstTransactionService::wholeRoadAgainstService()
{
    Clock::setNowForTesting(std::nullopt);
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const auto account = signUpAccount(server.baseUrl(), QStringLiteral("money_user"));
    const std::optional<QString> token = *account->token();
    _store->account.setToken(token);
    const QString userId = account->userId();
    // Skips with server builds that lack these routes, before the service under test is pointed at
    // the server.
    if (!serviceHasRoute(server.baseUrl(), QStringLiteral("/accounts/"), *token))
        QSKIP("this tallymere-server build has no money routes yet");
    _service->setBaseUrl(server.baseUrl());

    // The account was signed up a moment ago, so the categories found here must be supplied by the
    // service itself.
    TestWait::await(_provider->loadCategories());
    QVERIFY(!_provider->categories().isEmpty());
    for (const TransactionCategory &c : _provider->incomeCategories())
        QVERIFY(!c.parentId().has_value());
    QVERIFY(!_provider->expenseCategories().isEmpty());
    const QString categoryId = _provider->expenseCategories().first().id();

    // Opened yesterday with 100.0, so that today's expense falls after the opening date.
    const Json cash = TestWait::await(_provider->createAccount("cash", "钱包", std::nullopt, 100.0,
                                                                QDate::currentDate().addDays(-1)));
    const QString accountId = jStr(cash["id"]);
    QVERIFY(!accountId.isEmpty());

    TransactionFields fields = lunch();
    fields.date = QDate::currentDate();
    // The ids acc1 and cat1 from lunch() exist only in the scripted tests, so both are replaced
    // with ones this server knows.
    fields.accountId = accountId;
    fields.categoryId = categoryId;
    QVERIFY(TestWait::await(_provider->createTransaction(userId, fields)));
    const QString id = _provider->transactions().first().id();
    QCOMPARE(TestWait::await(_provider->getAccountTransactionCount(accountId)), 1);

    TestWait::await(_provider->loadTransactions(userId));
    QCOMPARE(recordIds(_provider->transactions()), QStringList{id});
    TestWait::await(_provider->loadAccounts(userId));
    // The opening 100.0 less the expense of 35.5 leaves 64.5, worked out by the service and not by
    // the test.
    QCOMPARE(_provider->accounts().first().balance(), std::optional<double>(100.0 - 35.5));

    // Only the amount is set, so the update must leave the account, category and date alone.
    TransactionFields change;
    change.amount = 40.0;
    QVERIFY(TestWait::await(_provider->updateTransaction(id, change)));
    QCOMPARE(_provider->transactions().first().amount(), 40.0);

    const auto statement = TestWait::await(_provider->loadAccountStatement(
        accountId, QDate::currentDate(), QDate::currentDate().addDays(-7)));
    QVERIFY(statement.has_value());

    TestWait::await(_provider->deleteTransaction(id));
    QVERIFY(_provider->transactions().isEmpty());
    // Loads again because the empty list above shows only the provider's own state; this one shows
    // that the service no longer returns the transaction.
    TestWait::await(_provider->loadTransactions(userId));
    QVERIFY(_provider->transactions().isEmpty());
    ServiceSettings::overrideBaseUrl(QString());
}

// Needs no display, as it runs on a QCoreApplication. The moc file has to be included below
// because the test class is declared in this source file.
QTEST_GUILESS_MAIN(TstTransactionService)
#include "tst_transaction_service.moc"
