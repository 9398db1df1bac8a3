/*
 * Turns tasks into the values a card shows and decides which cards appear and in what order.
 * rowInfo runs the per-task rules (score, due text, due state, names) once and keeps the results
 * in task order; visibleRows then filters and sorts by index over them without touching the tasks
 * again. The day count from daysToDue feeds both the score and the due state, so order and colour
 * rest on the same date. The current day is passed in, which keeps the results repeatable.
 */
#include "screens/today/task_list_logic.h"

#include "models/json.h"

#include <QSet>

#include <algorithm>

namespace TaskListLogic {

namespace {

// Drops the time of day, so a task whose due time has already passed today still counts as 0 days
// away, not as overdue.
std::optional<QDate> readDate(const Json &value)
{
    const std::optional<QDateTime> time = jDate(value);
    if (!time || !time->isValid())
        return std::nullopt;
    return time->date();
}

} // namespace

std::optional<int> daysToDue(const Task &task, const QDate &today)
{
    const std::optional<QDate> end = readDate(task.value("end_date"));
    if (!end)
        return std::nullopt;
    return int(today.daysTo(*end));
}

int score(const Task &task, const QDate &today)
{
    // Checked before any date, so a finished task stays below an undated open one, which scores at
    // least 20, even if its due date is long past.
    const TaskStatus status = task.status();
    if (status == TaskStatus::completed || status == TaskStatus::cancelled)
        return -1000;
    const QString priority = jStr(task.value("priority"));
    const int base = priority == u"high" ? 100 : priority == u"medium" ? 50 : 20;
    const std::optional<int> d = daysToDue(task, today);
    if (!d)
        return base;
    // The day count is negative here, so a longer delay scores slightly lower: high priority 3
    // days late gives 100 + 2000 - 3 = 2097, and 10 days late 2090.
    if (*d < 0)
        return base + 2000 + *d;
    if (*d == 0)
        return base + 1500;
    // Priority outweighs the days within this band: high in 7 days gives 1100, low in 1 day gives
    // 20 + 1000 + 6 = 1026.
    if (*d <= 7)
        return base + 1000 + (7 - *d);
    return base + 500;
}

QString dueText(const Task &task)
{
    std::optional<QDate> date = readDate(task.value("end_date"));
    // The start date is for display alone. daysToDue reads just end_date, so a task with no end
    // date shows a date but stays Plain.
    if (!date)
        date = readDate(task.value("start_date"));
    if (!date)
        return {};
    QString text = date->toString(QStringLiteral("yyyy-MM-dd"));
    const std::optional<QString> endTime = task.endTime();
    // Keeps the first five characters, so "09:30:00" is shown as "09:30".
    if (!task.isAllDay() && endTime && !endTime->isEmpty())
        text += QLatin1Char(' ') + endTime->left(5);
    return text;
}

DueState dueState(const std::optional<int> &days)
{
    if (!days)
        return DueState::Plain;
    if (*days < 0)
        return DueState::Overdue;
    return *days == 0 ? DueState::Today : DueState::Plain;
}

QColor dueColor(DueState state)
{
    switch (state) {
    case DueState::Overdue: return QColor(0xE5, 0x39, 0x35);
    case DueState::Today: return QColor(0xFF, 0xB7, 0x4D);
    case DueState::Plain: break;
    }
    return QColor(0x8A, 0x90, 0x99);
}

QString overdueTag(int days)
{
    return QStringLiteral("逾期 %1 天").arg(days);
}

QString personNamesText(const Task &task, const PersonNames &names)
{
    QStringList ids;
    for (const QString &id : task.personIds()) {
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    const QString main = jStr(task.value("person_id"));
    if (!main.isEmpty() && !ids.contains(main))
        ids << main;
    if (ids.isEmpty())
        return {};
    QStringList found;
    bool missing = false;
    // Tells "known but with an empty name" apart from "no id known"; the list of names alone would
    // be empty in both cases.
    bool anyFound = false;
    for (const QString &id : ids) {
        const auto it = names.constFind(id);
        if (it == names.constEnd()) {
            missing = true;
            continue;
        }
        anyFound = true;
        if (!it->isEmpty())
            found << *it;
    }
    if (!anyFound)
        return kDeletedPerson;
    // A flag rather than a label per id, so several unknown ids add one entry. With a and c known
    // as A and C and b unknown, the result is "A、C、已删除联系人".
    if (missing)
        found << kDeletedPerson;
    return found.join(QStringLiteral("、"));
}

double Counts::rate() const
{
    const int sum = pending + inProgress + completed;
    // The cast comes before the division; as integers, 3 completed of 4 would give 0 instead of
    // 0.75.
    return sum == 0 ? 0.0 : double(completed) / sum;
}

Counts counts(const QList<Task> &tasks)
{
    Counts c;
    for (const Task &task : tasks) {
        switch (task.status()) {
        case TaskStatus::cancelled: break;
        case TaskStatus::completed: ++c.completed; break;
        case TaskStatus::inProgress: ++c.inProgress; break;
        case TaskStatus::pending: ++c.pending; break;
        }
    }
    return c;
}

// Entry i describes tasks[i]. visibleRows returns these positions, so the order must not change
// and no task may be skipped.
std::vector<RowInfo> rowInfo(const QList<Task> &tasks, const PersonNames &names, const QDate &today)
{
    std::vector<RowInfo> out;
    out.reserve(size_t(tasks.size()));
    for (const Task &task : tasks) {
        RowInfo info;
        const std::optional<int> days = daysToDue(task, today);
        const TaskStatus status = task.status();
        info.score = score(task, today);
        info.dueText = dueText(task);
        info.due = dueState(days);
        // Overdue is returned only for a day count that exists and is negative, so reading it is
        // valid and -3 becomes 3.
        if (info.due == DueState::Overdue && status != TaskStatus::completed)
            info.overdueDays = -*days;
        info.names = personNamesText(task, names);
        // The control character between the parts stops a search from matching across the end of
        // the title and the start of the description.
        info.searchKey = task.title().toLower() + QChar(0x1F) + task.description().toLower() + QChar(0x1F)
                         + info.names.toLower();
        info.status = status.wire();
        out.push_back(std::move(info));
    }
    return out;
}

std::vector<int> visibleRows(const std::vector<RowInfo> &info, const QString &status, const QString &search)
{
    const QString needle = search.trimmed().toLower();
    std::vector<int> rows;
    rows.reserve(info.size());
    for (size_t i = 0; i < info.size(); ++i) {
        if (!status.isEmpty() && info[i].status != status)
            continue;
        if (!needle.isEmpty() && !info[i].searchKey.contains(needle))
            continue;
        rows.push_back(int(i));
    }
    // Sorts indexes, not the entries. Scores 70, 2097, 70 give the order 1, 0, 2: the two equal
    // ones keep their places.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](int a, int b) { return info[size_t(a)].score > info[size_t(b)].score; });
    return rows;
}

} // namespace TaskListLogic
