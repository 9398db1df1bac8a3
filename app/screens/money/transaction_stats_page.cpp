/*
 * Builds the statistics page and fills it. load() fetches a summary, the group totals of both
 * directions and one summary per trend point and stores them in members; refresh() writes the
 * members into the widgets without requesting anything. Switching between expense and income
 * groups therefore needs just a refresh(), while a new period needs a load(). Loads may overlap,
 * and the counter m_loads lets an older one notice that it has been overtaken. Amounts are kept as
 * whole hundredths and divided by 100 when formatted.
 */
#include "screens/money/transaction_stats_page.h"

#include "config/theme.h"
#include "controls/busy_indicator.h"
#include "controls/clear_layout.h"
#include "controls/page_column.h"
#include "controls/page_title_bar.h"
#include "controls/page_width.h"
#include "controls/segmented_selector.h"
#include "models/enums.h"
#include "context/app_context.h"
#include "providers/person_provider.h"
#include "providers/transaction_provider.h"
#include "services/transaction_service.h"
#include "screens/money/time_range_selector.h"
#include "screens/money/transaction_list_logic.h"
#include "services/fire_and_forget.h"
#include "utils/clock.h"
#include "utils/money_format.h"

#include <QGridLayout>
#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace StatsLogic;
using TimeRangeLogic::DateRange;

namespace {

QColor incomeColor()
{
    return TransactionDirection(TransactionDirection::income).color();
}
QColor expenseColor()
{
    return TransactionDirection(TransactionDirection::expense).color();
}

// Gives 0 when the reply is no object, lacks the key or holds something other than a number there.
// The tests must stay in this order, as the key is looked up only once it is known to exist.
qint64 cents(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_number())
        return 0;
    return TransactionListLogic::toCents(object[key].get<double>());
}

// Returns the card and sets column to its new layout through the reference. The card has no parent
// until the caller adds it to a layout, which then takes it over. The #name selector limits
// background and border to the card itself, so its child widgets do not pick them up.
QWidget *card(QVBoxLayout *&column, const char *name)
{
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid #ECECE6; border-radius: 12px; }")
                         .arg(QString::fromLatin1(name)));
    column = new QVBoxLayout(w);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    return w;
}

QLabel *heading(const QString &text)
{
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Theme::font(Theme::kFontTitle, QFont::Bold));
    return l;
}

} // namespace

// The trend columns, drawn with the geometry of StatsLogic::chartColumns.
class TrendChart : public QWidget {
public:
    TrendChart()
    {
        setFixedHeight(160);
        setObjectName(QStringLiteral("trendChart"));
    }
    // values[i] belongs to points[i], and paintEvent() relies on it when it takes the label of a
    // column from m_points. The columns are painted, not built from widgets, so their figures go
    // into the accessible description: 1250 is passed to formatMoney() as 12.5.
    void setPoints(const std::vector<Point> &points, const std::vector<std::pair<qint64, qint64>> &values)
    {
        m_points = points;
        m_values = values;
        QStringList spoken;
        for (size_t i = 0; i < points.size() && i < values.size(); ++i)
            spoken << QStringLiteral("%1 收入%2 支出%3")
                          .arg(points[i].label, formatMoney(values[i].first / 100.0), formatMoney(values[i].second / 100.0));
        setAccessibleDescription(spoken.join(QStringLiteral("；")));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Keeps 4 pixels free on the left, top and right: a widget of 400 by 160 gives the columns
        // 392 by 156.
        const auto columns = chartColumns(QRectF(rect()).adjusted(4, 4, -4, 0), m_values);
        p.setFont(Theme::font(10));
        for (size_t i = 0; i < columns.size(); ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(incomeColor());
            p.drawRoundedRect(columns[i].income, 2, 2);
            p.setBrush(expenseColor());
            p.drawRoundedRect(columns[i].expense, 2, 2);
            // Labels thin out when the columns get narrow.
            const int every = std::max(1, int(std::ceil(24.0 / std::max(1.0, columns[i].label.width()))));
            // A label width of 10 gives ceil(24 / 10) = 3, so columns 0, 3, 6 and so on are
            // labelled; from 24 up the step is 1 and no label is dropped. The inner max() keeps a
            // width of 0 from being divided by.
            if (int(i) % every == 0) {
                p.setPen(QColor::fromRgba(Theme::kTextMuted));
                p.drawText(columns[i].label.adjusted(-12, 0, 12, 0), Qt::AlignCenter, m_points[i].label);
            }
        }
    }

private:
    std::vector<Point> m_points;
    std::vector<std::pair<qint64, qint64>> m_values;
};

// The widgets made in the initialiser list have no parent yet; the layouts below adopt them. Both
// titles start empty because their text depends on the chosen kind and period and is set by
// refresh().
TransactionStatsPage::TransactionStatsPage(AppContext &ctx, DateRange period, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_period(period)
    , m_area(new QStackedWidget)
    , m_dailyRow(new QWidget)
    , m_groupTitle(heading(QString()))
    , m_trendTitle(heading(QString()))
    , m_chart(new TrendChart)
    , m_noTrend(new QLabel(QStringLiteral("暂无趋势数据")))
{
    setObjectName(QStringLiteral("transactionStatsPage"));
    QVBoxLayout *outer = PageColumn::fill(this);
    auto *bar = new PageTitleBar(QStringLiteral("统计分析"));
    QToolButton *reload = PageTitleBar::iconButton(QStringLiteral("refresh"), QStringLiteral("刷新"),
                                                   QStringLiteral("statsRefreshButton"));
    bar->addAction(reload);
    outer->addWidget(bar);
    m_selector = new TimeRangeSelector(m_period);
    // The selector lines up with the cards below at every width.
    auto *selectorHost = new QWidget;
    auto *selectorRow = new QVBoxLayout(selectorHost);
    PageWidth::apply(selectorHost, selectorRow, {});
    selectorRow->addWidget(m_selector);
    outer->addWidget(selectorHost);

    auto *busy = new CenteredBusyPage(nullptr, CenteredBusyPage::Background::Transparent);
    const PageColumn::Scroll scroll = PageColumn::scroll({.top = 8, .bottom = 24}, 12);
    QVBoxLayout *column = scroll.column;
    m_area->addWidget(busy);
    m_area->addWidget(scroll.area);
    outer->addWidget(m_area, 1);

    // Summary card.
    QVBoxLayout *summary = nullptr;
    column->addWidget(card(summary, "statsSummaryCard"));
    summary->addWidget(heading(QStringLiteral("收支汇总")));
    auto *figures = new QGridLayout;
    const QStringList names{QStringLiteral("收入"), QStringLiteral("支出"), QStringLiteral("结余"),
                            QStringLiteral("日均支出"), QStringLiteral("收支比")};
    const QColor colors[5] = {incomeColor(), expenseColor(), QColor::fromRgba(Theme::kPrimary),
                              QColor::fromRgba(Theme::kText), QColor::fromRgba(Theme::kText)};
    // This row lives in a widget of its own, so that refresh() can hide its captions and figures
    // together.
    auto *daily = new QGridLayout(m_dailyRow);
    daily->setContentsMargins(0, 4, 0, 0);
    // Figures 0 to 2 fill the upper grid; 3 and 4 go to columns 0 and 1 of the daily one. The
    // numbers are fixed: refresh() writes m_figures by index and figure() searches an equal list
    // of captions, so a change of order has to be made in all three places.
    for (int i = 0; i < 5; ++i) {
        auto *cap = new QLabel(names[i]);
        cap->setFont(Theme::font(Theme::kFontSmall));
        Theme::setTextRole(cap, Theme::TextRole::Muted);
        m_figures[i] = new QLabel;
        m_figures[i]->setObjectName(QStringLiteral("statsFigure%1").arg(i));
        m_figures[i]->setTextFormat(Qt::PlainText);
        m_figures[i]->setFont(Theme::font(Theme::kFontHeadline, QFont::Bold));
        Theme::setTextColor(m_figures[i], colors[i]);
        QGridLayout *grid = i < 3 ? figures : daily;
        const int col = i < 3 ? i : i - 3;
        grid->addWidget(cap, 0, col);
        grid->addWidget(m_figures[i], 1, col);
        grid->setColumnStretch(col, 1);
    }
    // An empty third column of equal stretch gives the two daily figures the same column split as
    // the three above.
    daily->setColumnStretch(2, 1);
    summary->addLayout(figures);
    summary->addWidget(m_dailyRow);

    // Group card.
    QVBoxLayout *groups = nullptr;
    column->addWidget(card(groups, "statsGroupCard"));
    auto *groupHead = new QHBoxLayout;
    groupHead->addWidget(m_groupTitle, 1);
    // Index 0 is expense and 1 is income; the selectedChanged handler and setGroupKind() both
    // count on this order.
    m_groupKind = new SegmentedSelector({{QStringLiteral("支出"), QString()}, {QStringLiteral("收入"), QString()}});
    m_groupKind->setObjectName(QStringLiteral("statsGroupKind"));
    m_groupKind->setFixedWidth(160);
    groupHead->addWidget(m_groupKind);
    groups->addLayout(groupHead);
    m_groupRows = new QVBoxLayout;
    m_groupRows->setSpacing(10);
    groups->addLayout(m_groupRows);

    // Trend card.
    QVBoxLayout *trend = nullptr;
    column->addWidget(card(trend, "statsTrendCard"));
    trend->addWidget(m_trendTitle);
    trend->addWidget(m_chart);
    m_noTrend->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(m_noTrend, Theme::TextRole::Muted);
    trend->addWidget(m_noTrend);
    auto *legend = new QHBoxLayout;
    legend->setSpacing(6);
    legend->addStretch(1);
    const std::pair<const char *, QColor> keys[2] = {{"收入", incomeColor()}, {"支出", expenseColor()}};
    for (const auto &[text, color] : keys) {
        auto *swatch = new QLabel(QStringLiteral("■"));
        Theme::setTextColor(swatch, color);
        auto *name = new QLabel(QString::fromUtf8(text));
        name->setTextFormat(Qt::PlainText);
        Theme::setTextRole(name, Theme::TextRole::Muted);
        legend->addWidget(swatch);
        legend->addWidget(name);
        legend->addSpacing(12);
    }
    legend->addStretch(1);
    trend->addLayout(legend);
    column->addStretch(1);

    connect(reload, &QToolButton::clicked, this, [this] { startDetached(load(), "Stats: refresh"); });
    connect(m_selector, &TimeRangeSelector::rangeChanged, this, &TransactionStatsPage::setPeriod);
    connect(m_groupKind, &SegmentedSelector::selectedChanged, this,
            [this](int index) { setGroupKind(index == 1); });
    refresh();
}

// Finds a figure by its caption and returns the text last written by refresh(). For an unknown
// caption indexOf() gives -1 and the result is an empty string.
QString TransactionStatsPage::figure(const QString &name) const
{
    static const QStringList names{QStringLiteral("收入"), QStringLiteral("支出"), QStringLiteral("结余"),
                                   QStringLiteral("日均支出"), QStringLiteral("收支比")};
    const int i = int(names.indexOf(name));
    return i < 0 ? QString() : m_figures[i]->text();
}

void TransactionStatsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstShown)
        return;
    m_firstShown = true;
    startDetached(load(), "Stats: open");
}

// A load still running is not stopped; the new one raises m_loads and the older gives up at its
// next check.
void TransactionStatsPage::setPeriod(const DateRange &period)
{
    m_period = period;
    m_selector->setPeriod(period);
    startDetached(load(), "Stats: period");
}

// When called from the selector's own signal the index already matches and is not set again. No
// load is needed, because the groups of both kinds are held in m_expense and m_income.
void TransactionStatsPage::setGroupKind(bool income)
{
    m_incomeGroups = income;
    if (m_groupKind->selectedIndex() != (income ? 1 : 0))
        m_groupKind->setSelectedIndex(income ? 1 : 0);
    refresh();
}

// May run as often as needed, since it reads the members and changes none of the figures. load()
// calls it at its start to bring up the busy page and at its end to show the results.
void TransactionStatsPage::refresh()
{
    m_area->setCurrentIndex(m_loading ? 0 : 1);
    m_figures[0]->setText(formatMoney(m_totalIncome / 100.0));
    m_figures[1]->setText(formatMoney(m_totalExpense / 100.0));
    m_figures[2]->setText(formatMoney(m_balance / 100.0));
    m_figures[3]->setText(dailyAverage(m_period, m_totalExpense));
    m_figures[4]->setText(ratioText(m_totalIncome, m_totalExpense));
    m_dailyRow->setVisible(showsDailyRow(m_period, m_totalExpense));

    const QString kind = m_incomeGroups ? QStringLiteral("收入") : QStringLiteral("支出");
    m_groupTitle->setText(kind + QStringLiteral("分类 TOP 6"));
    // The rows are built anew on each call, so the former ones have to go first or they would pile
    // up.
    clearLayout(m_groupRows);
    const std::vector<Group> &shown = m_incomeGroups ? m_income : m_expense;
    if (shown.empty()) {
        auto *none = new QLabel(QStringLiteral("暂无") + kind + QStringLiteral("数据"));
        none->setObjectName(QStringLiteral("statsNoGroups"));
        Theme::setTextRole(none, Theme::TextRole::Muted);
        m_groupRows->addWidget(none);
    }
    const QColor color = m_incomeGroups ? incomeColor() : expenseColor();
    // The rank shown is the position plus 1, so the order is the one in which getGroupTotals()
    // delivered the groups. An empty list skips the loop and leaves just the message above.
    for (int i = 0; i < int(shown.size()); ++i) {
        auto *row = new QWidget;
        auto *grid = new QGridLayout(row);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setVerticalSpacing(4);
        auto *rank = new QLabel(QString::number(i + 1));
        rank->setFixedWidth(20);
        rank->setFont(Theme::font(Theme::kFontBody, QFont::Bold));
        Theme::setTextColor(rank, color);
        auto *name = new QLabel(shown[size_t(i)].name);
        name->setTextFormat(Qt::PlainText);
        auto *sum = new QLabel(formatMoney(shown[size_t(i)].cents / 100.0));
        sum->setFont(Theme::font(Theme::kFontBody, QFont::DemiBold));
        const int share = sharePercent(shown, i);
        auto *barWidget = new QProgressBar;
        barWidget->setRange(0, 100);
        barWidget->setValue(share);
        barWidget->setTextVisible(false);
        barWidget->setFixedHeight(6);
        barWidget->setAccessibleName(shown[size_t(i)].name);
        barWidget->setStyleSheet(QStringLiteral("QProgressBar { background: #F0F2F5; border: none; border-radius: 3px; }"
                                                "QProgressBar::chunk { background: %1; border-radius: 3px; }")
                                     .arg(color.name()));
        auto *percent = new QLabel(QString::number(share) + QStringLiteral("%"));
        percent->setFixedWidth(44);
        percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Theme::setTextRole(percent, Theme::TextRole::Muted);
        grid->addWidget(rank, 0, 0);
        grid->addWidget(name, 0, 1);
        grid->addWidget(sum, 0, 2, Qt::AlignRight);
        grid->addWidget(barWidget, 1, 1, 1, 2);
        grid->addWidget(percent, 1, 3);
        grid->setColumnStretch(1, 1);
        m_groupRows->addWidget(row);
    }

    m_trendTitle->setText(QStringLiteral("趋势") + titleSuffix(granularity(m_period)));
    m_chart->setPoints(m_points, m_values);
    m_chart->setVisible(!m_points.empty());
    m_noTrend->setVisible(m_points.empty());
}

QCoro::Task<void> TransactionStatsPage::load()
{
    QPointer<TransactionStatsPage> self(this);
    // If load 4 is waiting when a new period starts load 5, m_loads becomes 5. Load 4 then finds 4
    // != 5 at its next check and returns, leaving the members and m_loading to load 5.
    const int request = ++m_loads;
    m_loading = true;
    refresh();
    const AppContext::Account account = m_ctx.account();
    // Without a token nothing is requested; the busy page is taken away again and the figures held
    // so far are shown.
    if (!account.token) {
        m_loading = false;
        refresh();
        co_return;
    }
    // Copied so that the requests of this load use one period, even if setPeriod() changes
    // m_period during a wait.
    const DateRange period = m_period;
    // Asked until a date is known. A failure is passed over, as the date serves the selector and
    // not the figures, and the next load tries again.
    if (!m_earliest) {
        QCoro::Task<std::optional<QDate>> asking = m_ctx.transactionService().getEarliestDate(account.userId);
        std::optional<QDate> date;
        try {
            date = co_await std::move(asking);
        } catch (...) {
        }
        if (!self)
            co_return;
        if (date) {
            m_earliest = date;
            m_selector->setEarliest(date);
        }
    }
    // The replies go into locals first and the members are set after the last one has arrived. A
    // failure midway thus leaves the earlier totals and groups together instead of mixing those of
    // two periods.
    try {
        TransactionService &service = m_ctx.transactionService();
        QCoro::Task<Json> summarising = service.getSummary(period.start, period.end);
        const Json summary = co_await std::move(summarising);
        // The period's request refreshes the local copy, which the groups
        // are then summed over.
        QCoro::Task<TransactionPage> listing =
            service.getTransactionPage(account.userId, std::nullopt, period.start, period.end,
                                       TransactionService::kEarliestProbe);
        co_await std::move(listing);
        QCoro::Task<std::vector<Group>> expense =
            service.getGroupTotals(account.userId, period.start, period.end, false, kShownGroups);
        std::vector<Group> expenseGroups = co_await std::move(expense);
        QCoro::Task<std::vector<Group>> income =
            service.getGroupTotals(account.userId, period.start, period.end, true, kShownGroups);
        std::vector<Group> incomeGroups = co_await std::move(income);
        // Up to here the code after each wait has used locals and the service, not the page. From
        // here on it writes members, so the page must still exist and this load must be the
        // latest.
        if (!self || request != m_loads)
            co_return;
        m_totalIncome = cents(summary, "total_income");
        m_totalExpense = cents(summary, "total_expense");
        m_balance = cents(summary, "balance");
        m_expense = std::move(expenseGroups);
        m_income = std::move(incomeGroups);
    } catch (...) {
        // With the page still there, a failure keeps the former totals and groups and the trend is
        // tried all the same.
        if (!self)
            co_return;
    }
    // The trend: one summary per point, one after another.
    std::vector<Point> points = trendPoints(period, Clock::now().date());
    std::vector<std::pair<qint64, qint64>> values;
    // A point whose request fails stays in with 0 and 0. Leaving it out would shift the later
    // values against their labels: with points A, B and C and a failure at B, the value of C would
    // be drawn above the label of B.
    for (const Point &point : points) {
        qint64 in = 0;
        qint64 out = 0;
        try {
            QCoro::Task<Json> asking = m_ctx.transactionService().getSummary(point.range.start, point.range.end);
            const Json reply = co_await std::move(asking);
            in = cents(reply, "total_income");
            out = cents(reply, "total_expense");
        } catch (...) {
        }
        // Checked inside the loop, so that a closed page or an overtaken load sends no requests
        // for the points left.
        if (!self || request != m_loads)
            co_return;
        values.emplace_back(in, out);
    }
    m_points = std::move(points);
    m_values = std::move(values);
    // An empty month so far: the whole year instead, once.
    const QDate today = Clock::now().date();
    if (m_expense.empty() && m_income.empty() && m_period == period
        && period == TimeRangeLogic::rangeFor(TimeRangeLogic::Period::ThisMonth, today, std::nullopt)) {
        m_period = TimeRangeLogic::rangeFor(TimeRangeLogic::Period::ThisYear, today, std::nullopt);
        m_selector->setPeriod(m_period);
        co_await load();
        co_return;
    }
    m_loading = false;
    refresh();
}
