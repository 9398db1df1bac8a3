#pragma once

#include "models/json.h"
#include "models/task.h"
#include "services/feature_service.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class LocalDatabase;

// The values of a task that a create or an update carries.
struct TaskFields {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> status;
    std::optional<QString> priority;
    std::optional<QString> importance;
    std::optional<QString> urgency;
    std::optional<QString> personId;
    std::optional<QStringList> personIds;
    std::optional<double> budgetAmount;
    std::optional<QDate> startDate;
    std::optional<QDate> endDate;
    std::optional<bool> isAllDay;       // update only; a create is always all-day
    std::optional<Json> reminder;       // see TaskReminder (utils/task_meta.h)
    std::optional<bool> isRecurring;
    std::optional<QString> recurrencePattern;
    std::optional<int> recurrenceInterval;
    std::optional<QString> calendarType;
    std::optional<int> lunarMonth;
    std::optional<int> lunarDay;
    std::optional<QString> notes;
    // Update only: keys sent as an explicit null (person_ids as []) so the
    // service and the local row forget a value the user cleared.
    QStringList cleared;
};

// Client of the service's task endpoints. Tasks work offline: without a
// token, or when the service cannot be reached, lists come from the local
// database and creates, edits and deletes are done there with the row
// flagged (locally_updated = 1) for the next synchronisation.
//
// Built by the application context over its database and token source;
// the token is read from the source at each call (see FeatureService).
class TaskService : public FeatureService {
public:
    explicit TaskService(LocalDatabase *database, TokenSource *tokens = nullptr);

    static constexpr int kTaskPage = 200;
    static constexpr int kTaskPageCap = 100000;

    // Whether the last getTasks answered the local copy because the service
    // could not be asked or gave no usable list.
    bool listFromCache = false;

    // GET /tasks/ in pages of kTaskPage until a short page (at most
    // kTaskPageCap + kTaskPage tasks); a failed page fails the list. The answer list is merged
    // into the local table (rows with unsent changes are kept) and returned
    // with those pending rows laid over it (overlayPending; offline creates
    // are added when no filter is given); a 401 gives an empty list. Without
    // a token, when the request fails, or for an answer without a usable
    // list: the user's active local tasks by end date (listFromCache set),
    // or an empty list when that read fails.
    QCoro::Task<QList<Task>> getTasks(std::optional<QString> status = std::nullopt,
                                      std::optional<QString> personId = std::nullopt, QString userId = {});
    // GET /tasks/quadrants: the answer object, the task lists under
    // "quadrants" turned into normalised task maps. Failures throw.
    QCoro::Task<Json> getQuadrants();
    // POST /tasks/ (see _createBody). Offline or when the request fails the
    // task is created locally for `userId` ("unknown" when empty) and that
    // record is returned; otherwise the service's answer (cached, flagged).
    QCoro::Task<Json> createTask(TaskFields fields, QString userId = {});
    // PUT /tasks/{id} with only the given values (see _updateBody); the
    // change is also written to the local row, flagged. Offline:
    // {id, ...body}; after a failed request: {id, ...body, locally_updated: 1}.
    QCoro::Task<Json> updateTask(QString id, TaskFields fields);
    // DELETE /tasks/{id}: the answer, and the local row marked deleted
    // without a flag. Offline or when the request fails: the row is marked
    // deleted and flagged, and {id, status: "deleted_locally"} is returned.
    QCoro::Task<Json> deleteTask(QString id);
    // POST /tasks/{id}/repeat: the decoded answer. Failures throw.
    QCoro::Task<Json> repeatTask(QString id);
    // GET /tasks/lunar-to-solar?year&month&day: the decoded answer (its
    // "solar_date"). Authorization only when `token` is given. Failures throw.
    QCoro::Task<Json> lunarToSolar(int year, int month, int day);

    // ---- Pieces, public for tests -------------------------------------------
    static Json _fmtDate(const std::optional<QDate> &date);
    // Every key in order, nulls included; person_ids defaults to
    // [person_id] or [], recurrence_interval to 1, calendar_type to "solar".
    static Json _createBody(const TaskFields &fields);
    // The same keys from the given values only (no defaults, no nulls),
    // then the cleared keys as nulls ([] for person_ids).
    static Json _updateBody(const TaskFields &fields);
    static Json _localRecord(const TaskFields &fields, const QString &id, const QString &userId,
                             const QString &now);

private:
    QCoro::Task<QList<Task>> cachedTasks(QString userId);
};
