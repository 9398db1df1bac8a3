#pragma once

#include "models/json.h"
#include "models/task.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include "utils/clock_timer.h"

#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <optional>

// Asks the service which task reminders are due and hands the new ones to
// the window (onReminders), then acknowledges them. Checks run at start(),
// at refresh() and when a one-shot timer reaches the earliest future
// `next_reminder_at` of the task list last given to scheduleFromTasks();
// there is no periodic polling. Failures are swallowed.
class ReminderService : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxSeen = 500;
    // The longest wait one timer takes (its interval is an int of ms); a
    // later reminder arms the timer to this and re-arms when it fires.
    static constexpr qint64 kMaxTimerWaitMs = std::numeric_limits<int>::max();

    explicit ReminderService(QObject *parent = nullptr);

    QString baseUrl() const;
    void setBaseUrl(const QString &url) { m_baseUrl = url; }

    // Receives the new reminders (copies of the service's objects, in its
    // order); set by the main screen.
    std::function<void(const QList<Json> &)> onReminders;

    // Keeps the token and runs a check.
    QCoro::Task<void> start(QString token);
    // Runs a check, then re-arms the timer from the kept tasks.
    QCoro::Task<void> refresh();
    // Keeps the tasks and arms the timer for the earliest future reminder.
    void scheduleFromTasks(const QList<Task> &tasks);
    // Cancels the timer and forgets the token, the tasks and the reminders
    // already handed on.
    void stop();

    bool isChecking() const { return m_isChecking; }
    std::optional<QString> token() const { return m_token; }
    // The interval the timer was armed with, or none when it is idle.
    std::optional<qint64> armedIntervalMs() const;
    // Keys ("<task id>@<time>") already handed on, oldest first.
    QList<QString> seenReminders() const;

    // One check (public for tests).
    QCoro::Task<void> _check();
    // What the timer runs when it fires: re-arms when the wait was cut to
    // the timer's limit, otherwise checks and then re-arms (public for tests).
    QCoro::Task<void> _onTimer();

signals:
    // After each check has finished, successful or not.
    void checked();

private:
    QCoro::Task<void> _ack(QList<Json> reminders);
    bool remember(const QString &key, const QString &time);

    std::optional<QString> m_baseUrl;
    ClockTimer m_timer;
    bool m_capped = false;
    std::optional<QString> m_token;
    QList<Task> m_tasks;
    bool m_isChecking = false;
    // Bumped by stop(): a check started before it hands nothing on.
    quint64 m_generation = 0;
    std::deque<QString> m_seenOrder;
    QHash<QString, QString> m_seen;
};
