// Sync pull and push: lossless paging by `updated_at` (1,200 rows, many
// written in the same millisecond), the service's own stamps, last push
// wins, and what counts as a conflict; on both stores.

#include "server_suite.h"

#include <QSet>
#include <QTest>
#include <QUuid>

namespace {

// Gives an empty string for a missing key, a null or a value that is not a string, so a wrong
// answer fails a comparison instead of throwing. The contains() check has to come before the
// lookup, since reading a missing key of a const object is undefined in this JSON library.
QString str(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

// Random UUIDs without the braces QUuid adds by default. Tests need fresh ids because they share
// one server, where an id already owned by another user is refused.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The operation is "update" even for a row that does not exist yet, since a push creates it when
// missing. The stamp from 2020 is a marker: if it ever came back from a pull, the client's stamp
// would have been stored in place of the service's.
Json personRecord(const QString &id, const QString &name, const char *operation = "update")
{
    return {{"table_name", "persons"}, {"id", id.toStdString()}, {"operation", operation},
            {"updated_at", "2020-01-01T00:00:00.000"}, {"name", name.toStdString()}};
}

// The program's pull loop: pages of `limit`, cursor = the page's smallest
// updated_at, repeats dropped, stop when has_more is not true or the cursor
// does not move.
struct PullResult
{
    // In order of first arrival, which is newest first as long as the pages are.
    std::vector<Json> records;
    // Counts failed requests too, and lets a test check how many pages a pull took.
    int requests = 0;
    // Set on any status other than 200. Records from earlier pages are kept, so a caller that
    // needs a full pull must check this flag.
    bool failed = false;
};

// Each page after the first begins with the row at the cursor, so that row arrives twice and
// `seen` drops it by id. A page of n rows therefore brings at most n - 1 new ones.
PullResult pullAll(ApiTestClient &api, const QString &token, const QString &table, int limit)
{
    PullResult result;
    QSet<QString> seen;
    QString cursor;
    // A bound against endless paging. The longest pull in these tests, 1200 rows in pages of 7,
    // needs about 200 requests.
    while (result.requests < 1000) {
        Json body = {{"table_name", table.toStdString()}, {"limit", limit}};
        // The first request has no `since`, which makes the pull start at the newest row.
        if (!cursor.isEmpty())
            body["since"] = cursor.toStdString();
        const ApiReply reply = api.post(QStringLiteral("/sync/pull"), body, token);
        ++result.requests;
        if (reply.status != 200) {
            result.failed = true;
            break;
        }
        const Json &records = reply.json["records"];
        if (!records.is_array() || records.empty())
            break;
        QString smallest;
        for (const Json &record : records) {
            const QString id = str(record, "id");
            if (!seen.contains(id)) {
                seen.insert(id);
                result.records.push_back(record);
            }
            const QString stamp = str(record, "updated_at");
            // Plain string comparison is enough because the stamps have a fixed width. Taking the
            // smallest instead of the last keeps the cursor right whatever the order within a
            // page.
            if (smallest.isEmpty() || stamp < smallest)
                smallest = stamp;
        }
        // A cursor that does not move means the page held nothing older. With a limit of 1, for
        // instance, the second page would be the cursor row again, and without this stop the loop
        // would ask for it until the bound.
        if (reply.json.value("has_more", false) != true || smallest.isEmpty() || smallest == cursor)
            break;
        cursor = smallest;
    }
    return result;
}

} // namespace

// One server, on the store given to the constructor, serves the whole run: initTestCase starts it
// and cleanupTestCase stops it. Rows stay in the store between tests, so tests keep apart by user:
// each registers its own or takes a named one from sessionFor. Exact counts such as 1200 or 30
// hold only because no other test writes under the same user. Most checks push records and pull
// them back, so they see what a syncing program would see.
class TestSyncContract : public QObject
{
    Q_OBJECT
public:
    explicit TestSyncContract(Store store) : _store(store) {}

private:
    Store _store;
    ServerUnderTest _server;
    ApiTestClient &api() { return _server.api(); }

    // One user per purpose, shared by the rows of a data-driven test
    // (registering costs a password hash).
    QHash<QString, ApiTestClient::Session> _sessions;
    // Registers the user on first use and returns a reference into the hash. A later insert can
    // move the entries and leave that reference dangling, so a test that asks for two sessions
    // must copy them.
    const ApiTestClient::Session &sessionFor(const QString &purpose)
    {
        if (!_sessions.contains(purpose))
            _sessions.insert(purpose, api().registerUser(purpose));
        return _sessions[purpose];
    }

    // Returns the whole reply, because the interesting part is often the body: a push can answer
    // 200 and still count conflicts.
    ApiReply push(const ApiTestClient::Session &session, const Json &records)
    {
        return api().post(QStringLiteral("/sync/push"), {{"records", records}}, session.token);
    }

private slots:
    void initTestCase()
    {
        qInfo() << "store:" << storeName(_store);
        bool skip = false;
        // start() reports in two ways. With `skip` set, the text is the reason this store cannot
        // be tested here, and QSKIP in initTestCase skips the whole class. Otherwise any text is a
        // real failure.
        const QString error = _server.start(_store, skip);
        if (skip)
            QSKIP(qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { _server.stop(); }

    void pagingIsLosslessAcross1200Rows()
    {
        const auto me = api().registerUser(QStringLiteral("paging"));
        Json records = Json::array();
        QSet<QString> ids;
        for (int i = 0; i < 1200; ++i) {
            const QString id = newId();
            ids.insert(id);
            records.push_back(personRecord(id, QStringLiteral("人%1").arg(i)));
        }
        // One push: the rows are written within a few milliseconds.
        ApiReply reply = push(me, records);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json["pushed"].get<int>(), 1200);
        QCOMPARE(reply.json["conflicts"].get<int>(), 0);

        const PullResult pulled = pullAll(api(), me.token, QStringLiteral("persons"), 500);
        QVERIFY(!pulled.failed);
        QCOMPARE(int(pulled.records.size()), 1200);
        // Page one brings 500 rows. Page two repeats the cursor row and adds 499, which makes 999.
        // Page three repeats one more and adds the last 201, then reports that nothing is left.
        QCOMPARE(pulled.requests, 3);
        QSet<QString> got;
        QSet<QString> stamps;
        QSet<QString> milliseconds;
        for (const Json &record : pulled.records) {
            got.insert(str(record, "id"));
            const QString stamp = str(record, "updated_at");
            QCOMPARE(stamp.size(), 27);   // fixed width: text order is time order
            QVERIFY(stamp.endsWith(u'Z'));
            QVERIFY(stamp > QStringLiteral("2020-01-02"));   // the service's stamp, not the client's
            stamps.insert(stamp);
            // The first 23 characters run up to the third fraction digit, which is the stamp cut
            // to milliseconds.
            milliseconds.insert(stamp.left(23));
        }
        // Comparing the sets shows that no row was lost and that none came from another user.
        QCOMPARE(got, ids);
        QCOMPARE(stamps.size(), 1200);   // unique per user and table
        // Checks the fixture, not the service. If each row had a millisecond of its own, the test
        // would pass even with a cursor too coarse to tell rows apart.
        QVERIFY2(milliseconds.size() < 1200, "the fixture should write rows within one millisecond");

        // Every page is newest first and a `since` page starts at that stamp.
        reply = api().post(QStringLiteral("/sync/pull"), {{"table_name", "persons"}, {"limit", 500}}, me.token);
        QCOMPARE(reply.json["records"].size(), std::size_t(500));
        QCOMPARE(reply.json["has_more"].get<bool>(), true);
        // "~" sorts after every digit, so the first stamp passes. The comparison in the loop is
        // strict, so two equal stamps next to each other would fail.
        QString previous = QStringLiteral("~");
        for (const Json &record : reply.json["records"]) {
            QVERIFY(str(record, "updated_at") < previous);
            previous = str(record, "updated_at");
        }
        reply = api().post(QStringLiteral("/sync/pull"),
                           {{"table_name", "persons"}, {"limit", 500}, {"since", previous.toStdString()}}, me.token);
        // `since` is inclusive: the last row of the first page opens the second. That overlap is
        // what pullAll has to drop.
        QCOMPARE(str(reply.json["records"][0], "updated_at"), previous);

        // Small pages still cover everything (a page repeats the row at its
        // cursor, so it needs room for at least one more).
        reply = api().post(QStringLiteral("/sync/pull"), {{"table_name", "persons"}, {"limit", 700}}, me.token);
        // A limit above 500 is honoured in full, not cut down silently.
        QCOMPARE(reply.json["records"].size(), std::size_t(700));
        // Seven rows a page with one repeated gives six new ones each time: 7 from the first page,
        // then 199 more pages for the other 1193.
        QCOMPARE(pullAll(api(), me.token, QStringLiteral("persons"), 7).records.size(), std::size_t(1200));
    }

    void rowsChangedWhilePagingComeNextRun()
    {
        const auto me = api().registerUser(QStringLiteral("moving"));
        Json records = Json::array();
        for (int i = 0; i < 30; ++i)
            records.push_back(personRecord(newId(), QStringLiteral("p%1").arg(i)));
        QCOMPARE(push(me, records).json["pushed"].get<int>(), 30);

        ApiReply first = api().post(QStringLiteral("/sync/pull"), {{"table_name", "persons"}, {"limit", 10}}, me.token);
        // Starts above any stamp so that std::min takes the first one. After the loop the cursor
        // is the stamp of the tenth newest row.
        QString cursor = QStringLiteral("~");
        for (const Json &r : first.json["records"])
            cursor = std::min(cursor, str(r, "updated_at"));
        // An old row changes between pages: it moves above the cursor ...
        const Json oldest = records[0];
        Json changed = oldest;
        changed["name"] = "changed";
        // The push gives the row a new stamp, later than the cursor, so the next page, which holds
        // rows at or below the cursor, cannot contain it.
        QCOMPARE(push(me, Json::array({changed})).json["pushed"].get<int>(), 1);
        ApiReply rest = api().post(QStringLiteral("/sync/pull"),
                                   {{"table_name", "persons"}, {"limit", 100}, {"since", cursor.toStdString()}}, me.token);
        QSet<QString> later;
        for (const Json &r : rest.json["records"])
            later.insert(str(r, "id"));
        QVERIFY(!later.contains(str(oldest, "id")));
        // ... and the next run, which starts from the top, has it.
        const PullResult next = pullAll(api(), me.token, QStringLiteral("persons"), 10);
        // Still 30 and not 31: the changed row moved to the top and left no old copy behind.
        QCOMPARE(next.records.size(), std::size_t(30));
        QCOMPARE(str(next.records.front(), "name"), QStringLiteral("changed"));
    }

    void pushLastWinsAndDeletes()
    {
        const auto me = api().registerUser(QStringLiteral("lastwins"));
        const QString id = newId();
        Json first = personRecord(id, QStringLiteral("第一次"));
        // The later pushes leave out value_score, and the second also leaves out the phone, so
        // these values show whether a partial push keeps what it does not mention.
        first["phone"] = "13800000000";
        first["tags"] = "[\"同事\",\"朋友\"]";   // how the program pushes a list column
        first["contacts"] = "[{\"type\":\"wechat\",\"value\":\"abc\"}]";
        first["value_score"] = 70;
        ApiReply reply = push(me, Json::array({first}));
        QCOMPARE(reply.json["pushed"].get<int>(), 1);

        ApiReply pulled = api().post(QStringLiteral("/sync/pull"), {{"table_name", "persons"}, {"limit", 500}}, me.token);
        Json row = pulled.json["records"][0];
        // Pushed as text, the column comes back as a real JSON list.
        QVERIFY(row["tags"] == Json::array({"同事", "朋友"}));
        QCOMPARE(str(row["contacts"][0], "value"), QStringLiteral("abc"));
        // Kept to show further down that the second push gave the row a later stamp, although the
        // record itself claimed 1999.
        const QString firstStamp = str(row, "updated_at");

        // A second device pushes an older copy: still applied, never a conflict.
        Json second = personRecord(id, QStringLiteral("第二次"));
        second["updated_at"] = "1999-01-01T00:00:00.000";
        reply = push(me, Json::array({second}));
        QCOMPARE(reply.json["pushed"].get<int>(), 1);
        QCOMPARE(reply.json["conflicts"].get<int>(), 0);
        pulled = api().post(QStringLiteral("/sync/pull"), {{"table_name", "persons"}, {"limit", 500}}, me.token);
        row = pulled.json["records"][0];
        QCOMPARE(str(row, "name"), QStringLiteral("第二次"));
        QCOMPARE(str(row, "phone"), QStringLiteral("13800000000"));   // not carried: kept
        QCOMPARE(row["value_score"].get<int>(), 70);
        QVERIFY(str(row, "updated_at") > firstStamp);

        // An explicit null clears a field; a required field keeps its value.
        Json cleared = personRecord(id, QStringLiteral("第二次"));
        cleared["phone"] = nullptr;
        cleared["name"] = nullptr;
        // A null in the required name is no conflict. The record is stored, the phone is cleared
        // and the name keeps its old text.
        QCOMPARE(push(me, Json::array({cleared})).json["conflicts"].get<int>(), 0);
        pulled = api().post(QStringLiteral("/sync/pull"), {{"table_name", "persons"}, {"limit", 500}}, me.token);
        row = pulled.json["records"][0];
        QVERIFY(row["phone"].is_null());
        QCOMPARE(str(row, "name"), QStringLiteral("第二次"));
        QCOMPARE(row["value_score"].get<int>(), 70);

        // A delete keeps the row and marks it inactive. Pull still delivers it, which is how other
        // devices learn of the delete, while a direct GET answers 404.
        reply = push(me, Json::array({personRecord(id, QStringLiteral("第二次"), "delete")}));
        QCOMPARE(reply.json["pushed"].get<int>(), 1);
        pulled = api().post(QStringLiteral("/sync/pull"), {{"table_name", "persons"}, {"limit", 500}}, me.token);
        QCOMPARE(pulled.json["records"][0]["is_active"].get<bool>(), false);
        QCOMPARE(api().get(QStringLiteral("/persons/%1").arg(id), me.token).status, 404);

        // A device that had not seen the delete pushes a change: applied to
        // the fields, but the record stays deleted.
        reply = push(me, Json::array({personRecord(id, QStringLiteral("第三次"))}));
        QCOMPARE(reply.json["conflicts"].get<int>(), 0);
        pulled = api().post(QStringLiteral("/sync/pull"), {{"table_name", "persons"}, {"limit", 500}}, me.token);
        // Being deleted outlasts a later update: the push counts as stored, but it does not bring
        // the record back.
        QCOMPARE(pulled.json["records"][0]["is_active"].get<bool>(), false);
        QCOMPARE(api().get(QStringLiteral("/persons/%1").arg(id), me.token).status, 404);

        // Deleting a row the service never had is accepted.
        reply = push(me, Json::array({{{"table_name", "tasks"}, {"id", newId().toStdString()}, {"operation", "delete"},
                                       {"updated_at", nullptr}}}));
        QCOMPARE(reply.json["pushed"].get<int>(), 1);
        QCOMPARE(reply.json["conflicts"].get<int>(), 0);
    }

    // A create carrying the program's own id is stored once: sending it
    // again (its first answer was lost) answers the stored record and
    // creates nothing; another user's id is refused.
    void createWithClientIdIsStoredOnce_data()
    {
        // The bodies carry no id, since the test adds a fresh one for each row. Each row uses a
        // different table, which matters for the shared users: the check that the second user has
        // no records stays exact from row to row.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("body");
        QTest::newRow("person") << "/persons/" << "persons" << R"({"name":"张三","phone":"138"})";
        QTest::newRow("task") << "/tasks/" << "tasks" << R"({"title":"写报告"})";
        QTest::newRow("transaction") << "/transactions/" << "transactions"
                                     << R"({"direction":"expense","type":"daily","amount":12.5,"category":"Food"})";
        QTest::newRow("account") << "/accounts/" << "accounts" << R"({"name":"钱包","account_type":"cash"})";
    }
    void createWithClientIdIsStoredOnce()
    {
        QFETCH(QString, path);
        QFETCH(QString, table);
        QFETCH(QString, body);
        // Copied, not bound by reference, because the second sessionFor call may insert into the
        // hash and move the first entry.
        const auto me = sessionFor(QStringLiteral("clientid"));
        const auto other = sessionFor(QStringLiteral("clientid-other"));
        const QString id = newId();
        Json request = Json::parse(body.toStdString());
        request["id"] = id.toStdString();

        const ApiReply first = api().post(path, request, me.token);
        // Either success status will do. The proof lies in the id and the stamp compared below.
        QVERIFY2(first.status == 200 || first.status == 201, first.json.dump().c_str());
        QCOMPARE(str(first.json, "id"), id);
        const ApiReply again = api().post(path, request, me.token);
        QVERIFY2(again.status == 200 || again.status == 201, again.json.dump().c_str());
        QCOMPARE(str(again.json, "id"), id);
        // Any write would give the row a new stamp, so an equal one shows that the second request
        // changed nothing.
        QCOMPARE(str(again.json, "updated_at"), str(first.json, "updated_at"));

        const PullResult pulled = pullAll(api(), me.token, table, 500);
        int copies = 0;
        for (const Json &record : pulled.records)
            copies += str(record, "id") == id ? 1 : 0;
        QCOMPARE(copies, 1);

        const ApiReply stolen = api().post(path, request, other.token);
        // The id is taken by another user, so the create is refused with 409 and leaves nothing in
        // the second user's table.
        QCOMPARE(stolen.status, 409);
        QVERIFY(pullAll(api(), other.token, table, 500).records.empty());

        Json badId = request;
        // An id that is not a string is an error. It is neither turned into text nor replaced by a
        // generated one.
        badId["id"] = 42;
        QCOMPARE(api().post(path, badId, me.token).status, 400);
    }

    void conflictsOnlyForRowsThatCannotBeStored()
    {
        const auto owner = api().registerUser(QStringLiteral("owner"));
        const auto other = api().registerUser(QStringLiteral("other"));
        const QString theirs = api().createPerson(owner, {{"name", "别人的"}});
        const QString mine = newId();
        // One record that can be stored and four that cannot: an unknown table, another user's id,
        // a task without its title, and an amount that is not a number. The good one is stored
        // although it travels with the others, and the reply is still 200.
        const Json records = Json::array({
            personRecord(mine, QStringLiteral("我的")),
            {{"table_name", "nonsense"}, {"id", newId().toStdString()}, {"operation", "update"}},
            personRecord(theirs, QStringLiteral("抢走")),
            {{"table_name", "tasks"}, {"id", newId().toStdString()}, {"operation", "update"}},   // no title
            {{"table_name", "transactions"}, {"id", newId().toStdString()}, {"operation", "update"},
             {"direction", "expense"}, {"type", "daily"}, {"amount", "not a number"}},
        });
        const ApiReply reply = push(other, records);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json["pushed"].get<int>(), 1);
        QCOMPARE(reply.json["conflicts"].get<int>(), 4);
        // The name is read back as the owner, to show that the refused push did not touch the row.
        QCOMPARE(str(api().get(QStringLiteral("/persons/%1").arg(theirs), owner.token).json, "name"), QStringLiteral("别人的"));
        QCOMPARE(str(api().get(QStringLiteral("/persons/%1").arg(mine), other.token).json, "name"), QStringLiteral("我的"));
    }

    void everyTableRoundTrips_data()
    {
        // The records use the forms a local database would hold, such as 0 and 1 for flags and
        // list columns as text, so that the way back shows which of them the service converts.
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("persons") << QByteArray(R"({"table_name":"persons","name":"甲","contacts":[],"tags":"[]","value_score":5})");
        QTest::newRow("person_relation") << QByteArray(R"({"table_name":"person_relation","person_id":"a","related_person_id":"b","relation_type":"friend","is_directed":0,"is_mutual":1,"importance":3})");
        QTest::newRow("accounts") << QByteArray(R"({"table_name":"accounts","name":"现金","account_type":"cash","initial_balance":12.5,"initial_date":"2024-01-01","sort_order":1})");
        QTest::newRow("transaction_categories") << QByteArray(R"({"table_name":"transaction_categories","name":"餐饮","direction":"expense","sort_order":2})");
        // (moc cannot read a backslash in a raw string, hence the plain literal)
        QTest::newRow("transactions") << QByteArray("{\"table_name\":\"transactions\",\"direction\":\"expense\",\"type\":\"daily\","
                                                    "\"amount\":30.25,\"date\":\"2024-05-01\",\"person_ids\":[\"p1\",\"p2\"],"
                                                    "\"tags\":\"[\\\"x\\\"]\"}");
        QTest::newRow("tasks") << QByteArray(R"({"table_name":"tasks","title":"写周报","status":"pending","is_all_day":1,"person_ids":["p1"],"reminder":{"type":"time","time":"09:00","date":"2024-05-02"},"lunar_month":8})");
        QTest::newRow("budgets") << QByteArray(R"({"table_name":"budgets","name":"月度","category":"餐饮","amount":2000,"period":"monthly"})");
    }
    void everyTableRoundTrips()
    {
        QFETCH(QByteArray, record);
        const auto &me = sessionFor(QStringLiteral("tables"));
        Json pushed = Json::parse(record.toStdString());
        pushed["id"] = newId().toStdString();
        pushed["operation"] = "update";
        // A null stamp is accepted, as the service sets its own.
        pushed["updated_at"] = nullptr;
        const std::string table = pushed["table_name"];
        ApiReply reply = push(me, Json::array({pushed}));
        QCOMPARE(reply.json["pushed"].get<int>(), 1);

        reply = api().post(QStringLiteral("/sync/pull"), {{"table_name", table}, {"limit", 500}}, me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json["has_more"].get<bool>(), false);
        // Exactly one, although the rows share a user, because each row of the data writes to a
        // different table. A second row for the same table would break this count.
        QCOMPARE(reply.json["records"].size(), std::size_t(1));
        const Json row = reply.json["records"][0];
        QVERIFY(row["id"] == pushed["id"]);
        QCOMPARE(str(row, "user_id"), me.userId);
        // None of the records sends is_active, so a pushed row starts out active.
        QCOMPARE(row["is_active"].get<bool>(), true);
        // Only columns of the program's local table: its cache rejects others.
        QVERIFY(!row.contains("relation_count"));
        // table_name and operation belong to the push message, not to the stored row.
        QVERIFY(!row.contains("table_name"));
        QVERIFY(!row.contains("operation"));
        for (const auto &[key, value] : pushed.items()) {
            // The first two do not come back, the stamp is replaced by the service's own, and the
            // id has been compared above.
            if (key == "table_name" || key == "operation" || key == "updated_at" || key == "id")
                continue;
            Json expected = value;
            // A list pushed as text is expected back as a list, so "[]" in tags has to return as
            // []. The contacts pushed as a real list need no conversion.
            if (value.is_string() && (key == "tags" || key == "contacts"))
                expected = Json::parse(value.get<std::string>());
            // rfind with position 0 tests for the prefix. Flags go in as numbers and come back as
            // bools: is_directed 0 returns as false and is_all_day 1 as true.
            if (key.rfind("is_", 0) == 0)
                expected = value.get<int>() != 0;
            QVERIFY2(row[key] == expected, (key + ": " + row[key].dump()).c_str());
        }
    }

    void pullRejectsBadRequests_data()
    {
        // Raw bytes instead of a JSON value, since one row is cut off and could not be built as
        // one. For the same reason the test calls send() and not post().
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("unknown table") << QByteArray(R"({"table_name":"users","limit":500})");
        QTest::newRow("no table") << QByteArray(R"({"limit":500})");
        QTest::newRow("limit text") << QByteArray(R"({"table_name":"persons","limit":"many"})");
        QTest::newRow("since number") << QByteArray(R"({"table_name":"persons","since":5})");
        QTest::newRow("not json") << QByteArray(R"({"table_name":)");
    }
    void pullRejectsBadRequests()
    {
        QFETCH(QByteArray, body);
        const auto &me = sessionFor(QStringLiteral("badpull"));
        const ApiReply reply = api().send("POST", QStringLiteral("/sync/pull"), body, me.token);
        QCOMPARE(reply.status, 400);
        // The refusal has to come with a text that explains it, not just the status.
        QVERIFY(!reply.detail().isEmpty());
    }

    void malformedPushStoresNothing_data()
    {
        // Except in the first row, a good record stands before the faulty one. A service that
        // stored records while still checking the rest would leave ok1, ok2 or ok3 behind.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("records missing") << QByteArray(R"({})");
        QTest::newRow("record not object") << QByteArray(R"({"records":[{"table_name":"persons","id":"ok1","name":"a"},5]})");
        QTest::newRow("id missing") << QByteArray(R"({"records":[{"table_name":"persons","id":"ok2","name":"a"},{"table_name":"persons","name":"b"}]})");
        QTest::newRow("bad operation") << QByteArray(R"({"records":[{"table_name":"persons","id":"ok3","name":"a"},{"table_name":"persons","id":"x","operation":"drop"}]})");
    }
    // A push with a broken shape is refused as a whole with 400. That differs from a well-formed
    // record that cannot be stored, which is counted as a conflict while the others go through.
    void malformedPushStoresNothing()
    {
        QFETCH(QByteArray, body);
        const auto &me = sessionFor(QStringLiteral("badpush"));
        const ApiReply reply = api().send("POST", QStringLiteral("/sync/push"), body, me.token);
        QCOMPARE(reply.status, 400);
        QVERIFY(!reply.detail().isEmpty());
        // The pull names no limit, so that field is optional. The user is shared by the rows, so a
        // record stored by mistake in one row would also fail the rows after it.
        const ApiReply pulled = api().post(QStringLiteral("/sync/pull"), {{"table_name", "persons"}}, me.token);
        QCOMPARE(pulled.json["records"].size(), std::size_t(0));
    }
};

TALLYMERE_SERVER_TEST_MAIN(TestSyncContract)

#include "tst_sync_contract.moc"
