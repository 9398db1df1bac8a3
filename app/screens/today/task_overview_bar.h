#pragma once

#include "screens/today/task_list_logic.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class SegmentedSelector;
class StatChip;

// The overview of the task list: the counters "待办", "进行中" and
// "已完成", "完成率 N%" with a thin bar filled to it, and the four-way
// status choice ("全部", "待办", "进行中", "已完成").
class TaskOverviewBar : public QWidget {
    Q_OBJECT
public:
    explicit TaskOverviewBar(QWidget *parent = nullptr);

    void setCounts(const TaskListLogic::Counts &counts);
    // "" (all), "pending", "in_progress" or "completed".
    QString status() const;
    void setStatus(const QString &status);
    QString rateText() const;
    SegmentedSelector *choice() const { return m_choice; }

    static QString rateText(double rate);

signals:
    void statusChanged(const QString &status);

private:
    StatChip *m_pending;
    StatChip *m_inProgress;
    StatChip *m_completed;
    QLabel *m_rate;
    QProgressBar *m_bar;
    SegmentedSelector *m_choice;
};
