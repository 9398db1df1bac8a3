#pragma once

#include "platform/local_notifications.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// Notifications through the desktop's notification server
// (org.freedesktop.Notifications on the session bus).
//
// The freedesktop interface only shows a notification now, so scheduling is
// done here: pending notifications wait in a table and one single-shot timer
// is armed for the earliest of them. A timer never waits longer than
// `maxWait`; when it fires early (a far-away time, or the computer slept)
// the table is checked against the wall clock and the timer re-armed.
//
// Ids are the app's: scheduling an id again replaces the pending entry, and
// also replaces the notification on screen if one with that id is showing;
// cancelling removes the pending entry and closes a showing one.
class FreedesktopNotifications : public QObject, public LocalNotifications {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultMaxWait{std::chrono::minutes(5)};

    explicit FreedesktopNotifications(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                      std::chrono::milliseconds maxWait = kDefaultMaxWait,
                                      QObject *parent = nullptr);

    QCoro::Task<bool> initialize() override;
    QCoro::Task<bool> requestPermission() override;
    void schedule(int id, const QString &title, const QString &body, const QDateTime &when) override;
    void cancel(int id) override;
    void cancelAll() override;

    // For tests: what waits, how long the timer waits now (-1: idle), and
    // how often the timer has fired so far (each wake re-checks the table).
    int pendingCount() const { return int(m_pending.size()); }
    qint64 armedIntervalMs() const;
    int wakeCount() const { return m_wakes; }

private slots:
    void onNotificationClosed(uint serverId, uint reason);

private:
    struct Pending {
        QString title;
        QString body;
        QDateTime when;
    };

    void rearm();
    void fireDue();
    void show(int id, const Pending &pending);
    void close(int id);

    QDBusConnection m_bus;
    std::chrono::milliseconds m_maxWait;
    QTimer m_timer;
    QHash<int, Pending> m_pending;
    // The server's id of the notification showing for each app id.
    QHash<int, uint> m_shown;
    // Bumped by schedule/cancel so a late reply to Notify does not revive a
    // notification that was cancelled or replaced meanwhile.
    QHash<int, quint64> m_generation;
    quint64 m_nextGeneration = 1;
    int m_wakes = 0;
};
