#pragma once

#include "models/enums.h"
#include "models/json.h"
#include "services/auth_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

class ConnectivityMonitor;
class LocalDatabase;
class TokenSource;

struct SyncPullResult {
    bool success = true;
    int pulled = 0;
};

struct SyncPushResult {
    bool success = true;
    int pushed = 0;
    QString message;
};

struct SyncResult {
    bool success = true;
    int pulled = 0;
    int pushed = 0;
    QString message;
    // Why the run did not get through: the service could not be reached (no
    // network, connection refused or reset, no answer in time), or it
    // refused the token (401). Both false for a run that reached the service.
    bool unreachable = false;
    bool unauthorized = false;
};

// Keeps the local database and the service in step for the signed-in user.
// A run registers this computer as a device, pulls the seven record tables
// page by page (rows with unsent local changes are never overwritten), then
// pushes every flagged row of the user in one request. At most one run is
// active: a run requested while another is going returns an empty result.
//
// Everything runs on the UI thread's event loop; SQL goes to the database
// thread in whole-table batches.
class SyncManager : public QObject {
    Q_OBJECT

public:
    static constexpr int kPageLimit = 500;

    // A manager over `database`; the application context owns the program's.
    explicit SyncManager(LocalDatabase &database, QObject *parent = nullptr);
    ~SyncManager() override;

    SyncStatus status() const { return m_status; }

    // Stores the account and subscribes to connectivity changes: each report
    // that does not contain "none" starts a run.
    QCoro::Task<void> init(TokenSource *account);

    // One full run; `account` defaults to the one given to init(). Nothing
    // is sent without a token; a 401 forgets the stored sign-in.
    QCoro::Task<SyncResult> sync(TokenSource *account = nullptr);
    QCoro::Task<SyncPullResult> pullFromCloud(TokenSource *account);
    QCoro::Task<SyncPushResult> pushToCloud(TokenSource *account);

    // Every page of `table` (cursor "since" = the smallest "updated_at" of
    // the previous page), each id once.
    QCoro::Task<std::vector<Json>> _fetchAllFromCloud(QString token, QString table);
    // Writes pulled records, skipping ids with unsent local changes; the
    // number written.
    QCoro::Task<int> _cacheCloudRecords(QString table, std::vector<Json> records);
    // The push record of a stored row.
    static Json _buildPushRecord(const QString &table, const Json &row);

    // The time limit of each request of a run (none when empty). A service
    // that never answers would otherwise hold the run, and every later one,
    // for ever.
    void setRequestTimeout(std::optional<std::chrono::milliseconds> limit) { m_timeout = limit; }

signals:
    // Every change to `syncing` and back to `idle`.
    void statusChanged(SyncStatus status);
    // The end of every run that started (not of a request turned away
    // because a run was going), with its result.
    void runFinished(const SyncResult &result);

private:
    void setStatus(SyncStatus status, bool publish);
    // What the running run met on its way (reset when a run starts).
    void noteUnreachable() { m_runUnreachable = true; }
    void noteUnauthorized() { m_runUnauthorized = true; }
    QCoro::Task<void> registerDevice(TokenSource *account);

    LocalDatabase &m_database;
    SyncStatus m_status = SyncStatus::idle;
    TokenSource *m_account = nullptr;
    // Registers this computer for the account of the current run.
    AuthService m_devices;
    ConnectivityMonitor *m_monitor = nullptr;
    int m_subscription = 0;
    bool m_subscribed = false;
    bool m_runUnreachable = false;
    bool m_runUnauthorized = false;
    std::optional<std::chrono::milliseconds> m_timeout{std::chrono::seconds(120)};
};
