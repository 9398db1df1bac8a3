/*
 * Joins the task provider to the widgets of the page and runs the user's actions as coroutines.
 * TaskProvider::changed leads to onProviderChanged, which refills the model, the counters and the
 * banner, and then to applyFilter, which picks the rows and the page of the stack. Typing or
 * choosing a status enters at applyFilter directly, without a load. Ticking, deleting and creating
 * end by loading the tasks again. The widget may be destroyed while a coroutine is suspended, so a
 * QPointer is checked before the screen is used after a wait.
 */
#include "screens/today/task_screen.h"

#include "context/app_context.h"
#include "screens/today/person_names.h"

#include "config/theme.h"
#include "controls/app_dialogs.h"
#include "controls/app_toast.h"
#include "controls/busy_indicator.h"
#include "controls/empty_state.h"
#include "controls/floating_button.h"
#include "controls/offline_banner.h"
#include "controls/page_column.h"
#include "controls/page_stack.h"
#include "controls/page_title_bar.h"
#include "controls/page_width.h"
#include "controls/search_field.h"
#include "providers/person_provider.h"
#include "providers/task_provider.h"
#include "screens/today/task_form_page.h"
#include "screens/today/task_list_model.h"
#include "screens/today/task_list_view.h"
#include "screens/today/task_overview_bar.h"
#include "services/fire_and_forget.h"
#include "services/task_service.h"
#include "utils/api_error.h"
#include "utils/clock.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

TaskScreen::TaskScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_ctx(context)
    , m_model(new TaskListModel(this))
{
    setObjectName(QStringLiteral("taskScreen"));
    QVBoxLayout *column = PageColumn::fill(this);
    column->addWidget(new PageTitleBar(QStringLiteral("任务管理")));

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    PageWidth::apply(body, bodyColumn, {.top = 8, .padded = false});
    bodyColumn->setSpacing(4);
    column->addWidget(body, 1);

    m_search = new SearchField(QStringLiteral("taskSearch"), QStringLiteral("搜索标题、描述、关联人脉..."));
    m_search->setAccessibleName(QStringLiteral("搜索任务"));
    auto *searchBox = new QWidget;
    auto *searchRow = new QVBoxLayout(searchBox);
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(m_search);
    bodyColumn->addWidget(searchBox);

    m_banner = new OfflineBanner([this] { startDetached(reload(), "TaskScreen: retry"); },
                                 TaskProvider::kOfflineNotice);
    m_banner->setObjectName(QStringLiteral("taskOfflineBanner"));
    m_banner->hide();
    bodyColumn->addWidget(m_banner);

    m_overview = new TaskOverviewBar;
    bodyColumn->addWidget(m_overview);

    // The pages must be added in the order of the Content enum (Busy, NoMatch, Empty, List),
    // because setContent uses the enum value as the page index.
    m_area = new QStackedWidget;
    m_area->addWidget(new CenteredBusyPage);
    m_noMatch = new EmptyState(QStringLiteral("search_off"), kNoMatch);
    m_noMatch->setObjectName(QStringLiteral("taskNoMatch"));
    m_area->addWidget(m_noMatch);
    m_empty = new EmptyState(QStringLiteral("task_alt"), kEmpty);
    m_empty->setObjectName(QStringLiteral("taskEmpty"));
    m_area->addWidget(m_empty);
    m_view = new TaskListView(m_model);
    m_area->addWidget(m_view);
    bodyColumn->addWidget(m_area, 1);

    // Its parent is the screen and it joins no layout, so it floats over the list instead of
    // taking space in the column.
    m_add = new FloatingButton({.icon = QStringLiteral("add"), .color = QColor::fromRgba(Theme::kPrimary)},
                               QStringLiteral("新建任务"), this);
    m_add->setObjectName(QStringLiteral("taskAddButton"));
    m_add->setOffset({4, 4});

    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(m_overview, &TaskOverviewBar::statusChanged, this, [this] { applyFilter(); });
    connect(m_add, &FloatingButton::clicked, this, [this] { startDetached(openForm(std::nullopt), "TaskScreen: add"); });
    // A row number holds only at the moment of the signal, since a refresh may reorder the rows.
    // The task is therefore looked up here and copied into the coroutine's parameter, which
    // outlives changes to the model.
    connect(m_view, &SwipeListView::rowActivated, this,
            [this](int row) { startDetached(openForm(m_model->taskAt(row)), "TaskScreen: edit"); });
    connect(m_view, &SwipeListView::editRequested, this,
            [this](int row) { startDetached(openForm(m_model->taskAt(row)), "TaskScreen: edit"); });
    connect(m_view, &SwipeListView::deleteRequested, this,
            [this](int row) { startDetached(deleteTask(m_model->taskAt(row)), "TaskScreen: delete"); });
    connect(m_view, &TaskListView::toggleRequested, this,
            [this](int row) { startDetached(toggleComplete(m_model->taskAt(row)), "TaskScreen: complete"); });
    connect(m_view, &SwipeListView::refreshRequested, this,
            [this] { startDetached(pullToRefresh(), "TaskScreen: pull"); });
    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 acts only while the focus is in this screen or one of its children, so other pages can
    // have their own F5.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, [this] { startDetached(pullToRefresh(), "TaskScreen: F5"); });
    connect(&m_ctx.tasks(), &TaskProvider::changed, this, &TaskScreen::onProviderChanged);
    // Shows what the provider already holds; the load itself waits for the first showEvent.
    onProviderChanged();
}

void TaskScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows, such as coming back from another page, do not load again.
    if (m_firstShown)
        return;
    m_firstShown = true;
    startDetached(reload(), "TaskScreen: first load");
}

void TaskScreen::onProviderChanged()
{
    const TaskProvider &provider = m_ctx.tasks();
    // Has to come before applyFilter, which picks rows from what is computed here. Until reload
    // has read the names, m_names is empty.
    m_model->setTasks(provider.tasks(), m_names, Clock::now().date());
    // Counted over all held tasks, so the numbers do not change with the search or the chosen
    // status.
    m_overview->setCounts(TaskListLogic::counts(provider.tasks()));
    m_banner->setVisible(provider.hasError());
    applyFilter();
}

void TaskScreen::applyFilter()
{
    m_model->setFilter(m_overview->status(), m_search->text());
    const TaskProvider &provider = m_ctx.tasks();
    // Busy needs both a running load and an empty provider. A refresh with 30 tasks held keeps the
    // list on screen; with none held it shows the busy page.
    if (provider.isLoading() && provider.tasks().isEmpty())
        setContent(Content::Busy);
    else if (m_model->rowCount() > 0)
        setContent(Content::List);
    else
        setContent(provider.tasks().isEmpty() ? Content::Empty : Content::NoMatch);
}

void TaskScreen::setContent(Content content)
{
    m_content = content;
    // Hidden while nothing is known yet, so that zeros are not shown as if they were the result.
    m_overview->setVisible(content != Content::Busy);
    m_area->setCurrentIndex(int(content));
}

QCoro::Task<void> TaskScreen::reload()
{
    QPointer<TaskScreen> self(this);
    const AppContext::Account account = m_ctx.account();
    if (!account.loggedIn())
        co_return;
    // Started without waiting for it, so the persons do not hold up the tasks.
    if (m_ctx.persons().persons().isEmpty())
        startDetached(m_ctx.persons().loadPersons(account.userId), "TaskScreen: persons");
    // The held list is always the whole list: reminders are scheduled
    // from it, so a status filter must not narrow it.
    TaskProvider *tasks = &m_ctx.tasks();
    QCoro::Task<TaskListLogic::PersonNames> naming = loadPersonNames(m_ctx.database(), account.userId);
    TaskListLogic::PersonNames names = co_await std::move(naming);
    if (!self)
        co_return;
    // Stored and shown at once: tasks already held get their names, and can be searched by them,
    // before the load starts.
    m_names = std::move(names);
    onProviderChanged();
    // The screen is not used after this wait, so self needs no further check.
    co_await tasks->loadTasks(account.userId);
}

QCoro::Task<void> TaskScreen::pullToRefresh()
{
    // Clearing a non-empty field emits textChanged, so applyFilter runs before the load begins.
    // The chosen status stays as it is.
    m_search->clear();
    co_await reload();
}

QCoro::Task<void> TaskScreen::toggleComplete(Task task)
{
    QPointer<TaskScreen> self(this);
    const AppContext::Account account = m_ctx.account();
    const QString id = task.id();
    // A second tick on the same task is dropped while the first still runs; otherwise a quick
    // double click could send two changes, or move a recurring task on twice.
    if (!account.loggedIn() || id.isEmpty() || m_ticking.contains(id))
        co_return;
    m_ticking.insert(id);
    TaskProvider *tasks = &m_ctx.tasks();
    if (task.isRecurring() && task.status() != TaskStatus::completed) {
        // A recurring task moves on through the service; it is never marked
        // completed here (that would end its reminders).
        TaskService *service = &m_ctx.taskService();
        // The exception is kept until self has been checked, because both the ticking set and the
        // toast need the living screen.
        std::exception_ptr failure;
        try {
            QCoro::Task<Json> repeating = service->repeatTask(id);
            co_await std::move(repeating);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            m_ticking.remove(id);
            showAppToast(this, AppError::from(failure, QStringLiteral("操作失败，请稍后重试")), {.error = true});
            co_return;
        }
    } else {
        // Unticking gives "pending" whatever the status was before completion, so a task once
        // "in_progress" does not return to it. A completed recurring task also comes this way.
        const QString status = task.status() == TaskStatus::completed ? QStringLiteral("pending")
                                                                       : QStringLiteral("completed");
        QCoro::Task<void> updating = tasks->updateTask(id, status);
        co_await std::move(updating);
        if (!self)
            co_return;
    }
    // Released before the load, so the box answers again while the list is still being fetched.
    m_ticking.remove(id);
    co_await tasks->loadTasks(account.userId);
}

QCoro::Task<void> TaskScreen::deleteTask(Task task)
{
    QPointer<TaskScreen> self(this);
    const AppContext::Account account = m_ctx.account();
    if (!account.loggedIn())
        co_return;
    QCoro::Task<bool> asking = showConfirm(this, QStringLiteral("确定删除「") + task.title() + QStringLiteral("」吗？"),
                                           QStringLiteral("删除任务"));
    const bool confirmed = co_await std::move(asking);
    // The dialog may have stayed open for long, so the screen is checked along with the answer. A
    // task without an id has nothing to delete by.
    if (!confirmed || !self || task.id().isEmpty())
        co_return;
    TaskProvider *tasks = &m_ctx.tasks();
    co_await tasks->deleteTask(task.id());
    if (!self)
        co_return;
    // Read before the next load, so that the flag speaks for the deletion. On an error no success
    // is announced, but the list is still loaded again.
    if (!tasks->hasError())
        showAppToast(this, QStringLiteral("删除成功"), {.success = true});
    co_await tasks->loadTasks(account.userId);
}

QCoro::Task<void> TaskScreen::openForm(std::optional<Task> task)
{
    QPointer<TaskScreen> self(this);
    const bool creating = !task;
    TaskFormArgs args;
    args.task = std::move(task);
    QCoro::Task<bool> editing = TaskFormPage::open(this, m_ctx, std::move(args));
    // The returned bool is not looked at: closing the form for a new task leads to a reload
    // whatever the answer.
    co_await std::move(editing);
    // An edit has replaced the held task already; a new one reloads.
    if (self && creating)
        co_await reload();
}
