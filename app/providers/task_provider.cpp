/*
 * Runs the task operations in one shape: raise the loading flag, await the service through run(),
 * change m_tasks or the error state, then clear the flag, notify and reschedule. Loading has a
 * second source, the cached rows of the local database, tried when the service call fails. The
 * other operations edit the held list from the service's answer instead of loading it again.
 */
#include "providers/task_provider.h"

#include "services/local_database.h"
#include "services/service_request.h"
#include "services/local_notification_service.h"
#include "services/reminder_service.h"
#include "utils/log_categories.h"

TaskProvider::TaskProvider(TaskService *service, LocalNotificationService *notifications,
                           ReminderService *reminders, QObject *parent)
    : ProviderBase(parent)
    , m_service(service)
    , m_notifications(notifications)
    , m_reminders(reminders)
{
}

void TaskProvider::reschedule()
{
    // Keeps a scheduling failure out of the operation that called this, which has already notified
    // its listeners by then.
    try {
        m_notifications->syncFromTasks(m_tasks);
        m_reminders->scheduleFromTasks(m_tasks);
    } catch (const std::exception &error) {
        qCWarning(lcTasks).noquote() << "TaskProvider: reminder scheduling error:" << error.what();
    }
}

QCoro::Task<void> TaskProvider::loadTasks(QString userId, std::optional<QString> status)
{
    setLoading(true);
    setHasError(false);
    notify();
    // Read before the wait, so it tells whether the user was signed in when the request went out.
    const bool signedIn = m_service->token().has_value();
    auto loading = m_service->getTasks(status, std::nullopt, userId);
    const std::optional<QList<Task>> loaded = co_await run(std::move(loading), QStringLiteral("加载失败，请稍后重试"));
    if (loaded) {
        m_tasks = *loaded;
        // A signed-in load the service could not answer shows the local copy:
        // say so (the reminders keep following that copy).
        const bool offline = signedIn && m_service->listFromCache;
        setHasError(offline);
        if (offline)
            setErrorText(kOfflineNotice);
    } else {
        co_await _loadFromCache(userId);
    }
    setLoading(false);
    notify();
    reschedule();
}

QCoro::Task<void> TaskProvider::_loadFromCache(QString userId)
{
    auto reading = m_service->database().getCachedTasks(userId);
    std::optional<std::vector<Json>> rows;
    // Without a fallback text run() rethrows a database failure; it ends here so that loadTasks()
    // still clears the loading flag and notifies.
    try {
        rows = co_await run(std::move(reading));
    } catch (const std::exception &error) {
        qCWarning(lcTasks).noquote() << "TaskProvider: cache load error:" << error.what();
        co_return;
    }
    if (!rows || rows->empty())
        co_return;
    QList<Task> cached;
    cached.reserve(qsizetype(rows->size()));
    // The rows are moved from, but the vector keeps its length, which the log line below still
    // reads.
    for (Json &row : *rows)
        cached.append(ServiceRequest::recordFromCache<Task>(std::move(row)));
    m_tasks = cached;
    setHasError(true);
    setErrorText(kOfflineNotice);
    qCDebug(lcTasks).noquote() << "TaskProvider: loaded" << rows->size() << "records from cache";
}

QCoro::Task<void> TaskProvider::addTask(QString userId, TaskFields fields)
{
    setLoading(true);
    notify();
    auto creating = m_service->createTask(fields, userId);
    const std::optional<Json> result = co_await run(std::move(creating), QStringLiteral("添加失败，请稍后重试"));
    if (!result) {
        setHasError(true);
    } else if (result->is_object()) {
        m_tasks.prepend(Task(*result));
        m_createdCount += 1;
        notify();
        setHasError(!result->contains("id"));
    }
    setLoading(false);
    notify();
    reschedule();
}

QCoro::Task<void> TaskProvider::updateTask(QString id, std::optional<QString> status, TaskFields fields)
{
    setLoading(true);
    notify();
    // Replaces any status already in `fields`, even with none, so a status has to come through the
    // parameter.
    fields.status = status;
    auto updating = m_service->updateTask(id, fields);
    const std::optional<Json> result = co_await run(std::move(updating), QStringLiteral("更新失败，请稍后重试"));
    if (!result) {
        setHasError(true);
    } else if (result->is_object() && result->contains("id")) {
        // The result may be partial (offline: the id and the sent values
        // only): it is laid over the held task, which keeps the rest.
        for (Task &task : m_tasks) {
            if (task.id() == id) {
                Json merged = task.map();
                // Only keys present in the answer are overwritten: a held {id: "7", title: "A",
                // status: "open"} answered by {id: "7", status: "done"} keeps its title.
                for (const auto &[key, value] : result->items())
                    merged[key] = value;
                task = Task(merged);
                break;
            }
        }
        setHasError(false);
    }
    setLoading(false);
    notify();
    reschedule();
}

QCoro::Task<void> TaskProvider::deleteTask(QString id)
{
    setLoading(true);
    notify();
    auto deleting = m_service->deleteTask(id);
    const std::optional<Json> result = co_await run(std::move(deleting), QStringLiteral("删除失败，请稍后重试"));
    if (result) {
        // An id that is not held removes nothing, and the deletion still counts as a success.
        m_tasks.removeIf([&id](const Task &t) { return t.id() == id; });
        setHasError(false);
    } else {
        setHasError(true);
    }
    setLoading(false);
    notify();
    reschedule();
}
