// ReminderService (timer, checks, memory of handed-on reminders) and
// LocalNotificationService (system notifications), and their stop on logout.

#include "feature_fixture.h"

#include "providers/reminder_wiring.h"
#include "services/local_notification_service.h"
#include "services/reminder_service.h"
#include "utils/clock.h"
#include "utils/clock_timer.h"

// Lets a QList<Task> travel through a QVariant, which the data columns and QFETCH need. The macro
// has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(Task)

using namespace Features;

namespace {

// Built without a zone, so it means 14:00 in the zone of the process. The rows with UTC times only
// work out at UTC+8, where this instant is 06:00Z.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 0)); // local (Asia/Shanghai in CTest)

// A null reminder leaves the key out altogether instead of storing a JSON null, so such a task
// stands for one that has no reminder field.
Task taskAt(const char *id, const Json &nextReminder, const char *title = "开会")
{
    Json t{{"id", id}, {"title", title}};
    if (!nextReminder.is_null())
        t["next_reminder_at"] = nextReminder;
    return Task(t);
}

// One entry as the reminders endpoint answers it. The time stays plain text, because the service's
// memory is compared with that exact text.
Json reminder(const std::string &id, const std::string &time)
{
    return Json{{"id", id}, {"title", "提醒" + id}, {"next_reminder_at", time}};
}

} // namespace

class TstReminders : public QObject {
    Q_OBJECT

    std::unique_ptr<TestPlatform> _platform;
    std::unique_ptr<ScriptedHttpServer> _http;
    std::unique_ptr<ReminderService> _reminders;
    // One inner list for each call of onReminders, so tests can check both how often something was
    // handed on and what each call held.
    QList<QList<Json>> _handedOn;

    // Flattens the batches in the order they came and keeps repeats, so a reminder handed on twice
    // shows up twice.
    QStringList handedIds() const
    {
        QStringList ids;
        for (const auto &batch : _handedOn)
            for (const Json &r : batch)
                ids << jStr(r["id"]);
        return ids;
    }

private slots:
    void init()
    {
        // The clock is fixed before the service exists, so that everything it computes starts from
        // kNow.
        Clock::setNowForTesting(kNow);
        _platform = std::make_unique<TestPlatform>();
        _http = std::make_unique<ScriptedHttpServer>();
        _reminders = std::make_unique<ReminderService>();
        _reminders->setBaseUrl(_http->baseUrl());
        _handedOn.clear();
        _reminders->onReminders = [this](const QList<Json> &list) { _handedOn.append(list); };
    }
    void cleanup()
    {
        // The service goes before the server it talks to. The clock settings are static and would
        // leak into the next test, so they are undone as well.
        _reminders.reset();
        _http.reset();
        _platform.reset();
        Clock::setManualForTesting(false);
        Clock::setNowForTesting(std::nullopt);
    }

    void timerWait_data();
    void timerWait();
    void farReminderRearmsAtTheTimerLimit();
    void timerFiringChecksThenRearms();
    void sameReminderHandedOnOnce();
    void memoryKeepsTheNewest500();
    void ignoredAnswers_data();
    void ignoredAnswers();
    void withoutDisplayRememberedButNotAcknowledged();
    void stopForgetsEverything();
    void notificationsFollowTheList();
    void notificationsNeedInit();
    void logoutStopsRemindersAndCancels();
};

void TstReminders::timerWait_data()
{
    QTest::addColumn<QList<Task>>("tasks");
    QTest::addColumn<qint64>("expectedMs"); // -1: no timer
    // 500 ms is raised to the shortest wait of 1000 ms.
    QTest::newRow("half a second becomes one")
        << QList<Task>{taskAt("a", "2024-03-05T14:00:00.500")} << qint64(1000);
    QTest::newRow("exactly one second") << QList<Task>{taskAt("a", "2024-03-05T14:00:01")} << qint64(1000);
    // "c" passed an hour ago and is skipped. Of the others, 14:01:30 is 90 s away and 15:00 is
    // 3600 s away, so the wait is 90000 ms whatever the list order.
    QTest::newRow("earliest future one wins")
        << QList<Task>{taskAt("a", "2024-03-05T15:00:00"), taskAt("b", "2024-03-05T14:01:30"),
                       taskAt("c", "2024-03-05T13:00:00")}
        << qint64(90000);
    // 06:00:30Z is 14:00:30 at UTC+8, 30 s after kNow. Read as local time it would lie in the past
    // and arm nothing.
    QTest::newRow("UTC time is compared in local time")
        << QList<Task>{taskAt("a", "2024-03-05T06:00:30Z")} << qint64(30000);
    // 07:00:30 at +01:00 is 06:00:30Z, the same instant as in the row above.
    QTest::newRow("offset time") << QList<Task>{taskAt("a", "2024-03-05T07:00:30+01:00")} << qint64(30000);
    // One second past is already too late, and a text that is no date is skipped without
    // disturbing the rest of the list.
    QTest::newRow("only past or unreadable")
        << QList<Task>{taskAt("a", "2024-03-05T13:59:59"), taskAt("b", "soon"), taskAt("c", Json())} << qint64(-1);
    QTest::newRow("empty list") << QList<Task>{} << qint64(-1);
}

void TstReminders::timerWait()
{
    QFETCH(QList<Task>, tasks);
    QFETCH(qint64, expectedMs);
    _reminders->scheduleFromTasks(tasks);
    // An absent timer becomes -1, which no real wait can be, so one column covers both outcomes.
    QCOMPARE(_reminders->armedIntervalMs().value_or(-1), expectedMs);
}

void TstReminders::farReminderRearmsAtTheTimerLimit()
{
    // 30 days are 2,592,000,000 ms, more than the 2,147,483,647 a signed 32-bit millisecond count
    // can hold. The wait is therefore cut into pieces.
    _reminders->scheduleFromTasks({taskAt("far", "2024-04-04T14:00:00")}); // 30 days
    QCOMPARE(_reminders->armedIntervalMs(), std::optional<qint64>(ReminderService::kMaxTimerWaitMs));

    // The timer ran out 24.8 days later: it re-arms for the rest, no check.
    TestWait::await(_reminders->start(QStringLiteral("tok")));
    // Drops the request that start() itself made, so the count below speaks for the timer alone.
    _http->clearRequests();
    Clock::setNowForTesting(kNow.addMSecs(ReminderService::kMaxTimerWaitMs));
    // Called directly, with the clock moved by hand, in place of waiting for the real timer to run
    // out.
    TestWait::await(_reminders->_onTimer());
    QCOMPARE(_http->requests().size(), 0);
    // What is left is measured from the moved clock, not from kNow; the target time itself has not
    // changed.
    const qint64 rest = kNow.addMSecs(ReminderService::kMaxTimerWaitMs).msecsTo(QDateTime(QDate(2024, 4, 4), QTime(14, 0)));
    QCOMPARE(_reminders->armedIntervalMs(), std::optional<qint64>(rest));
}

void TstReminders::timerFiringChecksThenRearms()
{
    _http->on("GET", QStringLiteral("/tasks/reminders"),
              ScriptedHttpServer::json(200, Json::array({reminder("a", "2024-03-05T14:00:00.500")})));
    _http->on("POST", QStringLiteral("/tasks/reminders/ack"), ScriptedHttpServer::json(200, Json::object()));
    _reminders->onReminders = [this](const QList<Json> &list) {
        _handedOn.append(list);
    };
    // The timer waits for the test to move time on.
    Clock::setManualForTesting(true);
    // "a" is due in 500 ms and arms the one-second minimum; "b", ten minutes away, is what the
    // service must find for the next round.
    _reminders->scheduleFromTasks({taskAt("a", "2024-03-05T14:00:00.500"), taskAt("b", "2024-03-05T14:10:00")});
    // start() keeps the token; its own check already hands "a" on.
    _http->setFallback(ScriptedHttpServer::json(200, Json::array()));
    TestWait::await(_reminders->start(QStringLiteral("tok")));
    QCOMPARE(handedIds(), QStringList{"a"});
    QCOMPARE(_reminders->armedIntervalMs(), std::optional<qint64>(1000));
    // Attached after start() has ended, so only later checks are counted.
    QSignalSpy checked(_reminders.get(), &ReminderService::checked);
    // One millisecond short of the wait. Settling gives a timer that fires too early the chance to
    // show itself.
    Clock::advanceForTesting(999);
    TestWait::settle();
    QCOMPARE(checked.size(), 0);
    Clock::advanceForTesting(1);
    QVERIFY(checked.wait(3000)); // the one-second timer fired and checked
    // One request came from start(), the other from the timer.
    QCOMPARE(_http->count("GET", QStringLiteral("/tasks/reminders")), 2);
    QCOMPARE(handedIds(), QStringList{"a"}); // seen already
    // The clock now stands at 14:00:01, so "b" at 14:10:00 is 599 s away. Polled, because the new
    // timer need not be armed yet when checked() arrives.
    QTRY_COMPARE(_reminders->armedIntervalMs(), std::optional<qint64>(599000));
}

void TstReminders::sameReminderHandedOnOnce()
{
    // Two answers, used in turn. The first mixes one usable entry with a bare number, an empty id
    // and an entry without a time; the second repeats "a" and adds it again for the next day.
    _http->queue("GET", QStringLiteral("/tasks/reminders"),
                 {ScriptedHttpServer::json(200, Json::array({reminder("a", "2024-03-05T06:00:00Z"), 5,
                                                             reminder("", "2024-03-05T06:00:00Z"),
                                                             Json{{"id", "no-time"}}})),
                  ScriptedHttpServer::json(200, Json::array({reminder("a", "2024-03-05T06:00:00Z"),
                                                             reminder("a", "2024-03-06T06:00:00Z")}))});
    _http->on("POST", QStringLiteral("/tasks/reminders/ack"), ScriptedHttpServer::json(200, Json::object()));
    TestWait::await(_reminders->start(QStringLiteral("tok")));
    TestWait::await(_reminders->refresh());
    QCOMPARE(_handedOn.size(), 2);
    QCOMPARE(jStr(_handedOn[0].value(0)["next_reminder_at"]), QStringLiteral("2024-03-05T06:00:00Z"));
    QCOMPARE(jStr(_handedOn[1].value(0)["next_reminder_at"]), QStringLiteral("2024-03-06T06:00:00Z"));
    // The memory key is id@time, so moving a task's reminder makes it new, while the same id at
    // the same time is held back. The malformed entries left no key.
    QCOMPARE(_reminders->seenReminders(),
             (QStringList{"a@2024-03-05T06:00:00Z", "a@2024-03-06T06:00:00Z"}));
    const auto acks = _http->requestsFor("POST", QStringLiteral("/tasks/reminders/ack"));
    QCOMPARE(acks.size(), 2);
    // The acknowledgement carries task ids only, without times, and each hand-on sends its own.
    QCOMPARE(acks[0].json(), (Json{{"task_ids", Json::array({"a"})}}));
    QCOMPARE(acks[0].header("Authorization"), QByteArray("Bearer tok"));
}

// Uses one reminder more than the memory holds, t0 to t500, to show which one is dropped.
void TstReminders::memoryKeepsTheNewest500()
{
    Json many = Json::array();
    for (int i = 0; i < 501; ++i)
        many.push_back(reminder("t" + std::to_string(i), "2024-03-05T06:00:00Z"));
    _http->queue("GET", QStringLiteral("/tasks/reminders"),
                 {ScriptedHttpServer::json(200, many),
                  ScriptedHttpServer::json(200, Json::array({reminder("t0", "2024-03-05T06:00:00Z"),
                                                             reminder("t500", "2024-03-05T06:00:00Z")}))});
    _http->on("POST", QStringLiteral("/tasks/reminders/ack"), ScriptedHttpServer::json(200, Json::object()));
    TestWait::await(_reminders->start(QStringLiteral("tok")));
    // The limit applies to the memory alone; the whole batch of 501 is still handed on.
    QCOMPARE(_handedOn.value(0).size(), 501);
    QCOMPARE(_reminders->seenReminders().size(), 500);
    // The oldest entry, t0, fell out, so the list now runs from t1 to t500.
    QCOMPARE(_reminders->seenReminders().first(), QStringLiteral("t1@2024-03-05T06:00:00Z"));

    TestWait::await(_reminders->refresh());
    QCOMPARE(_handedOn.size(), 2);
    // Of the two reminders in the second answer, t500 is still remembered and filtered out, which
    // leaves one.
    QCOMPARE(_handedOn[1].size(), 1);
    QCOMPARE(_handedOn[1][0]["id"], Json("t0")); // forgotten, so handed on again
}

void TstReminders::ignoredAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<Json>("body");
    // The body would be usable, so the status alone decides here. The next row is the reverse: the
    // right status with a wrapped list in place of a bare array.
    QTest::newRow("201") << 201 << Json::array({reminder("a", "2024-03-05T06:00:00Z")});
    QTest::newRow("object") << 200 << Json{{"items", Json::array({reminder("a", "2024-03-05T06:00:00Z")})}};
    QTest::newRow("500") << 500 << Json{{"detail", "x"}};
}

void TstReminders::ignoredAnswers()
{
    QFETCH(int, status);
    QFETCH(Json, body);
    _http->on("GET", QStringLiteral("/tasks/reminders"), ScriptedHttpServer::json(status, body));
    TestWait::await(_reminders->start(QStringLiteral("tok")));
    QVERIFY(_handedOn.isEmpty());
    QVERIFY(_reminders->seenReminders().isEmpty());
    // The running flag has to be cleared after a useless answer too, not just after a good one.
    QVERIFY(!_reminders->isChecking());
    QCOMPARE(_http->count("POST", QStringLiteral("/tasks/reminders/ack")), 0);
}

// With no callback set nobody has shown the reminder, so the server is not told that it was
// delivered, yet the key is still stored.
void TstReminders::withoutDisplayRememberedButNotAcknowledged()
{
    _reminders->onReminders = nullptr;
    _http->on("GET", QStringLiteral("/tasks/reminders"),
              ScriptedHttpServer::json(200, Json::array({reminder("a", "2024-03-05T06:00:00Z")})));
    TestWait::await(_reminders->start(QStringLiteral("tok")));
    QCOMPARE(_reminders->seenReminders(), QStringList{"a@2024-03-05T06:00:00Z"});
    QCOMPARE(_http->count("POST", QStringLiteral("/tasks/reminders/ack")), 0);
}

void TstReminders::stopForgetsEverything()
{
    _http->on("GET", QStringLiteral("/tasks/reminders"),
              ScriptedHttpServer::json(200, Json::array({reminder("a", "2024-03-05T06:00:00Z")})));
    _http->on("POST", QStringLiteral("/tasks/reminders/ack"), ScriptedHttpServer::json(200, Json::object()));
    TestWait::await(_reminders->start(QStringLiteral("tok")));
    // Arms a timer after the check, so that stop() has a token, a memory and a timer to clear.
    _reminders->scheduleFromTasks({taskAt("a", "2024-03-05T15:00:00")});
    _reminders->stop();
    QVERIFY(!_reminders->token().has_value());
    QVERIFY(!_reminders->armedIntervalMs().has_value());
    QVERIFY(_reminders->seenReminders().isEmpty());
    // Without a token nothing is asked.
    TestWait::await(_reminders->refresh());
    // The single request is the one from the first start(); the refresh without a token added
    // none.
    QCOMPARE(_http->count("GET", QStringLiteral("/tasks/reminders")), 1);
    // After a new sign-in the same reminder is handed on again.
    TestWait::await(_reminders->start(QStringLiteral("tok2")));
    QCOMPARE(handedIds(), (QStringList{"a", "a"}));

    // A check that was running when stop() came hands nothing on.
    _reminders->stop();
    // Replaces the earlier answer by one that is held back, so that stop() can arrive while the
    // request is still out.
    _http->on("GET", QStringLiteral("/tasks/reminders"),
              ScriptedHttpServer::json(200, Json::array({reminder("b", "2024-03-05T06:00:00Z")}), 200));
    auto running = _reminders->start(QStringLiteral("tok3"));
    _reminders->stop();
    // The late answer has to come in before the comparison; without this wait the test would pass
    // merely because nothing had arrived yet.
    TestWait::await(std::move(running));
    QCOMPARE(handedIds(), (QStringList{"a", "a"}));
}

void TstReminders::notificationsFollowTheList()
{
    auto &fake = _platform->notifications;
    // Differs from the zone of the process, so a time left in the local zone would be noticed
    // below.
    _platform->timeZone.name = "Europe/Berlin";
    LocalNotificationService service(&fake);
    TestWait::await(service.init());
    QVERIFY(service.isReady());
    QCOMPARE(service.timeZone().id(), QByteArray("Europe/Berlin"));
    // Stands for a leftover of an earlier run. The sync cancels everything first, which is why it
    // is missing from the count of two.
    fake.schedule(99, "stale", "x", kNow.addDays(2));

    // Two of the five survive: "a" is 30 s ahead and "c" is tomorrow. "b" is an hour past, the
    // third has no id and "d" has no time.
    service.syncFromTasks({taskAt("a", "2024-03-05T06:00:30Z"), taskAt("b", "2024-03-05T13:00:00"),
                           taskAt("", "2024-03-05T15:00:00"), taskAt("c", "2024-03-06T09:00:00", ""),
                           taskAt("d", Json())});
    QCOMPARE(fake.cancelAllCount, 1);
    const int idA = LocalNotificationService::_stableId(QStringLiteral("a"));
    const int idC = LocalNotificationService::_stableId(QStringLiteral("c"));
    QCOMPARE(fake.scheduled.keys().size(), 2);
    QCOMPARE(fake.scheduled.value(idA).title, QStringLiteral("开会"));
    QCOMPARE(fake.scheduled.value(idA).body, QStringLiteral("任务提醒"));
    // An empty title falls back to the fixed text that otherwise serves as the body.
    QCOMPARE(fake.scheduled.value(idC).title, QStringLiteral("任务提醒"));
    // The UTC time is the same instant, expressed in the local zone.
    const QDateTime when = fake.scheduled.value(idA).when;
    // Comparing QDateTime values compares instants and ignores the zone, so the zone needs the
    // separate check that follows.
    QCOMPARE(when.toUTC(), QDateTime(QDate(2024, 3, 5), QTime(6, 0, 30), Qt::UTC));
    QCOMPARE(when.timeZone().id(), QByteArray("Europe/Berlin"));

    // Rescheduling one task replaces its notification.
    service.scheduleReminder(QStringLiteral("a"), QStringLiteral("改期"), kNow.addSecs(60));
    // The notification id depends on the task id alone, so a new title and time overwrite the old
    // entry instead of adding one.
    QCOMPARE(fake.scheduled.size(), 2);
    QCOMPARE(fake.scheduled.value(idA).title, QStringLiteral("改期"));
    // A time equal to now already counts as past and is not scheduled.
    service.scheduleReminder(QStringLiteral("e"), QStringLiteral("过去"), kNow);
    QCOMPARE(fake.scheduled.size(), 2);

    // 97*31*31 + 98*31 + 99 = 96354, from the character codes of "abc". Pinned, because a changed
    // id could no longer replace or cancel what was scheduled under the old one.
    QCOMPARE(LocalNotificationService::_stableId(QStringLiteral("abc")), 96354);
    // A hundred characters go far beyond 32 bits, and the id must still not turn negative.
    QVERIFY(LocalNotificationService::_stableId(QString(100, QLatin1Char('z'))) >= 0);
}

// Until init() has run, calls to the service are dropped without reaching the platform, and they
// are not caught up later.
void TstReminders::notificationsNeedInit()
{
    auto &fake = _platform->notifications;
    LocalNotificationService service(&fake);
    service.syncFromTasks({taskAt("a", "2024-03-05T15:00:00")});
    service.cancelAll();
    TestWait::await(service.requestPermissions());
    QVERIFY(fake.scheduled.isEmpty());
    QCOMPARE(fake.cancelAllCount, 0);
    QCOMPARE(fake.permissionRequests, 0);

    TestWait::await(service.init());
    TestWait::await(service.init()); // once per run
    QCOMPARE(fake.initializeCount, 1);
    TestWait::await(service.requestPermissions());
    QCOMPARE(fake.permissionRequests, 1);
}

void TstReminders::logoutStopsRemindersAndCancels()
{
    LocalNotificationService notifications(&_platform->notifications);
    TestWait::await(notifications.init());
    // Gives logout something to cancel; otherwise the empty schedule at the end would prove
    // nothing.
    notifications.scheduleReminder(QStringLiteral("a"), QStringLiteral("x"), kNow.addSecs(60));
    _http->setFallback(ScriptedHttpServer::json(200, Json::array()));
    TestWait::await(_reminders->start(QStringLiteral("tok")));
    _reminders->scheduleFromTasks({taskAt("a", "2024-03-05T14:01:00")});

    AuthProvider auth;
    // Has to be wired before logout() is called. It joins both services to the one event, so the
    // test itself calls neither stop() nor cancelAll().
    connectRemindersToLogout(auth, *_reminders, notifications);
    TestWait::await(auth.logout());
    QVERIFY(!_reminders->token().has_value());
    QVERIFY(!_reminders->armedIntervalMs().has_value());
    QVERIFY(_platform->notifications.scheduled.isEmpty());
    QCOMPARE(_platform->notifications.cancelAllCount, 1);
}

QTEST_GUILESS_MAIN(TstReminders)
#include "tst_reminders.moc"
