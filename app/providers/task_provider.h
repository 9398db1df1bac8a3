#pragma once

#include "models/task.h"
#include "services/task_service.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class LocalNotificationService;
class ReminderService;

// The observable task list the task screens read and change. After every
// operation, whatever its outcome, the whole list is handed to the system
// notifications and to the reminder timer. No operation throws: failures
// become error() and hasError().
class TaskProvider : public QObject {
    Q_OBJECT

public:
    static inline const QString kOfflineNotice = QStringLiteral("离线模式 - 显示缓存数据");

    static TaskProvider &instance();
    // A provider over `service`, handing its list to `notifications` and
    // `reminders` (the process-wide instances when null).
    explicit TaskProvider(TaskService *service = nullptr, LocalNotificationService *notifications = nullptr,
                          ReminderService *reminders = nullptr, QObject *parent = nullptr);

    const QList<Task> &tasks() const { return m_tasks; }
    bool isLoading() const { return m_isLoading; }
    bool hasError() const { return m_hasError; }
    std::optional<QString> error() const { return m_error; }
    // Tasks created since start.
    int createdCount() const { return m_createdCount; }

    QCoro::Task<void> loadTasks(std::optional<QString> token, QString userId,
                                std::optional<QString> status = std::nullopt);
    // Creates a task for `userId` (the signed-in user) and puts it first.
    QCoro::Task<void> addTask(std::optional<QString> token, QString userId, TaskFields fields);
    // `status` joins the other values (a status toggle passes only it).
    QCoro::Task<void> updateTask(QString id, std::optional<QString> status, std::optional<QString> token,
                                 TaskFields fields = {});
    QCoro::Task<void> deleteTask(QString id, std::optional<QString> token);

signals:
    void changed();

private:
    void reschedule();
    void setError(std::exception_ptr error, const QString &fallback);

    TaskService *m_service;
    LocalNotificationService *m_notifications;
    ReminderService *m_reminders;
    QList<Task> m_tasks;
    bool m_isLoading = false;
    bool m_hasError = false;
    std::optional<QString> m_error;
    int m_createdCount = 0;
};
