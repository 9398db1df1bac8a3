/*
 * Decides when synchronisation runs start, with one single-shot timer serving both the delay after
 * a local change and the wait before a retry. A run starts only if mayRun() agrees, and a request
 * that arrives during a run sets m_runAgain instead of starting another. The end of a run comes
 * back through the manager's runFinished signal to afterRun(), which updates the published state,
 * recounts the waiting rows and plans what follows. Answers reported by HttpActivity drive
 * reachability and can cut a retry wait short. The coroutines hold a QPointer to the scheduler
 * because it may be destroyed while they are suspended.
 */
#include "services/sync_scheduler.h"

#include "services/fire_and_forget.h"
#include "services/http_activity.h"
#include "services/local_database.h"
#include "services/sync_manager.h"
#include "services/token_source.h"
#include "utils/clock.h"
#include "utils/clock_timer.h"
#include "utils/log_categories.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace {

qint64 nowMs()
{
    return Clock::now().toMSecsSinceEpoch();
}

} // namespace

SyncScheduler::SyncScheduler(SyncManager &sync, LocalDatabase &database, const TokenSource &account,
                             QObject *parent)
    : QObject(parent)
    , m_sync(sync)
    , m_database(database)
    , m_account(account)
    , m_timer(new ClockTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &SyncScheduler::runNow);
    connect(&m_sync, &SyncManager::runFinished, this,
            [this](const SyncResult &result) { startDetached(afterRun(result), "SyncScheduler: after a run"); });
    connect(&m_sync, &SyncManager::statusChanged, this,
            [this](SyncStatus status) { emit syncingChanged(status == SyncStatus::syncing); });
    connect(&HttpActivity::instance(), &HttpActivity::answered, this,
            [this](const QUrl &, int status) { onAnswer(status); });
    connect(&HttpActivity::instance(), &HttpActivity::unreachable, this, [this](const QUrl &) {
        setReachable(false);
    });
    // The database outlives the scheduler and the destructor removes no listener, so the QPointer
    // makes a later call do nothing.
    QPointer<SyncScheduler> self(this);
    m_database.addLocalChangeListener([self] {
        if (self)
            self->localChanged();
    });
}

SyncScheduler::~SyncScheduler() = default;

bool SyncScheduler::isRunDue() const
{
    return m_timer->isActive();
}

bool SyncScheduler::isSyncing() const
{
    return m_sync.status() == SyncStatus::syncing;
}

bool SyncScheduler::syncNow()
{
    if (!mayRun())
        return false;
    // With the delay back at 0, a run that again fails to reach the service starts its waits from
    // kFirstRetryMs.
    m_retryMs = 0;
    runNow();
    return true;
}

bool SyncScheduler::mayRun() const
{
    const std::optional<QString> token = m_account.token();
    if (!token || m_account.userId().isEmpty())
        return false;
    // The block compares token text, so it lifts by itself as soon as the account returns a
    // different token; nothing has to reset m_refusedToken.
    return !(m_refusedToken && *m_refusedToken == *token);
}

void SyncScheduler::scheduleIn(int ms)
{
    const qint64 due = nowMs() + ms;
    // A run already due sooner serves this request too.
    if (m_timer->isActive() && m_dueMs <= due)
        return;
    // m_dueMs means something only while the timer is active. With a run due in 1000 ms, a request
    // for 3000 ms returns above; with one due in 5000 ms, the timer restarts at 3000 ms.
    m_dueMs = due;
    m_timer->start(ms);
}

void SyncScheduler::localChanged()
{
    startDetached(refreshPending(), "SyncScheduler: count after a change");
    if (!mayRun())
        return;
    if (m_sync.status() == SyncStatus::syncing) {
        // The running run may have read its rows before this change.
        m_runAgain = true;
        return;
    }
    scheduleIn(kChangeDelayMs);
}

void SyncScheduler::runNow()
{
    // syncNow() and onAnswer() come here without waiting for the timer, whose later timeout would
    // otherwise ask for one more run.
    m_timer->stop();
    if (!mayRun()) {
        m_retryMs = 0;
        return;
    }
    if (m_sync.status() == SyncStatus::syncing) {
        m_runAgain = true;
        return;
    }
    // Cleared before the run starts, so a change noted while it is going sets the flag afresh.
    m_runAgain = false;
    startDetached(m_sync.sync(), "SyncScheduler: run");
}

void SyncScheduler::onAnswer(int status)
{
    // Other statuses change nothing: a 500 neither marks the service unreachable nor brings a
    // retry forward.
    if (status < 200 || status >= 300)
        return;
    setReachable(true);
    // Waiting to try again after a failed run: the service is back now.
    if (m_retryMs > 0 && m_timer->isActive() && m_sync.status() != SyncStatus::syncing)
        runNow();
}

void SyncScheduler::setLastFailure(const QString &reason)
{
    if (m_lastFailure == reason)
        return;
    m_lastFailure = reason;
    emit lastFailureChanged(reason);
}

void SyncScheduler::setReachable(bool reachable)
{
    if (m_reachable == reachable)
        return;
    m_reachable = reachable;
    emit serviceReachableChanged(reachable);
}

QCoro::Task<void> SyncScheduler::refreshPending()
{
    QPointer<SyncScheduler> self(this);
    // Counts can overlap: if count 1 finishes after count 2 was started, its serial 1 no longer
    // equals m_countSerial and its result is dropped.
    const quint64 serial = ++m_countSerial;
    const QString userId = m_account.userId();
    int count = 0;
    if (!userId.isEmpty()) {
        try {
            auto counting = m_database.countPendingSync(userId);
            count = co_await std::move(counting);
        } catch (const std::exception &error) {
            qCDebug(lcSync).noquote() << "SyncScheduler: counting the waiting changes failed:" << error.what();
            co_return;
        }
    }
    if (!self || serial != m_countSerial || count == m_pending)
        co_return;
    m_pending = count;
    emit pendingCountChanged(count);
}

QCoro::Task<void> SyncScheduler::afterRun(SyncResult result)
{
    QPointer<SyncScheduler> self(this);
    if (result.unauthorized) {
        m_refusedToken = m_account.token();
        m_timer->stop();
        m_retryMs = 0;
        m_runAgain = false;
        setReachable(true);
        setLastFailure(QStringLiteral("登录已失效，请重新登录"));
        qCDebug(lcSync).noquote() << "SyncScheduler: the service refused the sign-in; no more runs until a new one";
    } else if (result.unreachable) {
        setReachable(false);
        setLastFailure(QStringLiteral("无法连接服务"));
    } else {
        setReachable(true);
        m_retryMs = 0;
        if (result.success) {
            m_lastSuccess = Clock::now();
            setLastFailure({});
            emit lastSuccessfulSyncChanged(*m_lastSuccess);
        } else {
            setLastFailure(result.message.isEmpty() ? QStringLiteral("同步失败") : result.message);
        }
        if (m_runAgain && mayRun()) {
            m_runAgain = false;
            scheduleIn(kChangeDelayMs);
        } else {
            m_timer->stop();
        }
    }
    auto counting = refreshPending();
    co_await std::move(counting);
    // The members used below are gone if the scheduler was destroyed during the count.
    if (!self)
        co_return;
    if (result.unreachable && mayRun()) {
        if (m_pending == 0) {
            m_retryMs = 0;
        } else {
            // The waits run 5, 10, 20, 40, 80 and 160 seconds, then stay at 300 because 320
            // exceeds the cap. This has to follow the recount, since m_pending decides whether a
            // retry is worth planning at all.
            m_retryMs = m_retryMs == 0 ? kFirstRetryMs : std::min(m_retryMs * 2, kMaxRetryMs);
            // scheduleIn() keeps a timer that is due sooner, so the old one is stopped first to
            // make the retry delay hold.
            m_timer->stop();
            scheduleIn(m_retryMs);
        }
    }
    emit runHandled();
}
