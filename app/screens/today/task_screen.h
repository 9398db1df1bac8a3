#pragma once

#include "models/task.h"
#include "screens/today/task_list_logic.h"

#include <QCoroTask>
#include <QSet>
#include <QWidget>

class AppContext;
class EmptyState;
class FloatingButton;
class OfflineBanner;
class QLineEdit;
class QStackedWidget;
class TaskListModel;
class TaskListView;
class TaskOverviewBar;

// "任务管理": every task of the user as painted cards in score order, a
// search over titles, descriptions and person names, the overview counters
// and the status choice, the offline banner, swipe and context-menu actions
// "修改"/"删除", the check box that completes a task, and the add button.
// The provider always holds all tasks; the status choice and the search
// only filter what it holds (nothing is asked of the service).
class TaskScreen : public QWidget {
    Q_OBJECT
public:
    enum class Content { Busy, NoMatch, Empty, List };

    static inline const QString kNoMatch = QStringLiteral("没有匹配的任务");
    static inline const QString kEmpty = QStringLiteral("暂无任务，点击右下角 + 新建");

    explicit TaskScreen(AppContext &context, QWidget *parent = nullptr);

    Content content() const { return m_content; }
    TaskListModel *model() const { return m_model; }
    TaskListView *listView() const { return m_view; }
    QLineEdit *searchField() const { return m_search; }
    TaskOverviewBar *overview() const { return m_overview; }
    OfflineBanner *offlineBanner() const { return m_banner; }
    FloatingButton *addButton() const { return m_add; }

    // The actions, as the controls run them.
    QCoro::Task<void> reload();
    QCoro::Task<void> pullToRefresh();
    QCoro::Task<void> toggleComplete(Task task);
    QCoro::Task<void> deleteTask(Task task);
    QCoro::Task<void> openForm(std::optional<Task> task);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onProviderChanged();
    void applyFilter();
    void setContent(Content content);

    AppContext &m_ctx;
    TaskListModel *m_model;
    TaskListView *m_view;
    QLineEdit *m_search;
    TaskOverviewBar *m_overview;
    OfflineBanner *m_banner;
    QStackedWidget *m_area;
    EmptyState *m_noMatch;
    EmptyState *m_empty;
    FloatingButton *m_add;
    Content m_content = Content::Busy;
    TaskListLogic::PersonNames m_names;
    QSet<QString> m_ticking; // ids whose last tick still runs
    bool m_firstShown = false;
};
