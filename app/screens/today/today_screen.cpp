/*
 * Lays out the day's page and runs its actions as coroutines that the controls start detached.
 * loadQuadrants() fills m_quadrants from the service or the local copy and picks the stack page to
 * show; reload() runs it first and then starts the lists behind the header. The header has its own
 * path: refreshHeader() redraws it when the task or money provider changes, when the names arrive,
 * and when the page is shown or resized. After an await, a coroutine checks its QPointer before
 * using members again, since the page can be destroyed while it is suspended.
 */
#include "screens/today/today_screen.h"

#include "context/app_context.h"
#include "controls/page_column.h"
#include "controls/startup_trace.h"
#include "screens/today/offline_quadrants.h"
#include "screens/today/person_names.h"

#include "config/theme.h"
#include "controls/app_buttons.h"
#include "controls/app_toast.h"
#include "controls/busy_indicator.h"
#include "controls/floating_button.h"
#include "controls/material_icon.h"
#include "controls/offline_banner.h"
#include "controls/page_stack.h"
#include "controls/page_title_bar.h"
#include "controls/page_width.h"
#include "controls/pull_to_refresh.h"
#include "providers/person_provider.h"
#include "providers/task_provider.h"
#include "providers/transaction_provider.h"
#include "screens/money/ai_summary_screen.h"
#include "screens/today/pomodoro_sheet.h"
#include "screens/today/quadrant_card.h"
#include "screens/today/task_form_page.h"
#include "screens/today/task_screen.h"
#include "screens/today/today_logic.h"
#include "services/fire_and_forget.h"
#include "services/local_database.h"
#include "services/task_service.h"
#include "utils/api_error.h"
#include "utils/clock.h"
#include "utils/network_errors.h"
#include "utils/task_meta.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The Ignored horizontal policy keeps a long text from widening the page: the layout sets the
// width and refreshHeader() elides the text to it.
QLabel *elidingLabel()
{
    auto *label = new QLabel;
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

// Builds and connects only. The first load waits for showEvent(), so a page that is created but
// not shown sends no request.
TodayScreen::TodayScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_ctx(context)
    , m_greeting(new QLabel)
    , m_date(new QLabel)
    , m_subtitle(new QLabel)
    , m_persons(elidingLabel())
{
    setObjectName(QStringLiteral("todayScreen"));
    QVBoxLayout *column = PageColumn::fill(this);
    PageWidth::apply(this, column, {.top = 16, .bottom = 16});
    column->setSpacing(10);

    // Header: greeting and date at the left, the two buttons at the right.
    auto *header = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_greeting->setObjectName(QStringLiteral("todayGreeting"));
    m_greeting->setFont(Theme::font(Theme::kFontBody));
    Theme::setTextRole(m_greeting, Theme::TextRole::Secondary);
    m_date->setObjectName(QStringLiteral("todayDate"));
    m_date->setFont(Theme::font(28, QFont::Bold));
    Theme::setTextRole(m_date, Theme::TextRole::Primary);
    m_subtitle->setObjectName(QStringLiteral("todayYearWeekday"));
    m_subtitle->setFont(Theme::font(Theme::kFontCaption));
    Theme::setTextRole(m_subtitle, Theme::TextRole::Muted);
    texts->addWidget(m_greeting);
    texts->addWidget(m_date);
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 1);
    m_allTasks = AppButtons::icon(QStringLiteral("checklist"), Theme::kPrimary, QStringLiteral("全部任务"),
                                  QStringLiteral("todayAllTasks"));
    m_ai = AppButtons::icon(QStringLiteral("auto_awesome"), Theme::kPrimary, QStringLiteral("AI 总结"),
                            QStringLiteral("todayAi"));
    m_ai->setProperty("onboardingTarget", kTargetAi);
    header->addWidget(m_allTasks, 0, Qt::AlignTop);
    header->addWidget(m_ai, 0, Qt::AlignTop);
    column->addLayout(header);

    m_persons->setObjectName(QStringLiteral("todayPersons"));
    Theme::setTextRole(m_persons, Theme::TextRole::Secondary);
    m_persons->hide();
    column->addWidget(m_persons);

    // Retrying from the banner runs the whole reload(), while the button of the failure panel
    // below asks only for the quadrants.
    m_banner = new OfflineBanner([this] { startDetached(reload(), "TodayScreen: retry"); },
                                 TaskProvider::kOfflineNotice);
    m_banner->setObjectName(QStringLiteral("todayOfflineBanner"));
    m_banner->hide();
    column->addWidget(m_banner);

    // The pages are added in the order of the Content enum, because setContent() uses the enum
    // value as the index: Nothing 0, Busy 1, Failed 2, Cards 3. Adding or moving a page means
    // changing the enum alike.
    m_area = new QStackedWidget;
    m_area->addWidget(new QWidget); // nothing
    m_area->addWidget(new CenteredBusyPage);
    auto *failed = new QWidget;
    failed->setObjectName(QStringLiteral("todayFailed"));
    auto *failedColumn = new QVBoxLayout(failed);
    failedColumn->addStretch(1);
    auto *cloud = new QLabel;
    cloud->setPixmap(MaterialIcon::pixmap(u"cloud_off", QColor::fromRgba(Theme::kTextMuted), 48));
    failedColumn->addWidget(cloud, 0, Qt::AlignHCenter);
    auto *failedText = new QLabel(kFailed);
    Theme::setTextRole(failedText, Theme::TextRole::Secondary);
    failedColumn->addWidget(failedText, 0, Qt::AlignHCenter);
    auto *retry = AppButtons::outline(QStringLiteral("refresh"), QStringLiteral("重试"), QStringLiteral("todayRetry"));
    connect(retry, &QPushButton::clicked, this, [this] { startDetached(loadQuadrants(), "TodayScreen: retry"); });
    failedColumn->addWidget(retry, 0, Qt::AlignHCenter);
    failedColumn->addStretch(2);
    m_area->addWidget(failed);
    auto *cards = new QWidget;
    auto *grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    // Fills the grid row by row: card 1 goes to row 0, column 1, card 2 to row 1, column 0. The
    // position in m_cards is the quadrant number, which card() and guideTarget() rely on.
    for (int i = 0; i < 4; ++i) {
        auto *card = new QuadrantCard(i);
        m_cards << card;
        grid->addWidget(card, i / 2, i % 2);
        connect(card, &QuadrantCard::addRequested, this,
                [this](int q) { startDetached(openForm(std::nullopt, q), "TodayScreen: add"); });
        // An edit passes -1 as the quadrant, which openForm() reads only when adding.
        connect(card, &QuadrantCard::openRequested, this,
                [this](const QString &id) { startDetached(openForm(id, -1), "TodayScreen: edit"); });
        connect(card, &QuadrantCard::toggleRequested, this,
                [this](const QString &id) { startDetached(toggle(id), "TodayScreen: tick"); });
    }
    m_cards[0]->setProperty("onboardingTarget", kTargetAdd);
    m_area->addWidget(cards);
    column->addWidget(m_area, 1);

    // A child of the page but in no layout, so it takes no space from the cards.
    m_pomodoro = new FloatingButton({.icon = QStringLiteral("timer"), .glyph = QStringLiteral("🍅"), .color = QColor::fromRgba(Theme::kPrimary)},
                                    QStringLiteral("番茄钟"), this);
    m_pomodoro->setObjectName(QStringLiteral("pomodoroButton"));
    m_pomodoro->setProperty("onboardingTarget", kTargetPomodoro);

    connect(m_allTasks, &QToolButton::clicked, this, [this] { startDetached(openTaskList(), "TodayScreen: tasks"); });
    connect(m_ai, &QToolButton::clicked, this, [this] {
        if (PageStack *stack = PageStack::of(this))
            stack->push(new AISummaryScreen(m_ctx), QStringLiteral("/ai-summary"));
    });
    connect(m_pomodoro, &FloatingButton::clicked, this, [this] { startDetached(openPomodoro(), "TodayScreen: pomodoro"); });
    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works while the focus is on this page or one of its children, not from elsewhere in the
    // window.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, [this] { startDetached(reload(), "TodayScreen: F5"); });
    // A pull on the page (its header, or a card list scrolled beyond its
    // top) reloads like F5.
    auto *pull = new PullToRefresh(this);
    pull->watch(this);
    connect(pull, &PullToRefresh::triggered, this, [this] { startDetached(reload(), "TodayScreen: pull"); });
    // The persons line is worked out from both providers' lists, so a change in either redraws it.
    // This is also how the loads that reload() leaves running reach the page.
    connect(&m_ctx.tasks(), &TaskProvider::changed, this, &TodayScreen::refreshHeader);
    connect(&m_ctx.transactions(), &TransactionProvider::changed, this, &TodayScreen::refreshHeader);
    refreshHeader();
}

// The keys match the onboardingTarget properties set in the constructor, so the two change
// together. An unknown key gives null.
QWidget *TodayScreen::guideTarget(const QString &key) const
{
    if (key == kTargetAdd)
        return m_cards.value(0);
    if (key == kTargetAi)
        return m_ai;
    if (key == kTargetPomodoro)
        return m_pomodoro;
    return nullptr;
}

void TodayScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // No timer drives the greeting and the date, so each showing takes them from the clock again.
    refreshHeader();
    // Later showings stop here; after the first load, fresh data comes from F5, a pull, a retry or
    // an action.
    if (m_firstShown)
        return;
    m_firstShown = true;
    startDetached(reload(), "TodayScreen: first load");
}

void TodayScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshHeader(); // the persons line is elided to the width
}

void TodayScreen::refreshHeader()
{
    // Read once, so that greeting, date and persons belong to the same moment even around
    // midnight.
    const QDateTime now = Clock::now();
    m_greeting->setText(TodayLogic::greeting(now.time()));
    m_date->setText(TodayLogic::dateTitle(now.date()));
    m_subtitle->setText(TodayLogic::dateSubtitle(now.date()));
    const QString line = TodayLogic::personsLine(
            TodayLogic::personIdsOfDay(m_ctx.tasks().tasks(), m_ctx.transactions().transactions(), now.date()),
            m_names);
    m_persons->setVisible(!line.isEmpty());
    m_persons->setToolTip(line);
    m_persons->setAccessibleName(line);
    // The tooltip and the accessible name keep the full text, as the visible one may be cut. The
    // floor of 80 pixels covers a label that is still narrow: a width of 30 elides to 80, a width
    // of 300 to 300.
    m_persons->setText(m_persons->fontMetrics().elidedText(line, Qt::ElideRight,
                                                           std::max(80, m_persons->width())));
}

void TodayScreen::setContent(Content content)
{
    m_content = content;
    m_area->setCurrentIndex(int(content));
    if (content == Content::Cards)
        StartupTrace::markAfterPaint(this, "today-data");
}

// Needs m_quadrants to be set, as it is dereferenced unchecked. m_fromCache has to be right
// beforehand too, because the banner's visibility is taken from it.
void TodayScreen::showQuadrants()
{
    for (QuadrantCard *card : m_cards)
        card->setTasks((*m_quadrants)[std::size_t(card->quadrant())]);
    m_banner->setVisible(m_fromCache);
    setContent(Content::Cards);
}

// Completes once the quadrants are settled, when the lists may still be loading. loadQuadrants()
// handles a failed request itself, so the lists are started after a failure too.
QCoro::Task<void> TodayScreen::reload()
{
    QPointer<TodayScreen> self(this);
    // The cards first, then the lists (tasks, money, persons and the names),
    // started without waiting once the quadrants are shown or have failed:
    // offline, the lists' far larger reads of the local copy would otherwise
    // share the cores with the cards' read and the first frame.
    co_await loadQuadrants();
    if (!self)
        co_return;
    // Read after the await, so a sign-out during the quadrant load starts no lists.
    const AppContext::Account account = m_ctx.account();
    if (account.loggedIn()) {
        startDetached(m_ctx.tasks().loadTasks(account.userId), "TodayScreen: tasks");
        startDetached(m_ctx.transactions().loadTransactions(account.userId), "TodayScreen: money");
        startDetached(m_ctx.persons().loadPersons(account.userId), "TodayScreen: persons");
        startDetached(loadNames(account.userId), "TodayScreen: names");
    }
}

QCoro::Task<void> TodayScreen::loadNames(QString userId)
{
    QPointer<TodayScreen> self(this);
    QCoro::Task<TaskListLogic::PersonNames> naming = loadPersonNames(m_ctx.database(), userId);
    TaskListLogic::PersonNames names = co_await std::move(naming);
    if (!self)
        co_return;
    // Stored before the redraw, because refreshHeader() builds the persons line from m_names.
    m_names = std::move(names);
    refreshHeader();
}

// Ends with the service's reply, with the local copy if the service was unreachable, or with the
// failure panel if there is nothing to show. Offline with a readable local copy gives Cards and
// the banner; an error of another kind skips the local copy and keeps older cards or shows Failed.
QCoro::Task<void> TodayScreen::loadQuadrants()
{
    QPointer<TodayScreen> self(this);
    const AppContext::Account account = m_ctx.account();
    if (!account.loggedIn()) {
        // Signed out, a page without data goes blank, while cards already loaded are left as they
        // are.
        if (!m_quadrants)
            setContent(Content::Nothing);
        co_return;
    }
    // A refresh leaves the old cards visible while it waits; the busy page is for the first load.
    if (!m_quadrants)
        setContent(Content::Busy);
    TaskService *service = &m_ctx.taskService();
    std::optional<Json> reply;
    // Only noted in the handlers, because C++ allows no co_await inside a catch block; the local
    // copy is read after the try.
    bool unreachable = false;
    try {
        QCoro::Task<Json> asking = service->getQuadrants();
        reply = co_await std::move(asking);
    } catch (const TransportError &) {
        unreachable = true;
    } catch (const TimeoutError &) {
        unreachable = true;
    } catch (const std::exception &error) {
        qDebug().noquote() << "TodayScreen: quadrants not loaded:" << error.what();
    }
    if (!self)
        co_return;
    if (reply) {
        // A reply without an object under "quadrants" still counts as an answer: quadrantLists()
        // gets an empty object and the page shows cards, not the failure panel.
        const auto it = reply->is_object() ? reply->find("quadrants") : reply->end();
        // The service normalised the tasks (both quadrant shapes).
        Json quadrants = reply->is_object() && it != reply->end() && it->is_object() ? std::move(*it) : Json::object();
        m_quadrants = TodayLogic::quadrantLists(std::move(quadrants));
        m_fromCache = false;
        OfflineQuadrants::drop();
        showQuadrants();
        co_return;
    }
    if (unreachable) {
        // Offline: the service's layout of the local copy (start-up may
        // have read it already, while the sign-in was being restored).
        OfflineQuadrants::Lists built;
        try {
            QCoro::Task<OfflineQuadrants::Lists> reading =
                    OfflineQuadrants::take(m_ctx.database(), account.userId, Clock::now().date());
            built = co_await std::move(reading);
        } catch (const std::exception &error) {
            qDebug().noquote() << "TodayScreen: local tasks not read:" << error.what();
        }
        if (!self)
            co_return;
        if (built) {
            m_quadrants = std::move(built);
            m_fromCache = true;
            showQuadrants();
            co_return;
        }
    }
    // A failed refresh keeps the cards shown.
    if (!m_quadrants)
        setContent(Content::Failed);
}

// Flips a task between open and completed. While the same task is still in m_ticking a further
// call returns at once, so a double click sends one request. taskId is taken by value because the
// caller's string may be gone once the coroutine is suspended.
QCoro::Task<void> TodayScreen::toggle(QString taskId)
{
    QPointer<TodayScreen> self(this);
    const AppContext::Account account = m_ctx.account();
    if (!account.token || !m_quadrants || m_ticking.contains(taskId))
        co_return;
    const std::optional<Task> task = TodayLogic::findTask(*m_quadrants, taskId);
    if (!task)
        co_return;
    m_ticking.insert(taskId);
    const bool completed = task->status() == TaskStatus::completed;
    // An open recurring task goes to repeatTask(). A completed task, recurring or not, goes back
    // to pending below, and any other becomes completed.
    if (task->isRecurring() && !completed) {
        // A recurring task moves on through the service (marking it
        // completed would end its reminders).
        TaskService *service = &m_ctx.taskService();
        // Kept instead of handled in the catch, so that the page check and the release of the task
        // run for both outcomes.
        std::exception_ptr failure;
        try {
            QCoro::Task<Json> repeating = service->repeatTask(taskId);
            co_await std::move(repeating);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // Without this release the task could not be ticked again for as long as the page lives.
        m_ticking.remove(taskId);
        if (failure) {
            showAppToast(this, AppError::from(failure, QStringLiteral("操作失败，请稍后重试")), {.error = true});
            co_return;
        }
        // The service moved the task on, so the cards are read again instead of being patched as
        // below.
        co_await loadQuadrants();
        co_return;
    }
    const QString status = completed ? QStringLiteral("pending") : QStringLiteral("completed");
    TaskProvider *tasks = &m_ctx.tasks();
    QCoro::Task<void> updating = tasks->updateTask(taskId, status);
    co_await std::move(updating);
    if (!self)
        co_return;
    m_ticking.remove(taskId);
    if (tasks->hasError())
        co_return; // the cards stay as they were
    // m_quadrants is tested again because a reload may have replaced it during the await. The
    // status is changed in the lists held here, without a new request.
    if (m_quadrants && TodayLogic::setStatus(*m_quadrants, taskId, status))
        showQuadrants();
}

// With a taskId the form edits that task and ignores quadrant; without one it adds a task preset
// from the quadrant, which must then be a valid number. A task that a reload has dropped from the
// lists opens nothing.
QCoro::Task<void> TodayScreen::openForm(std::optional<QString> taskId, int quadrant)
{
    QPointer<TodayScreen> self(this);
    TaskFormArgs args;
    if (taskId) {
        if (!m_quadrants)
            co_return;
        args.task = TodayLogic::findTask(*m_quadrants, *taskId);
        if (!args.task)
            co_return;
    } else {
        const TaskQuadrant &q = taskQuadrant(quadrant);
        args.presets = {q.importance, q.priority, q.urgency};
    }
    QCoro::Task<bool> editing = TaskFormPage::open(this, m_ctx, std::move(args));
    // The form's result is not looked at; the page reloads either way.
    co_await std::move(editing);
    if (self)
        co_await reload();
}

// Reads only the quadrants on return; the lists behind the header are not loaded again here.
QCoro::Task<void> TodayScreen::openTaskList()
{
    QPointer<TodayScreen> self(this);
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    QCoro::Task<void> shown = stack->pushAndWait(new TaskScreen(m_ctx), QStringLiteral("/tasks"));
    co_await std::move(shown);
    // Ticks, edits and deletions there change the quadrants.
    if (self)
        co_await loadQuadrants();
}

// Also works before the first load, with empty lists for the picker. Without a title from it no
// sheet opens.
QCoro::Task<void> TodayScreen::openPomodoro()
{
    QPointer<TodayScreen> self(this);
    QCoro::Task<std::optional<QString>> picking =
        PomodoroTaskPicker::pick(this, m_quadrants.value_or(TodayLogic::QuadrantLists()));
    const std::optional<QString> title = co_await std::move(picking);
    if (!self || !title)
        co_return;
    co_await PomodoroSheet::open(this, *title);
}
