// Due task reminders and their acknowledgement. A reminder is due once its
// `next_reminder_at` has come; it is handed out until the program
// acknowledges that task for that exact time, so a recurring task's next
// occurrence (a new time) is handed out again.

#include "routes/routes.h"

#include "http/json_input.h"
#include "logic/reminder_schedule.h"
#include "routes/route_support.h"
#include "store/record_store.h"
#include "util/timestamp.h"

#include <QSet>

namespace srv::Routes {

namespace {

using namespace RouteSupport;

constexpr std::size_t kMaxAck = 1000;

const TableSpec &tasks()
{
    return RecordTables::get(RecordTables::kTasks);
}

QString ackKey(const QString &taskId, const QString &time)
{
    return taskId + u'@' + time;
}

// The tasks that may have a reminder due: with a reminder set and not
// closed. The database leaves out the bulk of old tasks; the schedule then
// decides exactly (a status the database does not read as closed, say with
// a tab around it, is still judged by it).
std::vector<Json> tasksWithReminder(Request &request)
{
    return RecordStore(request.database(), tasks())
        .select(request.userId(),
                QStringLiteral("reminder IS NOT NULL AND (status IS NULL OR LOWER(TRIM(status)) NOT IN (?, ?))"),
                {QStringLiteral("completed"), QStringLiteral("cancelled")});
}

Response dueReminders(Request &request)
{
    const std::vector<Json> list = tasksWithReminder(request);
    QSet<QString> acknowledged;
    const SqlResult acks = request.database().exec(
        QStringLiteral("SELECT task_id, reminder_at FROM reminder_acks WHERE user_id = ?"), {request.userId()});
    for (const QVariantList &row : acks.rows)
        acknowledged.insert(ackKey(row.at(0).toString(), row.at(1).toString()));
    const logic::AcknowledgedFn isAcknowledged = [&acknowledged](const QString &taskId, const std::string &time) {
        return acknowledged.contains(ackKey(taskId, QString::fromStdString(time)));
    };
    return Response::json(logic::dueReminders(list, nowUtc(), userZone(), isAcknowledged));
}

// Records, for each given task, its reminder time that has come; ids of
// other users, unknown ids and tasks without a due reminder are skipped.
Response acknowledge(Request &request)
{
    const Json body = request.jsonObject();
    const auto it = body.find("task_ids");
    if (it == body.end() || !it->is_array())
        throw HttpError(400, QStringLiteral("task_ids 必须是任务编号列表"));
    if (it->size() > kMaxAck)
        throw HttpError(413, QStringLiteral("一次最多确认 %1 条提醒").arg(kMaxAck));
    QSet<QString> ids;
    for (const Json &id : *it) {
        if (!id.is_string())
            throw HttpError(400, QStringLiteral("task_ids 必须是任务编号列表"));
        ids.insert(QString::fromStdString(id.get<std::string>()));
    }

    const QDateTime now = nowUtc();
    const QString acknowledgedAt = Timestamp::now();
    int count = 0;
    SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
    RecordStore store(request.database(), tasks());
    for (const QString &id : ids) {
        if (id.isEmpty())
            continue;
        const auto task = store.find(request.userId(), id);
        if (!task)
            continue;
        const auto at = logic::nextReminderAt(*task, now, userZone());
        if (!at || *at > now)
            continue;
        const QString time = QString::fromStdString(logic::reminderTimeText(*at));
        // Reminder times of a task only move forward: earlier ones are done with.
        request.database().exec(
            QStringLiteral("DELETE FROM reminder_acks WHERE user_id = ? AND task_id = ? AND reminder_at < ?"),
            {request.userId(), id, time});
        request.database().exec(
            QStringLiteral("INSERT INTO reminder_acks (user_id, task_id, reminder_at, acknowledged_at) "
                           "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING"),
            {request.userId(), id, time, acknowledgedAt});
        ++count;
    }
    transaction.commit();
    Json answer = Json::object();
    answer["acknowledged"] = count;
    return Response::json(answer);
}

} // namespace

void addReminderRoutes(Router &router)
{
    router.get(QStringLiteral("/tasks/reminders"), dueReminders);
    router.post(QStringLiteral("/tasks/reminders/ack"), acknowledge);
}

} // namespace srv::Routes
