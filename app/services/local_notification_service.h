#pragma once

#include "models/task.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

class LocalNotifications;

// System notifications for the reminder times the service computed for each
// task (`next_reminder_at`), so reminders appear while the window is in the
// background. One notification per task, under an id derived from the task
// id, so rescheduling replaces rather than duplicates.
//
// Nothing happens until init() succeeded; failures are swallowed.
class LocalNotificationService {
public:
    static inline const QString kDefaultTitle = QStringLiteral("任务提醒");
    static inline const QString kBody = QStringLiteral("任务提醒");

    // A service over `notifications` (the platform's when null, looked up
    // by init()).
    explicit LocalNotificationService(LocalNotifications *notifications = nullptr);

    // Once per run: takes the platform's local time zone (the system zone
    // when its name is unknown) and initialises the notification service
    // without asking for permission. isReady() tells whether that worked.
    QCoro::Task<void> init();
    bool isReady() const { return m_ready; }
    QTimeZone timeZone() const { return m_zone; }

    // Asks for permission to show alerts (answers and failures ignored).
    QCoro::Task<void> requestPermissions();
    // Cancels everything, then schedules one notification per task that has
    // an id and a next_reminder_at later than now.
    void syncFromTasks(const QList<Task> &tasks);
    // Replaces the task's notification by one at `time` (local zone), when
    // `time` is later than now.
    void scheduleReminder(const QString &taskId, const QString &title, const QDateTime &time);
    void cancelAll();

    // The notification id of a task: h = (h * 31 + c) mod 2^31 over the
    // UTF-16 code units of the id.
    static int _stableId(const QString &taskId);

private:
    LocalNotifications *platform() const;

    LocalNotifications *m_notifications;
    bool m_initStarted = false;
    bool m_ready = false;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
};
