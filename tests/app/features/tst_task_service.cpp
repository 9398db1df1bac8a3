// TaskService and TaskProvider offline (real SQLite) and against scripted
// answers: fallbacks, bodies, flags and the hand-over to the reminders.

#include "feature_fixture.h"

#include "providers/task_provider.h"
#include "services/local_notification_service.h"
#include "services/reminder_service.h"
#include "server_process.h"
#include "services/sync_manager.h"
#include "services/task_service.h"
#include "utils/clock.h"

#include <QRegularExpression>
#include <QUrlQuery>

using namespace Features;

namespace {

// Builds a cached task row for seeding the local store. The title is the prefix plus the id, so
// the id "early" gives "任务early", which the offline list test compares. Columns such as person_ids
// and description are deliberately not set, since that test also checks that unset columns are
// missing from the record that is read back.
Json taskRow(const char *id, const char *endDate, const char *user = "u1", int active = 1)
{
    // user and active default to an active row of u1; passing 0 makes the row that the local list
    // has to leave out.
    return Json{{"id", id}, {"user_id", user}, {"title", std::string("任务") + id}, {"end_date", endDate},
                {"is_active", active}};
}

// Matches a lower-case version 4 UUID without braces: the third group must start with 4 and the
// fourth with 8, 9, a or b. QUuid's default text form, which has braces, would not match.
const QRegularExpression kUuid4(QStringLiteral(
    "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

} // namespace

// Each test gets a new local store, scripted HTTP server, service, notification and reminder
// objects and provider, wired together in init() and taken down in cleanup(). The account token
// steers a test: without one the service works on SQLite alone, with one it sends requests to the
// scripted server. Tests call the service directly, or go through the provider to see what reaches
// the reminders, and then check the returned records, the recorded requests and the rows left in
// the database.
class TstTaskService : public QObject {
    Q_OBJECT

    std::unique_ptr<TestPlatform> _platform;
    // Holds both the database and the account. The service keeps pointers to the two, so the store
    // has to outlive it.
    std::unique_ptr<LocalStoreFixture> _store;
    std::unique_ptr<ScriptedHttpServer> _http;
    std::unique_ptr<TaskService> _service;
    std::unique_ptr<LocalNotificationService> _notifications;
    std::unique_ptr<ReminderService> _reminders;
    // Built from raw pointers to the service, the notifications and the reminders, so it is
    // created last and dropped first.
    std::unique_ptr<TaskProvider> _provider;

    // Seeds four rows, out of date order on purpose. For u1 the right local answer is early
    // (March) and then late (May): gone is inactive and theirs belongs to u2. A missing sort, a
    // missing active filter or a missing user filter would each change that list.
    void seedLocal()
    {
        TestWait::await(_store->db.cacheTasks({taskRow("late", "2024-05-01"), taskRow("early", "2024-03-01"),
                                               taskRow("gone", "2024-01-01", "u1", 0),
                                               taskRow("theirs", "2024-02-01", "u2")}));
    }

private slots:
    void init()
    {
        // Fixes the time at 14:00 on 5 March 2024 before the objects under test are built. The 30
        // second reminder interval in providerFlowHandsListToReminders is counted from this
        // moment.
        Clock::setNowForTesting(QDateTime(QDate(2024, 3, 5), QTime(14, 0)));
        _platform = std::make_unique<TestPlatform>();
        _store = std::make_unique<LocalStoreFixture>();
        _http = std::make_unique<ScriptedHttpServer>();
        _service = std::make_unique<TaskService>(&_store->db, &_store->account);
        // Points the service at the scripted server, so a test that sets a token can script the
        // answers and read back the requests.
        _service->setBaseUrl(_http->baseUrl());
        _notifications = std::make_unique<LocalNotificationService>(&_platform->notifications);
        // Waits for the notifications to be initialised before the provider that uses them exists,
        // so a load cannot hand over a list too early.
        TestWait::await(_notifications->init());
        _reminders = std::make_unique<ReminderService>();
        _provider = std::make_unique<TaskProvider>(_service.get(), _notifications.get(), _reminders.get());
    }
    void cleanup()
    {
        // Takes things down in the reverse order of init(): the provider points to the service,
        // notifications and reminders, the service to the store, and the notifications to the
        // platform. Each user is gone before the thing it points to.
        _provider.reset();
        _reminders.reset();
        _notifications.reset();
        _service.reset();
        _http.reset();
        _store.reset();
        _platform.reset();
        // The test clock is static and would outlast this test, so the real time is restored here.
        Clock::setNowForTesting(std::nullopt);
    }

    void offlineListIsUsersActiveRowsByEndDate();
    // QtTest pairs a slot with the slot of the same name plus _data and runs the test once per
    // row, with init() and cleanup() around each row. The names must stay in step, or the rows are
    // not found.
    void listQueryAndAnswers_data();
    void listQueryAndAnswers();
    void unreachableServiceReadsLocal();
    void listWithServiceOnlyMembersIsCached();
    void createOffline_data();
    void createOffline();
    void createBodyKeysAndDefaults();
    void createOnlineSendsItsIdAndCachesTheAnswer();
    void statusToggleSendsOnlyStatus();
    void clearedValuesAreSentAsNulls();
    void listPagesToAShortPage();
    void failedLaterPageReadsLocal();
    void providerMergesPartialUpdate();
    void updateOfflineAndAfterFailure_data();
    void updateOfflineAndAfterFailure();
    void deleteOfflineHidesRow();
    void quadrantTasksAreNormalised();
    void lunarToSolarAuthorizationOnlyWithToken();
    void providerFlowHandsListToReminders();
    void providerCacheListArmsNothing();
    void providerFailedLoadShowsLocalCopy();
    void wholeRoadAgainstService();
};

// No token is set, and the request count of 0 shows that the list came from SQLite alone.
void TstTaskService::offlineListIsUsersActiveRowsByEndDate()
{
    seedLocal();
    const auto tasks = TestWait::await(_service->getTasks(std::nullopt, std::nullopt, QStringLiteral("u1")));
    QCOMPARE(recordIds(tasks), (QStringList{"early", "late"}));
    QCOMPARE(_http->requests().size(), 0);
    // A cached record holds the row's non-null columns in column order, its
    // null ones left out.
    const Json &early = tasks.front().map();
    // This holds only if the record keeps its insertion order: with sorted keys, end_date would
    // come before id.
    QCOMPARE(early.begin().key(), std::string("id"));
    QCOMPARE(early["title"], Json("任务early"));
    QCOMPARE(early["end_date"], Json("2024-03-01"));
    // taskRow() sets neither of these two, so their columns are null in the database and must be
    // missing here rather than present as null.
    QVERIFY(!early.contains("person_ids"));
    QVERIFY(!early.contains("description"));
    for (const auto &member : early.items())
        QVERIFY2(!member.value().is_null(), member.key().c_str());
}

// Each row gives a status filter, the exact query expected, the scripted reply and the outcome. A
// 500 and an unreadable 200 fall back to the seeded local rows, while a 401 gives an empty list
// and one unauthorised report.
void TstTaskService::listQueryAndAnswers_data()
{
    QTest::addColumn<std::optional<QString>>("status");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("replyStatus");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("unauthorized");
    // Filters that are not given still travel as bare keys without an equals sign. The whole
    // string is compared, so the order of the parameters matters too.
    const QString pending = QStringLiteral("status=pending&priority&person_id&start_date&end_date&skip=0&limit=200");
    const QString bare = QStringLiteral("status&priority&person_id&start_date&end_date&skip=0&limit=200");
    QTest::newRow("200 list") << std::optional<QString>(QStringLiteral("pending")) << pending << 200
                              << QStringList{"t1"} << 0;
    QTest::newRow("500 reads local") << std::optional<QString>() << bare << 500
                                     << QStringList{"early", "late"} << 0;
    QTest::newRow("not JSON reads local") << std::optional<QString>() << bare << -200
                                          << QStringList{"early", "late"} << 0;
    QTest::newRow("401 is an empty list") << std::optional<QString>() << bare << 401 << QStringList{} << 1;
}

// The local rows are seeded for every data row, so the empty list expected on a 401 shows that the
// local copy was held back, not that there was nothing to show.
void TstTaskService::listQueryAndAnswers()
{
    QFETCH(std::optional<QString>, status);
    QFETCH(QString, query);
    QFETCH(int, replyStatus);
    QFETCH(QStringList, ids);
    QFETCH(int, unauthorized);
    seedLocal();
    UnauthorizedCounter counter(_store->account);
    // The 200 answer holds one task, far below the page limit of 200, so paging stops after a
    // single request.
    const Json body = replyStatus == 200 ? Json::array({Json{{"id", "t1"}, {"user_id", "u1"}, {"title", "T"}}})
                                         : Json{{"detail", "no"}};
    if (replyStatus < 0) // -200: a 200 whose body is not JSON
        _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::raw(200, "<html>oops</html>", "text/html"));
    else
        _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::json(replyStatus, body));
    _store->account.setToken(QStringLiteral("tok"));
    const auto tasks = TestWait::await(_service->getTasks(status, std::nullopt, QStringLiteral("u1")));
    QCOMPARE(recordIds(tasks), ids);
    // listFromCache is expected for the 500 and the unreadable body only. After a 401 the list is
    // empty but does not count as a local copy.
    QCOMPARE(_service->listFromCache, replyStatus != 200 && replyStatus != 401);
    // value(0) yields a default-made request when none arrived, so the test fails on the
    // comparison instead of reading out of range.
    QCOMPARE(_http->requests().value(0).query, query);
    QCOMPARE(counter.calls, unauthorized);
}

// Covers a connection that fails outright, where no HTTP status arrives at all; the result must be
// the same local list as for an error status.
void TstTaskService::unreachableServiceReadsLocal()
{
    seedLocal();
    QString closed;
    {
        // The server lives only in this block. Once it is destroyed, the address it handed out has
        // nothing listening on it.
        ScriptedHttpServer gone;
        closed = gone.baseUrl();
    }
    _service->setBaseUrl(closed);
    _store->account.setToken(QStringLiteral("tok"));
    const auto tasks = TestWait::await(_service->getTasks(std::nullopt, std::nullopt, QStringLiteral("u1")));
    QCOMPARE(recordIds(tasks), (QStringList{"early", "late"}));
}

// next_reminder_at reaches the caller but is not kept in the local copy, while the nested reminder
// object survives the trip through SQLite. Rows read back from the cache therefore carry no
// next_reminder_at.
void TstTaskService::listWithServiceOnlyMembersIsCached()
{
    const Json list = Json::array({Json{{"id", "t1"}, {"user_id", "u1"}, {"title", "T"}, {"end_date", "2024-03-09"},
                                        {"next_reminder_at", "2024-03-09T01:00:00Z"}, {"reminder",
                                        Json{{"type", "time"}, {"time", "09:00"}, {"date", "2024-03-09"}}}}});
    _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, list));
    _store->account.setToken(QStringLiteral("tok"));
    const auto tasks = TestWait::await(_service->getTasks(std::nullopt, std::nullopt, QStringLiteral("u1")));
    QCOMPARE(jStr(tasks.value(0)["next_reminder_at"]), QStringLiteral("2024-03-09T01:00:00Z"));
    const auto cached = TestWait::await(_store->db.getCachedTasks(QStringLiteral("u1")));
    QCOMPARE(idsOf(cached), QStringList{"t1"});
    QCOMPARE(cached.front()["reminder"]["time"], Json("09:00"));
    QVERIFY(!cached.front().contains("next_reminder_at"));
}

// Covers how person_ids is filled: a lone person_id p1 becomes ["p1"], neither gives an empty
// array, and a given list is kept as it is even when person_id is set too. A missing user id is
// stored as "unknown".
void TstTaskService::createOffline_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<std::optional<QString>>("personId");
    QTest::addColumn<std::optional<QStringList>>("personIds");
    QTest::addColumn<Json>("storedPersonIds");
    QTest::addColumn<QString>("storedUser");
    QTest::newRow("no user, person_id only") << QString() << std::optional<QString>(QStringLiteral("p1"))
                                             << std::optional<QStringList>() << Json::array({"p1"}) << "unknown";
    QTest::newRow("neither") << "u1" << std::optional<QString>() << std::optional<QStringList>() << Json::array()
                             << "u1";
    QTest::newRow("list wins") << "u1" << std::optional<QString>(QStringLiteral("p1"))
                               << std::optional<QStringList>(QStringList{"p2", "p3"}) << Json::array({"p2", "p3"})
                               << "u1";
}

// Checks the same create in three places: the returned record, the cached row and the queue of
// rows waiting to be pushed. All three are looked up under the stored user, so a task made without
// a user id stays findable under "unknown".
void TstTaskService::createOffline()
{
    QFETCH(QString, userId);
    QFETCH(std::optional<QString>, personId);
    QFETCH(std::optional<QStringList>, personIds);
    QFETCH(Json, storedPersonIds);
    QFETCH(QString, storedUser);
    TaskFields fields;
    fields.title = QStringLiteral("买菜");
    fields.personId = personId;
    fields.personIds = personIds;
    fields.endDate = QDate(2024, 3, 9);
    const Json created = TestWait::await(_service->createTask(fields, userId));
    QVERIFY(kUuid4.match(jStr(created["id"])).hasMatch());
    // The flag marks a row the service has not seen yet; getPendingSync below has to find it.
    QCOMPARE(created["locally_updated"], Json(1));
    QCOMPARE(created["user_id"], Json(storedUser.toStdString()));
    QCOMPARE(created["person_ids"], storedPersonIds);
    QCOMPARE(created["status"], Json("pending"));
    QCOMPARE(created["end_date"], Json("2024-03-09"));

    const auto cached = TestWait::await(_store->db.getCachedTasks(storedUser));
    QCOMPARE(idsOf(cached), QStringList{jStr(created["id"])});
    // The list comes back from SQLite as a JSON array, not as text.
    QCOMPARE(cached.front()["person_ids"], storedPersonIds);
    const auto pending = TestWait::await(_store->db.getPendingSync(storedUser, QStringLiteral("tasks")));
    QCOMPARE(pending.size(), std::size_t(1));
}

// A create body lists all its keys in a fixed order, and values not given are sent as null, as
// end_date is here. Some have defaults instead: is_all_day is true when no times are given,
// recurrence_interval is 1, calendar_type is solar and person_ids is an empty array.
void TstTaskService::createBodyKeysAndDefaults()
{
    TaskFields fields;
    fields.title = QStringLiteral("T");
    fields.startDate = QDate(2024, 3, 5);
    const Json body = TaskService::_createBody(fields);
    QCOMPARE(keyList(body), (QStringList{"title", "description", "status", "priority", "importance", "urgency",
                                         "person_id", "person_ids", "budget_amount", "start_date", "end_date",
                                         "start_time", "end_time", "is_all_day", "reminder", "is_recurring",
                                         "recurrence_pattern", "recurrence_interval", "calendar_type",
                                         "lunar_month", "lunar_day", "notes"}));
    QCOMPARE(body["start_date"], Json("2024-03-05"));
    QVERIFY(body["end_date"].is_null());
    QCOMPARE(body["is_all_day"], Json(true));
    QCOMPARE(body["recurrence_interval"], Json(1));
    QCOMPARE(body["calendar_type"], Json("solar"));
    QCOMPARE(body["person_ids"], Json::array());
}

// The scripted answer differs from what was sent: it has its own id, srv, and an upper-case
// status. The caller gets the service's id and the status in lower case.
void TstTaskService::createOnlineSendsItsIdAndCachesTheAnswer()
{
    _http->on("POST", QStringLiteral("/tasks/"),
              ScriptedHttpServer::json(200, Json{{"id", "srv"}, {"title", "T"}, {"status", "PENDING"},
                                                 {"next_reminder_at", "2024-03-06T01:00:00Z"}}));
    _store->account.setToken(QStringLiteral("tok"));
    TaskFields fields;
    fields.title = QStringLiteral("T");
    const Json created = TestWait::await(_service->createTask(fields, QStringLiteral("u1")));
    QCOMPARE(created["id"], Json("srv"));
    QCOMPARE(created["status"], Json("pending"));
    // The create carries the record's own id (sent again, it is stored once).
    QVERIFY(kUuid4.match(jStr(_http->requests().value(0).json().value("id", Json()))).hasMatch());
    // The service holds it: its answer is cached unflagged, nothing to push.
    const auto pending = TestWait::await(_store->db.getPendingSync(QStringLiteral("u1"), QStringLiteral("tasks")));
    QVERIFY(pending.empty());
    const auto cached = TestWait::await(_store->db.getCachedTasks(QStringLiteral("u1")));
    // A single cached row named srv shows that no second copy stays behind under the id sent in
    // the request. The answer has no user_id, yet the row is found under the user passed to
    // createTask.
    QCOMPARE(idsOf(cached), QStringList{"srv"});
}

// An update body carries only the fields that were set, unlike a create body with its nulls.
// Ticking a task off therefore cannot overwrite its title or dates on the service.
void TstTaskService::statusToggleSendsOnlyStatus()
{
    _http->on("PUT", QStringLiteral("/tasks/t1"), ScriptedHttpServer::json(200, Json{{"id", "t1"}, {"status", "completed"}}));
    _store->account.setToken(QStringLiteral("tok"));
    TaskFields toggle;
    toggle.status = QStringLiteral("completed");
    const Json result = TestWait::await(_service->updateTask(QStringLiteral("t1"), toggle));
    QCOMPARE(result["status"], Json("completed"));
    QCOMPARE(dumpJson(_http->requests().value(0).json()), std::string(R"({"status":"completed"})"));
}

// An unset field is left out of an update, so emptying a value needs the separate cleared list. A
// cleared scalar goes out as null and person_ids as an empty array, after the given values and in
// the order of the list.
void TstTaskService::clearedValuesAreSentAsNulls()
{
    _http->on("PUT", QStringLiteral("/tasks/t1"), ScriptedHttpServer::json(200, Json{{"id", "t1"}}));
    _store->account.setToken(QStringLiteral("tok"));
    TaskFields edit;
    edit.title = QStringLiteral("T");
    // false is a given value, so it must be sent and not be taken for unset.
    edit.isRecurring = false;
    // A given value is never cleared; an unknown key is not sent.
    edit.cleared = QStringList{"reminder", "person_ids", "person_id", "recurrence_pattern", "title", "bogus"};
    TestWait::await(_service->updateTask(QStringLiteral("t1"), edit));
    QCOMPARE(dumpJson(_http->requests().value(0).json()),
             std::string(R"({"title":"T","is_recurring":false,"reminder":null,"person_ids":[],)"
                         R"("person_id":null,"recurrence_pattern":null})"));
}

// The list is read page by page until a page comes back short: 200 tasks at skip 0, then 3 at skip
// 200, which makes 203 tasks in two requests.
void TstTaskService::listPagesToAShortPage()
{
    // The service lists oldest first: a list longer than a page must not
    // lose its newest tasks.
    _http->on("GET", QStringLiteral("/tasks/"), [](const ScriptedHttpServer::Request &request) {
        const int skip = QUrlQuery(request.query).queryItemValue(QStringLiteral("skip")).toInt();
        // A full first page forces a second request; the 3 tasks of the second page end the
        // paging.
        const int count = skip == 0 ? TaskService::kTaskPage : 3;
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(Json{{"id", QStringLiteral("t%1").arg(skip + i).toStdString()}, {"user_id", "u1"}});
        return ScriptedHttpServer::json(200, list);
    });
    _store->account.setToken(QStringLiteral("tok"));
    const auto tasks = TestWait::await(_service->getTasks(std::nullopt, std::nullopt, QStringLiteral("u1")));
    QCOMPARE(tasks.size(), TaskService::kTaskPage + 3);
    // Ids are numbered from skip, so the last of the second page is 200 + 2, t202.
    QCOMPARE(tasks.last().id(), QStringLiteral("t202"));
    QCOMPARE(_http->requests().size(), 2);
    QVERIFY(_http->requests().value(1).query.contains(QStringLiteral("skip=200&limit=200")));
}

// When a later page fails, the 200 tasks already received are dropped and the whole list comes
// from the local copy. A cut-off list would look complete to the user.
void TstTaskService::failedLaterPageReadsLocal()
{
    seedLocal();
    _http->on("GET", QStringLiteral("/tasks/"), [](const ScriptedHttpServer::Request &request) {
        // Every page but the first fails, so the fault strikes only after a good answer.
        if (QUrlQuery(request.query).queryItemValue(QStringLiteral("skip")) != QStringLiteral("0"))
            return ScriptedHttpServer::json(500, Json{{"detail", "no"}});
        Json list = Json::array();
        for (int i = 0; i < TaskService::kTaskPage; ++i)
            list.push_back(Json{{"id", QStringLiteral("t%1").arg(i).toStdString()}, {"user_id", "u1"}});
        return ScriptedHttpServer::json(200, list);
    });
    _store->account.setToken(QStringLiteral("tok"));
    const auto tasks = TestWait::await(_service->getTasks(std::nullopt, std::nullopt, QStringLiteral("u1")));
    QCOMPARE(recordIds(tasks), (QStringList{"early", "late"}));
    QVERIFY(_service->listFromCache);
}

void TstTaskService::providerMergesPartialUpdate()
{
    // Offline the update answers the id and the sent values only; the held
    // task keeps its other fields.
    Json held = Json{{"id", "t1"}, {"user_id", "u1"}, {"title", "Keep me"}, {"status", "pending"},
                     {"end_date", "2024-03-09"}};
    _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, Json::array({held})));
    _store->account.setToken(QStringLiteral("tok"));
    // Loaded while signed in, so the provider holds the full task before the partial update
    // arrives.
    TestWait::await(_provider->loadTasks(QStringLiteral("u1")));
    QCOMPARE(_provider->tasks().size(), 1);
    // Clearing the account takes the token away, so the update that follows is made offline.
    _store->account.clear();
    TestWait::await(_provider->updateTask(QStringLiteral("t1"), QStringLiteral("completed")));
    const Task &task = _provider->tasks().value(0);
    QCOMPARE(task.status(), TaskStatus::completed);
    QCOMPARE(task.title(), QStringLiteral("Keep me"));
    QCOMPARE(jStr(task["end_date"]), QStringLiteral("2024-03-09"));
}

void TstTaskService::updateOfflineAndAfterFailure_data()
{
    QTest::addColumn<bool>("withToken");
    QTest::newRow("offline") << false;
    QTest::newRow("request fails") << true;
}

// Both ways of missing the service must end alike: the change is in the local row, and the row
// waits to be pushed. The returned records differ slightly, since only the one after a failed
// request has locally_updated.
void TstTaskService::updateOfflineAndAfterFailure()
{
    QFETCH(bool, withToken);
    seedLocal();
    _http->on("PUT", QStringLiteral("/tasks/early"), ScriptedHttpServer::json(500, Json{{"detail", "x"}}));
    if (withToken)
        _store->account.setToken(QStringLiteral("tok"));
    TaskFields fields;
    fields.status = QStringLiteral("completed");
    fields.reminder = Json{{"type", "time"}, {"time", "08:00"}, {"date", "2024-03-01"}};
    const Json result = TestWait::await(_service->updateTask(QStringLiteral("early"), fields));
    // Just the id and the sent values are expected, not the whole row. This is why the provider
    // has to merge the result into the task it holds.
    Json expected{{"id", "early"}, {"status", "completed"}, {"reminder", *fields.reminder}};
    if (withToken)
        expected["locally_updated"] = 1;
    QCOMPARE(result, expected);
    const auto pending = TestWait::await(_store->db.getPendingSync(QStringLiteral("u1"), QStringLiteral("tasks")));
    // late was not touched, so an update must flag its own row only.
    QCOMPARE(idsOf(pending), QStringList{"early"});
    QCOMPARE(pending.front()["status"], Json("completed"));
}

// Contrasts the two ways to delete. Offline, the row is switched to inactive and kept as pending,
// so the deletion can still be pushed later; online, the row leaves the local list with nothing to
// push.
void TstTaskService::deleteOfflineHidesRow()
{
    seedLocal();
    const Json result = TestWait::await(_service->deleteTask(QStringLiteral("early")));
    QCOMPARE(result, (Json{{"id", "early"}, {"status", "deleted_locally"}}));
    QCOMPARE(idsOf(TestWait::await(_store->db.getCachedTasks(QStringLiteral("u1")))), QStringList{"late"});
    const auto pending = TestWait::await(_store->db.getPendingSync(QStringLiteral("u1"), QStringLiteral("tasks")));
    // The pending row carries is_active 0, which both hides it from the list and tells the
    // synchronisation what happened.
    QCOMPARE(pending.front()["is_active"], Json(0));

    _http->on("DELETE", QStringLiteral("/tasks/late"), ScriptedHttpServer::json(200, Json{{"ok", true}}));
    _store->account.setToken(QStringLiteral("tok"));
    QCOMPARE(TestWait::await(_service->deleteTask(QStringLiteral("late"))), (Json{{"ok", true}}));
    QVERIFY(TestWait::await(_store->db.getCachedTasks(QStringLiteral("u1"))).empty());
    // late was deleted with the service's consent, so early is still the only row waiting.
    QCOMPARE(idsOf(TestWait::await(_store->db.getPendingSync(QStringLiteral("u1"), QStringLiteral("tasks")))),
             QStringList{"early"});
}

// Covers the two shapes a quadrant may have, an object holding a tasks array and a bare array.
// Statuses are turned to lower case in both.
void TstTaskService::quadrantTasksAreNormalised()
{
    const Json reply{{"quadrants",
                      {{"important_urgent", {{"tasks", Json::array({Json{{"id", "a"}, {"status", "COMPLETED"}}})}}},
                       {"unimportant_urgent", Json::array({Json{{"id", "b"}, {"status", "PENDING"}}})}}}};
    _http->on("GET", QStringLiteral("/tasks/quadrants"), ScriptedHttpServer::json(200, reply));
    _store->account.setToken(QStringLiteral("tok"));
    const Json quadrants = TestWait::await(_service->getQuadrants())["quadrants"];
    QCOMPARE(quadrants["important_urgent"]["tasks"][0]["status"], Json("completed"));
    // A quadrant given as a bare list is normalised the same way.
    QCOMPARE(quadrants["unimportant_urgent"][0]["status"], Json("pending"));

    // Scripting the same route again replaces the earlier answer. Quadrants have no local copy to
    // fall back on, so an error status reaches the caller as an ApiException.
    _http->on("GET", QStringLiteral("/tasks/quadrants"), ScriptedHttpServer::json(503, Json{{"detail", "维护中"}}));
    QVERIFY_THROWS_EXCEPTION(ApiException, TestWait::await(_service->getQuadrants()));
}

// The conversion works signed out, so the header is sent only when there is a token. One scripted
// answer serves both calls.
void TstTaskService::lunarToSolarAuthorizationOnlyWithToken()
{
    _http->on("GET", QStringLiteral("/tasks/lunar-to-solar"), ScriptedHttpServer::json(200, Json{{"solar_date", "2024-09-17"}}));
    _store->account.setToken(std::nullopt);
    QCOMPARE(TestWait::await(_service->lunarToSolar(2024, 8, 15))["solar_date"], Json("2024-09-17"));
    QVERIFY(!_http->requests().value(0).hasHeader("Authorization"));
    QCOMPARE(_http->requests().value(0).query, QStringLiteral("year=2024&month=8&day=15"));
    _store->account.setToken(QStringLiteral("t2"));
    TestWait::await(_service->lunarToSolar(2024, 8, 15));
    QCOMPARE(_http->requests().value(1).header("Authorization"), QByteArray("Bearer t2"));
}

void TstTaskService::providerFlowHandsListToReminders()
{
    // Only soon can be armed: 06:00:30Z is 14:00:30 in a zone eight hours ahead of UTC, 30 seconds
    // after the fixed clock. past was due at 13:00, an hour earlier, and none has no reminder
    // time.
    const Json list = Json::array({Json{{"id", "soon"}, {"user_id", "u1"}, {"title", "开会"},
                                        {"next_reminder_at", "2024-03-05T06:00:30Z"}}, // 14:00:30 local
                                   Json{{"id", "past"}, {"user_id", "u1"}, {"title", "旧"},
                                        {"next_reminder_at", "2024-03-05T13:00:00"}},
                                   Json{{"id", "none"}, {"user_id", "u1"}, {"title", "无提醒"}}});
    _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, list));
    _store->account.setToken(QStringLiteral("tok"));
    TestWait::await(_provider->loadTasks(QStringLiteral("u1")));
    QCOMPARE(_provider->tasks().size(), 3);
    QVERIFY(!_provider->hasError());
    QCOMPARE(_platform->notifications.scheduled.keys(), QList<int>{LocalNotificationService::_stableId("soon")});
    // 14:00:30 less 14:00:00 gives 30000 ms.
    QCOMPARE(_reminders->armedIntervalMs(), std::optional<qint64>(30000));

    // Creating offline puts the task first and counts it; the list is handed on again.
    const int cancelsBefore = _platform->notifications.cancelAllCount;
    TaskFields fields;
    fields.title = QStringLiteral("新任务");
    TestWait::await(_provider->addTask(QStringLiteral("u1"), fields));
    QCOMPARE(_provider->tasks().size(), 4);
    QCOMPARE(_provider->tasks().first().title(), QStringLiteral("新任务"));
    QCOMPARE(_provider->createdCount(), 1);
    QCOMPARE(_platform->notifications.cancelAllCount, cancelsBefore + 1);

    TestWait::await(_provider->updateTask(QStringLiteral("soon"), QStringLiteral("completed")));
    // The new task took index 0, which moved soon to index 1.
    QCOMPARE(int(_provider->tasks().at(1).status()), int(TaskStatus::completed));
    TestWait::await(_provider->deleteTask(QStringLiteral("soon")));
    QVERIFY(!recordIds(_provider->tasks()).contains(QStringLiteral("soon")));
    // soon was the one task with a reminder ahead, so deleting it must leave neither a scheduled
    // notification nor a running timer.
    QVERIFY(_platform->notifications.scheduled.isEmpty());
    QVERIFY(!_reminders->armedIntervalMs().has_value());
    QVERIFY(!_provider->isLoading());
}

// The seeded rows have no next_reminder_at, so a list read offline gives the reminders nothing to
// arm.
void TstTaskService::providerCacheListArmsNothing()
{
    seedLocal();
    // Stands for a notification left by an earlier run. It lies a day ahead and matches no task,
    // so it can disappear only through the cancel made at the hand-over.
    _platform->notifications.schedule(7, "old", "任务提醒", Clock::now().addDays(1));
    TestWait::await(_provider->loadTasks(QStringLiteral("u1")));
    QCOMPARE(recordIds(_provider->tasks()), (QStringList{"early", "late"}));
    QVERIFY(_platform->notifications.scheduled.isEmpty());
    QVERIFY(!_reminders->armedIntervalMs().has_value());
}

void TstTaskService::providerFailedLoadShowsLocalCopy()
{
    // A failing service leaves the tasks (and so the reminders) as the local
    // copy has them, and the screen says it shows that copy.
    seedLocal();
    _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::json(500, Json{{"detail", "boom"}}));
    _store->account.setToken(QStringLiteral("tok"));
    TestWait::await(_provider->loadTasks(QStringLiteral("u1")));
    QCOMPARE(recordIds(_provider->tasks()), (QStringList{"early", "late"}));
    QVERIFY(_provider->hasError());
    // The error slot doubles as the notice line: hasError() is true although the list was filled.
    QCOMPARE(_provider->error().value_or(QString()), TaskProvider::kOfflineNotice);
}

// Walks one account through a real server process: create offline, push, create online, filter,
// update and delete. The service and the synchronisation share one database, which is how the
// offline task gets to the server.
void TstTaskService::wholeRoadAgainstService()
{
    // The server runs on real time, so the fixed date of 2024 is dropped before anything is
    // created.
    Clock::setNowForTesting(std::nullopt);
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const auto account = signUpAccount(server.baseUrl(), QStringLiteral("task_user"));
    const QString token = *account->token();
    const QString userId = account->userId();
    // A server build without these routes skips the test instead of failing it.
    if (!serviceHasRoute(server.baseUrl(), QStringLiteral("/tasks/quadrants"), token))
        QSKIP("this tallymere-server build has no task routes yet");
    _service->setBaseUrl(server.baseUrl());

    // Created offline for the user, then pushed by the synchronisation.
    TaskFields offline;
    // The store's own account has no token yet, so this task is only written locally. The push
    // below uses the signed-up account instead.
    offline.title = QStringLiteral("离线任务");
    offline.endDate = QDate::currentDate();
    const QString offlineId = jStr(TestWait::await(_service->createTask(offline, userId))["id"]);
    SyncManager sync(_store->db);
    const SyncPushResult pushed = TestWait::await(sync.pushToCloud(account.get()));
    QVERIFY2(pushed.success, qPrintable(pushed.message));

    _store->account.setToken(token);
    TaskFields fields;
    fields.title = QStringLiteral("写周报");
    fields.importance = QStringLiteral("important");
    fields.urgency = QStringLiteral("urgent");
    fields.priority = QStringLiteral("high");
    fields.status = QStringLiteral("pending");
    fields.startDate = QDate::currentDate();
    fields.endDate = QDate::currentDate().addDays(2);
    fields.reminder = Json{{"type", "time"}, {"time", "09:00"},
                           {"date", QDate::currentDate().addDays(2).toString(Qt::ISODate).toStdString()}};
    const Json created = TestWait::await(_service->createTask(fields, userId));
    const QString id = jStr(created["id"]);
    QVERIFY(!id.isEmpty());
    QCOMPARE(created["title"], Json("写周报"));

    QStringList ids = recordIds(TestWait::await(_service->getTasks(std::nullopt, std::nullopt, userId)));
    // Both lists are sorted because one id is generated at run time, and this check is about which
    // tasks exist, not their order.
    ids.sort();
    QStringList expected{id, offlineId};
    expected.sort();
    QCOMPARE(ids, expected);

    TaskFields toggle;
    toggle.status = QStringLiteral("completed");
    QCOMPARE(TestWait::await(_service->updateTask(id, toggle))["status"], Json("completed"));
    // The task pushed from offline is still pending, so the status filter must leave it out.
    QCOMPARE(recordIds(TestWait::await(_service->getTasks(QStringLiteral("completed"), std::nullopt, userId))),
             QStringList{id});

    const Json quadrants = TestWait::await(_service->getQuadrants());
    QVERIFY(quadrants["quadrants"].is_object());

    QCOMPARE(TestWait::await(_service->lunarToSolar(2024, 8, 15))["solar_date"], Json("2024-09-17"));

    TestWait::await(_service->deleteTask(id));
    QCOMPARE(recordIds(TestWait::await(_service->getTasks(std::nullopt, std::nullopt, userId))), QStringList{offlineId});
    ServiceSettings::overrideBaseUrl(QString());
}

// Runs with a QCoreApplication and needs no display. The moc include after it is required because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstTaskService)
#include "tst_task_service.moc"
