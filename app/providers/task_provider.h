#pragma once

#include "models/task.h"
#include "providers/provider_base.h"
#include "services/task_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class LocalNotificationService;
class ReminderService;

// The observable task list the task screens read and change. After every
// operation, whatever its outcome, the whole list is handed to the system
// notifications and to the reminder timer. No operation throws a failure:
// failures become error() and hasError(). An operation whose provider is
// deleted while it waits stops there (ProviderBase::run).
class TaskProvider : public ProviderBase {
    Q_OBJECT

public:
    static inline const QString kOfflineNotice = QStringLiteral("离线模式 - 显示缓存数据");

    // A provider over `service`, handing its list to `notifications` and
    // `reminders` (all three outlive it).
    explicit TaskProvider(TaskService *service, LocalNotificationService *notifications,
                          ReminderService *reminders, QObject *parent = nullptr);

    const QList<Task> &tasks() const { return m_tasks; }
    // Tasks created since start.
    int createdCount() const { return m_createdCount; }

    QCoro::Task<void> loadTasks(QString userId,
                                std::optional<QString> status = std::nullopt);
    // Creates a task for `userId` (the signed-in user) and puts it first.
    QCoro::Task<void> addTask(QString userId, TaskFields fields);
    // `status` joins the other values (a status toggle passes only it).
    QCoro::Task<void> updateTask(QString id, std::optional<QString> status, TaskFields fields = {});
    QCoro::Task<void> deleteTask(QString id);

private:
    void reschedule();
    QCoro::Task<void> _loadFromCache(QString userId);

    TaskService *m_service;
    LocalNotificationService *m_notifications;
    ReminderService *m_reminders;
    QList<Task> m_tasks;
    int m_createdCount = 0;
};
