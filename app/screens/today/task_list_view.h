#pragma once

#include "controls/swipe_list_view.h"

#include <QPoint>

class TaskListDelegate;
class TaskListModel;

// The task list: a SwipeListView (swipe and context-menu actions "修改" and
// "删除", pull to refresh, F5, keyboard) over TaskListModel, painted by
// TaskListDelegate. A click on a card's check box, or Space on the current
// card, asks to toggle that task instead of opening it.
class TaskListView : public SwipeListView {
    Q_OBJECT
public:
    explicit TaskListView(TaskListModel *model, QWidget *parent = nullptr);

    TaskListDelegate *delegate() const { return m_delegate; }
    TaskListModel *taskModel() const { return m_model; }
    // The check box of `row` in view coordinates (tests, hit-testing).
    QRect checkRect(int row) const;

signals:
    void toggleRequested(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TaskListModel *m_model;
    TaskListDelegate *m_delegate;
    QPoint m_pressPos;
    int m_checkRow = -1;
};
