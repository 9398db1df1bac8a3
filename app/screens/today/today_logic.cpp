/*
 * Turns task and transaction records into what the today screen shows, working on JSON without any
 * widgets. Dates pass through dateOf, which decides what counts as today for both the persons line
 * and the quadrants. Quadrant data takes one shape, an object keyed by quadrant: buildQuadrants
 * produces it from local rows, and quadrantLists reads it into four task lists. setStatus and
 * findTask then work on those lists by task id. Missing or malformed fields lead to a default or a
 * skipped entry.
 */
#include "screens/today/today_logic.h"

#include "models/json.h"
#include "utils/task_meta.h"
#include "utils/zh_date_format.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace TodayLogic {

namespace {

// A text whose first ten characters are its local day: a bare date, or a
// date and time with no zone after it.
bool dayIsPrefix(const std::string &text)
{
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return false;
    if (text.size() == 10)
        return true;
    if (text[10] != 'T' && text[10] != ' ')
        return false;
    // The search starts at 11, past the dashes of the date itself, so a later '-' can only belong
    // to a zone offset. "2024-03-05T09:00:00" passes; "2024-03-05T09:00:00-05:00" does not and is
    // converted.
    return text.find_first_of("Zz+-", 11) == std::string::npos;
}

// The local day of a service date or time. Dates and zone-less times are
// read from their text (no time conversion: thousands of rows are read per
// load); a time with a zone is converted to local time.
std::optional<QDate> dateOf(const Json &value)
{
    if (value.is_string()) {
        const std::string &text = value.get_ref<const std::string &>();
        if (dayIsPrefix(text)) {
            const QDate day = QDate::fromString(QLatin1String(text.data(), 10), Qt::ISODate);
            // Text with the right shape but no real day, such as "2024-02-30", falls through to
            // jDate.
            if (day.isValid())
                return day;
        }
    }
    const std::optional<QDateTime> time = jDate(value);
    if (!time || !time->isValid())
        return std::nullopt;
    return time->toLocalTime().date();
}

// A missing key, or an object that is none, gives a reference to one shared null, so callers need
// no checks and nothing is inserted. The reference otherwise points into the object and lives no
// longer than it.
const Json &member(const Json &object, const char *key)
{
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

// Adds to ids in place, so one list gathers the persons of many records. With person_ids "a", "b"
// and person_id "b", the result is "a", "b".
void collect(const Json &record, QStringList &ids)
{
    const Json &list = member(record, "person_ids");
    if (list.is_array()) {
        for (const Json &id : list) {
            const QString text = jStr(id);
            if (!text.isEmpty() && !ids.contains(text))
                ids << text;
        }
    }
    const QString main = jStr(member(record, "person_id"));
    if (!main.isEmpty() && !ids.contains(main))
        ids << main;
}

} // namespace

QString greeting(const QTime &time)
{
    const int hour = time.hour();
    // An invalid QTime has hour -1 and so ends up here too.
    if (hour < 6)
        return QStringLiteral("夜深了");
    if (hour < 12)
        return QStringLiteral("早上好");
    if (hour >= 18)
        return QStringLiteral("晚上好");
    return QStringLiteral("下午好");
}

QString dateTitle(const QDate &date)
{
    return QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
}

QString dateSubtitle(const QDate &date)
{
    const QString header = zhDateHeader(date);
    // Takes the part after the last space of the header, so it relies on zhDateHeader putting the
    // weekday there.
    const QString weekday = header.section(QLatin1Char(' '), -1);
    return QString::number(date.year()) + QStringLiteral(" · ") + weekday;
}

bool onDay(const Json &value, const QDate &day)
{
    const std::optional<QDate> date = dateOf(value);
    // A value that cannot be read as a date falls on no day.
    return date && *date == day;
}

QStringList personIdsOfDay(const QList<Task> &tasks, const QList<Transaction> &transactions, const QDate &today)
{
    QStringList ids;
    for (const Task &task : tasks) {
        // start_date is asked only when end_date gives no day. A task running from the 5th to the
        // 8th therefore counts on the 8th, not on the 5th.
        std::optional<QDate> due = dateOf(task.value("end_date"));
        if (!due)
            due = dateOf(task.value("start_date"));
        if (due && *due == today)
            collect(task.map(), ids);
    }
    for (const Transaction &transaction : transactions) {
        if (onDay(transaction.value("date"), today))
            collect(transaction.map(), ids);
    }
    return ids;
}

QString personsLine(const QStringList &ids, const TaskListLogic::PersonNames &names)
{
    QStringList found;
    for (const QString &id : ids) {
        // Ids without a known name are left out of the count as well: three ids with two names
        // found give "2 个人".
        const auto it = names.constFind(id);
        if (it != names.constEnd())
            found << *it;
    }
    if (found.isEmpty())
        return {};
    return QStringLiteral("今天和这 %1 个人有关：").arg(found.size()) + found.join(QStringLiteral("、"));
}

namespace {

// The list under `key`: an object's "tasks" list or a bare list; none
// for anything else.
template<typename J>
J *taskListUnder(J &quadrants, const char *key)
{
    // J is deduced as Json or const Json, so the same lookup serves the reader that copies and the
    // one that moves tasks out.
    if (!quadrants.is_object())
        return nullptr;
    const auto it = quadrants.find(key);
    if (it == quadrants.end())
        return nullptr;
    J &value = *it;
    if (value.is_array())
        return &value;
    if (!value.is_object())
        return nullptr;
    const auto tasks = value.find("tasks");
    return tasks != value.end() && tasks->is_array() ? &*tasks : nullptr;
}

} // namespace

QList<Task> quadrantTasks(const Json &quadrants, const QString &key)
{
    QList<Task> out;
    const Json *list = taskListUnder(quadrants, key.toUtf8().constData());
    if (!list)
        return out;
    out.reserve(qsizetype(list->size()));
    for (const Json &item : *list)
        out.append(Task(item));
    return out;
}

QuadrantLists quadrantLists(const Json &quadrants)
{
    QuadrantLists lists;
    for (int i = 0; i < 4; ++i)
        lists[std::size_t(i)] = quadrantTasks(quadrants, taskQuadrant(i).key);
    return lists;
}

QuadrantLists quadrantLists(Json &&quadrants)
{
    QuadrantLists lists;
    for (int i = 0; i < 4; ++i) {
        Json *list = taskListUnder(quadrants, taskQuadrant(i).key.toUtf8().constData());
        if (!list)
            continue;
        QList<Task> &out = lists[std::size_t(i)];
        out.reserve(qsizetype(list->size()));
        // Each item is left moved-from, which is why the array is then replaced by an empty one;
        // the keys of the quadrants stay.
        for (Json &item : *list)
            out.append(recordTakingOver<Task>(std::move(item)));
        *list = Json::array();
    }
    return lists;
}

Json buildQuadrants(QList<Json> rows, const QDate &today)
{
    // Small entries are sorted in place of whole JSON rows. They point into rows, so rows must not
    // be resized before the tasks are moved out below.
    struct Entry {
        std::optional<QDate> due;
        int position;
        Json *task;
    };
    std::array<std::vector<Entry>, 4> groups;
    int position = 0;
    for (Json &row : rows) {
        ++position;
        const Json &active = member(row, "is_active");
        if (!jBool(active, true))
            continue;
        const TaskStatus status = TaskStatus::fromValue(member(row, "status"));
        if (status == TaskStatus::cancelled)
            continue;
        if (status == TaskStatus::completed) {
            const std::optional<QDate> done = dateOf(member(row, "updated_at"));
            // Without a readable updated_at a completed task cannot be placed on today and is
            // dropped.
            if (!done || *done != today)
                continue;
        }
        const QString importance = jStr(member(row, "importance"));
        const QString urgency = jStr(member(row, "urgency"));
        // Only an empty importance is replaced; urgency is passed on as it stands.
        const int index = taskQuadrantIndex(importance.isEmpty() ? QStringLiteral("important") : importance, urgency);
        std::optional<QDate> due = dateOf(member(row, "end_date"));
        groups[size_t(index)].push_back({due, position, &row});
    }
    Json quadrants = Json::object();
    for (int i = 0; i < 4; ++i) {
        auto &entries = groups[size_t(i)];
        // Two undated entries compare as equal, and the stable sort keeps them in list order. Due
        // dates of none, the 8th, none and the 5th come out as the 5th, the 8th, none, none.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            if (a.due.has_value() != b.due.has_value())
                return a.due.has_value();
            return a.due && *a.due < *b.due;
        });
        Json tasks = Json::array();
        // Reserves on the underlying array, so that the pushes below do not reallocate it.
        tasks.get_ref<Json::array_t &>().reserve(entries.size());
        for (const Entry &e : entries) {
            // Done only here, so rows filtered out above cost no normalising. It must precede the
            // move, which empties the row.
            normalizeEnumFieldsInPlace(*e.task);
            tasks.push_back(std::move(*e.task));
        }
        Json quadrant = Json::object();
        quadrant["tasks"] = std::move(tasks);
        // Written for each of the four quadrants, so one without tasks still has its key with an
        // empty list.
        quadrants[taskQuadrant(i).key.toStdString()] = std::move(quadrant);
    }
    return quadrants;
}

bool setStatus(QuadrantLists &lists, const QString &id, const QString &status)
{
    bool found = false;
    for (QList<Task> &list : lists) {
        // Only a list holding the task is written to (a write makes the
        // list its own copy when the cards share it).
        for (qsizetype i = 0; i < list.size(); ++i) {
            // as_const picks the reading operator[]; the plain one would detach a shared list at
            // the first comparison. The loop goes on after a match, so a task present in two
            // quadrants changes in both.
            if (std::as_const(list)[i].id() == id) {
                list[i].set("status", status.toStdString());
                found = true;
            }
        }
    }
    return found;
}

std::optional<Task> findTask(const QuadrantLists &lists, const QString &id)
{
    for (const QList<Task> &list : lists) {
        for (const Task &task : list) {
            // The first match in quadrant order wins. The caller gets a Task of its own, so a
            // change to it does not reach the lists; setStatus does that.
            if (task.id() == id)
                return task;
        }
    }
    return std::nullopt;
}

} // namespace TodayLogic
