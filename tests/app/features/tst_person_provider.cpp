// PersonProvider: paging, appending, search, the local fallback, and the
// person created offline for the signed-in user.

#include "feature_fixture.h"

#include "providers/person_provider.h"
#include "utils/clock.h"

#include <QSignalSpy>

using namespace Features;

namespace {

// Builds a list answer with its rows under "items". Each row belongs to u1 and is named 人 plus its
// id, so page({"a"}) holds one person named 人a.
Json page(const QStringList &ids)
{
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(Json{{"id", id.toStdString()}, {"user_id", "u1"}, {"name", ("人" + id).toStdString()}});
    return Json{{"items", list}};
}

// Gives consecutive ids beginning at first: numbered(3, 49) is p49, p50, p51.
QStringList numbered(int count, int first = 0)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << QStringLiteral("p%1").arg(first + i);
    return ids;
}

} // namespace

// Runs the provider over a real service, a real database and scripted answers on loopback. Each
// test starts signed in as init leaves it; a test goes offline by clearing the account's token,
// after which the service works from the database.
class TstPersonProvider : public QObject {
    Q_OBJECT

    std::unique_ptr<TestPlatform> _platform;
    // The service is given pointers to the database and the account in here, so this must outlive
    // _service.
    std::unique_ptr<LocalStoreFixture> _store;
    std::unique_ptr<ScriptedHttpServer> _http;
    std::unique_ptr<PersonService> _service;
    std::unique_ptr<PersonProvider> _provider;
    // Kept as a member so a test that went offline can sign in again with the same token.
    const std::optional<QString> _token = QStringLiteral("tok");

private slots:
    // The order matters: the service needs the store's addresses, the provider needs the service,
    // and the base URL must be set before a request is made.
    void init()
    {
        _platform = std::make_unique<TestPlatform>();
        _store = std::make_unique<LocalStoreFixture>();
        _http = std::make_unique<ScriptedHttpServer>();
        _service = std::make_unique<PersonService>(&_store->db, &_store->account);
        _service->setBaseUrl(_http->baseUrl());
        _provider = std::make_unique<PersonProvider>(_service.get());
        _store->account.setToken(_token);
    }
    void cleanup()
    {
        // Taken down from the user to the used: the provider was given the service's pointer, and
        // the service those of the database and the account.
        _provider.reset();
        _service.reset();
        _http.reset();
        _store.reset();
        _platform.reset();
    }

    void hasMoreFollowsPageSize_data();
    void hasMoreFollowsPageSize();
    void loadMoreAppendsWithoutDuplicates();
    void loadMoreRefusesWhileLoadingOrAtEnd();
    void resetStartsAgain();
    void searchAndBlankQuery();
    void personCreatedOfflineIsListedForTheUser();
    void addPersonOnlineFailureStillListed();
    void updateReplacesHeldPerson();
    void deleteRemovesFromBothLists();
    void upsertKeepsHeldPersons();
    void setAllAndImportCount();
    void refreshFromCacheMarksOffline();
};

void TstPersonProvider::hasMoreFollowsPageSize_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hasMore");
    // Whether more can follow is judged from the size of the page alone: 50 rows are a full page,
    // 49 are a short one and therefore the last.
    QTest::newRow("50") << 50 << true;
    QTest::newRow("49") << 49 << false;
    QTest::newRow("0") << 0 << false;
}

void TstPersonProvider::hasMoreFollowsPageSize()
{
    QFETCH(int, count);
    QFETCH(bool, hasMore);
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page(numbered(count))));
    QSignalSpy changed(_provider.get(), &PersonProvider::changed);
    TestWait::await(_provider->loadPersons(QStringLiteral("u1"), true));
    QCOMPARE(_provider->persons().size(), count);
    QCOMPARE(_provider->hasMore(), hasMore);
    QVERIFY(!_provider->isLoading());
    QVERIFY(!_provider->hasError());
    // Listeners hear of a load exactly twice, whatever the number of rows, so an empty page also
    // gives two signals.
    QCOMPARE(changed.count(), 2);
}

void TstPersonProvider::loadMoreAppendsWithoutDuplicates()
{
    // The second page is p49, p50, p51 and two rows with an empty id. Only p49 is a repeat: empty
    // ids do not count as duplicates of each other.
    QStringList second = numbered(3, 49); // p49 is on page 1 already
    second << QString() << QString();
    // The queued answers are used in order, the full page for the first load and the five rows for
    // loadMore.
    _http->queue("GET", QStringLiteral("/persons/"),
                 {ScriptedHttpServer::json(200, page(numbered(50))), ScriptedHttpServer::json(200, page(second))});
    TestWait::await(_provider->loadPersons(QStringLiteral("u1"), true));
    TestWait::await(_provider->loadMore(QStringLiteral("u1")));

    QCOMPARE(_provider->page(), 2);
    // p0 to p51 with p49 once, then both rows without an id: 50 + 2 + 2 = 54 persons.
    QStringList expected = numbered(52);
    expected << QString() << QString();
    QCOMPARE(recordIds(_provider->persons()), expected);
    // Five rows came, fewer than 50, so this was the last page. The rows received count here, not
    // the four that were added.
    QVERIFY(!_provider->hasMore());
    QVERIFY(!_provider->isLoadingMore());
    QVERIFY(!_provider->isLoading());
    // Index 1 is the second request. value() gives a default request when there is none, so a
    // missing one fails the comparison instead of reading past the list.
    QCOMPARE(queryValue(_http->requests().value(1), QStringLiteral("page")), QStringLiteral("2"));
}

void TstPersonProvider::loadMoreRefusesWhileLoadingOrAtEnd()
{
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page(numbered(3))));
    TestWait::await(_provider->loadPersons(QStringLiteral("u1"), true));
    TestWait::await(_provider->loadMore(QStringLiteral("u1")));
    QCOMPARE(_http->requests().size(), 1); // no next page after a short one

    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page(numbered(50)), 300));
    TestWait::await(_provider->loadPersons(QStringLiteral("u1"), true));
    // Only requests made by loadMore should be counted below.
    _http->clearRequests();
    // Not awaited yet, so this load is still under way when the next call comes. It has to mark
    // itself as loading at once, because the flag is checked before the event loop gets a turn.
    auto first = _provider->loadMore(QStringLiteral("u1"));
    QVERIFY(_provider->isLoadingMore());
    TestWait::await(_provider->loadMore(QStringLiteral("u1"))); // refused at once
    // The first load has to finish before the count is taken and before cleanup destroys the
    // provider it works on.
    TestWait::await(std::move(first));
    QCOMPARE(_http->requests().size(), 1);
}

void TstPersonProvider::resetStartsAgain()
{
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page(numbered(50))));
    TestWait::await(_provider->loadPersons(QStringLiteral("u1"), true));
    // The same 50 ids come back as page 2, so every row is a duplicate, yet the page number still
    // moves on.
    TestWait::await(_provider->loadMore(QStringLiteral("u1")));
    QCOMPARE(_provider->page(), 2);
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({"n1"})));
    // Loading with true goes back to page 1 and replaces the held rows; the 50 earlier persons
    // must not stay beside n1.
    TestWait::await(_provider->loadPersons(QStringLiteral("u1"), true));
    QCOMPARE(_provider->page(), 1);
    QCOMPARE(recordIds(_provider->persons()), QStringList{"n1"});
}

void TstPersonProvider::searchAndBlankQuery()
{
    // The list answer wraps its rows in "items", while the search answer is a bare array.
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({"a", "b"})));
    _http->on("GET", QStringLiteral("/persons/search"),
              ScriptedHttpServer::json(200, Json::array({Json{{"id", "b"}, {"name", "人b"}}})));
    TestWait::await(_provider->loadPersons(QStringLiteral("u1"), true));
    TestWait::await(_provider->searchPersons(QStringLiteral("b")));
    QVERIFY(_provider->isSearching());
    // During a search persons() gives the results instead of the held list, which is kept for
    // later.
    QCOMPARE(recordIds(_provider->persons()), QStringList{"b"});

    _http->clearRequests();
    // A query of blanks ends the search without a request, and the list loaded earlier shows
    // again.
    TestWait::await(_provider->searchPersons(QStringLiteral("   ")));
    QVERIFY(!_provider->isSearching());
    QCOMPARE(recordIds(_provider->persons()), (QStringList{"a", "b"}));
    QCOMPARE(_http->requests().size(), 0);
}

// A person created without a connection belongs to the signed-in user, so it
// stays in that user's list and is among the rows the next sync pushes.
void TstPersonProvider::personCreatedOfflineIsListedForTheUser()
{
    PersonFields fields;
    fields.name = QStringLiteral("离线新人");
    // Without a token the service sends nothing and writes the person to the local database.
    _store->account.setToken(std::nullopt);
    const auto created = TestWait::await(_provider->addPerson(QStringLiteral("u1"), fields));
    QVERIFY(created.has_value());
    const QString id = jStr((*created)["id"]);
    // The new person is in the held list at once, with no load in between.
    QCOMPARE(recordIds(_provider->persons()), QStringList{id});
    QCOMPARE(_provider->createdCount(), 1);
    QVERIFY(!_provider->hasError());

    // A fresh load of the user's list, still offline, shows it.
    PersonProvider later(_service.get());
    _store->account.setToken(std::nullopt);
    TestWait::await(later.loadPersons(QStringLiteral("u1"), true));
    QCOMPARE(recordIds(later.persons()), QStringList{id});

    const auto pending = TestWait::await(_store->db.getPendingSync(QStringLiteral("u1"), QStringLiteral("persons")));
    QCOMPARE(idsOf(pending), QStringList{id});
    // The row must carry the user's id, since both the list and the pending rows are looked up by
    // user.
    QCOMPARE(pending.front()["user_id"], Json("u1"));
}

void TstPersonProvider::addPersonOnlineFailureStillListed()
{
    // A refused create must not lose the person: it is stored locally and flagged with
    // locally_updated 1, as if it had been made offline.
    _http->on("POST", QStringLiteral("/persons/"), ScriptedHttpServer::json(500, Json{{"detail", "x"}}));
    PersonFields fields;
    fields.name = QStringLiteral("甲");
    const auto created = TestWait::await(_provider->addPerson(QStringLiteral("u1"), fields));
    QVERIFY(created.has_value());
    QCOMPARE((*created)["locally_updated"], Json(1));
    QCOMPARE(_provider->persons().size(), 1);
    QCOMPARE(_provider->createdCount(), 1);

    // A failure of the local write is reported, nothing is added.
    QTemporaryDir dir;
    // LocalDatabase expects a folder. A plain file in its place makes opening the database fail.
    QFile blocker(dir.filePath(QStringLiteral("f")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LocalDatabase broken(blocker.fileName());
    PersonService service(&broken, &_store->account);
    PersonProvider provider(&service);
    // With no token only the local write is left to try, so its failure decides the result.
    _store->account.setToken(std::nullopt);
    // The failure comes back as an empty optional and an error text, not as an exception.
    QVERIFY(!TestWait::await(provider.addPerson(QStringLiteral("u1"), fields)).has_value());
    QVERIFY(provider.hasError());
    QVERIFY(provider.persons().isEmpty());
    QCOMPARE(provider.createdCount(), 0);
    QVERIFY(provider.error().has_value());
}

void TstPersonProvider::updateReplacesHeldPerson()
{
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({"a", "b"})));
    TestWait::await(_provider->loadPersons(QStringLiteral("u1"), true));
    PersonFields fields;
    fields.name = QStringLiteral("新名");
    fields.myRelationType = QStringLiteral("同事");
    // Offline first: the change must show in the held person even though no service answers.
    _store->account.setToken(std::nullopt);
    TestWait::await(_provider->updatePerson(QStringLiteral("b"), fields));
    QCOMPARE(_provider->persons().at(1).name(), QStringLiteral("新名"));
    QCOMPARE(_provider->persons().at(1).myRelationType(), QStringLiteral("同事"));
    // Neither the listed row nor the fields set a category, so "other" is the default.
    QCOMPARE(_provider->persons().at(1).category(), QStringLiteral("other"));

    _http->on("PUT", QStringLiteral("/persons/a"),
              ScriptedHttpServer::json(200, Json{{"id", "a"}, {"name", "服务端名"}}));
    _store->account.setToken(_token);
    TestWait::await(_provider->updatePerson(QStringLiteral("a"), fields));
    // Online the service's answer wins over the name that was sent, so the held person shows 服务端名
    // and not 新名.
    QCOMPARE(_provider->persons().at(0).name(), QStringLiteral("服务端名"));
    const Json sent = _http->requestsFor("PUT", QStringLiteral("/persons/a")).value(0).json();
    // The untouched fields are left out of the request, apart from the category, which is sent
    // although the test did not set it.
    QCOMPARE(keyList(sent), (QStringList{"name", "category", "my_relation_type"}));
}

void TstPersonProvider::deleteRemovesFromBothLists()
{
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, page({"a", "b"})));
    _http->on("GET", QStringLiteral("/persons/search"),
              ScriptedHttpServer::json(200, Json::array({Json{{"id", "a"}}, Json{{"id", "b"}}})));
    _http->on("DELETE", QStringLiteral("/persons/a"), ScriptedHttpServer::json(200, Json{{"id", "a"}}));
    TestWait::await(_provider->loadPersons(QStringLiteral("u1"), true));
    // A search is open during the delete, so the provider holds two lists with "a" in them.
    // Removing it from the visible one alone would bring it back when the search ends.
    TestWait::await(_provider->searchPersons(QStringLiteral("x")));
    TestWait::await(_provider->deletePerson(QStringLiteral("a")));
    QCOMPARE(recordIds(_provider->searchResults()), QStringList{"b"});
    QCOMPARE(recordIds(_provider->heldPersons()), QStringList{"b"});
    QVERIFY(!_provider->hasError());
}

void TstPersonProvider::upsertKeepsHeldPersons()
{
    _provider->setAll({Json{{"id", "a"}, {"name", "原名"}}});
    QSignalSpy changed(_provider.get(), &PersonProvider::changed);
    // A known id is left as it is: the new name is not taken over, and since nothing changed no
    // signal is sent.
    _provider->upsertPersons({Json{{"id", "a"}, {"name", "改名"}}});
    QCOMPARE(changed.count(), 0);
    // Of the five rows only c and d are new; "a" is held already, the second c repeats the first,
    // and the empty id is skipped. New persons go before the held ones in the order given, with a
    // single signal.
    _provider->upsertPersons({Json{{"id", "c"}}, Json{{"id", "a"}}, Json{{"id", "c"}}, Json{{"id", ""}}, Json{{"id", "d"}}});
    QCOMPARE(recordIds(_provider->persons()), (QStringList{"c", "d", "a"}));
    QCOMPARE(_provider->persons().at(2).name(), QStringLiteral("原名"));
    QCOMPARE(changed.count(), 1);
    // An empty list changes nothing, so the signal count stays at 1.
    _provider->upsertPersons({});
    QCOMPARE(changed.count(), 1);
}

void TstPersonProvider::setAllAndImportCount()
{
    _provider->setAll({Json{{"id", "x"}}, Json{{"id", "y"}}});
    QCOMPARE(recordIds(_provider->persons()), (QStringList{"x", "y"}));
    _provider->markPersonsImported();
    // Two persons are held but the count is 1: an import adds one as a whole, not one for each
    // person.
    QCOMPARE(_provider->createdCount(), 1);
}

void TstPersonProvider::refreshFromCacheMarksOffline()
{
    // is_active has to be 1, since inactive rows are left out of the user's list.
    TestWait::await(_store->db.cachePersons({Json{{"id", "c1"}, {"user_id", "u1"}, {"name", "缓存"}, {"is_active", 1}}}));
    TestWait::await(_provider->refreshFromCache(QStringLiteral("u1")));
    QCOMPARE(recordIds(_provider->persons()), QStringList{"c1"});
    // Rows from the cache come with the offline notice, so hasError() is true although the persons
    // were loaded.
    QVERIFY(_provider->hasError());
    QCOMPARE(_provider->error(), std::optional<QString>(PersonProvider::kOfflineNotice));

    PersonProvider empty(_service.get());
    TestWait::await(empty.refreshFromCache(QStringLiteral("nobody")));
    // When the cache has nothing for the user there is no notice either.
    QVERIFY(!empty.hasError());
    QVERIFY(empty.persons().isEmpty());
}

QTEST_GUILESS_MAIN(TstPersonProvider)
#include "tst_person_provider.moc"
