#pragma once

#include "models/task.h"
#include "screens/today/task_list_logic.h"

#include <QAbstractListModel>
#include <QDate>
#include <QList>

#include <vector>

// The cards of the task list: the tasks that pass the status filter and the
// search, highest score first. Scores, due texts, names and search keys are
// computed once per setTasks (today read once there); setFilter only picks
// and orders rows from them.
class TaskListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        TitleRole = Qt::UserRole + 1,
        DueTextRole,
        DueColorRole,
        NamesRole,
        OverdueDaysRole, // > 0: the overdue tag is shown
        CompletedRole,
        RecurringRole,
        BarColorRole,    // priority colour, light grey when completed
        TaskIdRole,
    };

    explicit TaskListModel(QObject *parent = nullptr);

    void setTasks(const QList<Task> &tasks, const TaskListLogic::PersonNames &names, const QDate &today);
    // Status value or empty for all; the search text as typed.
    void setFilter(const QString &status, const QString &search);

    const QList<Task> &tasks() const { return m_tasks; }
    const Task &taskAt(int row) const { return m_tasks[m_rows[size_t(row)]]; }
    const TaskListLogic::RowInfo &infoAt(int row) const { return m_info[size_t(m_rows[size_t(row)])]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Task> m_tasks;
    std::vector<TaskListLogic::RowInfo> m_info;
    std::vector<int> m_rows;
    QString m_status;
    QString m_search;
};
