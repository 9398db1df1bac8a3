#pragma once

#include "screens/money/stats_logic.h"
#include "screens/money/time_range_logic.h"

#include <QWidget>

#include <QCoroTask>

#include <optional>
#include <vector>

class AppContext;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class SegmentedSelector;
class TimeRangeSelector;
class TrendChart;

// "统计分析" for a period handed over by the money tab: the income and
// expense summary with the daily average and the expense-to-income ratio,
// the six largest expense or income groups with their shares, and the
// trend of income and expense by day, month or year. Changing the period
// here leaves the tab's period alone.
class TransactionStatsPage : public QWidget {
    Q_OBJECT
public:
    TransactionStatsPage(AppContext &ctx, TimeRangeLogic::DateRange period, QWidget *parent = nullptr);

    TimeRangeLogic::DateRange period() const { return m_period; }
    bool isLoading() const { return m_loading; }
    const std::vector<StatsLogic::Group> &groups(bool income) const { return income ? m_income : m_expense; }
    const std::vector<StatsLogic::Point> &points() const { return m_points; }
    QString figure(const QString &name) const; // "收入", "支出", "结余", "日均支出", "收支比"

    QCoro::Task<void> load();
    void setPeriod(const TimeRangeLogic::DateRange &period);
    void setGroupKind(bool income);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    AppContext &m_ctx;
    TimeRangeLogic::DateRange m_period;
    std::optional<QDate> m_earliest;
    bool m_loading = true;
    bool m_firstShown = false;
    bool m_incomeGroups = false;
    int m_loads = 0;
    qint64 m_totalIncome = 0;
    qint64 m_totalExpense = 0;
    qint64 m_balance = 0;
    std::vector<StatsLogic::Group> m_expense;
    std::vector<StatsLogic::Group> m_income;
    std::vector<StatsLogic::Point> m_points;
    std::vector<std::pair<qint64, qint64>> m_values;
    TimeRangeSelector *m_selector;
    QStackedWidget *m_area;
    QLabel *m_figures[5];
    QWidget *m_dailyRow;
    QLabel *m_groupTitle;
    SegmentedSelector *m_groupKind;
    QVBoxLayout *m_groupRows;
    QLabel *m_trendTitle;
    TrendChart *m_chart;
    QLabel *m_noTrend;
};
