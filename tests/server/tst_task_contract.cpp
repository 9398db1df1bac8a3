// Tasks over HTTP: create with defaults, filters, edits, soft delete and
// isolation; the quadrant view; repeat across month ends, years and the
// Chinese calendar; lunar-to-solar conversion; due reminders handed out once
// per task and time; on both stores.

#include "server_suite.h"

#include "store/database_config.h"
#include "store/sql_connection.h"

#include "logic/user_time_zone.h"

#include <QDate>
#include <QDir>
#include <QTest>
#include <QUuid>

namespace {

// Gives an empty string when the value is no object, lacks the key, or holds null or another type
// there. A test can therefore expect "" both for a field that is absent and for one that is null,
// as the repeat test does for tasks without a start date.
QString str(const Json &object, const char *key)
{
    // The order matters: reading a key that a const object lacks is undefined in this JSON
    // library, so contains() has to come before the lookup.
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

// Gives the date as "2030-03-01", the form the task bodies use, and as a std::string because the
// JSON values here are built from those.
std::string day(const QDate &date)
{
    return date.toString(Qt::ISODate).toStdString();
}

// Keeps the order of the answer, so comparing the result checks sorting as well as membership. An
// entry without an id adds an empty string instead of being dropped, and the comparison then
// fails.
QStringList ids(const Json &list)
{
    QStringList out;
    for (const Json &item : list)
        out << str(item, "id");
    return out;
}

// A task record for /sync/push, stored with its values as given.
Json pushedTask(const Json &fields)
{
    Json record = {{"table_name", "tasks"},
                   {"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                   {"operation", "update"}};
    // Keys in fields replace those set above, so a caller could give its own id or operation.
    // Without one, each record gets a fresh id and two records never collide.
    record.update(fields);
    return record;
}

// The counterpart of ids() for tasks that were pushed, whose ids the tests never learn. Titles
// must be unique within a user for this to identify a task.
QStringList titles(const Json &list)
{
    QStringList out;
    for (const Json &item : list)
        out << str(item, "title");
    return out;
}

} // namespace

// One server runs for the whole class. Tests keep apart by registering users of their own instead
// of emptying the tables, so a new test should do the same and not count on an empty store.
class TestTaskContract : public QObject
{
    Q_OBJECT
public:
    // The store is fixed at construction, so the same tests can run against each kind of store
    // without knowing which one they have.
    explicit TestTaskContract(Store store) : _store(store) {}

private:
    Store _store;
    ServerUnderTest _server;
    ApiTestClient &api() { return _server.api(); }

    // Returns the new task's id, or an empty string if the service refused. QCOMPARE leaves a
    // function with a plain return, which does not fit one with a result, so a refusal is only
    // logged here and callers that depend on the id check it themselves.
    QString createTask(const ApiTestClient::Session &me, const Json &body)
    {
        const ApiReply reply = api().post(QStringLiteral("/tasks/"), body, me.token);
        if (reply.status != 200)
            qWarning() << "create task:" << reply.status << reply.body;
        return str(reply.json, "id");
    }

    // The whole list in the store's own order (undated last, then by the
    // end date's text), read without filters.
    QStringList allTitles(const ApiTestClient::Session &me)
    {
        QStringList out;
        // Moves on by the page size, not by the number of titles received. For 1300 tasks it reads
        // 1000, then 300, then an empty page at skip=2000 that ends the loop.
        for (int skip = 0;; skip += 1000) {
            const ApiReply reply = api().get(QStringLiteral("/tasks/?skip=%1&limit=1000").arg(skip), me.token);
            // An error ends the loop just like an empty page, and what was read so far is
            // returned. Callers compare the size with what they expect, so that a list cut short
            // does not pass for a complete one.
            if (reply.status != 200 || reply.json.empty())
                return out;
            out += titles(reply.json);
        }
    }

    // The query is appended as it stands, so special characters in a value must already be
    // percent-encoded. After an error the status is logged and the titles are taken from whatever
    // JSON came back, which leaves the caller's comparison to fail.
    QStringList titlesOf(const ApiTestClient::Session &me, const QString &query)
    {
        const ApiReply reply = api().get(QStringLiteral("/tasks/?") + query, me.token);
        if (reply.status != 200)
            qWarning() << query << reply.status << reply.body;
        return titles(reply.json);
    }

    // Tasks as a pushed record may hold them: dates written loosely or not
    // at all valid, person lists with spaces, numbers and near misses. A
    // deleted task and another user's task would match every filter.
    ApiTestClient::Session _listUser;
    void pushListFixture()
    {
        // Setting the session also marks the fixture as pushed: listFilters() looks at its token
        // to decide whether to call this function.
        _listUser = api().registerUser(QStringLiteral("taskfilter"));
        // Stands for a person list stored as an explicit null, beside tasks that have an empty
        // list and tasks that have no such key at all.
        const Json n = nullptr;
        // These go through /sync/push because POST /tasks/ answers 400 to dates such as
        // "2030-02-30" or plain words, so it could not store the odd values these filters have to
        // cope with.
        const Json records = Json::array({
            pushedTask({{"title", "canon"}, {"start_date", "2030-03-01"}, {"end_date", "2030-03-05"},
                        {"person_id", "P1"}, {"person_ids", {"P1"}}}),
            pushedTask({{"title", "loose"}, {"start_date", "2030-3-2"}, {"end_date", " 2030-03-09"},
                        {"person_ids", {" P2 "}}}),
            pushedTask({{"title", "timeTail"}, {"start_date", "2030-03-10T08:00:00"}, {"end_date", "2030-03-10 18:00"}}),
            pushedTask({{"title", "badStart"}, {"start_date", "2030-03-32"}, {"end_date", "2030-03-02"},
                        {"person_ids", Json::array()}}),
            pushedTask({{"title", "badEnd"}, {"start_date", "2030-03-02"}, {"end_date", "2030-13-45"}, {"person_ids", n}}),
            pushedTask({{"title", "onlyStart"}, {"start_date", "2030-03-25"}}),
            pushedTask({{"title", "onlyEnd"}, {"end_date", "2030-02-27"}}),
            pushedTask({{"title", "dayThenT"}, {"end_date", "2030-03-1T"}}),
            pushedTask({{"title", "newline"}, {"end_date", "2030-03-04\n"}}),
            pushedTask({{"title", "words"}, {"start_date", "soon"}, {"end_date", "later"}}),
            pushedTask({{"title", "undated"}, {"person_id", ""}}),
            pushedTask({{"title", "listOnly"}, {"person_id", "P9"}, {"person_ids", {"P1", "P2"}}}),
            pushedTask({{"title", "nearMiss"}, {"person_ids", {"P10", "xP1", "a%b"}}}),
            pushedTask({{"title", "numbers"}, {"person_ids", {12345, 7.0}}}),
            pushedTask({{"title", "underscore"}, {"person_ids", {"a_b"}}}),
            pushedTask({{"title", "notUnderscore"}, {"person_ids", {"aXb"}}}),
            pushedTask({{"title", "chinese"}, {"person_ids", {"张三"}}}),
            pushedTask({{"title", "listAsText"}, {"person_ids", "[\"P3\"]"}}),
        });
        // The filter rows rest on every record being stored, so the count must match exactly. A
        // record turned away here would otherwise show up later as a puzzling filter failure.
        QCOMPARE(api().post(QStringLiteral("/sync/push"), {{"records", records}}, _listUser.token).json["pushed"].get<int>(),
                 int(records.size()));
        const QString gone = createTask(_listUser, {{"title", "deleted"}, {"start_date", "2030-03-01"},
                                                    {"end_date", "2030-03-05"}, {"person_id", "P1"}});
        QCOMPARE(api().del(QStringLiteral("/tasks/%1").arg(gone), _listUser.token).status, 200);
        const auto other = api().registerUser(QStringLiteral("taskfilterother"));
        QVERIFY(!createTask(other, {{"title", "theirs"}, {"start_date", "2030-03-01"}, {"end_date", "2030-03-05"},
                                    {"person_ids", {"P1", "P2", "a_b", "12345"}}}).isEmpty());
    }

    // Asks without a token and returns an empty string if the lunar date has no solar one. Two
    // failed conversions would compare as equal, so callers check for empty first.
    QString solarOfLunar(int year, int month, int dayOfMonth)
    {
        const ApiReply reply = api().get(
            QStringLiteral("/tasks/lunar-to-solar?year=%1&month=%2&day=%3").arg(year).arg(month).arg(dayOfMonth));
        return str(reply.json, "solar_date");
    }

private slots:
    // start() reports two outcomes through one text: with skip set it is the reason this store
    // cannot be tested here, otherwise a non-empty text is a real failure. Skip has to be looked
    // at first, or a store that is merely unavailable would fail the run. QSKIP at this point
    // skips the test functions of the whole class.
    void initTestCase()
    {
        qInfo() << "store:" << storeName(_store);
        bool skip = false;
        const QString error = _server.start(_store, skip);
        if (skip)
            QSKIP(qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { _server.stop(); }

    // Follows three tasks through their life: one with every field, one of low priority, and one
    // without dates. Later steps build on earlier ones: the lists expect exactly these three, and
    // the deletion at the end changes what is listed.
    void createListEditDelete()
    {
        const auto me = api().registerUser(QStringLiteral("tasks"));
        const QString person = api().createPerson(me, {{"name", "李四"}});
        // The body the program sends on creation, nulls included.
        const Json body = {{"title", "写周报"}, {"description", nullptr}, {"status", "pending"},
                           {"priority", nullptr}, {"importance", "important"}, {"urgency", "urgent"},
                           {"person_id", person.toStdString()}, {"budget_amount", 50.5},
                           {"start_date", "2030-03-01"}, {"end_date", "2030-03-05"}, {"start_time", nullptr},
                           {"end_time", nullptr}, {"is_all_day", true},
                           {"reminder", {{"type", "time"}, {"time", "09:30"}, {"date", "2030-03-05"}}},
                           {"is_recurring", false}, {"recurrence_pattern", nullptr}, {"recurrence_interval", 1},
                           {"calendar_type", "solar"}, {"lunar_month", nullptr}, {"lunar_day", nullptr},
                           {"notes", "周五前"}};
        ApiReply reply = api().post(QStringLiteral("/tasks/"), body, me.token);
        QCOMPARE(reply.status, 200);
        const QString id = str(reply.json, "id");
        QVERIFY(!id.isEmpty());
        QCOMPARE(str(reply.json, "user_id"), me.userId);
        QCOMPARE(str(reply.json, "priority"), QStringLiteral("high"));   // from the quadrant
        // The body named the person only in person_id, so the list in the answer was filled in by
        // the service.
        QVERIFY(reply.json["person_ids"] == Json::array({person.toStdString()}));
        QVERIFY(reply.json["reminder"].is_object());
        QVERIFY(!str(reply.json, "next_reminder_at").isEmpty());
        // The trailing Z marks the time as UTC, although the reminder was given as a plain local
        // "09:30".
        QVERIFY(str(reply.json, "next_reminder_at").endsWith(u'Z'));

        // Unimportant and not urgent becomes priority "low", which the priority filter below
        // relies on. Its due date, 1 April, lies one day past the date range used there.
        const QString other = createTask(me, {{"title", "买牛奶"}, {"importance", "unimportant"},
                                              {"urgency", "not_urgent"}, {"end_date", "2030-04-01"}});
        const QString undated = createTask(me, {{"title", "读书"}});
        QVERIFY(!other.isEmpty() && !undated.isEmpty());

        // The program's list query: keys without values filter nothing.
        reply = api().get(QStringLiteral("/tasks/?status=&priority&person_id=&start_date&end_date&skip=0&limit=200"),
                          me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(ids(reply.json), (QStringList{id, other, undated}));   // by due date, undated last
        // contains() is needed beside is_null(): on a JSON object that is not const, a lookup of a
        // missing key inserts a null, so the second check alone would also pass if the service
        // left the field out.
        QVERIFY(reply.json[2].contains("next_reminder_at") && reply.json[2]["next_reminder_at"].is_null());

        QCOMPARE(ids(api().get(QStringLiteral("/tasks/?person_id=%1").arg(person), me.token).json), QStringList{id});
        QCOMPARE(ids(api().get(QStringLiteral("/tasks/?priority=low"), me.token).json), QStringList{other});
        // The task runs from 1 to 5 March and the range from 4 to 31 March, so overlapping is
        // enough and a task need not lie inside the range. The undated task drops out as soon as a
        // date filter is set.
        QCOMPARE(ids(api().get(QStringLiteral("/tasks/?start_date=2030-03-04&end_date=2030-03-31"), me.token).json),
                 QStringList{id});
        // Paging follows the due-date order: of the three tasks, skipping one and taking one
        // leaves the middle one.
        QCOMPARE(ids(api().get(QStringLiteral("/tasks/?skip=1&limit=1"), me.token).json), QStringList{other});
        // An empty date is ignored, but a date that does not exist is refused, not treated as if
        // no filter had been given.
        QCOMPARE(api().get(QStringLiteral("/tasks/?start_date=2030-02-30"), me.token).status, 400);

        // A status toggle sends only the status.
        reply = api().put(QStringLiteral("/tasks/%1").arg(id), {{"status", "completed"}}, me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "status"), QStringLiteral("completed"));
        // The title was not in the body, so this shows that an edit leaves the fields it does not
        // mention alone.
        QCOMPARE(str(reply.json, "title"), QStringLiteral("写周报"));
        QVERIFY(reply.json["next_reminder_at"].is_null());   // no reminders for done tasks
        QCOMPARE(ids(api().get(QStringLiteral("/tasks/?status=completed"), me.token).json), QStringList{id});

        // Another user sees and changes nothing of it.
        const auto stranger = api().registerUser(QStringLiteral("stranger"));
        QCOMPARE(api().get(QStringLiteral("/tasks/"), stranger.token).json.size(), std::size_t(0));
        // The answer is the same 404 that a deleted task gives below, so a stranger cannot tell
        // from it whether the id exists.
        QCOMPARE(api().put(QStringLiteral("/tasks/%1").arg(id), {{"title", "x"}}, stranger.token).status, 404);
        QCOMPARE(api().del(QStringLiteral("/tasks/%1").arg(id), stranger.token).status, 404);
        QCOMPARE(api().post(QStringLiteral("/tasks/%1/repeat").arg(id), Json::object(), stranger.token).status, 404);

        reply = api().del(QStringLiteral("/tasks/%1").arg(id), me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "status"), QStringLiteral("deleted"));
        QCOMPARE(ids(api().get(QStringLiteral("/tasks/"), me.token).json), (QStringList{other, undated}));
        // Deleting is not repeatable: once marked as deleted, the task counts as not found.
        QCOMPARE(api().del(QStringLiteral("/tasks/%1").arg(id), me.token).status, 404);
        QCOMPARE(api().get(QStringLiteral("/tasks/"), QString()).status, 401);
    }

    // The list's person and date filters on stored values as they come:
    // which tasks are listed (in the store's own order), also after skip
    // and limit. Dates are read as the task forms read them: "2030-3-2",
    // " 2030-03-09", "2030-03-1T" and a date-time count; "2030-03-32" does
    // not, so its task's other date stands for both ends.
    void listFilters_data()
    {
        // The expected column says which titles match, not their order. listFilters() takes the
        // order from the unfiltered list, so a row need not know how a store sorts loosely written
        // dates.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("skip");
        QTest::addColumn<int>("limit");
        auto row = [](const char *name, const char *query, const QStringList &expected, int skip = 0, int limit = 100) {
            QTest::newRow(name) << QString::fromUtf8(query) << expected << skip << limit;
        };
        // canon and loose overlap the range with both of their dates. badStart has only its end, 2
        // March, and badEnd only its start, 2 March, and that one day stands for the whole task.
        // newline counts as 4 March despite its line break.
        const QStringList march1to5{"canon", "loose", "badStart", "badEnd", "dayThenT", "newline"};
        row("range", "start_date=2030-03-01&end_date=2030-03-05", march1to5);
        // Skip and limit apply to the filtered list: of six matches, this asks for the third to
        // the fifth. The next row skips all six and gets an empty list, not an error.
        row("range, paged", "start_date=2030-03-01&end_date=2030-03-05", march1to5, 2, 3);
        row("range past the end", "start_date=2030-03-01&end_date=2030-03-05", march1to5, 6, 3);
        // Both ends are inclusive: canon ends on this very day, while loose runs from 2 to 9 March
        // and covers it.
        row("one day", "start_date=2030-03-05&end_date=2030-03-05", {"canon", "loose"});
        // loose ended on 9 March and drops out by one day. Tasks without a readable date, such as
        // words and undated, match no range, not even an open one.
        row("from only", "start_date=2030-03-10", {"timeTail", "onlyStart"});
        // An upper bound is compared with where a task begins: canon starts on 1 March and is
        // listed although it ends on the 5th, after the bound. newline, on 4 March, is too late.
        row("to only", "end_date=2030-03-03", {"canon", "loose", "badStart", "badEnd", "onlyEnd", "dayThenT"});
        // Taken with their times, these bounds would be the wrong way round, from 23:00 to 01:00.
        // Only the day counts, so they mean the whole of 10 March.
        row("date-time bounds", "start_date=2030-03-10T23:00:00&end_date=2030-03-10%2001:00", {"timeTail"});
        row("far past", "end_date=1000-01-01", {});
        row("far future", "start_date=9999-12-31", {});
        // listOnly has P9 in person_id and matches through its list. "P10" and "xP1" contain the
        // text but are other ids, so nearMiss must stay out.
        row("person in either column", "person_id=P1", {"canon", "listOnly"});
        // Spaces are ignored on both sides: the query asks for " P2 ", loose stores " P2 " and
        // listOnly stores "P2".
        row("person spaced", "person_id=%20P2%20", {"loose", "listOnly"});
        row("person paged", "person_id=P2", {"loose", "listOnly"}, 1, 5);
        row("person as a number", "person_id=12345", {"numbers"});
        // The stored value is 7.0, which has to match the text "7" and not only "7.0".
        row("person as a whole number", "person_id=7", {"numbers"});
        // In an SQL LIKE pattern the underscore stands for any one character, so an unescaped
        // search would also find "aXb". The next row does the same for the percent sign: "a%" must
        // not find "a%b".
        row("like wildcard", "person_id=a_b", {"underscore"});
        row("like percent", "person_id=a%25", {});
        row("person not ascii", "person_id=%E5%BC%A0%E4%B8%89", {"chinese"});
        // Here person_ids was stored as a string that itself holds a JSON array, and it must be
        // read like a real list.
        row("list sent as text", "person_id=P3", {"listAsText"});
        row("nobody", "person_id=P", {});
        // Both filters must hold: listOnly has P1 but no dates, so it is missing here.
        row("person and range", "person_id=P1&start_date=2030-03-01&end_date=2030-03-05", {"canon"});
    }
    void listFilters()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QFETCH(int, skip);
        QFETCH(int, limit);
        // The first row to run pushes the fixture and the others reuse it, so any single row can
        // also be run on its own.
        if (_listUser.token.isEmpty())
            pushListFixture();
        QStringList inOrder;
        for (const QString &title : allTitles(_listUser))
            if (expected.contains(title))
                inOrder << title;
        // Makes sure that each expected title was really in the unfiltered list. Otherwise a task
        // missing from both answers would shorten both sides alike and go unnoticed.
        QCOMPARE(inOrder.size(), expected.size());
        // arg() fills in only the text it is called on, so percent escapes within the query are
        // never taken for place markers.
        QCOMPARE(titlesOf(_listUser, query + QStringLiteral("&skip=%1&limit=%2").arg(skip).arg(limit)),
                 inOrder.mid(skip, limit));
    }

    // A filtered list over more tasks than the service reads at once: every
    // window of the answer is the same slice of the whole filtered list.
    void listFiltersOverManyTasks()
    {
        const auto me = api().registerUser(QStringLiteral("manytasks"));
        Json records = Json::array();
        const QDate first(2030, 1, 1);
        // The due dates repeat every 50 tasks, so 26 tasks share each day and windows can begin or
        // end among equal dates. The loosely written dates sort elsewhere as text: "2030-1-5"
        // comes after "2030-01-31".
        for (int i = 0; i < 1300; ++i) {
            const QDate due = first.addDays(i % 50);
            // Every seventh date written loosely, as "2030-1-5".
            const QString end = i % 7 ? due.toString(Qt::ISODate)
                                      : QStringLiteral("%1-%2-%3").arg(due.year()).arg(due.month()).arg(due.day());
            // The title carries the number i, padded to four digits as in "t0042", so that the
            // loop below can work out from the title alone which filters a task must pass.
            records.push_back(pushedTask({{"title", QStringLiteral("t%1").arg(i, 4, 10, QChar(u'0')).toStdString()},
                                          {"end_date", end.toStdString()},
                                          {"person_ids", {i % 3 ? "P2" : "P1"}}}));
        }
        QCOMPARE(api().post(QStringLiteral("/sync/push"), {{"records", records}}, me.token).json["pushed"].get<int>(), 1300);
        const QStringList all = allTitles(me);
        QCOMPARE(all.size(), 1300);
        QStringList ofP1;
        QStringList ofP1InRange;   // due 2030-01-10 to 2030-01-12
        for (const QString &title : all) {
            const int i = title.mid(1).toInt();
            if (i % 3 == 0) {
                ofP1 << title;
                // Day offsets 9 to 11 from 1 January are 10 to 12 January. Each run of 50 tasks
                // has three consecutive numbers there, of which exactly one is divisible by 3, so
                // this list has 26 titles.
                if (i % 50 >= 9 && i % 50 <= 11)
                    ofP1InRange << title;
            }
        }
        // P1 belongs to every third of 1300 tasks, from 0 to 1299, which makes 434. The last two
        // windows therefore sit on the edge: skip 433 leaves one title and skip 434 leaves none.
        const std::pair<int, int> windows[] = {{0, 1000}, {150, 100}, {390, 20}, {433, 5}, {434, 5}};
        for (const auto &[skip, limit] : windows) {
            QCOMPARE(titlesOf(me, QStringLiteral("person_id=P1&skip=%1&limit=%2").arg(skip).arg(limit)),
                     ofP1.mid(skip, limit));
            // The list within the date range has only 26 titles, so skip is reduced to stay inside
            // it: 150 and 390 become 0, 433 becomes 13 and 434 becomes 14.
            QCOMPARE(titlesOf(me, QStringLiteral("person_id=P1&start_date=2030-01-10&end_date=2030-01-12&skip=%1&limit=%2")
                                      .arg(skip % 30).arg(limit)),
                     ofP1InRange.mid(skip % 30, limit));
        }
    }

    void badInputStoresNothing_data()
    {
        // The bodies are raw bytes and are sent unchanged, each with one thing wrong. Apart from
        // the blank title they carry the valid title "t", which would show up in the list if a
        // refused request were stored in part.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("blank title") << QByteArray(R"({"title": "  "})");
        QTest::newRow("impossible due date") << QByteArray(R"({"title": "t", "end_date": "2030-02-30"})");
        QTest::newRow("date text") << QByteArray(R"({"title": "t", "start_date": "明天"})");
        QTest::newRow("start after due") << QByteArray(R"({"title": "t", "start_date": "2030-03-02", "end_date": "2030-03-01"})");
        QTest::newRow("unknown status") << QByteArray(R"({"title": "t", "status": "done"})");
        QTest::newRow("unknown urgency") << QByteArray(R"({"title": "t", "urgency": "soon"})");
        QTest::newRow("lunar month 13") << QByteArray(R"({"title": "t", "calendar_type": "lunar", "lunar_month": 13, "lunar_day": 1})");
        QTest::newRow("interval 0") << QByteArray(R"({"title": "t", "is_recurring": true, "recurrence_pattern": "daily", "recurrence_interval": 0})");
        QTest::newRow("reminder type") << QByteArray(R"({"title": "t", "reminder": {"type": "sometime"}})");
        QTest::newRow("reminder time") << QByteArray(R"({"title": "t", "reminder": {"type": "time", "time": "25:00"}})");
        QTest::newRow("negative budget") << QByteArray(R"({"title": "t", "budget_amount": -5})");
        QTest::newRow("budget text") << QByteArray(R"({"title": "t", "budget_amount": "abc"})");
    }
    void badInputStoresNothing()
    {
        QFETCH(QByteArray, body);
        const auto me = api().registerUser(QStringLiteral("badtask"));
        const QString id = createTask(me, {{"title", "原来的"}, {"end_date", "2030-01-01"}});
        const ApiReply created = api().send("POST", QStringLiteral("/tasks/"), body, me.token);
        QCOMPARE(created.status, 400);
        QVERIFY2(!created.detail().isEmpty(), created.body.constData());
        // The error text is meant for the user, so it must contain at least one Chinese character.
        // An English message passed on from a library would fail here.
        QVERIFY(created.detail().contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))));
        // The same body is also sent as an edit, since creating and editing must both refuse it.
        const ApiReply edited = api().send("PUT", QStringLiteral("/tasks/%1").arg(id), body, me.token);
        QCOMPARE(edited.status, 400);
        const Json list = api().get(QStringLiteral("/tasks/"), me.token).json;
        // One comparison covers both requests: a second entry would mean the refused creation was
        // stored, a changed title that the refused edit was applied in part.
        QCOMPARE(titles(list), QStringList{QStringLiteral("原来的")});
        QCOMPARE(str(list[0], "end_date"), QStringLiteral("2030-01-01"));
    }

    void quadrants()
    {
        const auto me = api().registerUser(QStringLiteral("quad"));
        // The later task is created first, so the expected order can only come from the due dates
        // and not from the order of creation.
        createTask(me, {{"title", "晚"}, {"importance", "important"}, {"urgency", "urgent"}, {"end_date", "2030-05-02"}});
        createTask(me, {{"title", "早"}, {"importance", "important"}, {"urgency", "urgent"}, {"end_date", "2030-05-01"}});
        createTask(me, {{"title", "计划"}, {"importance", "important"}, {"urgency", "not_urgent"}});
        createTask(me, {{"title", "委托"}, {"importance", "unimportant"}, {"urgency", "urgent"}});
        // Created open and completed through an edit below, so that its completion falls on the
        // day of the test. Such a task still appears in its quadrant, while the cancelled one in
        // the same quadrant does not.
        const QString done = createTask(me, {{"title", "今天做完"}, {"importance", "unimportant"}, {"urgency", "not_urgent"}});
        createTask(me, {{"title", "已取消"}, {"status", "cancelled"}, {"importance", "unimportant"}, {"urgency", "not_urgent"}});
        QCOMPARE(api().put(QStringLiteral("/tasks/%1").arg(done), {{"status", "completed"}}, me.token).status, 200);

        const ApiReply reply = api().get(QStringLiteral("/tasks/quadrants"), me.token);
        QCOMPARE(reply.status, 200);
        const Json &q = reply.json["quadrants"];
        QCOMPARE(titles(q["important_urgent"]["tasks"]), (QStringList{QStringLiteral("早"), QStringLiteral("晚")}));
        QCOMPARE(titles(q["important_not_urgent"]["tasks"]), QStringList{QStringLiteral("计划")});
        QCOMPARE(titles(q["unimportant_urgent"]["tasks"]), QStringList{QStringLiteral("委托")});
        QCOMPARE(titles(q["unimportant_not_urgent"]["tasks"]), QStringList{QStringLiteral("今天做完")});
        QVERIFY(q["important_urgent"]["tasks"][0].contains("next_reminder_at"));
    }

    void repeat_data()
    {
        // The task column uses short keys of its own, which repeat() translates into the names the
        // service knows. An empty start means the task has none, before and after the repeat.
        QTest::addColumn<QByteArray>("task");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("every 3 days") << QByteArray(R"({"pattern":"daily","interval":3,"start":"2030-01-30","end":"2030-01-30"})")
                                      << "2030-02-02" << "2030-02-02";
        // The interval of 2 does not make it 14 days: a weekly task moves by 7, from 28 December
        // to 4 January. Both dates move together, so the task still lasts two days.
        QTest::newRow("weekly is 7 days, span kept") << QByteArray(R"({"pattern":"weekly","interval":2,"start":"2030-12-28","end":"2030-12-29"})")
                                                     << "2031-01-04" << "2031-01-05";
        // 31 January plus one month would be 31 February, so the date is cut back to the last day,
        // the 28th. The leap day below is treated the same way: 29 February 2032 becomes 28
        // February 2033.
        QTest::newRow("month end to February") << QByteArray(R"({"pattern":"monthly","interval":1,"end":"2030-01-31"})")
                                               << "" << "2030-02-28";
        QTest::newRow("monthly across the year") << QByteArray(R"({"pattern":"monthly","interval":2,"end":"2030-12-15"})")
                                                 << "" << "2031-02-15";
        QTest::newRow("yearly from a leap day") << QByteArray(R"({"pattern":"yearly","interval":1,"start":"2032-02-29","end":"2032-02-29"})")
                                                << "2033-02-28" << "2033-02-28";
    }
    void repeat()
    {
        QFETCH(QByteArray, task);
        QFETCH(QString, start);
        QFETCH(QString, end);
        const Json spec = Json::parse(task.toStdString());
        const auto me = api().registerUser(QStringLiteral("repeat"));
        // The task starts out completed, so the "pending" expected after the repeat shows that
        // repeating opens it again.
        Json body = {{"title", "重复"}, {"is_recurring", true}, {"recurrence_pattern", spec["pattern"]},
                     {"recurrence_interval", spec["interval"]}, {"status", "completed"}};
        if (spec.contains("start"))
            body["start_date"] = spec["start"];
        body["end_date"] = spec["end"];
        const QString id = createTask(me, body);
        const ApiReply reply = api().post(QStringLiteral("/tasks/%1/repeat").arg(id), Json::object(), me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "status"), QStringLiteral("pending"));
        QCOMPARE(str(reply.json, "start_date"), start);
        QCOMPARE(str(reply.json, "end_date"), end);
        // Read again under the old id, which shows that the new date was stored and that the
        // repeat moves this task instead of creating another.
        QCOMPARE(str(api().get(QStringLiteral("/tasks/%1").arg(id), me.token).json, "end_date"), end);
    }

    void repeatLunarAndPlain()
    {
        const auto me = api().registerUser(QStringLiteral("lunar"));
        // Mid-autumn and the eighth day of the twelfth month (which falls in
        // the next Gregorian year), as anniversaries.
        for (const auto &[month, dayOfMonth] : {std::pair{8, 15}, std::pair{12, 8}}) {
            // The expected dates come from the service's own conversion, which lunarToSolar()
            // checks against fixed dates.
            const QString thisYear = solarOfLunar(2030, month, dayOfMonth);
            const QString nextYear = solarOfLunar(2031, month, dayOfMonth);
            QVERIFY(!thisYear.isEmpty() && !nextYear.isEmpty());
            const QString id = createTask(me, {{"title", "纪念日"}, {"is_recurring", true},
                                               {"recurrence_pattern", "yearly"}, {"recurrence_interval", 1},
                                               {"calendar_type", "lunar"}, {"lunar_month", month},
                                               {"lunar_day", dayOfMonth}, {"start_date", thisYear.toStdString()},
                                               {"end_date", thisYear.toStdString()},
                                               {"reminder", {{"type", "before"}, {"value", 3}, {"unit", "day"}}}});
            const ApiReply reply = api().post(QStringLiteral("/tasks/%1/repeat").arg(id), Json::object(), me.token);
            QCOMPARE(reply.status, 200);
            // The new date is the same lunar day one lunar year on, not the solar date plus a
            // year.
            QCOMPARE(str(reply.json, "end_date"), nextYear);
            // Reminded three days before the new date, at 09:00 in the user's zone, sent in UTC.
            const QDateTime at(QDate::fromString(nextYear, Qt::ISODate).addDays(-3), QTime(9, 0), logic::userTimeZone());
            QCOMPARE(str(reply.json, "next_reminder_at"),
                     at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.000000")) + u'Z');
        }
        // This is what makes the second anniversary hard: its solar date lies in 2031 although it
        // belongs to lunar year 2030. Counting on from the solar year would end up in lunar year
        // 2032, one year too far.
        QCOMPARE(solarOfLunar(2030, 12, 8).left(4), QStringLiteral("2031"));

        // A task that does not recur has no next date, so repeating it simply completes it.
        const QString plain = createTask(me, {{"title", "一次性"}});
        const ApiReply reply = api().post(QStringLiteral("/tasks/%1/repeat").arg(plain), Json::object(), me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(str(reply.json, "status"), QStringLiteral("completed"));
    }

    void lunarToSolar_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("solar");
        QTest::newRow("mid-autumn 2024") << "year=2024&month=8&day=15" << 200 << "2024-09-17";
        // 2023 had the second month twice. With leap=1 the first day falls on 22 March, without it
        // on 20 February, 30 days earlier.
        QTest::newRow("leap second month 2023") << "year=2023&month=2&day=1&leap=1" << 200 << "2023-03-22";
        QTest::newRow("regular second month 2023") << "year=2023&month=2&day=1" << 200 << "2023-02-20";
        QTest::newRow("eleventh month 2024") << "year=2024&month=11&day=1" << 200 << "2024-12-01";
        QTest::newRow("laba 2024 falls in 2025") << "year=2024&month=12&day=8" << 200 << "2025-01-07";
        // The twelfth month of that year has only 29 days. The date is refused, not moved to a
        // neighbouring day, and the same goes for a leap month the year does not have.
        QTest::newRow("twelfth month lacks day 30") << "year=2024&month=12&day=30" << 400 << "";
        QTest::newRow("no leap month that year") << "year=2024&month=3&day=1&leap=1" << 400 << "";
        QTest::newRow("month 13") << "year=2024&month=13&day=1" << 400 << "";
        QTest::newRow("not a number") << "year=2024&month=八&day=15" << 400 << "";
        QTest::newRow("missing day") << "year=2024&month=8" << 400 << "";
    }
    void lunarToSolar()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QString, solar);
        const auto me = api().registerUser(QStringLiteral("l2s"));
        const ApiReply reply = api().get(QStringLiteral("/tasks/lunar-to-solar?") + query, me.token);
        QCOMPARE(reply.status, status);
        if (status == 200)
            QCOMPARE(str(reply.json, "solar_date"), solar);
        else
            QVERIFY(!reply.detail().isEmpty());
        // The program may ask without a sign-in.
        QCOMPARE(api().get(QStringLiteral("/tasks/lunar-to-solar?") + query).status, status);
    }

    // The order of the steps matters: the reminder must still be unacknowledged when the stranger
    // tries, and acknowledged before its time is changed.
    void remindersHandedOutOncePerTime()
    {
        const auto me = api().registerUser(QStringLiteral("remind"));
        // The reminders lie at least a day away from today, so a difference between this machine's
        // time zone and the user's cannot change which of them have come.
        const QDate today = QDate::currentDate();
        const Json past = {{"type", "time"}, {"time", "08:00"}, {"date", day(today.addDays(-2))}};
        const QString due = createTask(me, {{"title", "该提醒了"}, {"end_date", day(today.addDays(-1))}, {"reminder", past}});
        const QString later = createTask(me, {{"title", "以后"}, {"end_date", day(today.addDays(30))},
                                              {"reminder", {{"type", "time"}, {"time", "08:00"}, {"date", day(today.addDays(29))}}}});
        // Has the same past reminder as the first task, so only its status can keep it out of the
        // answer.
        const QString done = createTask(me, {{"title", "完成了"}, {"status", "completed"}, {"reminder", past},
                                             {"end_date", day(today.addDays(-1))}});
        QVERIFY(!due.isEmpty() && !later.isEmpty() && !done.isEmpty());

        ApiReply reply = api().get(QStringLiteral("/tasks/reminders"), me.token);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.json.is_array());
        QCOMPARE(ids(reply.json), QStringList{due});
        // Kept to compare with the time handed out after the reminder has been changed.
        const QString time = str(reply.json[0], "next_reminder_at");
        QVERIFY(!time.isEmpty());
        QCOMPARE(api().get(QStringLiteral("/tasks/reminders"), me.token).json.size(), std::size_t(1));   // until acknowledged

        // Another user cannot acknowledge it; unknown ids are skipped.
        const auto stranger = api().registerUser(QStringLiteral("ack"));
        reply = api().post(QStringLiteral("/tasks/reminders/ack"), {{"task_ids", {due.toStdString(), "nope"}}}, stranger.token);
        QCOMPARE(reply.status, 200);
        // Ids that cannot be acknowledged do not fail the request: the answer is still 200 and
        // only the count shows that nothing was done.
        QCOMPARE(reply.json["acknowledged"].get<int>(), 0);
        QCOMPARE(ids(api().get(QStringLiteral("/tasks/reminders"), me.token).json), QStringList{due});

        reply = api().post(QStringLiteral("/tasks/reminders/ack"), {{"task_ids", {due.toStdString(), later.toStdString()}}}, me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json["acknowledged"].get<int>(), 1);   // the later one is not due yet
        QCOMPARE(api().get(QStringLiteral("/tasks/reminders"), me.token).json.size(), std::size_t(0));
        // Acknowledging the same reminder twice is accepted, so a client may repeat the request if
        // it missed the answer.
        QCOMPARE(api().post(QStringLiteral("/tasks/reminders/ack"), {{"task_ids", {due.toStdString()}}}, me.token).status, 200);

        // A new reminder time of the same task is handed out again.
        const Json moved = {{"type", "time"}, {"time", "07:00"}, {"date", day(today.addDays(-1))}};
        // The new time also lies in the past, so it is due at once. The earlier acknowledgement
        // counts for the old time only and does not hold this one back.
        QCOMPARE(api().put(QStringLiteral("/tasks/%1").arg(due), {{"reminder", moved}}, me.token).status, 200);
        reply = api().get(QStringLiteral("/tasks/reminders"), me.token);
        QCOMPARE(ids(reply.json), QStringList{due});
        QVERIFY(str(reply.json[0], "next_reminder_at") != time);

        // task_ids must be a list; a single id as plain text is refused, unlike an unknown id
        // inside a list.
        QCOMPARE(api().post(QStringLiteral("/tasks/reminders/ack"), {{"task_ids", "x"}}, me.token).status, 400);
        QCOMPARE(api().get(QStringLiteral("/tasks/reminders")).status, 401);
    }

    // Whether a task with a reminder that has come is handed out, by its
    // status (also when the status is written with other capitals or
    // spaces, as a pushed record may have it).
    void remindersOfOpenTasksOnly_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("handedOut");
        QTest::newRow("pending") << QStringLiteral("pending") << true;
        QTest::newRow("in progress") << QStringLiteral("in_progress") << true;
        QTest::newRow("completed") << QStringLiteral("completed") << false;
        QTest::newRow("cancelled") << QStringLiteral("cancelled") << false;
        QTest::newRow("Completed, spaced") << QStringLiteral(" Completed ") << false;
        QTest::newRow("CANCELLED, tab") << QStringLiteral("\tCANCELLED") << false;
    }
    void remindersOfOpenTasksOnly()
    {
        QFETCH(QString, status);
        QFETCH(bool, handedOut);
        const auto me = api().registerUser(QStringLiteral("remindstatus"));
        const QDate today = QDate::currentDate();
        // Created without a status and with a reminder that has already come, so the only thing
        // that differs between the rows is the status written below.
        const QString id = createTask(me, {{"title", "有提醒"}, {"end_date", day(today.addDays(-1))},
                                           {"reminder", {{"type", "time"}, {"time", "08:00"}, {"date", day(today.addDays(-2))}}}});
        QVERIFY(!id.isEmpty());
        // Stored as given, the way a pushed record keeps its text.
        srv::SqlConnection db(_server.databaseUrl().isEmpty()
                                  ? srv::DatabaseConfig::sqlite(QDir(_server.process().dataDir()).filePath(QStringLiteral("tallymere.db")))
                                  : srv::DatabaseConfig::fromUrl(_server.databaseUrl()));
        // Writes into the very store the running server uses: its SQLite file if no database URL
        // is set, otherwise the database behind that URL. The status is passed as a bound value,
        // so its tab, spaces and capitals arrive unchanged.
        db.exec(QStringLiteral("UPDATE tasks SET status = ? WHERE id = ?"), {status, id});
        const ApiReply reply = api().get(QStringLiteral("/tasks/reminders"), me.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(ids(reply.json), handedOut ? QStringList{id} : QStringList{});
    }
};

// The class is defined in a .cpp file, so the code that moc generates for it has to be included
// below or its Qt meta-object would be missing at link time.
TALLYMERE_SERVER_TEST_MAIN(TestTaskContract)

#include "tst_task_contract.moc"
