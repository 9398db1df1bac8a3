/*
 * Shows the user's accounts as cards under a total and runs the actions on them. load() fetches
 * the list, show() copies it into m_accounts and rebuilds the total and the model, and
 * setContent() picks the spinner, the empty hint or the list. Buttons, gestures and F5 start
 * coroutines that call load() again after a successful save or delete. Because the page may be
 * destroyed while a coroutine waits, these hold a QPointer to it and check that before touching
 * members again.
 */
#include "screens/money/account_overview_page.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "providers/person_provider.h"
#include "providers/transaction_provider.h"
#include "services/transaction_service.h"
#include "controls/app_dialogs.h"
#include "controls/app_toast.h"
#include "controls/busy_indicator.h"
#include "controls/page_column.h"
#include "controls/page_stack.h"
#include "controls/page_title_bar.h"
#include "controls/page_width.h"
#include "controls/swipe_list_view.h"
#include "providers/person_provider.h"
#include "providers/transaction_provider.h"
#include "screens/money/account_card_delegate.h"
#include "screens/money/account_form_sheet.h"
#include "screens/money/account_logic.h"
#include "screens/money/account_statement_screen.h"
#include "screens/money/transaction_list_logic.h"
#include "services/fire_and_forget.h"
#include "services/transaction_service.h"
#include "utils/api_error.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace AccountLogic;

AccountOverviewPage::AccountOverviewPage(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_area(new QStackedWidget)
    , m_listArea(new QStackedWidget)
    , m_total(new QLabel)
    , m_empty(new QWidget)
    , m_view(new SwipeListView)
    , m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("accountOverviewPage"));
    QVBoxLayout *outer = PageColumn::fill(this);
    auto *bar = new PageTitleBar(QStringLiteral("账户明细"));
    QToolButton *add = PageTitleBar::iconButton(QStringLiteral("add"), QStringLiteral("新增账户"),
                                                QStringLiteral("accountAddButton"));
    QToolButton *reload = PageTitleBar::iconButton(QStringLiteral("refresh"), QStringLiteral("刷新"),
                                                   QStringLiteral("accountRefreshButton"));
    bar->addAction(add);
    bar->addAction(reload);
    outer->addWidget(bar);

    auto *busy = new CenteredBusyPage(nullptr, CenteredBusyPage::Background::Transparent);

    auto *main = new QWidget;
    auto *column = new QVBoxLayout(main);
    PageWidth::apply(main, column, {.top = 12, .bottom = 0, .padded = false});
    column->setSpacing(6);
    auto *totalCard = new QWidget;
    totalCard->setObjectName(QStringLiteral("accountTotalCard"));
    totalCard->setAttribute(Qt::WA_StyledBackground);
    totalCard->setStyleSheet(QStringLiteral("#accountTotalCard { background: white; border: 1px solid #ECECE6;"
                                            " border-radius: 12px; }"));
    auto *totalColumn = new QVBoxLayout(totalCard);
    totalColumn->setContentsMargins(20, 14, 20, 14);
    auto *totalCaption = new QLabel(QStringLiteral("账户合计"));
    Theme::setTextRole(totalCaption, Theme::TextRole::Muted);
    m_total->setObjectName(QStringLiteral("accountTotal"));
    m_total->setTextFormat(Qt::PlainText);
    m_total->setFont(Theme::font(26, QFont::Bold));
    Theme::setTextRole(m_total, Theme::TextRole::Accent);
    totalColumn->addWidget(totalCaption);
    totalColumn->addWidget(m_total);
    auto *totalBox = new QVBoxLayout;
    totalBox->setContentsMargins(16, 0, 16, 0);
    totalBox->addWidget(totalCard);
    column->addLayout(totalBox);

    m_view->setObjectName(QStringLiteral("accountList"));
    m_view->setAccessibleName(QStringLiteral("账户"));
    // The model stays the same object for the page's lifetime; show() refills it instead of
    // replacing it.
    m_view->setModel(m_model);
    m_view->setRowDelegate(new AccountCardDelegate);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->viewport()->setAutoFillBackground(false);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    auto *emptyTitle = new QLabel(QStringLiteral("暂无账户"));
    emptyTitle->setObjectName(QStringLiteral("accountEmpty"));
    emptyTitle->setFont(Theme::font(Theme::kFontTitle, QFont::DemiBold));
    auto *emptyHint = new QLabel(QStringLiteral("点击右上角 + 添加账户"));
    Theme::setTextRole(emptyHint, Theme::TextRole::Muted);
    emptyColumn->addSpacing(40);
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(emptyHint, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    // setContent() selects these two by pointer, but the pages of m_area below by index, so there
    // the busy page must be added first and the main column second.
    m_listArea->addWidget(m_empty);
    m_listArea->addWidget(m_view);
    column->addWidget(m_listArea, 1);
    m_area->addWidget(busy);
    m_area->addWidget(main);
    outer->addWidget(m_area, 1);

    connect(add, &QToolButton::clicked, this,
            [this] { startDetached(openForm(std::nullopt), "AccountOverview: add"); });
    connect(reload, &QToolButton::clicked, this, [this] { startDetached(load(), "AccountOverview: reload"); });
    connect(m_view, &SwipeListView::refreshRequested, this,
            [this] { startDetached(load(), "AccountOverview: refresh"); });
    connect(m_view, &SwipeListView::rowActivated, this, [this](int row) {
        // A view row is an index into m_accounts, since show() appends one item per account in
        // list order. The bounds check guards that access, and the account is copied into the
        // coroutine's by-value parameter.
        if (row >= 0 && row < m_accounts.size())
            startDetached(openStatement(m_accounts[row]), "AccountOverview: statement");
    });
    connect(m_view, &SwipeListView::editRequested, this, [this](int row) {
        if (row >= 0 && row < m_accounts.size())
            startDetached(openForm(m_accounts[row]), "AccountOverview: edit");
    });
    connect(m_view, &SwipeListView::deleteRequested, this, [this](int row) {
        if (row >= 0 && row < m_accounts.size())
            startDetached(deleteAccount(m_accounts[row]), "AccountOverview: delete");
    });
    auto *f5 = new QAction(this);
    f5->setShortcut(Qt::Key_F5);
    // With this context F5 works while the focus is on the page or one of its children, and does
    // not fire for other pages in the window.
    f5->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QAction::triggered, this, [this] { startDetached(load(), "AccountOverview: F5"); });
    addAction(f5);
    // Person names appear in the cards' type lines, so the held accounts are drawn again when
    // persons change. Content is left as it is, so a running first load keeps its spinner.
    connect(&m_ctx.persons(), &PersonProvider::changed, this, [this] { show(m_accounts); });
    setContent(Content::Busy);
}

// A widget gets a show event whenever it becomes visible again, so m_firstShown limits the
// automatic load to the first one. Later reloads come from the user or from a finished edit or
// delete.
void AccountOverviewPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstShown)
        return;
    m_firstShown = true;
    startDetached(load(), "AccountOverview: open");
    // Runs on the next turn of the event loop, and not at all if the page is gone by then, because
    // `this` is the timer's context. Persons are requested just when none are held; their arrival
    // reaches the cards through PersonProvider::changed.
    QTimer::singleShot(0, this, [this] {
        const AppContext::Account account = m_ctx.account();
        if (account.loggedIn() && m_ctx.persons().heldPersons().isEmpty())
            startDetached(m_ctx.persons().loadPersons(account.userId), "AccountOverview: persons");
    });
}

// While Busy the inner stack is switched to the list as well, which stays hidden behind the
// spinner. Empty and List share the main column, so the total card is visible in both.
void AccountOverviewPage::setContent(Content content)
{
    m_content = content;
    m_area->setCurrentIndex(content == Content::Busy ? 0 : 1);
    m_listArea->setCurrentWidget(content == Content::Empty ? m_empty : static_cast<QWidget *>(m_view));
}

QHash<QString, QString> AccountOverviewPage::personNames() const
{
    QHash<QString, QString> names;
    // If two persons had the same id, the later one's name would replace the earlier one's.
    for (const Person &p : m_ctx.persons().heldPersons())
        names.insert(p.id(), p.name());
    return names;
}

// Rebuilds everything from `accounts` but does not choose the visible page; load() calls
// setContent() afterwards. The persons handler passes m_accounts itself, which makes the first
// assignment a harmless self-assignment.
void AccountOverviewPage::show(const QList<Account> &accounts)
{
    m_accounts = accounts;
    m_total->setText(yuanText(TransactionListLogic::toYuan(totalCents(accounts))));
    m_model->clear();
    // Looked up once for the whole list rather than once per account.
    const QHash<QString, QString> persons = personNames();
    for (const Account &a : accounts) {
        auto *item = new QStandardItem;
        const double balance = a.balance().value_or(0.0);
        const QString name = displayName(a);
        const QString line = typeLine(a, persons);
        item->setData(name, AccountCardDelegate::NameRole);
        item->setData(line, AccountCardDelegate::TypeLineRole);
        item->setData(badge(a), AccountCardDelegate::BadgeRole);
        item->setData(yuanText(balance), AccountCardDelegate::BalanceRole);
        // The sign is tested in cents, the unit the total is summed in, and not on the raw double.
        item->setData(TransactionListLogic::toCents(balance) < 0, AccountCardDelegate::NegativeRole);
        item->setData(a.id(), AccountCardDelegate::IdRole);
        // The card is painted by a delegate, so a screen reader gets name, kind and balance from
        // this text.
        item->setData(name + QStringLiteral("，") + line + QStringLiteral("，余额") + yuanText(balance),
                      Qt::AccessibleTextRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
}

// Fetches the accounts and then settles which page is visible. A failed request is swallowed: the
// previous list stays if there was one, otherwise the empty hint appears.
QCoro::Task<void> AccountOverviewPage::load()
{
    QPointer<AccountOverviewPage> self(this);
    const AppContext::Account account = m_ctx.account();
    // Without a token nothing is requested, but the content still has to leave Busy, the state set
    // by the constructor.
    if (!account.token) {
        setContent(m_accounts.isEmpty() ? Content::Empty : Content::List);
        co_return;
    }
    // The spinner is for a page with nothing to show yet; on a reload the old cards stay visible
    // until the answer arrives.
    if (m_accounts.isEmpty())
        setContent(Content::Busy);
    QList<Account> accounts;
    bool ok = false;
    try {
        // The user's id selects the local copy when the service cannot be asked.
        QCoro::Task<QList<Account>> asking = m_ctx.transactionService().getAccounts(account.userId);
        accounts = co_await std::move(asking);
        ok = true;
    } catch (...) {
    }
    // The page may have been destroyed during the wait, and from here on members are used.
    if (!self)
        co_return;
    if (ok)
        show(accounts);
    setContent(m_accounts.isEmpty() ? Content::Empty : Content::List);
}

QCoro::Task<void> AccountOverviewPage::openForm(std::optional<Account> account)
{
    QPointer<AccountOverviewPage> self(this);
    QCoro::Task<bool> editing = AccountFormSheet::open(this, m_ctx, std::move(account));
    const bool saved = co_await std::move(editing);
    // `self` is tested after the sheet closes, because load() is a member call on a page that may
    // be gone. A cancelled form causes no reload.
    if (saved && self)
        co_await load();
}

// Deletes in stages: count the transactions, refuse if there are any, ask the user, delete,
// reload. The account is taken by value because m_accounts can be replaced during any of the
// waits.
QCoro::Task<void> AccountOverviewPage::deleteAccount(Account account)
{
    QPointer<AccountOverviewPage> self(this);
    if (!m_ctx.account().token)
        co_return;
    QCoro::Task<int> counting = m_ctx.transactions().getAccountTransactionCount(account.id());
    const int count = co_await std::move(counting);
    if (!self)
        co_return;
    // An account that still has transactions ends here with a toast, before the user is asked to
    // confirm.
    const QString refusal = deleteRefusal(count);
    if (!refusal.isEmpty()) {
        showAppToast(this, refusal, {.error = true});
        co_return;
    }
    QCoro::Task<bool> asking = showConfirm(this, QStringLiteral("确定删除「") + account.name() + QStringLiteral("」？"),
                                           QStringLiteral("删除账户"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    QString failure;
    try {
        QCoro::Task<void> deleting = m_ctx.transactions().deleteAccount(account.id());
        co_await std::move(deleting);
    } catch (...) {
        // The message is taken inside the handler, where the current exception exists, and shown
        // further down once the page is known to be alive.
        failure = AppError::from(std::current_exception());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        showAppToast(this, QStringLiteral("删除失败: ") + failure, {.error = true});
        co_return;
    }
    co_await load();
}

QCoro::Task<void> AccountOverviewPage::openStatement(Account account)
{
    // The stack is looked up before the page is created, so no ownerless screen is left behind
    // when there is none.
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    auto *page = new AccountStatementScreen(m_ctx, account.id(), account.name(), account.icon());
    QCoro::Task<void> shown = stack->pushAndWait(page, QStringLiteral("/account/statement"));
    co_await std::move(shown);
}
