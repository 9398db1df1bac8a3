#pragma once

#include "models/task.h"
#include "models/transaction.h"
#include "screens/today/task_list_logic.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>

// The today screen's rules, free of widgets: the greeting, the date
// header, the persons of the day, reading the service's quadrant view, and
// building that view from the local copy when the service cannot be asked.
namespace TodayLogic {

// Before 6 "夜深了", before 12 "早上好", from 18 "晚上好", else "下午好".
QString greeting(const QTime &time);
// "3月5日" (no leading zeros).
QString dateTitle(const QDate &date);
// "2024 · 周二".
QString dateSubtitle(const QDate &date);

// The ids of the persons that tasks due today (end_date, else start_date)
// and transactions dated today name (person_ids, then person_id), without
// repeats, in first-seen order.
QStringList personIdsOfDay(const QList<Task> &tasks, const QList<Transaction> &transactions, const QDate &today);
// Whether a service date or time falls on `day` (local time). A date
// ("2024-03-05") or a local time without a zone ("2024-03-05T09:00:00",
// "2024-03-05 09:00") is read from its text, without a time conversion; a
// time with a zone is converted to local time first.
bool onDay(const Json &value, const QDate &day);
// "今天和这 N 个人有关：" and the found names joined with "、"; empty when
// no id is found.
QString personsLine(const QStringList &ids, const TaskListLogic::PersonNames &names);

// The tasks under a quadrant key of the service's `quadrants` object: an
// object's "tasks" list, or a bare list; anything else gives none. Order
// as given.
QList<Task> quadrantTasks(const Json &quadrants, const QString &key);

// The service's rule, for the local copy: active tasks that are open, or
// completed today (by updated_at, local time), grouped by importance and
// urgency (absent importance counts as important), dated ones first by due
// date, ties in list order. Returns a `quadrants` object.
// The rows are taken over (normalised and moved into the result).
Json buildQuadrants(QList<Json> rows, const QDate &today);

// The tasks of each quadrant by its index (0-3, as taskQuadrant numbers
// them), read as quadrantTasks reads them: what the cards show.
using QuadrantLists = std::array<QList<Task>, 4>;
QuadrantLists quadrantLists(const Json &quadrants);
// The same, taking the tasks over from `quadrants` instead of copying them
// (thousands of tasks for a heavy user); `quadrants` is left emptied.
QuadrantLists quadrantLists(Json &&quadrants);

// The statuses of every task with `id` in the quadrants set to `status`;
// false when none has that id.
bool setStatus(QuadrantLists &lists, const QString &id, const QString &status);
// The task with `id` in any quadrant, or none.
std::optional<Task> findTask(const QuadrantLists &lists, const QString &id);

} // namespace TodayLogic
