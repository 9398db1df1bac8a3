#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

class ClockTimer;
class LocalDatabase;
class SyncManager;
class TokenSource;
struct SyncResult;

// Starts synchronisation runs on its own so that local changes reach the
// service without a restart:
//   * after a local change (a row flagged in the local database) a run
//     starts kChangeDelayMs later; the changes of a burst share that run,
//     and a change made while a run is going gets a run after it;
//   * while rows are flagged and the last run could not reach the service,
//     runs are tried again after kFirstRetryMs, doubling up to kMaxRetryMs,
//     and at once when a request of the program is answered with a 2xx
//     status (the service is back);
//   * nothing starts while signed out or while a run is going (the running
//     one is followed instead), and a run refused with 401 stops everything
//     until the account holds another token.
// It follows every run of the manager, whoever started it (start-up, login,
// foreground, the network coming back), and publishes what the shell shows:
// the number of changes waiting, whether a run is going, the time of the
// last run that reached the service, why the last run failed and whether
// the service answers. syncNow() is the user's "立即同步".
//
// Waiting goes through ClockTimer, so tests move time on with the clock.
// Used on the UI thread only.
class SyncScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr int kChangeDelayMs = 3000;
    static constexpr int kFirstRetryMs = 5000;
    static constexpr int kMaxRetryMs = 5 * 60 * 1000;

    // `sync`, `database` and `account` outlive the scheduler.
    SyncScheduler(SyncManager &sync, LocalDatabase &database, const TokenSource &account,
                  QObject *parent = nullptr);
    ~SyncScheduler() override;

    // Flagged rows of the signed-in user, as last counted.
    int pendingCount() const { return m_pending; }
    // The end of the last run that reached the service; none before one.
    std::optional<QDateTime> lastSuccessfulSync() const { return m_lastSuccess; }
    // False after a run or request that could not reach the service, until
    // the service answers again.
    bool serviceReachable() const { return m_reachable; }
    // The delay of the next retry; 0 while not retrying.
    int retryDelayMs() const { return m_retryMs; }
    // A run is due (its timer is running).
    bool isRunDue() const;
    // A run of the manager is going.
    bool isSyncing() const;
    // Why the last run failed, in the user's words; empty after a run that
    // got through (and before the first).
    QString lastFailure() const { return m_lastFailure; }

    // The user asked for a run: it starts at once (any retry wait is
    // dropped), or follows the running one. False when no run may start
    // (signed out, or the service refused this sign-in).
    bool syncNow();

    // A row was flagged: a run in kChangeDelayMs (LocalDatabase reports
    // these by itself once the scheduler exists).
    void localChanged();
    // Counts the flagged rows again (after a sign-in or sign-out, say).
    QCoro::Task<void> refreshPending();

signals:
    void pendingCountChanged(int count);
    void lastSuccessfulSyncChanged(const QDateTime &at);
    void serviceReachableChanged(bool reachable);
    void syncingChanged(bool syncing);
    void lastFailureChanged(const QString &reason);
    // A run's outcome is taken in: the waiting changes counted again and the
    // next run planned.
    void runHandled();

private:
    bool mayRun() const;
    void scheduleIn(int ms);
    void runNow();
    void onAnswer(int status);
    void setReachable(bool reachable);
    void setLastFailure(const QString &reason);
    QCoro::Task<void> afterRun(SyncResult result);

    SyncManager &m_sync;
    LocalDatabase &m_database;
    const TokenSource &m_account;
    ClockTimer *m_timer;
    qint64 m_dueMs = 0;
    int m_retryMs = 0;
    int m_pending = 0;
    bool m_reachable = true;
    bool m_runAgain = false;
    // The token the service refused; no run while the account still holds it.
    std::optional<QString> m_refusedToken;
    std::optional<QDateTime> m_lastSuccess;
    QString m_lastFailure;
    // Counts are read in the background; only the newest one is taken.
    quint64 m_countSerial = 0;
};
