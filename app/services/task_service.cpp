/*
 * Reads and writes tasks through the service, with the local database as cache and fallback. The
 * body builders turn TaskFields into JSON, and a create also prepares a complete local row
 * beforehand, so the request and the offline copy share one id. Lists are fetched page by page,
 * merged into the local table and overlaid with the rows that still wait to be sent. Updates and
 * deletes are handed to RecordWrite, while the quadrant, repeat and lunar calls have no local
 * fallback and let exceptions reach the caller.
 */
#include "services/task_service.h"

#include "services/api_client.h"
#include "services/background_pool.h"
#include "services/http_client.h"
#include "services/local_database.h"
#include "services/local_database_store.h"
#include "services/list_load.h"
#include "services/record_write.h"
#include "services/service_request.h"
#include "utils/clock.h"
#include "utils/service_date.h"
#include "utils/log_categories.h"

#include <QFuture>

using namespace ServiceRequest;

namespace {

const QString kTasks = QStringLiteral("tasks");

// Anything other than an array, null included, gives an empty list instead of an exception.
QList<Task> toTasks(const Json &list)
{
    QList<Task> out;
    if (!list.is_array())
        return out;
    out.reserve(qsizetype(list.size()));
    for (const Json &item : list)
        out.append(Task(item));
    return out;
}

// A missing value becomes a JSON null, so its key stays in the body; _updateBody relies on that to
// know every valid key.
template<typename T>
Json orNull(const std::optional<T> &value)
{
    return value ? Json(*value) : Json();
}

// A given personIds wins over personId, even when it is empty. With only personId "7" set, the
// result is a list of that one id.
Json personIdsOf(const TaskFields &f)
{
    if (f.personIds)
        return textList(*f.personIds);
    if (f.personId)
        return textList({*f.personId});
    return Json::array();
}


} // namespace

TaskService::TaskService(LocalDatabase *database, TokenSource *tokens)
    : FeatureService(database, tokens)
{
}

// ---- Pieces -----------------------------------------------------------------

Json TaskService::_fmtDate(const std::optional<QDate> &date)
{
    return serviceDate(date);
}

Json TaskService::_createBody(const TaskFields &f)
{
    Json body = Json::object();
    body["title"] = textOrNull(f.title);
    body["description"] = textOrNull(f.description);
    body["status"] = textOrNull(f.status);
    body["priority"] = textOrNull(f.priority);
    body["importance"] = textOrNull(f.importance);
    body["urgency"] = textOrNull(f.urgency);
    body["person_id"] = textOrNull(f.personId);
    body["person_ids"] = personIdsOf(f);
    body["budget_amount"] = orNull(f.budgetAmount);
    body["start_date"] = _fmtDate(f.startDate);
    body["end_date"] = _fmtDate(f.endDate);
    // Both times are null to match the fixed all-day value below; f.isAllDay is not read for a
    // create.
    body["start_time"] = nullptr;
    body["end_time"] = nullptr;
    body["is_all_day"] = true;
    body["reminder"] = f.reminder.value_or(Json());
    body["is_recurring"] = orNull(f.isRecurring);
    body["recurrence_pattern"] = textOrNull(f.recurrencePattern);
    body["recurrence_interval"] = f.recurrenceInterval.value_or(1);
    body["calendar_type"] = f.calendarType.value_or(QStringLiteral("solar")).toStdString();
    body["lunar_month"] = orNull(f.lunarMonth);
    body["lunar_day"] = orNull(f.lunarDay);
    body["notes"] = textOrNull(f.notes);
    return body;
}

// Builds every key first, then strips the nulls and adds the cleared keys back. With title "A" and
// cleared holding "notes", "title" and "foo", the result is title "A" and notes null: title
// already has a value, and foo is not a key of the body.
Json TaskService::_updateBody(const TaskFields &f)
{
    Json body = Json::object();
    body["title"] = textOrNull(f.title);
    body["description"] = textOrNull(f.description);
    body["status"] = textOrNull(f.status);
    body["priority"] = textOrNull(f.priority);
    body["importance"] = textOrNull(f.importance);
    body["urgency"] = textOrNull(f.urgency);
    body["person_id"] = textOrNull(f.personId);
    // Unlike a create, this does not derive the list from personId, so an update that gives only
    // personId leaves person_ids out.
    body["person_ids"] = f.personIds ? textList(*f.personIds) : Json();
    body["budget_amount"] = orNull(f.budgetAmount);
    body["start_date"] = _fmtDate(f.startDate);
    body["end_date"] = _fmtDate(f.endDate);
    // The times have no field in TaskFields, so an update carries these two keys only when they
    // are listed in cleared.
    body["start_time"] = nullptr;
    body["end_time"] = nullptr;
    body["is_all_day"] = orNull(f.isAllDay);
    body["reminder"] = f.reminder.value_or(Json());
    body["is_recurring"] = orNull(f.isRecurring);
    body["recurrence_pattern"] = textOrNull(f.recurrencePattern);
    body["recurrence_interval"] = orNull(f.recurrenceInterval);
    body["calendar_type"] = textOrNull(f.calendarType);
    body["lunar_month"] = orNull(f.lunarMonth);
    body["lunar_day"] = orNull(f.lunarDay);
    body["notes"] = textOrNull(f.notes);
    // Up to here a null means "not given"; from here on it means "cleared". Stripping after the
    // loop would lose the cleared keys.
    Json sent = withoutNulls(body);
    for (const QString &key : f.cleared) {
        const std::string k = key.toStdString();
        if (!body.contains(k) || sent.contains(k))
            continue; // unknown keys and given values are not cleared
        sent[k] = k == "person_ids" ? Json::array() : Json();
    }
    return sent;
}

Json TaskService::_localRecord(const TaskFields &f, const QString &id, const QString &userId,
                               const QString &now)
{
    Json record = Json::object();
    record["id"] = id.toStdString();
    const Json body = _createBody(f);
    for (auto it = body.begin(); it != body.end(); ++it)
        record[it.key()] = it.value();
    record["user_id"] = (userId.isEmpty() ? QStringLiteral("unknown") : userId).toStdString();
    // Has to come after the copy loop, because it replaces the null status of the body: a task
    // created without a status is "pending" locally, while the request still sends null.
    record["status"] = f.status.value_or(QStringLiteral("pending")).toStdString();
    record["is_active"] = 1;
    record["created_at"] = now.toStdString();
    record["updated_at"] = now.toStdString();
    record["locally_updated"] = 1;
    return record;
}

// ---- Operations -------------------------------------------------------------------

QCoro::Task<QList<Task>> TaskService::cachedTasks(QString userId)
{
    try {
        // Read and turned into records on the database thread.
        auto work = [userId](LocalStore &store) {
            QList<Task> tasks;
            store.eachCachedTask(userId, [&tasks](Json &&row) { tasks.append(recordFromCache<Task>(std::move(row))); });
            return tasks;
        };
        auto reading = m_db->read(std::move(work));
        QList<Task> tasks = co_await std::move(reading);
        co_return tasks;
    } catch (const std::exception &error) {
        qCWarning(lcTasks).noquote() << "TaskService.getTasks cache read error:" << error.what();
        co_return QList<Task>();
    }
}

QCoro::Task<QList<Task>> TaskService::getTasks(std::optional<QString> status, std::optional<QString> personId,
                                               QString userId)
{
    // Assumed true from the start, so the paths that end at the local copy need not set it; only a
    // usable list from the service clears it.
    listFromCache = true;
    if (token()) {
        try {
            // The service lists oldest first: pages of kTaskPage are asked
            // for until a short one, so the newest tasks are not cut off.
            std::optional<Json> list = Json::array();
            HttpResponse response;
            // With 450 tasks the requests use skip 0, 200 and 400, and the page of 50 ends the
            // loop. Exactly 400 tasks need a third, empty page to show the end. The cap is tested
            // after a page is added, so skip 100000 is still asked for, which makes at most 501
            // pages.
            for (int skip = 0;; skip += kTaskPage) {
                const QueryItems query{{QStringLiteral("status"), status.value_or(QString())},
                                       {QStringLiteral("priority"), QString()},
                                       {QStringLiteral("person_id"), personId.value_or(QString())},
                                       {QStringLiteral("start_date"), QString()},
                                       {QStringLiteral("end_date"), QString()},
                                       {QStringLiteral("skip"), QString::number(skip)},
                                       {QStringLiteral("limit"), QString::number(kTaskPage)}};
                const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/tasks/"), query);
                response = co_await send("GET", url);
                const std::optional<Json> page = listAnswer(response);
                if (!page || response.statusCode == 401) {
                    // A failed later page fails the whole list: a cut list
                    // would read as tasks deleted.
                    list = page;
                    break;
                }
                for (const Json &item : *page)
                    list->push_back(item);
                if (int(page->size()) < kTaskPage || skip >= kTaskPageCap)
                    break;
            }
            if (list) {
                QList<Task> tasks = toTasks(*list);
                listFromCache = false;
                // Returned before the merge, so a 401 answer leaves the local rows as they are.
                if (response.statusCode == 401)
                    co_return tasks;
                // Rows with unsent local changes keep them, and the list
                // shows them.
                try {
                    std::vector<Json> rows = cacheable("tasks", toJsonList(tasks));
                    std::vector<Json> pending = co_await m_db->mergeServiceList(kTasks, std::move(rows), userId);
                    // A status or personId that is set counts as a filter here even when its text
                    // is empty.
                    tasks = overlayPending(std::move(tasks), std::move(pending), !status && !personId);
                } catch (const std::exception &error) {
                    qCWarning(lcTasks).noquote() << "TaskService.getTasks cache write error:" << error.what();
                }
                co_return tasks;
            }
            qCWarning(lcTasks).noquote() << "TaskService.getTasks failed with status" << response.statusCode
                               << "- showing the local copy";
        } catch (const std::exception &error) {
            qCWarning(lcTasks).noquote() << "TaskService.getTasks network error:" << error.what();
        }
    }
    // C++ does not allow co_await inside a catch handler, so the handler above only logs and
    // control falls through to this read, as it does without a token or a usable list.
    QList<Task> cached = co_await cachedTasks(userId);
    co_return cached;
}

namespace {

// The quadrant reply decoded and its tasks normalised (under "tasks" of a
// quadrant object, or a bare list): a reply of thousands of tasks takes more
// than a frame, so this runs on a worker thread. A failure travels back as
// the exception to throw on the caller's thread.
std::pair<Json, std::exception_ptr> decodeQuadrants(const HttpResponse &response)
{
    try {
        Json reply = ApiClient::decode(response);
        // A reply of another shape is not an error here; it is passed on unchanged, as is an
        // object without a "quadrants" object.
        if (!reply.is_object())
            return {std::move(reply), nullptr};
        const auto quadrants = reply.find("quadrants");
        if (quadrants == reply.end() || !quadrants->is_object())
            return {std::move(reply), nullptr};
        for (auto &entry : quadrants->items()) {
            // The pointer refers into reply, so the tasks are normalised in place without copying
            // the lists. It is moved on to the inner "tasks" value when the quadrant is an object,
            // and is null when that key is missing, which skips the quadrant.
            Json *tasks = &entry.value();
            if (tasks->is_object()) {
                const auto inner = tasks->find("tasks");
                tasks = inner != tasks->end() ? &*inner : nullptr;
            }
            if (!tasks || !tasks->is_array())
                continue;
            for (Json &task : *tasks)
                normalizeEnumFieldsInPlace(task);
        }
        return {std::move(reply), nullptr};
    } catch (...) {
        return {Json(), std::current_exception()};
    }
}

} // namespace

QCoro::Task<Json> TaskService::getQuadrants()
{
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/tasks/quadrants"));
    HttpResponse response = co_await send("GET", url);
    // Named, not a temporary inside co_await (a g++ 12 pitfall).
    auto decode = [response = std::move(response)] { return decodeQuadrants(response); };
    QFuture<std::pair<Json, std::exception_ptr>> decoding = runInBackground(std::move(decode));
    auto [reply, failure] = co_await decoding;
    if (failure)
        std::rethrow_exception(failure);
    // reply is a structured binding and would be copied without the explicit move.
    co_return std::move(reply);
}

QCoro::Task<Json> TaskService::createTask(TaskFields fields, QString userId)
{
    // Chosen before any request, because the service and the local fallback must store the task
    // under the same id.
    const QString id = newRecordId();
    const Json local = _localRecord(fields, id, userId, Clock::nowLocalIso());
    if (token()) {
        // Becomes true only after the answer is decoded, so an exception from send or from decode
        // leads to the local create alike. The flag also carries the outcome out of the try block,
        // since the local write needs co_await and cannot stand in the handler.
        bool sent = false;
        Json reply;
        try {
            const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/tasks/"));
            // The record's own id: a create sent again after a lost answer
            // (by the synchronisation) is stored once.
            Json createBody = _createBody(fields);
            createBody["id"] = id.toStdString();
            const QByteArray payload = body(createBody);
            HttpResponse response = co_await send("POST", url, payload);
            reply = ApiClient::decode(response);
            sent = true;
        } catch (const std::exception &error) {
            qCWarning(lcTasks).noquote() << "TaskService.createTask error, saving locally:" << error.what();
        }
        if (sent) {
            // Without an id there is no key to store the row under, so such an answer is returned
            // without being cached.
            if (reply.is_object() && reply.contains("id")) {
                // The service holds it: the local copy is its answer, unflagged.
                try {
                    Json copy = Task(reply).map();
                    // The caller's userId replaces whatever the answer holds, which files the row
                    // under the user who made the call; an empty userId leaves the answer's value.
                    if (!userId.isEmpty())
                        copy["user_id"] = userId.toStdString();
                    auto storing = m_db->storeServiceReply(kTasks, jStr(copy["id"]), copy, {});
                    co_await std::move(storing);
                } catch (const std::exception &error) {
                    qCWarning(lcTasks).noquote() << "TaskService.createTask cache write error:" << error.what();
                }
                co_return Task(reply).map();
            }
            co_return reply.is_object() ? Task(reply).map() : reply;
        }
    }
    std::vector<Json> rows{local};
    // Not guarded by a try: if this write fails as well, the task is stored nowhere by this call,
    // and the exception tells the caller so.
    co_await m_db->cacheTasks(std::move(rows));
    co_return Task(local).map();
}

QCoro::Task<Json> TaskService::updateTask(QString id, TaskFields fields)
{
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/tasks/") + segment(id));
    // Holding the task in a named variable before awaiting it keeps temporaries out of the
    // co_await expression, as in getQuadrants.
    auto writing = RecordWrite::update(*this, kTasks, id, _updateBody(fields), url,
                                       QStringLiteral("TaskService.updateTask"));
    const Json written = co_await std::move(writing);
    // An object is passed through Task so the caller gets the same map form as from createTask;
    // any other JSON value is returned as it came.
    co_return written.is_object() ? Task(written).map() : written;
}

QCoro::Task<Json> TaskService::deleteTask(QString id)
{
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/tasks/") + segment(id));
    auto removing = RecordWrite::remove(*this, kTasks, id, url, QStringLiteral("TaskService.deleteTask"));
    // Unlike an update, the result is not passed through Task, because it may be a short status
    // object and not a whole task.
    co_return co_await std::move(removing);
}

QCoro::Task<Json> TaskService::repeatTask(QString id)
{
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/tasks/") + segment(id) + QStringLiteral("/repeat"));
    // Sent without a body, as the id in the path says which task to repeat. Nothing is written to
    // the local table here, and there is no offline version of this call.
    HttpResponse response = co_await send("POST", url);
    co_return ApiClient::decode(response);
}

// The numbers go into the query as plain decimal text without padding, so 2024, 1, 5 becomes year
// 2024, month 1 and day 5. No local conversion stands in when the request fails.
QCoro::Task<Json> TaskService::lunarToSolar(int year, int month, int day)
{
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/tasks/lunar-to-solar"),
                                    {{QStringLiteral("year"), QString::number(year)},
                                     {QStringLiteral("month"), QString::number(month)},
                                     {QStringLiteral("day"), QString::number(day)}});
    HttpResponse response = co_await send("GET", url);
    co_return ApiClient::decode(response);
}
