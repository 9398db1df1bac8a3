// The sync status line of the main screen: its wording for each state, and
// that it follows the scheduler (a change made here is counted at once).

#include "test_platform.h"
#include "test_wait.h"

#include "context/app_context.h"
#include "services/detached_tasks.h"
#include "controls/bottom_tab_bar.h"
#include "controls/sync_status_strip.h"
#include "screens/main_screen.h"
#include "screens/tallymere_app.h"
#include "services/fixed_token_source.h"
#include "services/local_database.h"
#include "services/sync_manager.h"
#include "services/sync_scheduler.h"
#include "utils/clock.h"
#include "utils/clock_timer.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

// Tests the status line at three levels. describe() is checked as a pure function from sync state
// to text; a strip on a real scheduler and database must then follow local changes and a run that
// fails; finally the strip is measured inside the main screen at a narrow and a wide size. Tests
// that count waiting changes hold the clock in manual mode. Where an AppContext is used,
// background tasks must have ended before it is destroyed, so those tests finish by waiting for
// detachedRunning() to reach zero.
class TstSyncStatus : public QObject {
    Q_OBJECT

private slots:
    void describe_data();
    void describe();
    void followsTheScheduler();
    void syncNowRunsAndShowsWhyItFailed();
    void shownOnTheMainScreen_data();
    void shownOnTheMainScreen();
};

void TstSyncStatus::describe_data()
{
    QTest::addColumn<int>("pending");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QDateTime>("lastSync"); // invalid: none yet
    QTest::addColumn<bool>("syncing");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("text");
    // describe() is called with 15 December 2026, 16:30 as the present, so this is the same day
    // and shows as a bare "09:05". An earlier day gets its date in front.
    const QDateTime morning(QDate(2026, 12, 15), QTime(9, 5));
    // Nothing is waiting, but without a completed sync the line must not claim to be in sync.
    QTest::newRow("nothing yet") << 0 << true << QDateTime() << false << QString() << QStringLiteral("尚未同步");
    QTest::newRow("all sent today") << 0 << true << morning << false << QString()
                                    << QStringLiteral("已同步 · 上次同步 09:05");
    QTest::newRow("waiting, earlier day") << 3 << true << QDateTime(QDate(2026, 12, 1), QTime(20, 0)) << false
                                          << QString() << QStringLiteral("3 项更改待同步 · 上次同步 12月1日 20:00");
    QTest::newRow("offline, never synced") << 1 << false << QDateTime() << false << QString()
                                           << QStringLiteral("离线 · 1 项更改待同步 · 尚未同步");
    QTest::newRow("running") << 2 << true << morning << true << QString()
                             << QStringLiteral("正在同步… · 2 项更改待同步 · 上次同步 09:05");
    // While a run is going, the old failure is no longer mentioned, though the service still
    // counts as offline.
    QTest::newRow("running again after a failure") << 0 << false << morning << true << QStringLiteral("无法连接服务")
                                                   << QStringLiteral("正在同步… · 离线 · 已同步 · 上次同步 09:05");
    // The failure takes the place of the offline mark; the two are not shown together.
    QTest::newRow("unreachable") << 1 << false << morning << false << QStringLiteral("无法连接服务")
                                 << QStringLiteral("同步失败：无法连接服务 · 1 项更改待同步 · 上次同步 09:05");
    // After a failure an empty queue is not reported as synced: that part is simply dropped.
    QTest::newRow("failed, nothing waiting") << 0 << true << morning << false << QStringLiteral("服务器错误")
                                             << QStringLiteral("同步失败：服务器错误 · 上次同步 09:05");
}

void TstSyncStatus::describe()
{
    QFETCH(int, pending);
    QFETCH(bool, reachable);
    QFETCH(QDateTime, lastSync);
    QFETCH(bool, syncing);
    QFETCH(QString, failure);
    QFETCH(QString, text);
    // The table marks "no sync yet" with an invalid date, while describe() expects an empty
    // optional.
    const std::optional<QDateTime> last = lastSync.isValid() ? std::optional<QDateTime>(lastSync) : std::nullopt;
    // The present is passed in, so the expected texts do not depend on the day the test runs.
    QCOMPARE(SyncStatusStrip::describe(pending, reachable, last, QDateTime(QDate(2026, 12, 15), QTime(16, 30)),
                                       syncing, failure),
             text);
}

void TstSyncStatus::followsTheScheduler()
{
    TestPlatform platform;
    QTemporaryDir folder;
    // The order of these declarations matters: they are destroyed in reverse, so the strip and the
    // scheduler go before the manager and the database they work on.
    LocalDatabase db(folder.path());
    SyncManager sync(db);
    FixedTokenSource account(QStringLiteral("tok"), QStringLiteral("u1"));
    SyncScheduler scheduler(sync, db, account);
    SyncStatusStrip strip(scheduler);
    QCOMPARE(strip.text(), QStringLiteral("尚未同步"));

    // From here on time does not advance by itself, so the changes can be counted without a timed
    // run getting in between.
    Clock::setManualForTesting(true);
    TestWait::await(db.updateRecordLocally(QStringLiteral("persons"), QStringLiteral("p1"),
                                           Json{{"user_id", "u1"}, {"name", "离线"}, {"is_active", 1}}));
    TestWait::await(db.updateRecordLocally(QStringLiteral("tasks"), QStringLiteral("t1"),
                                           Json{{"user_id", "u1"}, {"title", "离线任务"}, {"is_active", 1}}));
    // The count spans tables: one person and one task make 2.
    QTRY_COMPARE(strip.text(), QStringLiteral("2 项更改待同步 · 尚未同步"));
    // Another user's change is not this account's.
    TestWait::await(db.updateRecordLocally(QStringLiteral("persons"), QStringLiteral("p2"),
                                           Json{{"user_id", "u2"}, {"name", "别人"}, {"is_active", 1}}));
    // The count is already 2, so a retrying compare would pass at once. Settling first gives a
    // wrong third change time to show up.
    TestWait::settle();
    QCOMPARE(scheduler.pendingCount(), 2);
    Clock::setManualForTesting(false);
}

void TstSyncStatus::syncNowRunsAndShowsWhyItFailed()
{
    TestPlatform platform;
    QTemporaryDir folder;
    // Nothing listens on this loopback port: the run cannot reach the service.
    FixedTokenSource account(QStringLiteral("tok"), QStringLiteral("u1"));
    // The context gets only a pointer to the account, which is therefore declared first and
    // outlives it.
    AppContext context(AppContext::Options{.databaseFolder = folder.path(),
                                           .baseUrl = QStringLiteral("http://127.0.0.1:9"),
                                           .tokens = &account,
                                           .scheduleSync = true});
    SyncScheduler &scheduler = *context.syncScheduler();
    TestWait::await(context.sync().init(&account));
    {
        // The strip has a scope of its own so that it is gone before the sign-out below and before
        // the context that owns its scheduler.
        SyncStatusStrip strip(scheduler);
        QPushButton *button = strip.syncNowButton();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("立即同步"));
        QVERIFY(button->isEnabled());
        // Both spies are in place before the click, because the run may report its start while the
        // click is still being handled.
        QSignalSpy syncing(&scheduler, &SyncScheduler::syncingChanged);
        QSignalSpy handled(&scheduler, &SyncScheduler::runHandled);

        QTest::mouseClick(button, Qt::LeftButton);
        // The run started at once, not after the scheduler's delay.
        QVERIFY(scheduler.isSyncing() || syncing.count() > 0);
        QVERIFY(handled.wait(10000));
        // One change to running and one back: a failed run must not start another by itself within
        // this time.
        QCOMPARE(syncing.count(), 2);
        QCOMPARE(syncing.at(0).at(0).toBool(), true);
        QCOMPARE(syncing.at(1).at(0).toBool(), false);
        QCOMPARE(scheduler.lastFailure(), QStringLiteral("无法连接服务"));
        QVERIFY2(strip.text().startsWith(QStringLiteral("同步失败：无法连接服务")), qPrintable(strip.text()));
        // A failure must leave the button usable, so that the user can try again.
        QVERIFY(button->isEnabled());
    }
    // Signed out: the button starts nothing.
    account.setToken(std::nullopt);
    QVERIFY(!scheduler.syncNow());
    QVERIFY(!scheduler.isSyncing());
    // Tasks still running in the background may use the context, which is destroyed when this
    // function returns.
    QVERIFY(QTest::qWaitFor([] { return detachedRunning() == 0; }, 10000));
}

void TstSyncStatus::shownOnTheMainScreen_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("600") << 600;
    QTest::newRow("1920") << 1920;
}

void TstSyncStatus::shownOnTheMainScreen()
{
    QFETCH(int, width);
    TestPlatform platform;
    TallymereApp::applySettings(*qApp);
    QTemporaryDir folder;
    FixedTokenSource account(QStringLiteral("tok"), QStringLiteral("u1"));
    // No service answers here (a closed loopback port): the screen's own
    // reminder check fails at once.
    AppContext context(AppContext::Options{.databaseFolder = folder.path(),
                                           .baseUrl = QStringLiteral("http://127.0.0.1:9"),
                                           .tokens = &account,
                                           .scheduleSync = true});
    QVERIFY(context.syncScheduler());
    SyncScheduler &scheduler = *context.syncScheduler();
    LocalDatabase &db = context.database();
    // Keeps timed work from running, so the three changes stay waiting and the strip's ending can
    // be predicted.
    Clock::setManualForTesting(true);
    for (const char *id : {"p1", "p2", "p3"})
        TestWait::await(db.updateRecordLocally(QStringLiteral("persons"), QString::fromLatin1(id),
                                               Json{{"user_id", "u1"}, {"name", id}, {"is_active", 1}}));
    // Waits for the full count before the screen is built. The strip therefore has to pick up a
    // count that already exists, not only later changes.
    QTRY_COMPARE(scheduler.pendingCount(), 3);
    {
        MainScreen screen(context);
        screen.resize(width, 768);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        SyncStatusStrip *strip = screen.syncStatus();
        QVERIFY(strip && strip->isVisible());
        // (The screen's own reminder check may already have found no
        // service and put "离线" in front.)
        QVERIFY2(strip->text().endsWith(QStringLiteral("3 项更改待同步 · 尚未同步")), qPrintable(strip->text()));
        // Along the foot of the tab content: above the tab bar when narrow,
        // beside the rail when wide, never over either.
        auto *stack = screen.findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(stack);
        const QRect tabs = stack->geometry();
        QVERIFY(!strip->geometry().intersects(tabs));
        // QRect::bottom() is the last row inside the rectangle. In a screen 768 high, a strip at
        // the foot has bottom 767, the same as the screen. Above the tab bar the two only touch,
        // so a strip ending at 700 needs a bar starting at 701, hence the + 1.
        if (screen.isDesktopLayout())
            QCOMPARE(strip->geometry().bottom(), screen.rect().bottom());
        else
            QCOMPARE(strip->geometry().bottom() + 1, screen.tabBar()->geometry().top());
        const QString dir = qEnvironmentVariable("TALLYMERE_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/shots");
        QDir().mkpath(dir);
        QVERIFY(screen.grab().save(dir + QStringLiteral("/main-sync-status-%1.png").arg(width)));
    }
    // Work the screen started (its reminder check) holds the context's
    // services: let it end before the context goes.
    QVERIFY(QTest::qWaitFor([] { return detachedRunning() == 0; }, 10000));
    // The switch is static, so it is put back for whatever test runs next.
    Clock::setManualForTesting(false);
}

QTEST_MAIN(TstSyncStatus)
#include "tst_sync_status.moc"
