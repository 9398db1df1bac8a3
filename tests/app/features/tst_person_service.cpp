// PersonService offline (no token, real SQLite), against scripted answers
// for edge statuses, and against the reference service.

#include "feature_fixture.h"

#include "server_process.h"
#include "services/sync_manager.h"
#include "services/person_service.h"
#include "utils/clock.h"

#include <QRegularExpression>

using namespace Features;

namespace {

// Builds a row for the local table; active 0 stands for a deleted person. Without a name it
// becomes 人 plus the id. The temporary string behind c_str() lives until the whole expression
// ends, and Json has copied the text by then.
Json personRow(const char *id, const char *user, int active = 1, const char *name = nullptr)
{
    return Json{{"id", id}, {"user_id", user}, {"name", name ? name : (std::string("人") + id).c_str()},
                {"is_active", active}};
}

// Builds a list answer as the service sends it: items(2) holds s0 and s1. Each row has a
// relation_count, which the local table has no column for, so caching must cope with extra
// members.
Json items(int count, int firstIndex = 0)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        const std::string id = "s" + std::to_string(firstIndex + i);
        list.push_back(Json{{"id", id}, {"user_id", "u1"}, {"name", "服务端" + id}, {"relation_count", 2}});
    }
    return Json{{"items", list}, {"total", count}};
}

// Accepts only the lower-case form of a random UUID: the third group begins with version 4 and the
// fourth with the variant digit 8, 9, a or b. The anchors refuse text around it.
const QRegularExpression kUuid4(QStringLiteral(
    "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

} // namespace

// Each test starts signed out with an empty database and a stopped clock. Setting a token on the
// store's account is what makes the service use the network; the same calls without one read and
// write the local tables. The last two tests replace the scripted answers with a running reference
// service.
class TstPersonService : public QObject {
    Q_OBJECT

    std::unique_ptr<TestPlatform> _platform;
    // Holds the database and the account the service points to, so it must be destroyed after
    // _service.
    std::unique_ptr<LocalStoreFixture> _store;
    std::unique_ptr<ScriptedHttpServer> _http;
    std::unique_ptr<PersonService> _service;

    // Gives u1 two active persons and one inactive, and u2 one active. A list for u1 is therefore
    // a and b. Rows stored this way are not waiting to be pushed, so pending rows found later come
    // from the test's own change.
    void seedLocal()
    {
        TestWait::await(_store->db.cachePersons({personRow("a", "u1"), personRow("b", "u1"), personRow("gone", "u1", 0),
                                                 personRow("other", "u2")}));
    }

private slots:
    void init()
    {
        // The clock is stopped so that the timestamps written can be compared as exact text.
        Clock::setNowForTesting(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120)));
        _platform = std::make_unique<TestPlatform>();
        _store = std::make_unique<LocalStoreFixture>();
        _http = std::make_unique<ScriptedHttpServer>();
        _service = std::make_unique<PersonService>(&_store->db, &_store->account);
        _service->setBaseUrl(_http->baseUrl());
    }
    // The service goes first because it was given the addresses of the database and the account.
    // The clock setting is static and would outlast the fixture, so it is cleared too.
    void cleanup()
    {
        _service.reset();
        _http.reset();
        _store.reset();
        _platform.reset();
        Clock::setNowForTesting(std::nullopt);
    }

    void offlineListGivesActiveRowsOfTheUser();
    void failingLocalReadGivesEmptyList();
    void listAnswers_data();
    void listAnswers();
    void tagSplitting_data();
    void tagSplitting();
    void createOfflineIsListedAndPending_data();
    void createOfflineIsListedAndPending();
    void createOnlineBody();
    void createFailingOnlineSavesLocally();
    void updateBodies();
    void updateOfflineAndAfterFailure_data();
    void updateOfflineAndAfterFailure();
    void deleteOfflineAndRefused_data();
    void deleteOfflineAndRefused();
    void deleteOnlineHidesRowWithoutFlag();
    void relationDeduplication_data();
    void relationDeduplication();
    void relationsNeedTokenAnd200();
    void relationWriteFailuresCarryStatus();
    void searchSendsTrimmedQueryOnly();
    void idsCannotChangeThePath();
    void importWithoutTokenOrAfter401();
    void wholeRoadAgainstService();
    void personCreatedOfflineIsPushedLater();
};

void TstPersonService::offlineListGivesActiveRowsOfTheUser()
{
    seedLocal();
    const QList<Person> mine = TestWait::await(_service->getPersons(1, 50, QStringLiteral("u1")));
    QStringList ids = recordIds(mine);
    // The test checks which rows come back, not their order.
    ids.sort();
    QCOMPARE(ids, (QStringList{"a", "b"}));
    // A cached record holds the row's non-null columns, its null ones left
    // out (a decoded list column included).
    for (const Person &person : mine) {
        // Relies on personRow naming each row after its id.
        QCOMPARE(person.name(), QStringLiteral("人") + person.id());
        QVERIFY(!person.contains("company"));
        QVERIFY(!person.contains("tags"));
        for (const auto &member : person.map().items())
            QVERIFY2(!member.value().is_null(), member.key().c_str());
    }
    // Without a user id every user's active rows are listed.
    QCOMPARE(TestWait::await(_service->getPersons()).size(), 3);
    // With no token the list is made without trying the network.
    QCOMPARE(_http->requests().size(), 0);
}

void TstPersonService::failingLocalReadGivesEmptyList()
{
    // The database folder is a plain file: opening the database fails.
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    LocalDatabase broken(notAFolder);
    // No account is passed, so the service has only the local database to read from.
    PersonService service(&broken);
    // The failed read must come back as an empty list and not as an exception.
    QVERIFY(TestWait::await(service.getPersons(1, 50, QStringLiteral("u1"))).isEmpty());
}

void TstPersonService::listAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expectedIds");
    QTest::addColumn<int>("unauthorizedCalls");
    QTest::newRow("200 items are cached") << 200 << QByteArray::fromStdString(items(2).dump())
                                          << QStringList{"s0", "s1"} << 0;
    // A refused token is not treated like a lost connection: the local rows a and b stay hidden,
    // and the account is told once.
    QTest::newRow("401 gives nothing, no local read") << 401 << QByteArray(R"({"detail":"expired"})")
                                                      << QStringList{} << 1;
    QTest::newRow("500 reads local") << 500 << QByteArray(R"({"detail":"boom"})") << QStringList{"a", "b"} << 0;
    // A bare array is valid JSON but has no "items", so the answer counts as unusable and its row
    // x is ignored.
    QTest::newRow("200 without items reads local") << 200 << QByteArray(R"([{"id":"x"}])")
                                                   << QStringList{"a", "b"} << 0;
    // A body that cannot be parsed must not throw; it leads to the local rows as well.
    QTest::newRow("200 not JSON reads local") << 200 << QByteArray("<html>") << QStringList{"a", "b"} << 0;
}

void TstPersonService::listAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expectedIds);
    QFETCH(int, unauthorizedCalls);
    seedLocal();
    // Has to be in place before the request, as it counts through the account's onRejected
    // callback. It ends with the test, before cleanup destroys the account it refers to.
    UnauthorizedCounter unauthorized(_store->account);
    _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::raw(status, body, "application/json"));
    _store->account.setToken(QStringLiteral("tok"));

    // Page 2 is requested on purpose. The local rows still come back, though two rows would leave
    // a second page of 50 empty, so the local read does not go by the page.
    QStringList ids = recordIds(TestWait::await(_service->getPersons(2, 50, QStringLiteral("u1"))));
    ids.sort();
    QCOMPARE(ids, expectedIds);
    QCOMPARE(unauthorized.calls, unauthorizedCalls);

    const auto request = _http->requestsFor("GET", QStringLiteral("/persons/")).value(0);
    // Compared as whole text, so the order of the parameters and the fixed client value are part
    // of the check.
    QCOMPARE(request.query, QStringLiteral("page=2&page_size=50&client=web"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
    // Only the row with a good answer expects s0; the other rows have nothing new to find in the
    // cache.
    if (!expectedIds.isEmpty() && expectedIds.first() == QLatin1String("s0")) {
        // Cached although the service adds members the table does not have.
        const auto cached = TestWait::await(_store->db.getCachedPersons(QStringLiteral("u1")));
        QVERIFY(idsOf(cached).contains(QStringLiteral("s0")));
    }
}

void TstPersonService::tagSplitting_data()
{
    QTest::addColumn<QString>("joined");
    QTest::addColumn<QStringList>("tags");
    // The pieces are " a ", "  ", "b", "" and "c ". Trimming leaves a, b and c, and the blank ones
    // are dropped.
    QTest::newRow("blank and empty pieces") << " a ,  ,b,,c " << QStringList{"a", "b", "c"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("only commas") << ",,," << QStringList{};
    QTest::newRow("chinese") << "同学, 大学" << QStringList{"同学", "大学"};
}

void TstPersonService::tagSplitting()
{
    QFETCH(QString, joined);
    QFETCH(QStringList, tags);
    QCOMPARE(PersonService::_parseTags(joined), tags);
}

void TstPersonService::createOfflineIsListedAndPending_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("storedUser");
    QTest::newRow("signed-in user") << "u1" << "u1";
    // A person made before a user id is known is stored under "unknown", so it can still be found
    // and listed.
    QTest::newRow("no user id known") << "" << "unknown";
}

void TstPersonService::createOfflineIsListedAndPending()
{
    QFETCH(QString, userId);
    QFETCH(QString, storedUser);
    PersonFields fields;
    fields.name = QStringLiteral("张三");
    // The blank piece and the one after the last comma must vanish, leaving two tags.
    fields.tags = QStringLiteral("同学, ,老乡,");
    fields.valueScore = 4;
    fields.contacts = Json::array({Json{{"type", "phone"}, {"value", "123"}}});
    const Json created = TestWait::await(_service->createPerson(fields, userId));

    const QString id = jStr(created["id"]);
    // No service is there to give an id, so the client makes a random UUID of its own.
    QVERIFY2(kUuid4.match(id).hasMatch(), qPrintable(id));
    // The fields set no category, so the default is written.
    QCOMPARE(created["category"], Json("other"));
    QCOMPARE(created["user_id"], Json(storedUser.toStdString()));
    // This flag marks the row as a local change that still has to be pushed.
    QCOMPARE(created["locally_updated"], Json(1));
    // The stopped clock with milliseconds and no zone suffix.
    QCOMPARE(created["created_at"], Json("2024-03-05T14:07:09.120"));
    QCOMPARE(Person(created).tags(), (QStringList{"同学", "老乡"}));
    // Unset fields such as phone stay in the record as members. The comparison includes their
    // order, so moving a field in the record changes this test.
    QCOMPARE(keyList(created),
             (QStringList{"id", "name", "phone", "email", "company", "title", "wechat", "address", "contacts", "tags",
                          "notes", "category", "my_relation_type", "value_score", "user_id", "created_at",
                          "updated_at", "is_active", "locally_updated"}));

    // The new person shows in the user's list and waits to be pushed.
    const auto listed = TestWait::await(_store->db.getCachedPersons(storedUser));
    QCOMPARE(idsOf(listed), QStringList{id});
    // Tags and contacts are lists, and both must come back from the database as lists.
    QCOMPARE(Person(listed.front()).tags(), (QStringList{"同学", "老乡"}));
    QCOMPARE(Person(listed.front()).contactEntries().size(), 1);
    const auto pending = TestWait::await(_store->db.getPendingSync(storedUser, QStringLiteral("persons")));
    QCOMPARE(idsOf(pending), QStringList{id});
    QCOMPARE(_http->requests().size(), 0);
}

void TstPersonService::createOnlineBody()
{
    // The answer has an id and a category unlike those sent, so the checks can tell the service's
    // values from the client's.
    _http->on("POST", QStringLiteral("/persons/"),
              ScriptedHttpServer::json(200, Json{{"id", "srv1"}, {"name", "张三"}, {"category", "OTHER"}}));
    _store->account.setToken(QStringLiteral("tok"));
    PersonFields fields;
    fields.name = QStringLiteral("张三");
    fields.phone = QStringLiteral("138");
    fields.tags = QStringLiteral("a, ,b,");
    fields.myRelationType = QStringLiteral("朋友");
    const Json created = TestWait::await(_service->createPerson(fields, QStringLiteral("u1")));

    QCOMPARE(created["id"], Json("srv1"));
    QCOMPARE(created["category"], Json("OTHER")); // free text: kept as the service wrote it
    const Json sent = _http->requestsFor("POST", QStringLiteral("/persons/")).value(0).json();
    // All the fields are sent, even the unset ones, with the record's id at the end. What only the
    // client keeps, such as user_id, the timestamps and locally_updated, stays out.
    QCOMPARE(keyList(sent), (QStringList{"name", "phone", "email", "company", "title", "wechat", "address",
                                         "contacts", "tags", "notes", "category", "my_relation_type",
                                         "value_score", "id"}));
    QVERIFY(!jStr(sent["id"]).isEmpty()); // the record's own id: a resent create is stored once
    // The form's comma text goes out as an array, with the blank pieces removed.
    QCOMPARE(sent["tags"], Json::array({"a", "b"}));
    QCOMPARE(sent["category"], Json("other"));
    QCOMPARE(sent["my_relation_type"], Json("朋友"));
    // An unset field is sent as null, not left out.
    QVERIFY(sent["email"].is_null());
    // The answer is cached as the service's, with nothing left to push.
    const auto cached = TestWait::await(_store->db.getCachedPersons());
    // One row under the service's id: the id the client sent must not remain as a second copy.
    QCOMPARE(idsOf(cached), QStringList{"srv1"});
    QVERIFY(TestWait::await(_store->db.getPendingSync(QStringLiteral("u1"), QStringLiteral("persons"))).empty());
}

void TstPersonService::createFailingOnlineSavesLocally()
{
    // The service is reached but fails, so the person has to be kept in the same way as offline.
    _http->on("POST", QStringLiteral("/persons/"), ScriptedHttpServer::json(500, Json{{"detail", "down"}}));
    _store->account.setToken(QStringLiteral("tok"));
    PersonFields fields;
    fields.name = QStringLiteral("李四");
    const Json created = TestWait::await(_service->createPerson(fields, QStringLiteral("u1")));
    QCOMPARE(created["locally_updated"], Json(1));
    QCOMPARE(created["user_id"], Json("u1"));
    const auto pending = TestWait::await(_store->db.getPendingSync(QStringLiteral("u1"), QStringLiteral("persons")));
    // The returned id is also the pending row's id, so the caller's person and the pushed one are
    // the same.
    QCOMPARE(idsOf(pending), QStringList{jStr(created["id"])});
}

void TstPersonService::updateBodies()
{
    // The fields are filled in mixed order on purpose; the body has an order of its own, which the
    // text comparison checks.
    PersonFields fields;
    fields.valueScore = 3;
    fields.tags = QStringLiteral("x,,y");
    fields.name = QStringLiteral("王五");
    fields.category = QStringLiteral("other");
    // The relation type is a separate argument and is written even when it is empty, here as null.
    // Other fields that were not set are left out.
    const Json body = PersonService::_updateBody(std::nullopt, fields);
    QCOMPARE(dumpJson(body),
             std::string(R"({"name":"王五","tags":["x","y"],"category":"other","my_relation_type":null,"value_score":3})"));
    // With untouched fields nothing else is sent, not even a default category, so the update
    // cannot overwrite values the user did not change.
    const Json onlyType = PersonService::_updateBody(QStringLiteral("客户"), PersonFields{});
    QCOMPARE(dumpJson(onlyType), std::string(R"({"my_relation_type":"客户"})"));
}

void TstPersonService::updateOfflineAndAfterFailure_data()
{
    QTest::addColumn<bool>("withToken");
    QTest::newRow("offline") << false;
    QTest::newRow("request fails") << true;
}

void TstPersonService::updateOfflineAndAfterFailure()
{
    QFETCH(bool, withToken);
    seedLocal();
    // Scripted for both table rows, but the offline one must never reach it, as the request count
    // below shows.
    _http->on("PUT", QStringLiteral("/persons/a"), ScriptedHttpServer::json(503, Json{{"detail", "later"}}));
    if (withToken)
        _store->account.setToken(QStringLiteral("tok"));
    PersonFields fields;
    fields.name = QStringLiteral("新名字");
    const Json result = TestWait::await(_service->updatePerson(QStringLiteral("a"), QStringLiteral("朋友"), fields));

    // The result holds only the id and the changes, not the whole person. The flag appears in it
    // only after a failed request; offline the returned map goes without it, although the stored
    // row is pending in both cases.
    Json expected{{"id", "a"}, {"name", "新名字"}, {"my_relation_type", "朋友"}};
    if (withToken)
        expected["locally_updated"] = 1;
    QCOMPARE(result, expected);
    // One request with a token shows that a 503 is not tried again.
    QCOMPARE(_http->count("PUT", QStringLiteral("/persons/a")), withToken ? 1 : 0);

    const auto pending = TestWait::await(_store->db.getPendingSync(QStringLiteral("u1"), QStringLiteral("persons")));
    // Row b was seeded too but not changed, so it must not be pushed.
    QCOMPARE(idsOf(pending), QStringList{"a"});
    QCOMPARE(pending.front()["name"], Json("新名字"));
    // The time of the change is stored with it, taken from the stopped clock.
    QCOMPARE(pending.front()["updated_at"], Json("2024-03-05T14:07:09.120"));
}

void TstPersonService::deleteOfflineAndRefused_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("status");
    QTest::newRow("offline") << QString() << 0;
    QTest::newRow("service error") << "tok" << 500;
    // A 200 with no body does not confirm the deletion, so it is handled like a failure.
    QTest::newRow("empty 200 body") << "tok" << 200;
}

void TstPersonService::deleteOfflineAndRefused()
{
    QFETCH(QString, token);
    QFETCH(int, status);
    seedLocal();
    // Status 0 scripts no answer, since the offline case sends no request.
    if (status == 500)
        _http->on("DELETE", QStringLiteral("/persons/a"), ScriptedHttpServer::json(500, Json{{"detail", "x"}}));
    else if (status == 200)
        _http->on("DELETE", QStringLiteral("/persons/a"), ScriptedHttpServer::raw(200, QByteArray()));
    if (!token.isEmpty())
        _store->account.setToken(token);

    const auto result = TestWait::await(_service->deletePerson(QStringLiteral("a")));
    QVERIFY(result.has_value());
    // Offline, a service error and an empty answer all end in the same result, made by the client
    // and told apart by deleted_locally.
    QCOMPARE(*result, (Json{{"id", "a"}, {"status", "deleted_locally"}}));
    QCOMPARE(idsOf(TestWait::await(_store->db.getCachedPersons(QStringLiteral("u1")))), QStringList{"b"});
    // The row is hidden from the list but not removed. It stays with is_active 0 and pending, so
    // that the deletion can still be pushed.
    const auto pending = TestWait::await(_store->db.getPendingSync(QStringLiteral("u1"), QStringLiteral("persons")));
    QCOMPARE(idsOf(pending), QStringList{"a"});
    QCOMPARE(pending.front()["is_active"], Json(0));
}

void TstPersonService::deleteOnlineHidesRowWithoutFlag()
{
    seedLocal();
    _http->on("DELETE", QStringLiteral("/persons/a"), ScriptedHttpServer::json(200, Json{{"id", "a"}, {"status", "deleted"}}));
    _store->account.setToken(QStringLiteral("tok"));
    const auto result = TestWait::await(_service->deletePerson(QStringLiteral("a")));
    // The service's own answer is handed on, with "deleted" instead of "deleted_locally".
    QCOMPARE(*result, (Json{{"id", "a"}, {"status", "deleted"}}));
    QCOMPARE(idsOf(TestWait::await(_store->db.getCachedPersons(QStringLiteral("u1")))), QStringList{"b"});
    // The service already knows of the deletion, so the hidden row must not be pushed again.
    QVERIFY(TestWait::await(_store->db.getPendingSync(QStringLiteral("u1"), QStringLiteral("persons"))).empty());

    UnauthorizedCounter unauthorized(_store->account);
    _http->on("DELETE", QStringLiteral("/persons/b"), ScriptedHttpServer::json(401, Json{{"detail", "x"}}));
    // A refused token gives no result and changes nothing locally: b stays listed, unlike after a
    // 500, where the row is hidden and queued.
    QVERIFY(!TestWait::await(_service->deletePerson(QStringLiteral("b"))).has_value());
    QCOMPARE(unauthorized.calls, 1);
    QCOMPARE(idsOf(TestWait::await(_store->db.getCachedPersons(QStringLiteral("u1")))), QStringList{"b"});
}

void TstPersonService::relationDeduplication_data()
{
    QTest::addColumn<Json>("relations");
    QTest::addColumn<QStringList>("keptIds");
    // Builds one relation. A null mutual leaves is_mutual out altogether, so rows without the
    // member can be tested as well.
    const auto rel = [](const char *id, const char *from, const char *to, const char *type, Json mutual = Json()) {
        Json r{{"id", id}, {"person_id", from}, {"related_person_id", to}, {"relation_type", type}};
        if (!mutual.is_null())
            r["is_mutual"] = mutual;
        return r;
    };
    // The direction does not matter: A to B and B to A with one type are the same relation, and
    // the first one stays.
    QTest::newRow("A-B and B-A same type") << Json::array({rel("1", "A", "B", "朋友"), rel("2", "B", "A", "朋友")})
                                           << QStringList{"1"};
    // The type is part of the comparison, so one pair may keep several relations.
    QTest::newRow("same pair, two types") << Json::array({rel("1", "A", "B", "朋友"), rel("2", "A", "B", "同事")})
                                          << QStringList{"1", "2"};
    // The later row 2 takes the place of row 1 and is not added at the end, so the result is 2, x
    // and not x, 2.
    QTest::newRow("non-mutual replaces mutual in place")
        << Json::array({rel("1", "A", "B", "朋友", true), rel("x", "C", "D", "朋友"), rel("2", "B", "A", "朋友", false)})
        << QStringList{"2", "x"};
    QTest::newRow("mutual does not replace non-mutual")
        << Json::array({rel("1", "A", "B", "朋友", false), rel("2", "A", "B", "朋友", true)}) << QStringList{"1"};
    // Only a real true counts as mutual. The number 1 does not, so the first row is already
    // non-mutual and is not replaced.
    QTest::newRow("mutual as 1 is not true")
        << Json::array({rel("1", "A", "B", "朋友", 1), rel("2", "A", "B", "朋友", false)}) << QStringList{"1"};
    // 42 and "x" are not objects and are skipped. e1 and e2 name no persons, and a null type
    // equals a missing one, so they count as the same relation and the first stays.
    QTest::newRow("non-objects and absent members")
        << Json::array({42, "x", Json{{"id", "e1"}}, Json{{"id", "e2"}, {"relation_type", nullptr}}})
        << QStringList{"e1"};
    // An object is not searched for an inner list; it gives an empty result.
    QTest::newRow("not a list") << Json{{"items", Json::array()}} << QStringList{};
}

void TstPersonService::relationDeduplication()
{
    QFETCH(Json, relations);
    QFETCH(QStringList, keptIds);
    // The ids are compared in order, which is how a replacement in place can be told from an
    // appended row.
    QCOMPARE(idsOf(PersonService::_dedupeRelations(relations)), keptIds);
}

void TstPersonService::relationsNeedTokenAnd200()
{
    const Json two = Json::array({Json{{"id", "1"}, {"person_id", "A"}, {"related_person_id", "B"}, {"relation_type", "friend"}},
                                  Json{{"id", "2"}, {"person_id", "B"}, {"related_person_id", "A"}, {"relation_type", "friend"}}});
    _http->on("GET", QStringLiteral("/person-relations/"), ScriptedHttpServer::json(200, two));
    // Relations have no local fallback here: without a token the list is empty and no request goes
    // out.
    QVERIFY(TestWait::await(_service->getPersonRelations(QStringLiteral("A"))).isEmpty());
    QCOMPARE(_http->requests().size(), 0);

    _store->account.setToken(QStringLiteral("tok"));
    const auto relations = TestWait::await(_service->getPersonRelations(QStringLiteral("A")));
    // The service sends the relation in both directions, and the caller gets it once.
    QCOMPARE(recordIds(relations), QStringList{"1"});
    QCOMPARE(_http->requests().value(0).query, QStringLiteral("person_id=A"));

    // The same two rows with 201 give an empty list, so the status is checked before the body.
    _http->on("GET", QStringLiteral("/person-relations/"), ScriptedHttpServer::json(201, two));
    QVERIFY(TestWait::await(_service->getPersonRelations(QStringLiteral("A"))).isEmpty());
    _http->on("GET", QStringLiteral("/person-relations/network/A"), ScriptedHttpServer::json(404, Json{{"detail", "x"}}));
    QVERIFY(!TestWait::await(_service->getPersonNetwork(QStringLiteral("A"), 2)).has_value());
    _http->on("GET", QStringLiteral("/person-relations/path/A/B"), ScriptedHttpServer::json(200, Json{{"path", Json::array()}}));
    const auto path = TestWait::await(_service->getPersonPath(QStringLiteral("A"), QStringLiteral("B")));
    QVERIFY(path.has_value());
    // An empty path is still an answer and is returned as the service sent it, unlike the 404
    // above, which gives no value.
    QCOMPARE(*path, (Json{{"path", Json::array()}}));
}

void TstPersonService::relationWriteFailuresCarryStatus()
{
    // Without a token nothing is tried and no value comes back. Once signed in, a refusal throws
    // instead, so callers must be ready for both.
    QVERIFY(!TestWait::await(_service->createRelation("A", "B", "老同学", "同学")).has_value());
    _store->account.setToken(QStringLiteral("tok"));
    _http->on("POST", QStringLiteral("/person-relations/"), ScriptedHttpServer::raw(409, "exists"));
    try {
        TestWait::await(_service->createRelation("A", "B", "老同学", "同学"));
        QFAIL("a refused relation must fail");
    } catch (const std::exception &error) {
        // The message carries the status and the plain body, which is what a caller can show.
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("HTTP 409: exists"));
    }
    // The third argument is the label and the fourth the type. Both are strings, so swapping them
    // would still compile; the body shows where each one goes. Importance is sent as 0 when none
    // is given.
    QCOMPARE(dumpJson(_http->requests().last().json()),
             std::string(R"({"person_id":"A","related_person_id":"B","relation_type":"同学","relation_label":"老同学","importance":0})"));
    _http->on("DELETE", QStringLiteral("/person-relations/r1"), ScriptedHttpServer::raw(404, "no"));
    // Deleting a relation the service does not know is also reported as a failure.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, TestWait::await(_service->deleteRelation(QStringLiteral("r1"))));
}

void TstPersonService::searchSendsTrimmedQueryOnly()
{
    _store->account.setToken(QStringLiteral("tok"));
    // A query of blanks is empty after trimming and must not reach the service.
    QVERIFY(TestWait::await(_service->searchPersons(QStringLiteral("   "))).isEmpty());
    QCOMPARE(_http->requests().size(), 0);
    _http->on("GET", QStringLiteral("/persons/search"), ScriptedHttpServer::json(200, Json::array({Json{{"id", "p"}}})));
    QCOMPARE(recordIds(TestWait::await(_service->searchPersons(QStringLiteral("  张 & 三 ")))), QStringList{"p"});
    // Only the ends are trimmed. queryValue splits at & before it decodes, so an & sent unescaped
    // would cut the value short after 张.
    QCOMPARE(queryValue(_http->requests().value(0), QStringLiteral("q")), QStringLiteral("张 & 三"));
    // Search expects a bare array, so an answer in the "items" form of the list gives no persons.
    _http->on("GET", QStringLiteral("/persons/search"), ScriptedHttpServer::json(200, Json{{"items", Json::array()}}));
    QVERIFY(TestWait::await(_service->searchPersons(QStringLiteral("x"))).isEmpty());
}

void TstPersonService::idsCannotChangeThePath()
{
    _store->account.setToken(QStringLiteral("tok"));
    _http->setFallback(ScriptedHttpServer::json(404, Json{{"detail", "no"}}));
    // The slashes and the question mark belong to the id. Left unescaped, the part after the
    // question mark would arrive as a query.
    TestWait::await(_service->getPerson(QStringLiteral("../auth/me?x=1")));
    const auto request = _http->requests().value(0);
    QCOMPARE(request.path.startsWith(QStringLiteral("/persons/")), true);
    QVERIFY(request.query.isEmpty());
    TestWait::await(_service->getPersonRelations(QStringLiteral("A&page=9")));
    // The whole text must arrive as the one person_id; otherwise a separate page parameter would
    // appear, which the next check rules out.
    QCOMPARE(queryValue(_http->requests().value(1), QStringLiteral("person_id")), QStringLiteral("A&page=9"));
    QCOMPARE(queryValue(_http->requests().value(1), QStringLiteral("page")), QString());
}

void TstPersonService::importWithoutTokenOrAfter401()
{
    // The answer for an import that did not take place has the same members as a real one, so
    // callers can read the counts without a special case.
    const Json empty{{"imported", 0}, {"skipped_duplicates", 0}, {"records", Json::array()}};
    QCOMPARE(TestWait::await(_service->importPersons({Json{{"name", "a"}}})), empty);
    UnauthorizedCounter unauthorized(_store->account);
    _store->account.setToken(QStringLiteral("tok"));
    _http->on("POST", QStringLiteral("/persons/import"), ScriptedHttpServer::json(401, Json{{"detail", "x"}}));
    QCOMPARE(TestWait::await(_service->importPersons({Json{{"name", "a"}}})), empty);
    // Only the second call had a token to refuse, so the account is told once.
    QCOMPARE(unauthorized.calls, 1);
    // The persons are sent as a bare array, just as they were passed in.
    QCOMPARE(_http->requests().last().json(), Json::array({Json{{"name", "a"}}}));
}

void TstPersonService::wholeRoadAgainstService()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // signUp also changes the static base URL of ServiceSettings. The service under test has its
    // own, which is set on the next line.
    const SignedIn user = signUp(server.baseUrl(), QStringLiteral("people_user"));
    _service->setBaseUrl(server.baseUrl());
    _store->account.setToken(user.token);

    PersonFields fields;
    fields.name = QStringLiteral("张三");
    fields.tags = QStringLiteral("同学, 老乡");
    fields.myRelationType = QStringLiteral("朋友");
    const Json created = TestWait::await(_service->createPerson(fields, user.userId));
    // The id links the steps that follow: update, relations, search and delete all refer to it.
    const QString a = jStr(created["id"]);
    QVERIFY(!a.isEmpty());
    QCOMPARE(Person(created).tags(), (QStringList{"同学", "老乡"}));
    PersonFields second;
    second.name = QStringLiteral("李四");
    const QString b = jStr(TestWait::await(_service->createPerson(second, user.userId))["id"]);

    const auto listed = TestWait::await(_service->getPersons(1, 50, user.userId));
    QStringList ids = recordIds(listed);
    // The ids differ from run to run, so both lists are sorted before they are compared.
    ids.sort();
    QStringList expected{a, b};
    expected.sort();
    QCOMPARE(ids, expected);
    // The page was cached: the same list offline.
    _store->account.setToken(std::nullopt);
    // With the token gone the two persons can only come from the local database, where the online
    // list stored them.
    QCOMPARE(TestWait::await(_service->getPersons(1, 50, user.userId)).size(), 2);
    _store->account.setToken(user.token);

    PersonFields change;
    change.company = QStringLiteral("公司");
    // Only the company is changed through the fields; the relation type goes in as its own
    // argument, here replacing 朋友.
    const Json updated = TestWait::await(_service->updatePerson(a, QStringLiteral("客户"), change));
    QCOMPARE(updated["company"], Json("公司"));
    QCOMPARE(updated["my_relation_type"], Json("客户"));

    QVERIFY(TestWait::await(_service->createRelation(a, b, QStringLiteral("老同学"), QStringLiteral("classmate"))).has_value());
    const auto relations = TestWait::await(_service->getPersonRelations(a));
    QCOMPARE(relations.size(), 1);
    QCOMPARE(relations.front().relationType(), QStringLiteral("classmate"));
    // Uses the id from the list, so the relation just read is the one deleted.
    TestWait::await(_service->deleteRelation(relations.front().id()));
    QVERIFY(TestWait::await(_service->getPersonRelations(a)).isEmpty());

    // 张 matches 张三 but not 李四, so the search must leave the second person out.
    QCOMPARE(recordIds(TestWait::await(_service->searchPersons(QStringLiteral("张")))), QStringList{a});
    const auto fetched = TestWait::await(_service->getPerson(a));
    // The earlier update did not send a name, so the name must be unchanged.
    QCOMPARE(jStr((*fetched)["name"]), QStringLiteral("张三"));

    const auto deleted = TestWait::await(_service->deletePerson(b));
    // "deleted" and not "deleted_locally" shows that the service confirmed it.
    QCOMPARE(jStr((*deleted)["status"]), QStringLiteral("deleted"));
    QCOMPARE(recordIds(TestWait::await(_service->getPersons(1, 50, user.userId))), QStringList{a});
    ServiceSettings::overrideBaseUrl(QString());
}

// Created without a connection for the signed-in user: listed offline, then
// pushed by the next synchronisation and known to the service under its id.
void TstPersonService::personCreatedOfflineIsPushedLater()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // This account is separate from the store's, which has no token yet. The service under test
    // therefore works offline although the server is running.
    const auto account = signUpAccount(server.baseUrl(), QStringLiteral("offline_user"));
    const QString userId = account->userId();
    _service->setBaseUrl(server.baseUrl());

    PersonFields fields;
    fields.name = QStringLiteral("路上认识的人");
    fields.tags = QStringLiteral("旅行, 摄影");
    // Stored under the real user's id. With another owner the row would not be among those looked
    // up for that user.
    const Json created = TestWait::await(_service->createPerson(fields, userId));
    const QString id = jStr(created["id"]);
    QCOMPARE(recordIds(TestWait::await(_service->getPersons(1, 50, userId))), QStringList{id});

    SyncManager sync(_store->db);
    // The push takes the signed-in account itself, so it can reach the service while the store's
    // account is still signed out.
    const SyncPushResult pushed = TestWait::await(sync.pushToCloud(account.get()));
    QVERIFY2(pushed.success, qPrintable(pushed.message));
    // Exactly the one new person is sent, and the next check shows that it no longer waits.
    QCOMPARE(pushed.pushed, 1);
    QVERIFY(TestWait::await(_store->db.getPendingSync(userId, QStringLiteral("persons"))).empty());

    // From here on the person service is online too and asks for the list with the user's token.
    _store->account.setToken(*account->token());
    const auto online = TestWait::await(_service->getPersons(1, 50, userId));
    // The id made offline is still the person's id after the push, so there is one person and not
    // a second copy under a new id.
    QCOMPARE(recordIds(online), QStringList{id});
    // The tags were stored locally and then pushed, and must still be a list in the same order.
    QCOMPARE(online.front().tags(), (QStringList{"旅行", "摄影"}));
    ServiceSettings::overrideBaseUrl(QString());
}

// The awaited network calls need an event loop, which a QCoreApplication provides without a
// display.
QTEST_GUILESS_MAIN(TstPersonService)
#include "tst_person_service.moc"
