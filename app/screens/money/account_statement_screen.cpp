/*
 * Shows one account's statement for a chosen period, with four summary figures and a searchable
 * list. A new period or the first show starts load(), which requests the statement, decodes it on
 * a background thread and passes it to showStatement(). That fills the labels and the model and
 * ends in refreshContent(), the one place that decides which page is visible. Typing in the search
 * field filters the model without a new request. Overlapping loads are told apart by the counter
 * m_loads.
 */
#include "screens/money/account_statement_screen.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "providers/person_provider.h"
#include "providers/transaction_provider.h"
#include "services/background_pool.h"
#include "services/transaction_service.h"
#include "controls/busy_indicator.h"
#include "controls/page_column.h"
#include "controls/page_title_bar.h"
#include "controls/page_width.h"
#include "controls/search_field.h"
#include "providers/transaction_provider.h"
#include "screens/money/statement_list.h"
#include "screens/money/time_range_selector.h"
#include "services/fire_and_forget.h"
#include "utils/clock.h"
#include "utils/money_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoroFuture>

using namespace TimeRangeLogic;

namespace {

// The header row, laid out by the same columns as the lines.
class StatementHeader : public QWidget {
public:
    StatementHeader()
    {
        // The captions are painted, not made of labels, so the accessible name lists them for
        // screen readers.
        setFixedHeight(32);
        setAccessibleName(QStringLiteral("日期，项目，摘要，收入，支出，余额"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(Theme::kFieldFill));
        p.setFont(Theme::font(Theme::kFontSmall, QFont::DemiBold));
        p.setPen(QColor::fromRgba(Theme::kTextSecondary));
        // Takes its column rectangles from StatementDelegate, so the captions stay above the
        // values. The first three are text and align left, the three amounts align right.
        const auto c = StatementDelegate::columns(rect());
        const QStringList names{QStringLiteral("日期"), QStringLiteral("项目"), QStringLiteral("摘要"),
                                QStringLiteral("收入"), QStringLiteral("支出"), QStringLiteral("余额")};
        for (int i = 0; i < 6; ++i)
            p.drawText(c[size_t(i)], int((i < 3 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter), names[i]);
    }
};

QLabel *centred(const QString &text, const char *name)
{
    auto *l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(l, Theme::TextRole::Muted);
    return l;
}

} // namespace

// Starts on the current month. m_selector is created in the body from m_period, so the selector
// and the first request agree on the range.
AccountStatementScreen::AccountStatementScreen(AppContext &ctx, QString accountId, QString name,
                                               std::optional<QString> icon, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_accountId(std::move(accountId))
    , m_period(rangeFor(Period::ThisMonth, Clock::now().date(), std::nullopt))
    , m_search(new SearchField(QStringLiteral("statementSearch"), QStringLiteral("搜索收支项目、备注...")))
    , m_area(new QStackedWidget)
    , m_listArea(new QStackedWidget)
    , m_noStatement(centred(QStringLiteral("暂无流水数据"), "statementNone"))
    , m_noRows(centred(QString(), "statementNoRows"))
    , m_list(new QListView)
    , m_model(new StatementModel(this))
{
    setObjectName(QStringLiteral("accountStatementScreen"));
    QVBoxLayout *outer = PageColumn::fill(this, Qt::white);
    outer->addWidget(new PageTitleBar(icon.value_or(QString()) + QStringLiteral(" ") + name + QStringLiteral(" 流水")));

    auto *busy = new CenteredBusyPage(nullptr, CenteredBusyPage::Background::Transparent);

    auto *main = new QWidget;
    auto *column = new QVBoxLayout(main);
    PageWidth::apply(main, column, {.top = 0, .bottom = 0, .padded = false});
    column->setSpacing(6);
    m_selector = new TimeRangeSelector(m_period);
    column->addWidget(m_selector);
    auto *searchBox = new QHBoxLayout;
    searchBox->setContentsMargins(16, 0, 16, 0);
    m_search->setAccessibleName(QStringLiteral("搜索流水"));
    m_search->setMinimumHeight(40);
    searchBox->addWidget(m_search);
    column->addLayout(searchBox);

    auto *summary = new QHBoxLayout;
    summary->setContentsMargins(16, 4, 16, 4);
    const QStringList captions{QStringLiteral("期初"), QStringLiteral("收入"), QStringLiteral("支出"),
                               QStringLiteral("期末")};
    // Captions, colours and the values in showStatement() share one order: opening balance,
    // income, expense, closing balance. Changing it in one place means changing it in all three.
    const QColor colors[4] = {QColor::fromRgba(Theme::kTextMuted),
                              TransactionDirection(TransactionDirection::income).color().darker(125),
                              TransactionDirection(TransactionDirection::expense).color(),
                              QColor::fromRgba(Theme::kPrimary)};
    for (int i = 0; i < 4; ++i) {
        auto *cell = new QVBoxLayout;
        auto *cap = new QLabel(captions[i]);
        cap->setFont(Theme::font(Theme::kFontSmall));
        Theme::setTextRole(cap, Theme::TextRole::Muted);
        m_summary[i] = new QLabel;
        m_summary[i]->setObjectName(QStringLiteral("statementSummary%1").arg(i));
        m_summary[i]->setTextFormat(Qt::PlainText);
        m_summary[i]->setFont(Theme::font(Theme::kFontSubtitle, QFont::Bold));
        Theme::setTextColor(m_summary[i], colors[i]);
        cell->addWidget(cap);
        cell->addWidget(m_summary[i]);
        summary->addLayout(cell, 1);
    }
    column->addLayout(summary);
    column->addWidget(new StatementHeader);
    m_list->setObjectName(QStringLiteral("statementList"));
    m_list->setAccessibleName(QStringLiteral("流水"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new StatementDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Tells the view that all rows have the same size, so it need not measure each one of a long
    // statement.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_listArea->addWidget(m_noRows);
    m_listArea->addWidget(m_list);
    column->addWidget(m_listArea, 1);

    // The order matters: refreshContent() selects these pages by index, 0 for busy, 1 for no
    // statement and 2 for the main column.
    m_area->addWidget(busy);
    m_area->addWidget(m_noStatement);
    m_area->addWidget(main);
    outer->addWidget(m_area, 1);

    connect(m_selector, &TimeRangeSelector::rangeChanged, this, &AccountStatementScreen::setPeriod);
    // The filter is applied first, because refreshContent() looks at the model's row count to
    // choose between the list and the "no rows" text.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_model->setSearch(text);
        refreshContent();
    });
    // With nothing loading and no statement yet, this first call shows the "no statement" page;
    // the load begun by the first show event replaces it.
    refreshContent();
}

QLabel *AccountStatementScreen::summaryLabel(int index) const
{
    // An index outside 0 to 3 is pulled to the nearest end: -1 gives the first label, 9 the last.
    return m_summary[std::clamp(index, 0, 3)];
}

void AccountStatementScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events repeat when the screen becomes visible again; just the first one loads.
    if (m_firstShown)
        return;
    m_firstShown = true;
    startDetached(load(), "AccountStatement: open");
}

// Stores the range before load() starts, since load() reads m_period for its request. A load still
// running is not stopped; its answer is dropped by the counter check.
void AccountStatementScreen::setPeriod(const DateRange &period)
{
    m_period = period;
    m_selector->setPeriod(period);
    startDetached(load(), "AccountStatement: period");
}

// Derives the visible page from m_loading, m_hasStatement and the model's row count, so it has to
// run after any of these changes. The spinner needs both a running load and no statement: when the
// period is switched, the old rows stay until the new ones arrive.
void AccountStatementScreen::refreshContent()
{
    if (m_loading && !m_hasStatement)
        m_content = Content::Busy;
    else if (!m_hasStatement)
        m_content = Content::NoStatement;
    else if (m_model->rowCount() == 0)
        m_content = Content::NoRows;
    else
        m_content = Content::Rows;
    m_area->setCurrentIndex(m_content == Content::Busy ? 0 : m_content == Content::NoStatement ? 1 : 2);
    // The text depends on the search field: a blank search means the period is empty, otherwise
    // that nothing matched.
    m_noRows->setText(AccountLogic::noRowsText(m_search->text()));
    m_listArea->setCurrentWidget(m_content == Content::NoRows ? static_cast<QWidget *>(m_noRows) : m_list);
}

// An empty optional means there is no statement to show: the model is emptied, while the summary
// labels keep their old texts on the hidden main column.
void AccountStatementScreen::showStatement(std::optional<AccountLogic::Statement> statement)
{
    m_hasStatement = statement.has_value();
    if (statement) {
        const double values[4] = {statement->startBalance, statement->income, statement->expense,
                                  statement->endBalance};
        for (int i = 0; i < 4; ++i)
            m_summary[i]->setText(formatMoney(values[i]));
        // The rows are handed over as a shared pointer to const, which avoids copying a long list.
        // `statement` gives up its rows here, so they must not be read from it afterwards.
        m_model->setRows(std::make_shared<const std::vector<AccountLogic::StatementRow>>(std::move(statement->rows)));
    } else {
        m_model->setRows(nullptr);
    }
    refreshContent();
}

// Loads the statement for m_period and shows it, unless a newer load has begun meanwhile. A
// request that throws or brings no reply ends as "no statement".
QCoro::Task<void> AccountStatementScreen::load()
{
    QPointer<AccountStatementScreen> self(this);
    if (!m_ctx.account().token) {
        m_loading = false;
        refreshContent();
        co_return;
    }
    // Each request remembers its own number. If load 2 starts while load 1 is waiting, m_loads is
    // 2, so load 1 finds 1 != 2 and leaves without touching the screen.
    const int request = ++m_loads;
    m_loading = true;
    refreshContent();
    std::optional<Json> reply;
    try {
        QCoro::Task<std::optional<Json>> asking =
            m_ctx.transactions().loadAccountStatement(m_accountId, m_period.end, m_period.start);
        reply = co_await std::move(asking);
    } catch (...) {
    }
    // `self` must be tested first, as m_loads is a member of a screen that may be gone.
    if (!self || request != m_loads)
        co_return;
    std::optional<AccountLogic::Statement> statement;
    if (reply) {
        // Decoding a long statement is kept off the UI thread.
        auto decoding = runInBackground([body = std::move(*reply)] { return AccountLogic::buildStatement(body); });
        statement = co_await decoding;
        // Checked a second time, because the period can change or the screen close during the
        // decoding too.
        if (!self || request != m_loads)
            co_return;
    }
    // Cleared before showStatement(), whose refreshContent() would otherwise show the spinner when
    // there is no statement.
    m_loading = false;
    showStatement(std::move(statement));
}
