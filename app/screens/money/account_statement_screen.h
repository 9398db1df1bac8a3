#pragma once

#include "screens/money/account_logic.h"
#include "screens/money/time_range_logic.h"

#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class AppContext;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class StatementModel;
class TimeRangeSelector;

// An account's statement for a chosen period ("<icon> <name> 流水"): the
// period selector, a search over the items and notes, the summary (期初,
// 收入, 支出, 期末), a header row and one painted line per movement with the
// running balance. The service computes everything; the reply is decoded
// into rows off the UI thread, and a search filters them without a request.
class AccountStatementScreen : public QWidget {
    Q_OBJECT
public:
    enum class Content { Busy, NoStatement, NoRows, Rows };

    AccountStatementScreen(AppContext &ctx, QString accountId, QString name, std::optional<QString> icon,
                           QWidget *parent = nullptr);

    Content content() const { return m_content; }
    TimeRangeLogic::DateRange period() const { return m_period; }
    StatementModel *model() const { return m_model; }
    QLineEdit *searchField() const { return m_search; }
    QLabel *noRowsLabel() const { return m_noRows; }
    QLabel *summaryLabel(int index) const; // 0 期初, 1 收入, 2 支出, 3 期末
    TimeRangeSelector *selector() const { return m_selector; }

    QCoro::Task<void> load();
    void setPeriod(const TimeRangeLogic::DateRange &period);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showStatement(std::optional<AccountLogic::Statement> statement);
    void refreshContent();

    AppContext &m_ctx;
    QString m_accountId;
    TimeRangeLogic::DateRange m_period;
    bool m_hasStatement = false;
    bool m_loading = true;
    int m_loads = 0;
    bool m_firstShown = false;
    Content m_content = Content::Busy;
    TimeRangeSelector *m_selector;
    QLineEdit *m_search;
    QLabel *m_summary[4];
    QStackedWidget *m_area;
    QStackedWidget *m_listArea;
    QLabel *m_noStatement;
    QLabel *m_noRows;
    QListView *m_list;
    StatementModel *m_model;
};
