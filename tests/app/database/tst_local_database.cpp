// Writing, reading and flagging rows of the local database.

#include "services/local_database.h"
#include "models/person.h"
#include "models/task.h"
#include "utils/clock.h"

#include "../models/json_qtest.h"
#include "test_wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <future>

namespace {

// Smallest person row the table takes: id, user_id and name are its NOT NULL columns. is_active is
// a boolean here, where the task and transaction helpers send 1, so caching a person also
// exercises the boolean to integer conversion.
Json person(const char *id, const char *user = "u1")
{
    // The std::string is needed because two char pointers cannot be added. person("p1") is named
    // 人p1, a value the name lookup test further down compares against.
    return Json{{"id", id}, {"user_id", user}, {"name", std::string("人") + id}, {"is_active", true}};
}

// Task row with its NOT NULL columns filled. The end date is written year first, so ordering the
// texts also orders the days, which the sorting checks rely on.
Json task(const char *id, const char *endDate, const char *user = "u1")
{
    return Json{{"id", id}, {"user_id", user}, {"title", std::string("任务") + id}, {"end_date", endDate},
                {"is_active", 1}};
}

// Besides id and user_id, the table demands direction, type and amount, so they are filled with
// fixed values. Tests vary the date to check the order of the reader.
Json transaction(const char *id, const char *date, const char *user = "u1")
{
    return Json{{"id", id}, {"user_id", user}, {"direction", "expense"}, {"type", "daily"}, {"amount", 12.5},
                {"date", date}, {"is_active", 1}};
}

// One column of one row, read straight from the file.
Json stored(const QString &path, const std::string &table, const std::string &id, const std::string &column)
{
    // Opens a connection of its own for one lookup, so the value is what the table holds and has
    // not passed through the decoding done by the getCached readers. The write being checked must
    // have been awaited first.
    SqliteConnection db(path);
    // A column or table name cannot be bound as a parameter, so both are put into the text. The
    // table goes in unquoted and must be a plain name from the test; the id is bound.
    SqliteStatement select(db, "SELECT " + quoteIdentifier(column) + " FROM " + table + " WHERE id = ?");
    select.bindText(1, id);
    // The marker text keeps an absent row apart from a row whose column is NULL, which comes back
    // as a null Json.
    return select.step() ? select.column(0) : Json("<no row>");
}

// Keeps the order of the rows, so comparing the result with a list checks the sorting of a reader
// as well as its filtering.
QStringList idsOf(const std::vector<Json> &rows)
{
    QStringList ids;
    for (const Json &row : rows)
        ids << jStr(row["id"]);
    return ids;
}

} // namespace

// Qt Test calls init and cleanup around each test function and each data row, so every case starts
// with an empty folder, a new database and the same fixed time. Tests await a write before they
// look at its result, either through a reader, which shows the decoded form, or through stored(),
// which shows the column itself.
class TstLocalDatabase : public QObject {
    Q_OBJECT

    QTemporaryDir *_dir = nullptr;
    LocalDatabase *_db = nullptr;
    // Must match the file name the database uses inside the folder it is given, because stored()
    // and the raw connections open this path directly.
    QString path() const { return _dir->filePath("tallymere.db"); }

private slots:
    void init()
    {
        _dir = new QTemporaryDir;
        _db = new LocalDatabase(_dir->path());
        // With the time fixed, a local change made at 14:07:09.120 has to store exactly
        // "2024-03-05T14:07:09.120" in updated_at, which several tests compare as text.
        Clock::setNowForTesting(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120), Qt::LocalTime));
    }
    void cleanup()
    {
        // The database goes before the folder, since destroying the QTemporaryDir removes the
        // directory and the files the database works on.
        delete _db;
        delete _dir;
        // The time is set through a static call and outlives the test object's members, so it is
        // taken back here.
        Clock::setNowForTesting(std::nullopt);
    }

    // Two reads of the handle and one write are started before any of them is awaited, so all
    // three meet a database that nobody has opened yet. Awaiting the first call before starting
    // the second would no longer test the overlap.
    void overlappingFirstCallsShareOneConnection()
    {
        // The handle is turned into a plain address because it is only compared, not used, outside
        // the database thread.
        auto handle = [](LocalStore &store) { return static_cast<void *>(store.connection().handle()); };
        auto first = _db->run(handle);
        auto second = _db->run(handle);
        auto write = _db->cachePersons({person("p1")});
        void *a = TestWait::await(std::move(first));
        void *b = TestWait::await(std::move(second));
        TestWait::await(std::move(write));
        // Two null handles would also compare equal, so this check has to stand beside the
        // comparison.
        QVERIFY(a);
        QCOMPARE(a, b);
        QCOMPARE(TestWait::await(_db->getCachedPersons()).size(), std::size_t(1));
    }

    // Three persons cover the forms contacts and tags can arrive in: proper lists, a single
    // object, and text that is not JSON. The columns are checked first as stored and then as the
    // reader decodes them.
    void personConversionsRoundTrip()
    {
        const Json contacts = Json::array({Json{{"type", "email"}, {"value", "a@b.c"}}, Json{{"type", "qq"}, {"value", "123"}}});
        Json p = person("p1");
        p["contacts"] = contacts;
        p["tags"] = Json::array({"同学", "篮球"});
        Json single = person("p2");
        single["contacts"] = Json{{"type", "phone"}, {"value", "139"}}; // not a list: stored as a one-element list
        Json broken = person("p3");
        broken["contacts"] = "[";
        broken["tags"] = "not json";
        // p2 takes a detour through the Person model and toJsonList before it is cached, while p1
        // and p3 go in as raw Json.
        TestWait::await(_db->cachePersons({p, toJsonList(std::vector<Person>{Person(single)})[0], broken}));

        QCOMPARE(stored(path(), "persons", "p1", "contacts"), Json(dumpJson(contacts)));
        // The expected text also fixes the format: no spaces after the comma, and the Chinese
        // characters written as they are instead of as escapes.
        QCOMPARE(stored(path(), "persons", "p1", "tags"), Json(R"(["同学","篮球"])"));
        QCOMPARE(stored(path(), "persons", "p1", "is_active"), Json(1));

        // Collected by id, so the checks below do not depend on the order in which persons are
        // returned.
        std::map<QString, Json> byId;
        for (Json &row : TestWait::await(_db->getCachedPersons(QStringLiteral("u1"))))
            byId[jStr(row["id"])] = row;
        QCOMPARE(byId.size(), std::size_t(3));
        QCOMPARE(byId["p1"]["contacts"], contacts);
        QCOMPARE(byId["p1"]["tags"], Json::array({"同学", "篮球"}));
        // The decoded list must also be readable by the model, which finds both contact entries in
        // it.
        QCOMPARE(Person(byId["p1"]).contactEntries().size(), 2);
        QCOMPARE(byId["p2"]["contacts"], Json::array({Json{{"type", "phone"}, {"value", "139"}}}));
        QVERIFY(byId["p3"]["contacts"].is_null());           // undecodable -> null
        QCOMPARE(byId["p3"]["tags"], Json("not json"));      // undecodable tags stay as text
        QCOMPARE(byId["p1"]["is_active"], Json(1));          // booleans come back as 1/0
    }

    void taskConversionsRoundTrip()
    {
        const Json reminder{{"type", "before"}, {"value", 3}, {"unit", "day"}, {"time", "09:00"}};
        // The end dates run against the ids: t2 is due on the 1st, t3 on the 5th and t1 on the
        // 9th. Rows returned in id or insertion order would therefore fail the order check.
        Json t1 = task("t1", "2024-03-09");
        t1["person_ids"] = Json::array({"p1", "p2"});
        t1["reminder"] = reminder;
        t1["is_all_day"] = false;
        Json t2 = task("t2", "2024-03-01");
        t2["person_ids"] = "abc"; // one id sent as text
        Json t3 = task("t3", "2024-03-05");
        t3["reminder"] = "{broken";
        TestWait::await(_db->cacheTasks({t1, t2, t3}));

        // A bare text is wrapped for tasks, so "abc" is stored as the list ["abc"]. For
        // transactions the same input is stored untouched.
        QCOMPARE(stored(path(), "tasks", "t2", "person_ids"), Json(R"(["abc"])"));
        QCOMPARE(stored(path(), "tasks", "t1", "is_all_day"), Json(0));
        const std::vector<Json> rows = TestWait::await(_db->getCachedTasks(QStringLiteral("u1")));
        QCOMPARE(idsOf(rows), (QStringList{"t2", "t3", "t1"})); // by end_date ascending
        // The indexes follow the sorted order just checked: rows[0] is t2, rows[1] is t3 and
        // rows[2] is t1.
        QCOMPARE(rows[2]["person_ids"], Json::array({"p1", "p2"}));
        QCOMPARE(rows[2]["reminder"], reminder);
        QCOMPARE(rows[0]["person_ids"], Json::array({"abc"}));
        QVERIFY(rows[1]["reminder"].is_null());
        // t3 was cached without person_ids, and for a task that stays null. The transaction reader
        // gives an empty list in the same case.
        QVERIFY(rows[1]["person_ids"].is_null());
        QCOMPARE(Task(rows[2]).personIds(), (QStringList{"p1", "p2"}));
    }

    // person_ids arrives as a list, as a text and as a number, and the three are stored
    // differently: the list as JSON, the text unchanged, the number 7 wrapped as [7]. The dates
    // put x2 first, then x1, then x3.
    void transactionConversionsRoundTrip()
    {
        Json a = transaction("x1", "2024-03-01");
        a["person_ids"] = Json::array({"p1"});
        a["tags"] = Json::array({"午饭"});
        Json b = transaction("x2", "2024-03-03");
        b["person_ids"] = "abc"; // a text is taken to be JSON already
        Json c = transaction("x3", "2024-02-01");
        c["person_ids"] = 7;
        TestWait::await(_db->cacheTransactions({a, b, c}));
        QCOMPARE(stored(path(), "transactions", "x2", "person_ids"), Json("abc"));
        QCOMPARE(stored(path(), "transactions", "x3", "person_ids"), Json("[7]"));

        const std::vector<Json> rows = TestWait::await(_db->getCachedTransactions(QStringLiteral("u1")));
        QCOMPARE(idsOf(rows), (QStringList{"x2", "x1", "x3"})); // by date descending
        QCOMPARE(rows[0]["person_ids"], Json::array());          // "abc" is not JSON
        QCOMPARE(rows[1]["person_ids"], Json::array({"p1"}));
        // Unlike the person reader, the transaction reader does not decode tags, so callers get
        // the JSON text. Decoding it there would change what they receive.
        QCOMPARE(rows[1]["tags"], Json(R"(["午饭"])"));          // tags as stored
        QCOMPARE(rows[1]["amount"], Json(12.5));
        QCOMPARE(rows[2]["person_ids"], Json::array({7}));
    }

    void categoriesAndAccounts()
    {
        // c1 has no user_id and c2 an empty one; both must end up under "system", as the column is
        // NOT NULL. c4 is inactive and has sort_order 0, so it would come first if the reader let
        // inactive rows through.
        TestWait::await(_db->cacheTransactionCategories(
            {Json{{"id", "c1"}, {"name", "餐饮"}, {"direction", "expense"}, {"sort_order", 2}, {"is_active", 1}},
             Json{{"id", "c2"}, {"user_id", ""}, {"name", "工资"}, {"direction", "income"}, {"sort_order", 1}, {"is_active", 1}},
             Json{{"id", "c3"}, {"user_id", "u9"}, {"name", "自定"}, {"direction", "expense"}, {"sort_order", 3}, {"is_active", 1}},
             Json{{"id", "c4"}, {"user_id", "u9"}, {"name", "旧"}, {"direction", "expense"}, {"sort_order", 0}, {"is_active", 0}}}));
        QCOMPARE(stored(path(), "transaction_categories", "c1", "user_id"), Json("system"));
        QCOMPARE(stored(path(), "transaction_categories", "c2", "user_id"), Json("system"));
        const auto categories = TestWait::await(_db->getCachedTransactionCategories());
        QCOMPARE(idsOf(categories), (QStringList{"c2", "c1", "c3"})); // any user, by sort_order

        TestWait::await(_db->cacheAccounts(
            {Json{{"id", "a2"}, {"user_id", "u1"}, {"name", "银行卡"}, {"sort_order", 2}, {"is_active", 1}},
             Json{{"id", "a1"}, {"user_id", "u1"}, {"name", "现金"}, {"sort_order", 1}, {"is_active", 1}},
             Json{{"id", "a3"}, {"user_id", "u2"}, {"name", "别人的"}, {"sort_order", 0}, {"is_active", 1}}}));
        // a3 has the lowest sort_order but belongs to u2, so it would lead the list if the user
        // filter failed. a2 was cached before a1, which shows that sort_order decides and not
        // insertion.
        QCOMPARE(idsOf(TestWait::await(_db->getCachedAccounts(QStringLiteral("u1")))), (QStringList{"a1", "a2"}));
    }

    void readersFilterByUser()
    {
        TestWait::await(_db->cachePersons({person("p1", "u1"), person("p2", "u2")}));
        QCOMPARE(TestWait::await(_db->getCachedPersons(QStringLiteral("u1"))).size(), std::size_t(1));
        // Without a user the reader returns the rows of both users, so the filter is optional for
        // persons.
        QCOMPARE(TestWait::await(_db->getCachedPersons()).size(), std::size_t(2));
        TestWait::await(_db->cacheTasks({task("t1", "2024-01-01", "u2")}));
        QVERIFY(TestWait::await(_db->getCachedTasks(QStringLiteral("u1"))).empty());
    }

    // Walks rows through the combinations of locally_updated and is_active: 0 and 1 after caching,
    // 1 and 1 after a local change, 1 and 0 after a local delete, 0 and 0 once that delete has
    // been cleared. Each step builds on the one before, so their order matters.
    void rowStates()
    {
        TestWait::await(_db->cacheTasks({task("t1", "2024-03-01"), task("t2", "2024-03-02")}));
        QCOMPARE(stored(path(), "tasks", "t1", "locally_updated"), Json(0));

        // changed locally
        TestWait::await(_db->markRecordSyncNeeded("tasks", "t1"));
        QCOMPARE(stored(path(), "tasks", "t1", "locally_updated"), Json(1));
        QCOMPARE(stored(path(), "tasks", "t1", "updated_at"), Json("2024-03-05T14:07:09.120"));
        QCOMPARE(TestWait::await(_db->getLocallyUpdatedIds("tasks")), QSet<QString>{"t1"});

        // deleted locally: hidden from readers, still pending
        TestWait::await(_db->markRecordSyncNeeded("tasks", "t2", "delete"));
        QCOMPARE(idsOf(TestWait::await(_db->getCachedTasks("u1"))), QStringList{"t1"});
        // The pending list has to include the soft-deleted t2, otherwise the deletion could not be
        // passed on. Its is_active of 0 is what tells it from a changed row such as t1.
        const auto pending = TestWait::await(_db->getPendingSync("u1", "tasks"));
        QCOMPARE(idsOf(pending), (QStringList{"t1", "t2"}));
        QCOMPARE(pending[1]["is_active"], Json(0));
        QVERIFY(TestWait::await(_db->getPendingSync("u2", "tasks")).empty());

        // cleared: synchronised / deleted and synchronised
        TestWait::await(_db->clearRecordUpdated("tasks", "t1"));
        // Clearing t2 resets the flag alone. is_active stays 0, so the row remains hidden from the
        // task reader afterwards.
        TestWait::await(_db->clearRecordUpdated("tasks", "t2"));
        QVERIFY(TestWait::await(_db->getPendingSync("u1", "tasks")).empty());
        QVERIFY(TestWait::await(_db->getLocallyUpdatedIds("tasks")).isEmpty());
        QCOMPARE(idsOf(TestWait::await(_db->getCachedTasks("u1"))), QStringList{"t1"});
        QCOMPARE(stored(path(), "tasks", "t2", "is_active"), Json(0)); // never deleted

        // a missing row is not created
        TestWait::await(_db->markRecordSyncNeeded("tasks", "nope"));
        QCOMPARE(stored(path(), "tasks", "nope", "id"), Json("<no row>"));
    }

    void removeUserRowsLeavesOtherUsers()
    {
        TestWait::await(_db->cachePersons({person("p1", "u1"), person("p2", "u2")}));
        TestWait::await(_db->cacheTasks({task("t1", "2024-03-01", "u1"), task("t2", "2024-03-01", "u2")}));
        TestWait::await(_db->cacheTransactions({transaction("x1", "2024-03-01", "u1")}));
        // Unsent and soft-deleted rows of the user go too.
        TestWait::await(_db->updateRecordLocally("persons", "p3", Json{{"user_id", "u1"}, {"name", "离线"}}));
        TestWait::await(_db->markRecordSyncNeeded("tasks", "t1", "delete"));

        // The count covers all tables together: p1 and p3 from persons, t1 from tasks and x1 from
        // transactions make 4. The repeated call at the end finds nothing left and returns 0.
        QCOMPARE(TestWait::await(_db->removeUserRows(QStringLiteral("u1"))), 4);
        for (const char *id : {"p1", "p3"})
            QCOMPARE(stored(path(), "persons", id, "id"), Json("<no row>"));
        QCOMPARE(stored(path(), "tasks", "t1", "id"), Json("<no row>"));
        QCOMPARE(stored(path(), "transactions", "x1", "id"), Json("<no row>"));
        QVERIFY(TestWait::await(_db->getPendingSync("u1", "persons")).empty());
        QCOMPARE(idsOf(TestWait::await(_db->getCachedPersons(QStringLiteral("u2")))), QStringList{"p2"});
        QCOMPARE(idsOf(TestWait::await(_db->getCachedTasks(QStringLiteral("u2")))), QStringList{"t2"});
        QCOMPARE(TestWait::await(_db->removeUserRows(QStringLiteral("u1"))), 0);
    }

    // cachePersons overwrites a row even when it carries an unsent change, and the flag goes with
    // it. Callers that must keep local changes use mergeCloudRecords, which skips such rows.
    void cachingOverAFlaggedRowClearsTheFlag()
    {
        TestWait::await(_db->cachePersons({person("p1")}));
        TestWait::await(_db->markRecordSyncNeeded("persons", "p1"));
        Json fromService = person("p1");
        fromService["name"] = "服务端";
        TestWait::await(_db->cachePersons({fromService}));
        QCOMPARE(stored(path(), "persons", "p1", "locally_updated"), Json(0));
        QCOMPARE(stored(path(), "persons", "p1", "name"), Json("服务端"));
    }

    void updateRecordLocally()
    {
        TestWait::await(_db->cacheTasks({task("t1", "2024-03-01")}));
        // Covers a plain text, a boolean, a list and an object, to show that a partial update
        // converts values in the same way as caching a whole row does.
        Json fields{{"title", "改了"}, {"is_all_day", true}, {"person_ids", Json::array({"p9"})},
                    {"reminder", Json{{"type", "time"}, {"time", "08:30"}}}};
        TestWait::await(_db->updateRecordLocally("tasks", "t1", fields));
        QCOMPARE(stored(path(), "tasks", "t1", "title"), Json("改了"));
        QCOMPARE(stored(path(), "tasks", "t1", "is_all_day"), Json(1));
        QCOMPARE(stored(path(), "tasks", "t1", "person_ids"), Json(R"(["p9"])"));
        QCOMPARE(stored(path(), "tasks", "t1", "reminder"), Json(R"({"type":"time","time":"08:30"})"));
        QCOMPARE(stored(path(), "tasks", "t1", "end_date"), Json("2024-03-01")); // untouched columns stay
        QCOMPARE(stored(path(), "tasks", "t1", "locally_updated"), Json(1));
        QCOMPARE(stored(path(), "tasks", "t1", "updated_at"), Json("2024-03-05T14:07:09.120"));

        // No row yet: inserted with only the given fields.
        TestWait::await(_db->updateRecordLocally("tasks", "t-new", Json{{"user_id", "u1"}, {"title", "新"}}));
        QCOMPARE(stored(path(), "tasks", "t-new", "title"), Json("新"));
        QCOMPARE(stored(path(), "tasks", "t-new", "locally_updated"), Json(1));
        // is_active has no default in the table, so a row inserted this way holds NULL there
        // unless the caller sends a value.
        QVERIFY(stored(path(), "tasks", "t-new", "is_active").is_null());

        // A missing NOT NULL value fails and writes nothing.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 TestWait::await(_db->updateRecordLocally("tasks", "t-bad", Json{{"title", "x"}})));
        QCOMPARE(stored(path(), "tasks", "t-bad", "id"), Json("<no row>"));
    }

    // Rows of one call are written in order and not as a unit. With p1, a bad p2 and p3, the error
    // leaves p1 stored, and p3 is not reached.
    void failingRowKeepsTheRowsBeforeIt()
    {
        Json bad = person("p2");
        bad["nickname"] = "not a column";
        // Written out as try and catch because the message is checked too: it has to name the
        // offending column. QFAIL ends the test if the call does not throw.
        try {
            TestWait::await(_db->cachePersons({person("p1"), bad, person("p3")}));
            QFAIL("the row with an unknown column was accepted");
        } catch (const DatabaseError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("nickname"), e.what());
        }
        QCOMPARE(idsOf(TestWait::await(_db->getCachedPersons())), QStringList{"p1"});

        // A constraint failure behaves the same.
        Json noName{{"id", "p5"}, {"user_id", "u1"}};
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TestWait::await(_db->cachePersons({person("p4"), noName})));
        // p4 came before the row without a name and stays, so together with p1 there are 2
        // persons. The p6 cached next makes 3.
        QCOMPARE(TestWait::await(_db->getCachedPersons()).size(), std::size_t(2));
        // The database stays usable.
        TestWait::await(_db->cachePersons({person("p6")}));
        QCOMPARE(TestWait::await(_db->getCachedPersons()).size(), std::size_t(3));
    }

    // Values can be bound but column names cannot, so the keys of a record are the place where
    // outside text could enter the statement. Both the caching and the updating path must answer
    // such keys with an error.
    void keysNeverBecomeSql()
    {
        Json hostile = person("p1");
        // If pasted between quotes as it stands, this key would close the identifier and go on
        // with a statement of its own.
        hostile["name\") VALUES ('x'); DROP TABLE persons; --"] = 1;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TestWait::await(_db->cachePersons({hostile})));
        // Here the key is shaped to slip a second assignment into the SET part of an update.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TestWait::await(_db->updateRecordLocally(
                                                    "persons", "p1", Json{{"name = 'x', user_id", "y"}})));
        TestWait::await(_db->cachePersons({person("p2")}));
        // The single row is p2. It shows that the table still exists and that neither of the two
        // refused calls left a p1 behind.
        QCOMPARE(TestWait::await(_db->getCachedPersons()).size(), std::size_t(1));
    }

    void unknownTablesAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        // This table does exist in the file, but it holds no records of a user, so the record
        // calls must refuse it as they refuse an unknown name.
        QTest::newRow("sync_log") << "sync_log";
        QTest::newRow("sqlite_master") << "sqlite_master";
        QTest::newRow("injection") << "persons; DROP TABLE tasks";
        // SQLite itself ignores case in table names and would accept this one, so the refusal has
        // to come from the check made before any SQL runs.
        QTest::newRow("case") << "Persons";
        QTest::newRow("empty") << "";
    }

    void unknownTablesAreRefused()
    {
        QFETCH(QString, table);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TestWait::await(_db->getPendingSync("u1", table)));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TestWait::await(_db->getLocallyUpdatedIds(table)));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TestWait::await(_db->markRecordSyncNeeded(table, "x")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TestWait::await(_db->clearRecordUpdated(table, "x")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TestWait::await(_db->updateRecordLocally(table, "x", Json::object())));
        // There are no rows to write, yet the call must still throw. The table name is therefore
        // checked even when nothing would reach the database.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TestWait::await(_db->cacheRecords(table, {})));
        // The refused calls need not have created the file, so the database is opened properly
        // before the raw connection counts its tables.
        TestWait::await(_db->database());
        SqliteConnection raw(path());
        // The name filter leaves out SQLite's internal tables, such as sqlite_sequence, which
        // exists because sync_log uses AUTOINCREMENT.
        SqliteStatement count(raw, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
        QVERIFY(count.step());
        QCOMPARE(count.columnInt(0), 8LL); // nothing dropped or created
        QVERIFY(TestWait::await(_db->getCachedTasks("u1")).empty());
    }

    void readersNeverThrowOnBrokenJsonColumns()
    {
        // Creates the file and its tables, which the raw inserts below depend on.
        TestWait::await(_db->database());
        {
            SqliteConnection raw(path());
            // Written past the LocalDatabase conversions, because those would wrap or encode some
            // of these values. Each table gets cut-off JSON, a number and an empty text;
            // transactions get a NULL as well.
            raw.exec("INSERT INTO persons (id, user_id, name, contacts, tags, is_active) VALUES "
                     "('p1', 'u1', 'a', '[', '{', 1), ('p2', 'u1', 'b', 42, 7, 1), ('p3', 'u1', 'c', '', '', 1)");
            raw.exec("INSERT INTO tasks (id, user_id, title, person_ids, reminder, is_active) VALUES "
                     "('t1', 'u1', 'a', '[1,', 'x', 1), ('t2', 'u1', 'b', 5, 5.5, 1), ('t3', 'u1', 'c', '', '', 1)");
            raw.exec("INSERT INTO transactions (id, user_id, direction, type, amount, person_ids, is_active) VALUES "
                     "('x1', 'u1', 'expense', 'daily', 1, '[', 1), ('x2', 'u1', 'expense', 'daily', 1, 3, 1), "
                     "('x3', 'u1', 'expense', 'daily', 1, '', 1), ('x4', 'u1', 'expense', 'daily', 1, NULL, 1)");
        }
        std::map<QString, Json> persons, tasks, transactions;
        for (Json &r : TestWait::await(_db->getCachedPersons()))
            persons[jStr(r["id"])] = r;
        for (Json &r : TestWait::await(_db->getCachedTasks("u1")))
            tasks[jStr(r["id"])] = r;
        for (Json &r : TestWait::await(_db->getCachedTransactions("u1")))
            transactions[jStr(r["id"])] = r;
        // undecodable text
        QVERIFY(persons["p1"]["contacts"].is_null());
        QCOMPARE(persons["p1"]["tags"], Json("{"));
        for (const char *id : {"t1", "t3"}) {
            QVERIFY2(tasks[id]["person_ids"].is_null(), id);
            QVERIFY2(tasks[id]["reminder"].is_null(), id);
        }
        // Where tasks give null, transactions give an empty list, and that holds for broken, empty
        // and NULL columns alike.
        for (const char *id : {"x1", "x3", "x4"})
            QCOMPARE(transactions[id]["person_ids"], Json::array());
        // numbers written into TEXT columns come back as texts, which decode
        QCOMPARE(persons["p2"]["contacts"], Json(42));
        // SQLite turns the 7 into the text '7' on its way into a TEXT column; that text is valid
        // JSON, so the reader returns the number 7.
        QCOMPARE(persons["p2"]["tags"], Json(7));
        QCOMPARE(tasks["t2"]["person_ids"], Json(5));
        QCOMPARE(transactions["x2"]["person_ids"], Json(3));
        // empty text
        QVERIFY(persons["p3"]["contacts"].is_null());
        QCOMPARE(persons["p3"]["tags"], Json(""));
        // and the records built from them read safely
        QVERIFY(Person(persons["p2"]).contactEntries().isEmpty());
        QVERIFY(Task(tasks["t2"]).personIds().isEmpty());
    }

    void mergeSkipsRowsWithLocalChanges()
    {
        TestWait::await(_db->cachePersons({person("p1"), person("p2")}));
        // Sets the flag on p1 and records which field changed, which is what makes the merge below
        // pass the row over.
        TestWait::await(_db->updateRecordLocally("persons", "p1", Json{{"name", "本地改"}}));
        Json p1 = person("p1");
        p1["name"] = "服务端旧版";
        Json p2 = person("p2");
        p2["category"] = "FRIEND";              // free text: kept as it is
        p2["relation_count"] = 3;               // a member the table has no column for: dropped
        // Four items go in and 2 are written: p1 is skipped for its local change and the text
        // "junk" is not a record, which leaves p2 and p3. The unknown member of p2 is dropped
        // here, while cachePersons would throw on it.
        const int written = TestWait::await(_db->mergeCloudRecords("persons", {p1, p2, person("p3"), Json("junk")}));
        QCOMPARE(written, 2);
        QCOMPARE(stored(path(), "persons", "p1", "name"), Json("本地改"));
        QCOMPARE(stored(path(), "persons", "p1", "locally_updated"), Json(1));
        QCOMPARE(stored(path(), "persons", "p1", "changed_fields"), Json(R"(["name"])"));
        QCOMPARE(stored(path(), "persons", "p2", "category"), Json("FRIEND"));
        QCOMPARE(stored(path(), "persons", "p3", "locally_updated"), Json(0));
    }

    void clearOnlyRowsUnchangedSinceTheyWereSent()
    {
        TestWait::await(_db->cacheTasks({task("t1", "2024-01-01"), task("t2", "2024-01-02")}));
        TestWait::await(_db->markRecordSyncNeeded("tasks", "t1"));
        TestWait::await(_db->markRecordSyncNeeded("tasks", "t2"));
        // This copy holds the rows as they were at 14:07:09.120. It is later handed back so that
        // the current rows can be compared with it.
        const auto sent = TestWait::await(_db->getPendingSync("u1", "tasks"));
        // t2 changes again while the push is in flight
        Clock::setNowForTesting(QDateTime(QDate(2024, 3, 5), QTime(14, 8), Qt::LocalTime));
        TestWait::await(_db->updateRecordLocally("tasks", "t2", Json{{"title", "又改"}}));
        // t1 still matches the copy and is cleared. t2 was edited at 14:08 and must keep its flag,
        // or the second edit would not be sent.
        QCOMPARE(TestWait::await(_db->clearRecordsUpdatedIfUnchanged("tasks", sent)), 1);
        QCOMPARE(TestWait::await(_db->getLocallyUpdatedIds("tasks")), QSet<QString>{"t2"});
        // Clears by id without comparing anything. The id that has no row is not an error and is
        // not counted, so the result is 1.
        QCOMPARE(TestWait::await(_db->clearRecordsUpdated("tasks", {"t2", "missing"})), 1);
        QVERIFY(TestWait::await(_db->getLocallyUpdatedIds("tasks")).isEmpty());
    }

    // Reads run beside the database thread: one asked for before a long
    // write answers while the write still runs, and one asked for after it
    // sees what it wrote.
    void readsGoBesideWritesButAfterTheOnesBeforeThem()
    {
        TestWait::await(_db->cachePersons({person("p0")}));
        // A gate for the write: it stays blocked until set_value is called. If a check fails
        // earlier, destroying the promise also ends the wait, so the database thread is not left
        // hanging.
        std::promise<void> release;
        // A shared future can be copied, which lets the lambda hold its own copy by value.
        std::shared_future<void> released = release.get_future().share();
        auto before = _db->getCachedPersons(QString("u1"));
        auto longWrite = _db->run([released](LocalStore &store) {
            released.wait();
            std::vector<Json> rows{person("p1")};
            store.cacheRows(RecordTable::persons, rows);
        });
        auto after = _db->getCachedPersons(QString("u1"));
        auto names = _db->getCachedPersonNames("u1");
        // Awaited while the gate is still closed. If this read had to queue behind the write, it
        // could not finish, since the write is released only on the next line.
        QCOMPARE(idsOf(TestWait::await(std::move(before))), QStringList{"p0"});
        release.set_value();
        TestWait::await(std::move(longWrite));
        QStringList seen = idsOf(TestWait::await(std::move(after)));
        seen.sort();
        QCOMPARE(seen, (QStringList{"p0", "p1"}));
        const QHash<QString, QString> named = TestWait::await(std::move(names));
        QCOMPARE(named.value("p1"), QString("人p1"));
        QCOMPARE(named.size(), 2);
    }

    // A read that comes first opens the file through the database thread
    // (which creates it), and a failing read leaves the reader usable.
    void aFirstReadOpensTheFileAndFailuresPass()
    {
        QCOMPARE(TestWait::await(_db->getCachedTasks("u1")).size(), std::size_t(0));
        QVERIFY(QFile::exists(path()));
        // The bad statement runs on the reading side, so the task read that follows shows that the
        // error did not spoil it for later calls.
        auto failing = _db->read([](LocalStore &store) { return store.query("SELECT * FROM no_such_table", {}); });
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TestWait::await(std::move(failing)));
        TestWait::await(_db->cacheTasks({task("t1", "2024-03-05")}));
        QCOMPARE(idsOf(TestWait::await(_db->getCachedTasks("u1"))), QStringList{"t1"});
    }

    // A coroutine that awaits the database must continue on the thread it was started from, even
    // though the work itself ran elsewhere. Code after co_await can then touch objects of the main
    // thread.
    void routinesResumeOnTheCallingThread()
    {
        QThread *dbThread = nullptr;
        QThread *resumedOn = nullptr;
        auto where = [&dbThread](LocalStore &) { dbThread = QThread::currentThread(); };
        // The coroutine reaches its variables through the lambda's captures, so the lambda must
        // outlive it. Keeping it in a named local until the await has returned ensures that.
        auto check = [&]() -> QCoro::Task<void> {
            co_await _db->run(where);
            resumedOn = QThread::currentThread();
        };
        TestWait::await(check());
        QCOMPARE(resumedOn, qApp->thread());
        QVERIFY(dbThread);
        // Without this check the test would also pass if the work had simply run on the main
        // thread.
        QVERIFY(dbThread != qApp->thread());
    }
};

QTEST_GUILESS_MAIN(TstLocalDatabase)
#include "tst_local_database.moc"
