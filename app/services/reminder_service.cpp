/*
 * Fetches due reminders from the service, hands the unseen ones to a callback, acknowledges them,
 * and sleeps on a single-shot timer until the next known reminder time. start(), refresh() and an
 * uncapped timer firing go through _check(), which lets one run through at a time.
 * scheduleFromTasks() picks the next wake-up from the kept tasks. stop() empties the shared state
 * and raises the generation, so an answer still in flight is dropped when it arrives.
 */
#include "services/reminder_service.h"

#include "services/api_client.h"
#include "services/fire_and_forget.h"
#include "services/http_client.h"
#include "services/reminder_time.h"
#include "services/service_request.h"
#include "utils/clock.h"
#include "utils/log_categories.h"


ReminderService::ReminderService(QObject *parent)
    : QObject(parent)
{
    // Each arming fires once; _onTimer() has to arm the timer again through scheduleFromTasks().
    m_timer.setSingleShot(true);
    connect(&m_timer, &ClockTimer::timeout, this, [this] { startDetached(_onTimer(), "ReminderService timer"); });
}

QString ReminderService::baseUrl() const
{
    return m_baseUrl.value_or(ApiClient::baseUrl());
}

std::optional<qint64> ReminderService::armedIntervalMs() const
{
    if (!m_timer.isActive())
        return std::nullopt;
    return m_timer.interval();
}

QList<QString> ReminderService::seenReminders() const
{
    return QList<QString>(m_seenOrder.begin(), m_seenOrder.end());
}

QCoro::Task<void> ReminderService::start(QString token)
{
    m_token = token;
    co_await _check();
}

QCoro::Task<void> ReminderService::refresh()
{
    co_await _check();
    scheduleFromTasks(m_tasks);
}

void ReminderService::scheduleFromTasks(const QList<Task> &tasks)
{
    m_tasks = tasks;
    m_timer.stop();
    m_capped = false;
    const QDateTime now = Clock::now();
    std::optional<QDateTime> earliest;
    for (const Task &task : tasks) {
        const std::optional<QDateTime> time = ReminderTime::of(task);
        // A time at or before now is already due, so a check delivers it; arming for it would only
        // wake the timer at once.
        if (!time || *time <= now)
            continue;
        if (!earliest || *time < *earliest)
            earliest = time;
    }
    if (!earliest)
        return;
    qint64 waitMs = now.msecsTo(*earliest);
    if (waitMs < 1000)
        waitMs = 1000; // anything up to 999.999 ms waits one full second
    // A reminder 30 days away needs 2,592,000,000 ms, above the limit of 2,147,483,647 (about 24.8
    // days). The timer waits the limit, and m_capped tells _onTimer() to arm again for the rest
    // without a check.
    if (waitMs > kMaxTimerWaitMs) {
        waitMs = kMaxTimerWaitMs;
        m_capped = true;
    }
    m_timer.start(int(waitMs));
}

void ReminderService::stop()
{
    m_timer.stop();
    m_capped = false;
    m_token.reset();
    m_tasks.clear();
    m_seenOrder.clear();
    m_seen.clear();
    ++m_generation;
}

QCoro::Task<void> ReminderService::_onTimer()
{
    if (m_capped) {
        // Not there yet: the reminder lay beyond what one timer can wait.
        scheduleFromTasks(m_tasks);
        co_return;
    }
    co_await _check();
    scheduleFromTasks(m_tasks);
}

// Returns true only when the key is new. m_seen answers the lookup and m_seenOrder keeps the age,
// so both must hold the same keys: the 501st key pushes the oldest out of each. The time is part
// of the key, so a task moved to a new time counts as new.
bool ReminderService::remember(const QString &key, const QString &time)
{
    if (m_seen.contains(key))
        return false;
    m_seen.insert(key, time);
    m_seenOrder.push_back(key);
    while (int(m_seenOrder.size()) > kMaxSeen) {
        m_seen.remove(m_seenOrder.front());
        m_seenOrder.pop_front();
    }
    return true;
}

QCoro::Task<void> ReminderService::_check()
{
    if (!m_token || m_isChecking)
        co_return;
    m_isChecking = true;
    // Taken before the request is awaited; if stop() runs meanwhile, the numbers differ and the
    // answer is ignored.
    const quint64 generation = m_generation;
    try {
        const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/tasks/reminders"));
        const HttpHeaders headers = ApiClient::headersFor(m_token);
        HttpResponse response = co_await HttpClient::get(url, headers);
        const std::optional<Json> decoded = ServiceRequest::tryDecode(response);
        if (generation == m_generation && response.statusCode == 200 && decoded && decoded->is_array()) {
            QList<Json> collected;
            for (const Json &item : *decoded) {
                if (!item.is_object())
                    continue;
                const auto idIt = item.find("id");
                const auto timeIt = item.find("next_reminder_at");
                const QString id = idIt == item.end() ? QString() : jStr(*idIt);
                const QString time = timeIt == item.end() ? QString() : jStr(*timeIt);
                if (id.isEmpty() || time.isEmpty())
                    continue;
                if (remember(id + QLatin1Char('@') + time, time))
                    collected.append(item);
            }
            if (!collected.isEmpty() && onReminders) {
                onReminders(collected);
                co_await _ack(collected);
            }
        }
    } catch (const std::exception &error) {
        qCWarning(lcTasks).noquote() << "ReminderService check failed:" << error.what();
    }
    // Reached after a caught failure too; if the flag stayed set, each later check would return at
    // once.
    m_isChecking = false;
    emit checked();
}

QCoro::Task<void> ReminderService::_ack(QList<Json> reminders)
{
    // The callback runs before this and may have called stop(), which drops the token.
    if (!m_token)
        co_return;
    QStringList ids;
    for (const Json &reminder : reminders) {
        const auto it = reminder.find("id");
        const QString id = it == reminder.end() ? QString() : jStr(*it);
        if (!id.isEmpty())
            ids.append(id);
    }
    if (ids.isEmpty())
        co_return;
    try {
        Json payloadJson = Json::object();
        payloadJson["task_ids"] = ServiceRequest::textList(ids);
        const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/tasks/reminders/ack"));
        const HttpHeaders headers = ApiClient::headersFor(m_token);
        const QByteArray payload = ServiceRequest::body(payloadJson);
        co_await HttpClient::post(url, headers, payload);
    } catch (const std::exception &error) {
        qCWarning(lcTasks).noquote() << "ReminderService ack failed:" << error.what();
    }
}
