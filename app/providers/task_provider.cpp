#include "providers/task_provider.h"

#include "services/local_database.h"
#include "services/service_request.h"
#include "services/local_notification_service.h"
#include "services/reminder_service.h"
#include "utils/api_error.h"

#include <QDebug>

TaskProvider &TaskProvider::instance()
{
    static auto *provider = new TaskProvider();
    return *provider;
}

TaskProvider::TaskProvider(TaskService *service, LocalNotificationService *notifications,
                           ReminderService *reminders, QObject *parent)
    : QObject(parent)
    , m_service(service ? service : &TaskService::instance())
    , m_notifications(notifications ? notifications : &LocalNotificationService::instance())
    , m_reminders(reminders ? reminders : &ReminderService::instance())
{
}

void TaskProvider::setError(std::exception_ptr error, const QString &fallback)
{
    m_error = AppError::from(error, fallback);
}

void TaskProvider::reschedule()
{
    try {
        m_notifications->syncFromTasks(m_tasks);
        m_reminders->scheduleFromTasks(m_tasks);
    } catch (const std::exception &error) {
        qDebug().noquote() << "TaskProvider: reminder scheduling error:" << error.what();
    }
}

QCoro::Task<void> TaskProvider::loadTasks(std::optional<QString> token, QString userId,
                                          std::optional<QString> status)
{
    m_isLoading = true;
    m_hasError = false;
    emit changed();
    std::exception_ptr failure;
    try {
        m_service->token = token;
        m_tasks = co_await m_service->getTasks(status, std::nullopt, userId);
        // A signed-in load the service could not answer shows the local copy:
        // say so (the reminders keep following that copy).
        m_hasError = token.has_value() && m_service->listFromCache;
        if (m_hasError)
            m_error = kOfflineNotice;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setError(failure, QStringLiteral("加载失败，请稍后重试"));
        try {
            const std::vector<Json> rows = co_await m_service->database().getCachedTasks(userId);
            if (!rows.empty()) {
                QList<Task> cached;
                for (const Json &row : rows)
                    cached.append(Task(ServiceRequest::fromCache(row)));
                m_tasks = cached;
                m_hasError = true;
                m_error = kOfflineNotice;
                qDebug().noquote() << "TaskProvider: loaded" << rows.size() << "records from cache";
            }
        } catch (const std::exception &error) {
            qDebug().noquote() << "TaskProvider: cache load error:" << error.what();
        }
    }
    m_isLoading = false;
    emit changed();
    reschedule();
}

QCoro::Task<void> TaskProvider::addTask(std::optional<QString> token, QString userId, TaskFields fields)
{
    m_isLoading = true;
    emit changed();
    std::exception_ptr failure;
    try {
        m_service->token = token;
        const Json result = co_await m_service->createTask(fields, userId);
        if (result.is_object()) {
            m_tasks.prepend(Task(result));
            m_createdCount += 1;
            emit changed();
            m_hasError = !result.contains("id");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setError(failure, QStringLiteral("添加失败，请稍后重试"));
        m_hasError = true;
    }
    m_isLoading = false;
    emit changed();
    reschedule();
}

QCoro::Task<void> TaskProvider::updateTask(QString id, std::optional<QString> status, std::optional<QString> token,
                                           TaskFields fields)
{
    m_isLoading = true;
    emit changed();
    std::exception_ptr failure;
    try {
        m_service->token = token;
        fields.status = status;
        const Json result = co_await m_service->updateTask(id, fields);
        if (result.is_object() && result.contains("id")) {
            for (Task &task : m_tasks) {
                if (task.id() == id) {
                    task = Task(result);
                    break;
                }
            }
            m_hasError = false;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setError(failure, QStringLiteral("更新失败，请稍后重试"));
        m_hasError = true;
    }
    m_isLoading = false;
    emit changed();
    reschedule();
}

QCoro::Task<void> TaskProvider::deleteTask(QString id, std::optional<QString> token)
{
    m_isLoading = true;
    emit changed();
    std::exception_ptr failure;
    try {
        m_service->token = token;
        co_await m_service->deleteTask(id);
        m_tasks.removeIf([&id](const Task &t) { return t.id() == id; });
        m_hasError = false;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setError(failure, QStringLiteral("删除失败，请稍后重试"));
        m_hasError = true;
    }
    m_isLoading = false;
    emit changed();
    reschedule();
}
