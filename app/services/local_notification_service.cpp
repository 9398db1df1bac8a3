/*
 * Turns tasks with a coming reminder time into scheduled platform notifications. init() has to run
 * first, because it settles both the time zone and the readiness flag that the other operations
 * check before they reach the platform. A sync clears everything and then schedules task by task
 * through scheduleReminder, which can also be called alone.
 */
#include "services/local_notification_service.h"

#include "platform/platform.h"
#include "services/reminder_time.h"
#include "utils/clock.h"
#include "utils/log_categories.h"


LocalNotificationService::LocalNotificationService(LocalNotifications *notifications)
    : m_notifications(notifications)
{
}

LocalNotifications *LocalNotificationService::platform() const
{
    return m_notifications ? m_notifications : Platform::current().notifications;
}

int LocalNotificationService::_stableId(const QString &taskId)
{
    quint32 h = 0;
    // Unsigned arithmetic wraps harmlessly, and the mask keeps 31 bits, so the result always fits
    // a non-negative int. For "ab": 97, then 97 * 31 + 98 = 3105. An empty id gives 0.
    for (const QChar c : taskId)
        h = (h * 31u + c.unicode()) & 0x7FFFFFFFu;
    return int(h);
}

QCoro::Task<void> LocalNotificationService::init()
{
    if (m_initStarted)
        co_return;
    // Set before the first suspension, so a second call made while initialize() is pending returns
    // at once. It is not reset on failure, so a failed start is not tried again.
    m_initStarted = true;
    if (const TimeZoneInfo *zoneInfo = Platform::current().timeZone) {
        try {
            const QTimeZone zone(zoneInfo->localTimeZoneName());
            if (zone.isValid())
                m_zone = zone;
        } catch (const std::exception &error) {
            qCWarning(lcPlatform).noquote() << "LocalNotificationService: time zone error:" << error.what();
        }
    }
    LocalNotifications *notifications = platform();
    if (!notifications) {
        m_ready = false;
        co_return;
    }
    try {
        m_ready = co_await notifications->initialize();
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote() << "LocalNotificationService: init error:" << error.what();
        m_ready = false;
    }
}

QCoro::Task<void> LocalNotificationService::requestPermissions()
{
    if (!m_ready)
        co_return;
    try {
        co_await platform()->requestPermission();
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote() << "LocalNotificationService: permission error:" << error.what();
    }
}

void LocalNotificationService::syncFromTasks(const QList<Task> &tasks)
{
    if (!m_ready)
        return;
    cancelAll();
    // One reading of the clock serves the whole list. scheduleReminder reads it again, so a time
    // that passes during the loop is still dropped there.
    const QDateTime now = Clock::now();
    for (const Task &task : tasks) {
        const QString id = task.id();
        if (id.isEmpty())
            continue;
        const std::optional<QDateTime> time = ReminderTime::of(task);
        if (!time || *time <= now)
            continue;
        const QString title = task.title();
        scheduleReminder(id, title.isEmpty() ? kDefaultTitle : title, *time);
    }
}

void LocalNotificationService::scheduleReminder(const QString &taskId, const QString &title, const QDateTime &time)
{
    if (!m_ready || !(time > Clock::now()))
        return;
    try {
        const int id = _stableId(taskId);
        LocalNotifications *notifications = platform();
        notifications->cancel(id);
        // The conversion changes only how the time is expressed, not the instant: 10:00 UTC
        // becomes 18:00 in a UTC+8 zone.
        notifications->schedule(id, title, kBody, time.toTimeZone(m_zone));
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote() << "LocalNotificationService: schedule error:" << error.what();
    }
}

void LocalNotificationService::cancelAll()
{
    if (!m_ready)
        return;
    try {
        platform()->cancelAll();
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote() << "LocalNotificationService: cancel error:" << error.what();
    }
}
