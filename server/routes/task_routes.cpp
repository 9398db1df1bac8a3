// The user's tasks: list with filters, create, edit, soft delete, the
// quadrant view, the repeat of a recurring task and the lunar-to-solar
// conversion. Every task answer carries `next_reminder_at`.

#include "routes/routes.h"

#include "auth/secrets.h"
#include "http/json_input.h"
#include "logic/lunar_calendar.h"
#include "logic/record_fields.h"
#include "logic/quadrants.h"
#include "logic/recurrence.h"
#include "logic/reminder_schedule.h"
#include "routes/route_support.h"
#include "routes/task_list_filter.h"
#include "store/record_store.h"
#include "store/sql_connection.h"

#include <algorithm>
#include <cmath>

namespace srv::Routes {

namespace {

using namespace JsonInput;
using namespace RouteSupport;

const TableSpec &tasks()
{
    return RecordTables::get(RecordTables::kTasks);
}

// Returned rather than thrown, because updateOwnRecord() and softDeleteOwnRecord() take the error
// as an argument and throw it themselves when the user has no such row.
HttpError notFound()
{
    return HttpError(404, QStringLiteral("任务不存在"));
}

// Shared by the list filter and normalizeEnums(). Both lower-case the input before comparing, so
// an entry added here must be lower-case or it can never match.
const QStringList kStatuses{QStringLiteral("pending"), QStringLiteral("in_progress"),
                            QStringLiteral("completed"), QStringLiteral("cancelled")};
const QStringList kPriorities{QStringLiteral("high"), QStringLiteral("medium"), QStringLiteral("low")};

// `next_reminder_at` is worked out for each answer from the current time and the user zone. The
// create, edit and repeat paths store their values without it.
Json withReminder(const Json &task)
{
    return logic::withNextReminder(task, nowUtc(), userZone());
}

// Whether a check applies: on create every member is checked; on an edit
// only the members it sends (a row that came by sync with an odd value stays
// editable in its other fields).
bool touched(const Json *changed, const char *key)
{
    // A null `changed` means a create, so every check applies.
    return !changed || changed->contains(key);
}

// Lower-cases the enumeration members and rejects values outside their sets.
void normalizeEnums(Json &task, const Json *changed)
{
    struct Enum { const char *key; QStringList allowed; QString label; };
    const Enum enums[] = {
        {"status", kStatuses, QStringLiteral("任务状态")},
        {"priority", kPriorities, QStringLiteral("优先级")},
        {"importance", {QStringLiteral("important"), QStringLiteral("unimportant")}, QStringLiteral("重要程度")},
        {"urgency", {QStringLiteral("urgent"), QStringLiteral("not_urgent")}, QStringLiteral("紧急程度")},
        {"calendar_type", {QStringLiteral("solar"), QStringLiteral("lunar")}, QStringLiteral("日历类型")},
        {"recurrence_pattern",
         {QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly"), QStringLiteral("yearly")},
         QStringLiteral("重复方式")},
    };
    for (const Enum &e : enums) {
        if (!touched(changed, e.key))
            continue;
        // An absent or null member yields nothing and stays as it is. Otherwise the lower-cased
        // value is written back, so "HIGH" is stored as "high" and the list filter's exact
        // comparison finds it.
        if (auto value = enumMember(task, e.key, e.allowed, e.label))
            task[e.key] = value->toStdString();
    }
}

// Refuses a reminder with a 400 unless it reads as a whole and its time, date and day count each
// hold up. An absent or null reminder passes, and so does a null in one of those three members.
void checkReminder(const Json &task)
{
    const auto it = task.find("reminder");
    if (it == task.end() || it->is_null())
        return;
    const auto object = logic::objectOf(*it);
    const QString bad = QStringLiteral("提醒设置不正确");
    if (!object || !logic::readReminder(*object))
        throw HttpError(400, bad);
    const Json &time = logic::field(*object, "time");
    if (!time.is_null() && !logic::timeOfDay(time))
        throw HttpError(400, QStringLiteral("提醒时间不正确，应为 时:分"));
    // Called only for its 400 on a text that is not a date; the parsed date is not needed here.
    bodyDate(*object, "date", QStringLiteral("提醒日期"));
    const Json &value = logic::field(*object, "value");
    if (!value.is_null()) {
        // Both ends are allowed: 0 and 366 pass, while 367, -1 or a value that does not read as an
        // integer is refused.
        const auto days = logic::intOf(value);
        if (!days || *days < 0 || *days > 366)
            throw HttpError(400, QStringLiteral("提前提醒的天数应在 0 到 366 之间"));
    }
}

// Checks a task record (after defaults or the merge of an edit).
void checkTask(Json &task, const Json *changed = nullptr)
{
    // The title is checked without touched(), so an edit that does not send it still needs a valid
    // title in the merged row. Trimming comes first, so surrounding spaces neither count towards
    // the 200 nor get stored.
    const QString title = requiredText(task, "title", QStringLiteral("任务标题")).trimmed();
    checkLength(title, 200, QStringLiteral("任务标题"));
    task["title"] = title.toStdString();
    if (touched(changed, "description"))
        if (auto description = optText(task, "description"))
            checkLength(*description, 5000, QStringLiteral("任务描述"));
    if (touched(changed, "notes"))
        if (auto notes = optText(task, "notes"))
            checkLength(*notes, 5000, QStringLiteral("备注"));
    normalizeEnums(task, changed);
    // Sending either date checks both, because the new one has to fit the stored other. With a
    // stored start of 2025-03-10, an edit sending only an end of 2025-03-05 is refused; equal
    // dates pass.
    if (touched(changed, "start_date") || touched(changed, "end_date")) {
        const auto start = bodyDate(task, "start_date", QStringLiteral("开始日期"));
        const auto end = bodyDate(task, "end_date", QStringLiteral("截止日期"));
        if (start && end && *start > *end)
            throw HttpError(400, QStringLiteral("开始日期不能晚于截止日期"));
    }
    if (touched(changed, "recurrence_interval"))
        if (auto interval = optInt(task, "recurrence_interval"); interval && (*interval < 1 || *interval > 1000))
            throw HttpError(400, QStringLiteral("重复间隔应在 1 到 1000 之间"));
    if (touched(changed, "lunar_month"))
        if (auto month = optInt(task, "lunar_month"); month && (*month < 1 || *month > 12))
            throw HttpError(400, QStringLiteral("农历月份应在 1 到 12 之间"));
    if (touched(changed, "lunar_day"))
        if (auto day = optInt(task, "lunar_day"); day && (*day < 1 || *day > 30))
            throw HttpError(400, QStringLiteral("农历日期应在 1 到 30 之间"));
    if (auto budget = task.find("budget_amount");
        touched(changed, "budget_amount") && budget != task.end() && !budget->is_null()) {
        // is_number() insists on a JSON number, so an amount sent as the text "12.5" is refused
        // whatever numberOf() makes of it. Zero is a valid budget, and null passes as no budget.
        const auto amount = logic::numberOf(*budget);
        if (!budget->is_number() || !amount || *amount < 0)
            throw HttpError(400, QStringLiteral("预算金额必须是不小于 0 的数字"));
    }
    if (touched(changed, "reminder"))
        checkReminder(task);
}

// Runs before checkTask() on a create, so the defaults go through the same checks as sent values.
void applyCreateDefaults(Json &task)
{
    // An explicit null counts as absent. contains() has to come first: operator[] on a missing key
    // would add a null member to the task.
    auto absent = [&](const char *key) { return !task.contains(key) || task[key].is_null(); };
    if (absent("status"))
        task["status"] = "pending";
    if (absent("priority")) {
        // One of importance and urgency is enough to derive the priority from the task's quadrant;
        // with neither, it is "medium".
        const bool known = !absent("importance") || !absent("urgency");
        task["priority"] = known ? logic::quadrantPriority(logic::quadrantIndex(task)) : "medium";
    }
    if (absent("is_all_day"))
        task["is_all_day"] = true;
    if (absent("is_recurring"))
        task["is_recurring"] = false;
    if (absent("recurrence_interval"))
        task["recurrence_interval"] = 1;
    if (absent("calendar_type"))
        task["calendar_type"] = "solar";
    // Keeps the list in step with the single person: a `person_id` of "p1" gives ["p1"], no person
    // gives an empty list. A list that was sent, even an empty one, is left alone.
    if (absent("person_ids")) {
        task["person_ids"] = Json::array();
        if (auto person = optText(task, "person_id"); person && !person->isEmpty())
            task["person_ids"].push_back(person->toStdString());
    }
}

// While the person and date tests decide, tasks are read in pages: the
// first at least as large as skip + limit (that many rows are read anyway),
// each next one twice as large, within these bounds. Each page is a sorted
// query over the user's tasks, so few pages matter more than small ones.
constexpr qint64 kSmallestListPage = 500;
constexpr qint64 kLargestListPage = 8000;

// Answers one window of the user's tasks. Status and priority are settled by the database; a
// person or date filter needs matches() on each row, so skip and limit are then counted here
// instead of in the query.
Response listTasks(Request &request)
{
    const qint64 skip = request.queryInt(QStringLiteral("skip"), 0, 0, 10000000);
    const qint64 limit = request.queryInt(QStringLiteral("limit"), 100, 1, 1000);
    TaskListFilter filter;
    filter.from = queryDate(request, QStringLiteral("start_date"), QStringLiteral("开始日期"));
    filter.to = queryDate(request, QStringLiteral("end_date"), QStringLiteral("结束日期"));
    checkRange(filter.from, filter.to);

    // A key sent without a value filters nothing.
    filter.status = request.queryValue(QStringLiteral("status")).trimmed().toLower();
    if (!filter.status.isEmpty() && !kStatuses.contains(filter.status))
        throw HttpError(400, QStringLiteral("任务状态不正确"));
    filter.priority = request.queryValue(QStringLiteral("priority")).trimmed().toLower();
    if (!filter.priority.isEmpty() && !kPriorities.contains(filter.priority))
        throw HttpError(400, QStringLiteral("优先级不正确"));
    filter.personId = request.queryValue(QStringLiteral("person_id")).trimmed();

    const TaskListFilter::Sql sql = filter.sql();
    RecordStore store(request.database(), tasks());
    // The CASE puts tasks without an end date last, whichever way the database sorts NULL. The
    // closing `id` breaks ties, so the order is the same for each query and consecutive pages
    // neither repeat nor miss a row.
    const QString order = QStringLiteral("CASE WHEN end_date IS NULL THEN 1 ELSE 0 END, end_date, created_at, id");
    Json list = Json::array();
    // With only status and priority set, the WHERE text selects exactly the answer's rows, so the
    // database can apply limit and skip itself.
    if (filter.sqlIsExact()) {
        for (const Json &task : store.select(request.userId(), sql.where, sql.args, order, limit, skip))
            list.push_back(withReminder(task));
        return Response::json(list);
    }
    // The database hands out a superset in pages, in one read transaction
    // (one snapshot on SQLite), and the exact tests pick from them: a
    // request reads up to where its answer ends and holds one page at a
    // time, however many tasks the user has. Growing pages keep the number
    // of queries small when few rows pass.
    SqlTransaction snapshot(request.database(), SqlTransaction::Mode::Read);
    qint64 passed = 0;
    qint64 offset = 0;
    // With skip 0 and limit 100 the pages hold 500, 1000, 2000, 4000, then 8000 rows, at offsets
    // 0, 500, 1500, 3500 and 7500. The offset must advance by the old page size before that size
    // is doubled.
    for (qint64 page = std::clamp(skip + limit, kSmallestListPage, kLargestListPage);;
         offset += page, page = std::min(page * 2, kLargestListPage)) {
        const std::vector<Json> rows = store.select(request.userId(), sql.where, sql.args, order, page, offset);
        for (const Json &task : rows) {
            // `passed` grows only for rows that match, as the || stops before it otherwise. With
            // skip 2, the first two matches see 0 and 1 and are dropped; the third sees 2 and is
            // listed.
            if (!filter.matches(task) || passed++ < skip)
                continue;
            list.push_back(withReminder(task));
            if (qint64(list.size()) >= limit)
                break;
        }
        // The break above leaves only the inner loop, so the limit is tested again. A page shorter
        // than asked for was the last; if the rows end exactly on a page boundary, one more query
        // returns none and ends the loop.
        if (qint64(list.size()) >= limit || qint64(rows.size()) < page)
            break;
    }
    snapshot.commit();
    return Response::json(list);
}

// Create, edit and repeat answer through this after their write, so the client sees the row as
// stored rather than the body it sent.
Json storedTask(Request &request, const QString &id)
{
    auto task = RecordStore(request.database(), tasks()).find(request.userId(), id);
    if (!task)
        throw notFound();
    return withReminder(*task);
}

Response getTask(Request &request)
{
    return Response::json(storedTask(request, request.param(0)));
}

Response createTask(Request &request)
{
    const Json body = request.jsonObject();
    Json task = tableFields(tasks(), body);
    applyCreateDefaults(task);
    checkTask(task);
    // Defaults, checks and conversion all come before the UserWrite, so a refused body never opens
    // a write.
    const FieldValues values = RecordCodec::fieldValues(tasks(), task);
    UserWrite write(request.database(), request.userId());
    const RouteSupport::CreateId created = RouteSupport::createId(request, tasks(), body);
    // When the id is already held, the sent values are dropped and the stored row is the answer,
    // so a repeated create does not overwrite later edits.
    if (!created.existing) {
        RecordStore(request.database(), tasks()).insert(request.userId(), created.id, values, true,
                                                        write.clock().next(tasks()));
    }
    write.commit();
    // storedTask() throws a 404 when its lookup finds no row, so a row that is no longer active is
    // answered from `existing` directly.
    if (created.existing && !logic::isActive(*created.existing))
        return Response::json(withReminder(*created.existing)); // created before and deleted since
    return Response::json(storedTask(request, created.id));
}

Response updateTask(Request &request)
{
    const Json fields = tableFields(tasks(), request.jsonObject());
    const QString id = request.param(0);
    // `fields` serves twice: as the values laid over the stored row, and as the list of members
    // checkTask() should look at. An edit sending only "notes" has just the title and the notes
    // checked.
    updateOwnRecord(request, tasks(), id, fields, notFound(), [&](Json &merged) { checkTask(merged, &fields); });
    return Response::json(storedTask(request, id));
}

Response deleteTask(Request &request)
{
    const QString id = request.param(0);
    softDeleteOwnRecord(request, tasks(), id, notFound());
    return Response::json(deletedAnswer(id));
}

Response quadrants(Request &request)
{
    std::vector<Json> list = RecordStore(request.database(), tasks()).select(request.userId());
    // The reminder is added before grouping, so buildQuadrants() works on tasks that already carry
    // it.
    for (Json &task : list)
        task = withReminder(task);
    return Response::json(logic::buildQuadrants(list, today(), userZone()));
}

// A recurring task moves to its next occurrence and stays open; any other
// task is completed.
Response repeatTask(Request &request)
{
    const QString id = request.param(0);
    // Opened before the row is read, so finding the task, working out its next date and storing it
    // belong to one write. Otherwise two repeats at once could both start from the same
    // occurrence.
    UserWrite write(request.database(), request.userId());
    RecordStore store(request.database(), tasks());
    auto existing = store.find(request.userId(), id);
    if (!existing)
        throw notFound();
    const logic::RepeatOutcome outcome = logic::repeatTask(*existing, today());
    // Thrown before anything is stored, so a task whose next date cannot be found stays as it was.
    if (outcome.recurring && !outcome.nextDate)
        throw HttpError(400, QStringLiteral("无法计算下一次重复的日期"));
    // fieldValues() gets the whole row: members named in the outcome's changes are replaced, the
    // others keep their stored values.
    Json merged = *existing;
    for (const auto &[key, value] : outcome.changes.items())
        merged[key] = value;
    store.update(request.userId(), id, RecordCodec::fieldValues(tasks(), merged), true,
                 write.clock().next(tasks()));
    write.commit();
    return Response::json(storedTask(request, id));
}

Response lunarToSolar(Request &request)
{
    const logic::LunarAnswer answer = logic::lunarToSolarAnswer(
        request.queryValue(QStringLiteral("year")), request.queryValue(QStringLiteral("month")),
        request.queryValue(QStringLiteral("day")), request.queryValue(QStringLiteral("leap")));
    // The query values are passed on as raw text; a non-empty error from the conversion becomes
    // the detail of the 400.
    if (!answer.error.isEmpty())
        throw HttpError(400, answer.error);
    return Response::json(answer.body);
}

} // namespace

void addTaskRoutes(Router &router)
{
    router.get(QStringLiteral("/tasks"), listTasks);
    router.post(QStringLiteral("/tasks"), createTask);
    router.get(QStringLiteral("/tasks/quadrants"), quadrants);
    // Sign-in is optional because the handler uses only query values, neither the user id nor the
    // database.
    router.get(QStringLiteral("/tasks/lunar-to-solar"), lunarToSolar, {Access::OptionalUser, kSignInBodyLimit, {}});
    router.get(QStringLiteral("/tasks/{id}"), getTask);
    router.put(QStringLiteral("/tasks/{id}"), updateTask);
    router.del(QStringLiteral("/tasks/{id}"), deleteTask);
    router.post(QStringLiteral("/tasks/{id}/repeat"), repeatTask);
}

} // namespace srv::Routes
