// Runs started by the SyncScheduler against the real tallymere-server on
// loopback, which the tests stop and start again: a change made while the
// service is away reaches it once it is back, with no restart and no window
// event; a burst of changes makes one push; nothing runs while signed out or
// after the service refused the sign-in. Time moves only through the clock.

#include "sync_fixture.h"
#include "fault_proxy.h"
#include "server_process.h"

#include "services/api_client.h"
#include "services/fixed_token_source.h"
#include "services/http_client.h"
#include "services/person_service.h"
#include "services/sync_scheduler.h"
#include "utils/clock_timer.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>

class TestSyncScheduler : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void offlineChangeReachesServiceWhenItIsBack();
    void answeredRequestEndsTheWait();
    void burstOfChangesMakesOnePush();
    void changeDuringRunGetsItsOwnRun();
    void noRunWhileSignedOut();
    void refusedSignInStopsRetries();

private:
    // Moves the clock on and lets what that started settle.
    void advance(qint64 ms);
    // Waits for the end of the run that is going or about to start.
    SyncResult waitRun();
    // A person created on the service (through the proxy), stored locally.
    QString createPerson(const QString &name);
    // The service's copy of a person (asked directly, past the proxy).
    Json servicePerson(const QString &id);

    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<FaultProxy> m_proxy;
    std::unique_ptr<SyncFixture> m_fx;
    std::unique_ptr<FixedTokenSource> m_account;
    std::unique_ptr<SyncScheduler> m_scheduler;
    std::unique_ptr<QSignalSpy> m_runs;
    std::unique_ptr<QSignalSpy> m_handled;
    std::shared_ptr<std::atomic<int>> m_pushes = std::make_shared<std::atomic<int>>(0);
    QString m_userId;
};

void TestSyncScheduler::init()
{
    m_server = std::make_unique<ServerProcess>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_proxy = std::make_unique<FaultProxy>(m_server->port());
    m_pushes->store(0);
    m_proxy->setRule([pushes = m_pushes](const QByteArray &, const QString &path) {
        if (path == QLatin1String("/sync/push"))
            ++*pushes;
        return FaultProxy::Decision{};
    });
    m_fx = std::make_unique<SyncFixture>(m_proxy->baseUrl());
    TestWait::await(m_fx->auth->login(QStringLiteral("scheduler_user"), QStringLiteral("secret123")), 20000);
    QVERIFY(m_fx->auth->isLoggedIn());
    m_userId = m_fx->auth->userId();
    TestWait::await(m_fx->sync->init(m_fx->auth.get()));
    m_account = std::make_unique<FixedTokenSource>(m_fx->auth->token(), m_userId);
    m_scheduler = std::make_unique<SyncScheduler>(*m_fx->sync, *m_fx->db, *m_account);
    m_runs = std::make_unique<QSignalSpy>(m_fx->sync.get(), &SyncManager::runFinished);
    m_handled = std::make_unique<QSignalSpy>(m_scheduler.get(), &SyncScheduler::runHandled);
    Clock::setManualForTesting(true);
}

void TestSyncScheduler::cleanup()
{
    Clock::setManualForTesting(false);
    m_handled.reset();
    m_runs.reset();
    m_scheduler.reset();
    m_account.reset();
    m_fx.reset();
    m_proxy.reset();
    m_server.reset();
}

void TestSyncScheduler::advance(qint64 ms)
{
    Clock::advanceForTesting(ms);
    TestWait::settle();
}

SyncResult TestSyncScheduler::waitRun()
{
    const int before = int(m_handled->count());
    if (!QTest::qWaitFor([&] { return m_handled->count() > before; }, 30000))
        throw std::runtime_error("no run ended");
    return m_runs->last().at(0).value<SyncResult>();
}

QString TestSyncScheduler::createPerson(const QString &name)
{
    PersonService service(m_fx->db.get(), m_fx->auth.get());
    service.setBaseUrl(m_proxy->baseUrl());
    PersonFields fields;
    fields.name = name;
    fields.company = QStringLiteral("旧公司");
    const Json created = TestWait::await(service.createPerson(fields, m_userId), 20000);
    return jStr(created.value("id", Json()));
}

Json TestSyncScheduler::servicePerson(const QString &id)
{
    const QUrl url(m_server->baseUrl() + QStringLiteral("/persons/") + id);
    const HttpResponse response = TestWait::await(HttpClient::get(url, ApiClient::headersFor(m_fx->auth->token())));
    return response.statusCode == 200 ? ApiClient::parseBody(response.body) : Json();
}

void TestSyncScheduler::offlineChangeReachesServiceWhenItIsBack()
{
    const QString id = createPerson(QStringLiteral("王五"));
    QVERIFY(!id.isEmpty());
    QVERIFY(m_server->stop());

    // The change the user makes while the service is away stays here, flagged.
    PersonService service(m_fx->db.get(), m_fx->auth.get());
    service.setBaseUrl(m_proxy->baseUrl());
    PersonFields fields;
    fields.company = QStringLiteral("新公司");
    TestWait::await(service.updatePerson(id, std::nullopt, fields), 20000);
    QTRY_COMPARE(m_scheduler->pendingCount(), 1);
    QVERIFY(m_scheduler->isRunDue());
    QCOMPARE(m_runs->count(), 0);

    // A few seconds later a run tries, fails for want of the service, and
    // the tries grow apart.
    advance(SyncScheduler::kChangeDelayMs);
    QVERIFY(waitRun().unreachable);
    QVERIFY(!m_scheduler->serviceReachable());
    QCOMPARE(m_scheduler->retryDelayMs(), SyncScheduler::kFirstRetryMs);
    advance(SyncScheduler::kFirstRetryMs);
    QVERIFY(waitRun().unreachable);
    QCOMPARE(m_scheduler->retryDelayMs(), 2 * SyncScheduler::kFirstRetryMs);
    QVERIFY(!m_scheduler->lastSuccessfulSync());

    // The service comes back; the next try, at the end of the current wait,
    // carries the change.
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    advance(2 * SyncScheduler::kFirstRetryMs - 1);
    QCOMPARE(m_runs->count(), 2);
    advance(1);
    const SyncResult back = waitRun();
    QVERIFY2(!back.unreachable && back.success, qPrintable(back.message));
    QCOMPARE(jStr(servicePerson(id).value("company", Json())), QStringLiteral("新公司"));
    QCOMPARE(m_scheduler->pendingCount(), 0);
    QVERIFY(m_scheduler->serviceReachable());
    QVERIFY(m_scheduler->lastSuccessfulSync());
    QCOMPARE(m_scheduler->retryDelayMs(), 0);
    QVERIFY(!m_scheduler->isRunDue());

    // Retries stop growing at the ceiling.
    QVERIFY(m_server->stop());
    m_fx->change(QStringLiteral("persons"), id, {{"company", "又一家"}});
    advance(SyncScheduler::kChangeDelayMs);
    waitRun();
    int delay = m_scheduler->retryDelayMs();
    while (delay < SyncScheduler::kMaxRetryMs) {
        advance(delay);
        QVERIFY(waitRun().unreachable);
        QVERIFY(m_scheduler->retryDelayMs() > delay);
        delay = m_scheduler->retryDelayMs();
    }
    QCOMPARE(delay, SyncScheduler::kMaxRetryMs);
    advance(delay);
    waitRun();
    QCOMPARE(m_scheduler->retryDelayMs(), SyncScheduler::kMaxRetryMs);
}

void TestSyncScheduler::answeredRequestEndsTheWait()
{
    QVERIFY(m_server->stop());
    m_fx->change(QStringLiteral("persons"), QStringLiteral("p-offline"),
                 {{"user_id", m_userId.toStdString()}, {"name", "离线新建"}, {"is_active", 1}});
    advance(SyncScheduler::kChangeDelayMs);
    QVERIFY(waitRun().unreachable);
    QVERIFY(m_scheduler->isRunDue());

    // Any answered request shows the service is back: the run starts at once,
    // without the clock moving.
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    const HttpResponse list = TestWait::await(
        HttpClient::get(ApiClient::url(QStringLiteral("/persons/")), ApiClient::headersFor(m_fx->auth->token())));
    QCOMPARE(list.statusCode, 200);
    const SyncResult back = waitRun();
    QVERIFY(!back.unreachable);
    QCOMPARE(jStr(servicePerson(QStringLiteral("p-offline")).value("name", Json())), QStringLiteral("离线新建"));
    QCOMPARE(m_scheduler->pendingCount(), 0);
}

void TestSyncScheduler::burstOfChangesMakesOnePush()
{
    for (int i = 0; i < 10; ++i) {
        m_fx->change(QStringLiteral("persons"), QStringLiteral("p-burst-%1").arg(i),
                     {{"user_id", m_userId.toStdString()}, {"name", QStringLiteral("人%1").arg(i).toStdString()},
                      {"is_active", 1}});
        advance(250);
    }
    QTRY_COMPARE(m_scheduler->pendingCount(), 10);
    QCOMPARE(m_runs->count(), 0);
    advance(SyncScheduler::kChangeDelayMs);
    const SyncResult result = waitRun();
    QCOMPARE(result.pushed, 10);
    QCOMPARE(m_pushes->load(), 1);
    QCOMPARE(m_scheduler->pendingCount(), 0);
    QVERIFY(!m_scheduler->isRunDue());
    advance(SyncScheduler::kMaxRetryMs);
    QCOMPARE(m_runs->count(), 1);
}

void TestSyncScheduler::changeDuringRunGetsItsOwnRun()
{
    m_fx->change(QStringLiteral("persons"), QStringLiteral("p-first"),
                 {{"user_id", m_userId.toStdString()}, {"name", "先"}, {"is_active", 1}});
    // The push waits at the proxy long enough for a change to land meanwhile.
    m_proxy->setRule([pushes = m_pushes](const QByteArray &, const QString &path) {
        if (path != QLatin1String("/sync/push"))
            return FaultProxy::Decision{};
        ++*pushes;
        return FaultProxy::Decision{FaultProxy::Fault::delay, 500};
    });
    advance(SyncScheduler::kChangeDelayMs);
    QVERIFY(QTest::qWaitFor([&] { return m_pushes->load() == 1; }, 20000));
    m_fx->change(QStringLiteral("persons"), QStringLiteral("p-second"),
                 {{"user_id", m_userId.toStdString()}, {"name", "后"}, {"is_active", 1}});
    waitRun();
    QVERIFY(m_scheduler->isRunDue());
    advance(SyncScheduler::kChangeDelayMs);
    waitRun();
    QCOMPARE(m_pushes->load(), 2);
    QCOMPARE(jStr(servicePerson(QStringLiteral("p-second")).value("name", Json())), QStringLiteral("后"));
    QCOMPARE(m_scheduler->pendingCount(), 0);
}

void TestSyncScheduler::noRunWhileSignedOut()
{
    // Signed out, a change schedules nothing.
    m_account->clear();
    m_fx->change(QStringLiteral("persons"), QStringLiteral("p-out"),
                 {{"user_id", m_userId.toStdString()}, {"name", "登出时"}, {"is_active", 1}});
    QVERIFY(!m_scheduler->isRunDue());
    advance(SyncScheduler::kMaxRetryMs);
    QCOMPARE(m_runs->count(), 0);

    // Signing out while a retry waits ends the retries.
    m_account->setToken(m_fx->auth->token());
    m_account->setUserId(m_userId);
    QVERIFY(m_server->stop());
    m_fx->change(QStringLiteral("persons"), QStringLiteral("p-out"), {{"name", "再改"}});
    advance(SyncScheduler::kChangeDelayMs);
    QVERIFY(waitRun().unreachable);
    QVERIFY(m_scheduler->isRunDue());
    m_account->clear();
    advance(SyncScheduler::kMaxRetryMs);
    QCOMPARE(m_runs->count(), 1);
    QVERIFY(!m_scheduler->isRunDue());
}

void TestSyncScheduler::refusedSignInStopsRetries()
{
    // The service ends the token (as a sign-out elsewhere would); this
    // program still holds it.
    const HttpResponse out = TestWait::await(HttpClient::post(QUrl(m_server->baseUrl() + QStringLiteral("/auth/logout")),
                                                              ApiClient::headersFor(m_fx->auth->token()), "{}"));
    QVERIFY(out.isSuccess());
    m_fx->change(QStringLiteral("persons"), QStringLiteral("p-refused"),
                 {{"user_id", m_userId.toStdString()}, {"name", "被拒"}, {"is_active", 1}});
    advance(SyncScheduler::kChangeDelayMs);
    QVERIFY(waitRun().unauthorized);
    QVERIFY(!m_scheduler->isRunDue());
    m_fx->change(QStringLiteral("persons"), QStringLiteral("p-refused"), {{"name", "还被拒"}});
    QVERIFY(!m_scheduler->isRunDue());
    advance(SyncScheduler::kMaxRetryMs);
    QCOMPARE(m_runs->count(), 1);
    QCOMPARE(m_scheduler->pendingCount(), 1);

    // A new sign-in (another token) lets changes go out again.
    m_account->setToken(QStringLiteral("another-token"));
    m_fx->change(QStringLiteral("persons"), QStringLiteral("p-refused"), {{"name", "重新登录后"}});
    QVERIFY(m_scheduler->isRunDue());
}

QTEST_GUILESS_MAIN(TestSyncScheduler)
#include "tst_sync_scheduler.moc"
