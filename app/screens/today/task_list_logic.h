#pragma once

#include "models/task.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The rules of the task list, free of widgets: the score that orders the
// cards, the due text and its colour, the overdue tag, the names of the
// linked persons, the overview counters and the filter. Everything that
// depends on a task alone is computed once per list change (rowInfo); a
// keystroke only runs visibleRows over those results.
namespace TaskListLogic {

// Id -> name of every person of the user (the local copy, not one page).
using PersonNames = QHash<QString, QString>;

inline const QString kDeletedPerson = QStringLiteral("已删除联系人");

// Whole calendar days from `today` to the task's end_date (negative when
// overdue); none when end_date is absent or unreadable.
std::optional<int> daysToDue(const Task &task, const QDate &today);

// -1000 for completed or cancelled tasks; otherwise 100/50/20 by priority
// (high/medium/other) plus, with a readable end_date d days away:
// overdue 2000 + d, today 1500, within a week 1000 + (7 - d), later 500.
int score(const Task &task, const QDate &today);

// end_date, else start_date, as "yyyy-MM-dd", followed by " HH:mm" of
// end_time when the task is not all-day; empty without a date.
QString dueText(const Task &task);

enum class DueState { Plain, Today, Overdue };
DueState dueState(const std::optional<int> &days);
QColor dueColor(DueState state);
// "逾期 N 天".
QString overdueTag(int days);

// The linked persons' names joined with "、": ids from person_ids (empty
// skipped) then person_id, without repeats; "已删除联系人" once at the end
// for ids not in `names`, alone when none is found; empty without ids or
// when only empty names are found.
QString personNamesText(const Task &task, const PersonNames &names);

struct Counts {
    int pending = 0;
    int inProgress = 0;
    int completed = 0;
    // completed / (pending + inProgress + completed), 0 when nothing counts.
    double rate() const;
};
// Over every task held: cancelled left out, other statuses than in_progress
// and completed count as pending.
Counts counts(const QList<Task> &tasks);

// What a card shows and what the filter reads, per task.
struct RowInfo {
    int score = 0;
    QString dueText;
    DueState due = DueState::Plain;
    int overdueDays = 0;       // > 0 only for an open overdue task
    QString names;
    QString searchKey;         // lower-cased title, description and names
    QString status;            // the status value
};
std::vector<RowInfo> rowInfo(const QList<Task> &tasks, const PersonNames &names, const QDate &today);

// Indexes of the tasks that pass the status filter (empty: all) and the
// search text (trimmed and lower-cased here), highest score first; equal
// scores keep list order.
std::vector<int> visibleRows(const std::vector<RowInfo> &info, const QString &status, const QString &search);

} // namespace TaskListLogic
