#pragma once

#include "screens/money/time_range_logic.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class AppContext;
class OfflineBanner;
class QStackedWidget;
class SwipeListView;
class TimeRangeSelector;
class Transaction;
class TransactionListModel;
class TransactionSummaryCard;

// The money tab ("记账"): the transactions of a chosen period with the
// period's income, expense and balance, the period selector, the offline
// banner over cached data, and the ways to the transaction form, the
// statistics page and the accounts overview. Rows are painted (no widget
// per row); a row opens the form, its swipe actions (and context menu) are
// "修改" and "删除"; pull, F5 and the menu's "刷新" reload the period. The
// list shows the provider's pages and asks for the next one as it nears its
// end; the card shows the provider's sums of the period. All data comes from
// the context's TransactionProvider.
class TransactionScreen : public QWidget {
    Q_OBJECT
public:
    // Guide targets ("onboardingTarget" property).
    static inline const QString kTargetAdd = QStringLiteral("transaction.add");
    static inline const QString kTargetStats = QStringLiteral("transaction.stats");
    static inline const QString kTargetAccounts = QStringLiteral("transaction.accounts");
    static inline const QString kEmptyText = QStringLiteral("暂无交易记录，点击右下角 + 记账");

    // What the list area shows.
    enum class Content { Busy, Empty, List };

    explicit TransactionScreen(AppContext &ctx, QWidget *parent = nullptr);
    ~TransactionScreen() override;

    QWidget *guideTarget(const QString &key) const;

    Content content() const { return m_content; }
    TimeRangeLogic::DateRange period() const { return m_period; }
    std::optional<QDate> earliestDate() const { return m_earliest; }
    TransactionListModel *model() const { return m_model; }
    SwipeListView *listView() const { return m_view; }
    TimeRangeSelector *selector() const { return m_selector; }
    TransactionSummaryCard *summaryCard() const { return m_card; }
    OfflineBanner *offlineBanner() const { return m_banner; }
    QWidget *addButton() const { return m_addButton; }

    // The tab load: the period's transactions with the categories, accounts
    // and person names, the earliest date while unknown, and one widening
    // of an empty month-to-date period to the whole year.
    QCoro::Task<void> tabLoad();
    // Pull/F5: the period's transactions only.
    QCoro::Task<void> refresh();
    QCoro::Task<void> openForm(std::optional<Transaction> transaction);
    QCoro::Task<void> deleteAt(int row);
    void openStats();
    void openAccounts();
    void setPeriod(const TimeRangeLogic::DateRange &period);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onProviderChanged();
    void setContent(Content content);
    void placeAddButton();
    QCoro::Task<void> loadPersonNames(QString userId);
    QCoro::Task<void> loadEarliest(QString userId);

    AppContext &m_ctx;
    TimeRangeLogic::DateRange m_period;
    std::optional<QDate> m_earliest;
    QHash<QString, QString> m_personNames;
    TransactionListModel *m_model;
    SwipeListView *m_view;
    TimeRangeSelector *m_selector;
    TransactionSummaryCard *m_card;
    OfflineBanner *m_banner;
    QStackedWidget *m_area;
    QStackedWidget *m_listStack;
    QWidget *m_busyPage;
    QWidget *m_emptyPage;
    QWidget *m_listPage;
    QWidget *m_areaHost;
    QToolButton *m_addButton;
    QToolButton *m_statsButton;
    QToolButton *m_accountsButton;
    Content m_content = Content::Busy;
    bool m_firstShown = false;
    // Identity of what the model shows, to rebuild only on change.
    const void *m_shownData = nullptr;
    qsizetype m_shownSize = -1;
    int m_namesVersion = 0;
    int m_shownNamesVersion = -1;
};
