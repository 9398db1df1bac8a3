/*
 * Serves the filtered and sorted tasks to the view. It holds the tasks, one RowInfo per task and
 * the list of visible indexes; setTasks rebuilds all three, while setFilter recomputes the indexes
 * alone from the stored info. Both work inside a model reset, so the view does not read rows that
 * no longer match the data.
 */
#include "screens/today/task_list_model.h"

#include "utils/task_meta.h"

#include <QColor>

TaskListModel::TaskListModel(QObject *parent) : QAbstractListModel(parent) {}

void TaskListModel::setTasks(const QList<Task> &tasks, const TaskListLogic::PersonNames &names,
                             const QDate &today)
{
    // The indexes point into the tasks and the info, so all three change within one reset. The
    // current filter is kept and applied to the new list. Overdue days stay relative to the
    // `today` given here until the next call.
    beginResetModel();
    m_tasks = tasks;
    m_info = TaskListLogic::rowInfo(m_tasks, names, today);
    m_rows = TaskListLogic::visibleRows(m_info, m_status, m_search);
    endResetModel();
}

void TaskListModel::setFilter(const QString &status, const QString &search)
{
    // A reset makes a view drop its selection and current item, so an unchanged filter must not
    // cause one.
    if (status == m_status && search == m_search)
        return;
    beginResetModel();
    m_status = status;
    m_search = search;
    m_rows = TaskListLogic::visibleRows(m_info, m_status, m_search);
    endResetModel();
}

int TaskListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent yields zero.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Task &task = taskAt(index.row());
    const TaskListLogic::RowInfo &info = infoAt(index.row());
    const bool completed = task.status() == TaskStatus::completed;
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return task.title();
    case DueTextRole: return info.dueText;
    case DueColorRole:
        // The stored due state ignores completion, so a completed task's late date is turned back
        // to the plain colour here.
        return TaskListLogic::dueColor(completed ? TaskListLogic::DueState::Plain : info.due);
    case NamesRole: return info.names;
    case OverdueDaysRole: return info.overdueDays;
    case CompletedRole: return completed;
    case RecurringRole: return task.isRecurring();
    case BarColorRole:
        return completed ? QColor(0xD5, 0xD8, 0xDD) : taskPriorityColor(jStr(task.value("priority")));
    case TaskIdRole: return jStr(task.value("id"));
    case Qt::AccessibleTextRole: {
        // Speaks what the card shows by colour, icon or strike-out, such as completion and
        // repetition. Parts that are absent are left out, so no empty pauses are read.
        QStringList parts{task.title(), completed ? QStringLiteral("已完成") : taskStatusLabel(info.status)};
        if (task.isRecurring())
            parts << QStringLiteral("重复");
        if (!info.dueText.isEmpty())
            parts << QStringLiteral("截止 ") + info.dueText;
        if (info.overdueDays > 0)
            parts << TaskListLogic::overdueTag(info.overdueDays);
        if (!info.names.isEmpty())
            parts << info.names;
        return parts.join(QStringLiteral("，"));
    }
    default: return {};
    }
}
