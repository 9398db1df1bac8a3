/*
 * Builds the money tab and keeps it in step with the context's TransactionProvider. User actions
 * start coroutines that ask the provider to load, page or delete; its changed signal then leads to
 * onProviderChanged(), which carries rows, totals, error and loading state into the widgets.
 * Person names come from the local database and the PersonProvider instead, and a version number
 * tells when the rows must be rebuilt for them. Coroutines that touch the screen after a wait hold
 * a QPointer to it, since the widget may be deleted meanwhile.
 */
#include "screens/money/transaction_screen.h"

#include "config/theme.h"
#include "controls/page_column.h"
#include "controls/startup_trace.h"
#include "context/app_context.h"
#include "providers/person_provider.h"
#include "providers/transaction_provider.h"
#include "services/transaction_service.h"
#include "controls/app_dialogs.h"
#include "controls/app_toast.h"
#include "controls/busy_indicator.h"
#include "controls/material_icon.h"
#include "controls/offline_banner.h"
#include "controls/page_stack.h"
#include "controls/page_width.h"
#include "controls/tab_header.h"
#include "providers/person_provider.h"
#include "providers/transaction_provider.h"
#include "screens/money/account_overview_page.h"
#include "screens/money/time_range_selector.h"
#include "screens/money/transaction_form_page.h"
#include "screens/money/transaction_stats_page.h"
#include "screens/money/transaction_list_logic.h"
#include "screens/money/transaction_list_model.h"
#include "screens/money/transaction_list_view.h"
#include "screens/money/transaction_summary_card.h"
#include "services/fire_and_forget.h"
#include "services/local_database.h"
#include "services/transaction_service.h"
#include "utils/clock.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace TimeRangeLogic;

namespace {

QDate today()
{
    return Clock::now().date();
}

} // namespace

TransactionScreen::TransactionScreen(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_period(rangeFor(Period::ThisMonth, today(), std::nullopt))
    , m_model(new TransactionListModel(this))
{
    setObjectName(QStringLiteral("transactionScreen"));
    QVBoxLayout *column = PageColumn::fill(this);
    PageWidth::apply(this, column, {.padded = false});

    auto *header = new TabHeader(QStringLiteral("记账"), QStringLiteral("transactionTitle"));
    m_statsButton = header->addButton(QStringLiteral("bar_chart"), QStringLiteral("统计分析"),
                                      QStringLiteral("transactionStatsButton"), kTargetStats);
    m_accountsButton = header->addButton(QStringLiteral("account_balance_wallet"), QStringLiteral("账户明细"),
                                         QStringLiteral("transactionAccountsButton"), kTargetAccounts);
    column->addWidget(header);

    // Everything under the header is replaced by a progress indicator while
    // the first load runs.
    m_area = new QStackedWidget;
    m_busyPage = new CenteredBusyPage(nullptr, CenteredBusyPage::Background::Transparent);

    auto *main = new QWidget;
    auto *mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    m_banner = new OfflineBanner([this] { startDetached(tabLoad(), "TransactionScreen: retry"); },
                                 TransactionProvider::kOfflineNotice);
    m_banner->setObjectName(QStringLiteral("transactionOfflineBanner"));
    m_banner->setVisible(false);
    mainColumn->addWidget(m_banner);
    m_selector = new TimeRangeSelector(m_period, m_earliest);
    mainColumn->addWidget(m_selector);
    auto *cardBox = new QWidget;
    auto *cardRow = new QVBoxLayout(cardBox);
    cardRow->setContentsMargins(16, 4, 16, 10);
    m_card = new TransactionSummaryCard;
    cardRow->addWidget(m_card);
    mainColumn->addWidget(cardBox);

    m_areaHost = new QWidget;
    m_areaHost->setObjectName(QStringLiteral("transactionListHost"));
    auto *hostLayout = new QVBoxLayout(m_areaHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    auto *listStack = new QStackedWidget;
    m_listStack = listStack;
    m_emptyPage = new QWidget;
    auto *emptyLayout = new QVBoxLayout(m_emptyPage);
    auto *emptyText = new QLabel(kEmptyText);
    emptyText->setObjectName(QStringLiteral("transactionEmpty"));
    emptyText->setTextFormat(Qt::PlainText);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyText->setFont(Theme::font(Theme::kFontBody));
    Theme::setTextRole(emptyText, Theme::TextRole::Muted);
    emptyLayout->addStretch();
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(2);
    auto *view = new TransactionListView(m_model);
    m_view = view;
    m_listPage = view;
    listStack->addWidget(m_emptyPage);
    listStack->addWidget(m_listPage);
    hostLayout->addWidget(listStack);
    mainColumn->addWidget(m_areaHost, 1);
    // The order matters: setContent() selects by index, 0 for the busy page and 1 for the rest.
    m_area->addWidget(m_busyPage);
    m_area->addWidget(main);
    column->addWidget(m_area, 1);

    // A child of the host but in no layout, so that it floats over the list; placeAddButton() has
    // to position it whenever the host is resized or shown.
    m_addButton = new QToolButton(m_areaHost);
    m_addButton->setObjectName(QStringLiteral("transactionAddButton"));
    m_addButton->setProperty("onboardingTarget", kTargetAdd);
    m_addButton->setToolTip(QStringLiteral("记一笔"));
    m_addButton->setAccessibleName(QStringLiteral("记一笔"));
    m_addButton->setIcon(MaterialIcon::icon(u"add", Qt::white, 28));
    m_addButton->setIconSize(QSize(28, 28));
    m_addButton->setFixedSize(56, 56);
    m_addButton->setCursor(Qt::PointingHandCursor);
    // A radius of 28 is half of the fixed 56 pixel side, which makes the button a circle; change
    // the two together.
    m_addButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 28px; }"
                                              "QToolButton:hover { background: %2; }"
                                              "QToolButton:focus { border: 2px solid %3; }")
                                   .arg(QColor::fromRgba(Theme::kPrimary).name(),
                                        QColor::fromRgba(Theme::kPrimaryDark).name(),
                                        QColor::fromRgba(Theme::kPrimaryDeep).name()));
    m_areaHost->installEventFilter(this);

    connect(m_addButton, &QToolButton::clicked, this,
            [this] { startDetached(openForm(std::nullopt), "TransactionScreen: add"); });
    connect(m_statsButton, &QToolButton::clicked, this, &TransactionScreen::openStats);
    connect(m_accountsButton, &QToolButton::clicked, this, &TransactionScreen::openAccounts);
    connect(m_selector, &TimeRangeSelector::rangeChanged, this, &TransactionScreen::setPeriod);
    // Activating the extra last row gives a null transaction and does nothing. openForm() takes
    // its argument by value, so the form gets a copy and the pointer into the model is not kept.
    connect(m_view, &SwipeListView::rowActivated, this, [this](int row) {
        if (const Transaction *t = m_model->transactionAt(row))
            startDetached(openForm(*t), "TransactionScreen: edit");
    });
    connect(m_view, &SwipeListView::editRequested, this, [this](int row) {
        if (const Transaction *t = m_model->transactionAt(row))
            startDetached(openForm(*t), "TransactionScreen: edit");
    });
    connect(m_view, &SwipeListView::deleteRequested, this,
            [this](int row) { startDetached(deleteAt(row), "TransactionScreen: delete"); });
    // Should nearEnd arrive again while a page is on its way, the isLoadingMore() test keeps a
    // second request from starting.
    connect(m_view, &SwipeListView::nearEnd, this, [this] {
        if (m_ctx.transactions().hasMoreTransactions() && !m_ctx.transactions().isLoadingMore())
            startDetached(m_ctx.transactions().loadMoreTransactions(), "TransactionScreen: next page");
    });
    connect(m_view, &SwipeListView::refreshRequested, this,
            [this] { startDetached(refresh(), "TransactionScreen: refresh"); });
    auto *refreshAction = new QAction(QStringLiteral("刷新"), this);
    refreshAction->setObjectName(QStringLiteral("transactionRefreshAction"));
    refreshAction->setShortcut(Qt::Key_F5);
    refreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshAction, &QAction::triggered, this,
            [this] { startDetached(refresh(), "TransactionScreen: refresh"); });
    addAction(refreshAction);

    TransactionProvider &provider = m_ctx.transactions();
    connect(&provider, &TransactionProvider::changed, this, &TransactionScreen::onProviderChanged);
    // Names are compared before they are inserted, so a signal that brings no new or changed name
    // causes no rebuild. Entries are merged in and not removed: a person no longer held keeps the
    // name known so far.
    connect(&m_ctx.persons(), &PersonProvider::changed, this, [this] {
        // Names of persons loaded elsewhere join the index.
        bool added = false;
        for (const Person &p : m_ctx.persons().heldPersons()) {
            const QString name = p.name();
            auto it = m_personNames.find(p.id());
            if (it == m_personNames.end() || *it != name) {
                m_personNames.insert(p.id(), name);
                added = true;
            }
        }
        if (added) {
            // With the old version number onProviderChanged() would see an unchanged list and keep
            // the rows with their former names.
            ++m_namesVersion;
            onProviderChanged();
        }
    });
    // The starting values of m_shownSize and m_shownNamesVersion are -1 and match no real state,
    // so this first call fills the model even when the list is empty.
    onProviderChanged();
}

TransactionScreen::~TransactionScreen() = default;

QWidget *TransactionScreen::guideTarget(const QString &key) const
{
    if (key == kTargetAdd)
        return m_addButton;
    if (key == kTargetStats)
        return m_statsButton;
    if (key == kTargetAccounts)
        return m_accountsButton;
    return nullptr;
}

void TransactionScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeAddButton();
    if (m_firstShown)
        return;
    // Set before the timer is started, so hiding and showing the screen again does not queue a
    // second load. With this as its context the timer's call is dropped if the screen is deleted
    // first.
    m_firstShown = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { startDetached(tabLoad(), "TransactionScreen: first load"); });
}

// Watches the host without consuming its events: the base class returns false, so the host still
// handles its own resize or show.
bool TransactionScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_areaHost && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeAddButton();
    return QWidget::eventFilter(watched, event);
}

// Pins the button to the lower right corner. In a host of 400 by 600 the 56 pixel button goes to x
// = 400 - 56 - 16 = 328 and y = 600 - 56 - 16 = 528.
void TransactionScreen::placeAddButton()
{
    const int margin = 16;
    m_addButton->move(m_areaHost->width() - m_addButton->width() - margin,
                      m_areaHost->height() - m_addButton->height() - margin);
    m_addButton->raise();
}

// Busy replaces the whole main page, while Empty and List differ in the inner stack. The header
// lies outside m_area and stays usable in all three states.
void TransactionScreen::setContent(Content content)
{
    m_content = content;
    m_area->setCurrentIndex(content == Content::Busy ? 0 : 1);
    m_listStack->setCurrentWidget(content == Content::Empty ? m_emptyPage : m_listPage);
    m_addButton->setVisible(content != Content::Busy);
    if (content != Content::Busy)
        StartupTrace::markAfterPaint(this, "money-data");
}

// Brings the widgets in line with the provider and may also be called when nothing changed. The
// list is compared by data pointer and size, not by content, so a call that reports just a loading
// flag stays cheap.
void TransactionScreen::onProviderChanged()
{
    const TransactionProvider &provider = m_ctx.transactions();
    const QList<Transaction> &list = provider.transactions();
    // With 50 rows shown and names version 3 on both sides, a list of 100 that starts with the
    // same 50 records goes through appendFrom() and the view keeps its place. Had the version
    // risen to 4, the && would skip appendFrom() and the model would be set anew, since rows
    // already drawn hold their old texts.
    if (list.constData() != m_shownData || list.size() != m_shownSize || m_namesVersion != m_shownNamesVersion) {
        // A further page joins the rows shown; anything else starts over.
        const bool appended = m_namesVersion == m_shownNamesVersion && m_model->appendFrom(list);
        m_shownData = list.constData();
        m_shownSize = list.size();
        m_shownNamesVersion = m_namesVersion;
        // appendFrom() changes nothing when it returns false, so the full reset must follow. Its
        // index takes the provider's current accounts and categories plus the person names
        // gathered by this screen.
        if (!appended) {
            TransactionListLogic::Names names =
                TransactionListLogic::Names::from(provider.accounts(), provider.categories());
            names.persons = m_personNames;
            m_model->setTransactions(list, std::move(names), provider.hasMoreTransactions());
        }
    }
    // Done even when the rows are unchanged, because the flag can change on its own. An empty list
    // gets no extra row, whatever the provider says of further pages.
    m_model->setHasMore(provider.hasMoreTransactions() && !list.isEmpty());
    // The card keeps its figures until those of the period are known.
    if (const std::optional<PeriodTotals> totals = provider.periodTotals(m_period.start, m_period.end))
        m_card->setSummary(*totals);
    m_banner->setVisible(provider.hasError());
    m_view->setLoadingMore(provider.isLoadingMore());
    // Busy needs an empty list as well: a reload over existing rows leaves them visible.
    if (provider.isLoading() && list.isEmpty())
        setContent(Content::Busy);
    else if (list.isEmpty())
        setContent(Content::Empty);
    else
        setContent(Content::List);
}

void TransactionScreen::setPeriod(const DateRange &period)
{
    m_period = period;
    m_selector->setPeriod(period);
    onProviderChanged();
    startDetached(tabLoad(), "TransactionScreen: period");
}

// Reads the cached names, then lays those of the held persons over them, so for an id found in
// both the held name wins. An unchanged result leaves the version as it is. The rows are not
// redrawn here; tabLoad() calls onProviderChanged() after awaiting this.
QCoro::Task<void> TransactionScreen::loadPersonNames(QString userId)
{
    QPointer<TransactionScreen> self(this);
    QCoro::Task<QHash<QString, QString>> reading = m_ctx.database().getCachedPersonNames(userId);
    QHash<QString, QString> names;
    // Caught here, because an exception would come out of the co_await in tabLoad() and cut off
    // its remaining steps.
    try {
        names = co_await std::move(reading);
    } catch (...) {
        co_return; // names stay as they were
    }
    if (!self)
        co_return;
    for (const Person &p : m_ctx.persons().heldPersons())
        names.insert(p.id(), p.name());
    if (names != m_personNames) {
        m_personNames = std::move(names);
        ++m_namesVersion;
    }
}

// On failure, or without a date, m_earliest stays empty and the next tabLoad() asks again.
QCoro::Task<void> TransactionScreen::loadEarliest(QString userId)
{
    QPointer<TransactionScreen> self(this);
    QCoro::Task<std::optional<QDate>> asking = m_ctx.transactionService().getEarliestDate(userId);
    std::optional<QDate> date;
    try {
        date = co_await std::move(asking);
    } catch (...) {
        co_return;
    }
    if (self && date) {
        m_earliest = date;
        m_selector->setEarliest(date);
    }
}

QCoro::Task<void> TransactionScreen::tabLoad()
{
    QPointer<TransactionScreen> self(this);
    const AppContext::Account account = m_ctx.account();
    if (!account.loggedIn())
        co_return;
    TransactionProvider &provider = m_ctx.transactions();
    // Copied because setPeriod() may replace m_period while this load waits; comparing the two
    // afterwards tells whether another period has been chosen.
    const DateRange period = m_period;
    // Started together (each runs up to its first wait), then awaited.
    QCoro::Task<void> transactions = m_ctx.transactions().loadTransactions(account.userId, period.start, period.end);
    QCoro::Task<void> categories = m_ctx.transactions().loadCategories();
    QCoro::Task<void> accounts = m_ctx.transactions().loadAccounts(account.userId);
    QCoro::Task<void> persons = loadPersonNames(account.userId);
    std::optional<QCoro::Task<void>> earliest;
    if (!m_earliest)
        earliest.emplace(loadEarliest(account.userId));
    co_await std::move(transactions);
    co_await std::move(categories);
    co_await std::move(accounts);
    co_await std::move(persons);
    if (earliest)
        co_await std::move(*earliest);
    if (!self)
        co_return;
    onProviderChanged();
    // An empty month so far: show the whole year instead, once.
    if (provider.transactions().isEmpty() && m_period == period
        && period == rangeFor(Period::ThisMonth, today(), std::nullopt)) {
        m_period = rangeFor(Period::ThisYear, today(), std::nullopt);
        m_selector->setPeriod(m_period);
        co_await tabLoad();
    }
}

// Nothing of the screen is used after the wait, so no QPointer is held; new rows arrive through
// the provider's changed signal.
QCoro::Task<void> TransactionScreen::refresh()
{
    const AppContext::Account account = m_ctx.account();
    if (!account.loggedIn())
        co_return;
    co_await m_ctx.transactions().loadTransactions(account.userId, m_period.start, m_period.end);
}

// Does nothing when the screen is not inside a PageStack. The form is created after that check, so
// it is not left without an owner.
QCoro::Task<void> TransactionScreen::openForm(std::optional<Transaction> transaction)
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    auto *form = new TransactionFormPage(m_ctx, std::move(transaction));
    QCoro::Task<void> shown = stack->pushAndWait(form, QStringLiteral("/transaction/form"));
    co_await std::move(shown);
}

QCoro::Task<void> TransactionScreen::deleteAt(int row)
{
    QPointer<TransactionScreen> self(this);
    const Transaction *found = m_model->transactionAt(row);
    if (!found)
        co_return;
    // Copied before the question is asked: while the dialog is open a reload may replace the
    // model's rows, which would leave the pointer dangling and the row number meaning another
    // record.
    const Transaction t = *found;
    QCoro::Task<bool> asking =
        showConfirm(this, TransactionListLogic::deleteQuestion(t), QStringLiteral("删除记录"));
    const bool confirmed = co_await std::move(asking);
    // Checked anew after the wait, as the user may have logged out or the screen may be gone by
    // then.
    if (!confirmed || !self || !m_ctx.account().token)
        co_return;
    co_await m_ctx.transactions().deleteTransaction(t.id());
    // If the deletion throws, the coroutine ends before this line and no success is reported.
    if (self)
        showAppToast(this, QStringLiteral("已删除"), {.success = true});
}

// The page receives a copy of the period, so choosing another one there leaves this screen's
// period alone.
void TransactionScreen::openStats()
{
    if (PageStack *stack = PageStack::of(this))
        stack->push(new TransactionStatsPage(m_ctx, m_period), QStringLiteral("/transaction/stats"));
}

void TransactionScreen::openAccounts()
{
    if (PageStack *stack = PageStack::of(this))
        stack->push(new AccountOverviewPage(m_ctx), QStringLiteral("/account/overview"));
}
