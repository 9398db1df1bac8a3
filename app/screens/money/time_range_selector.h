#pragma once

#include "screens/money/time_range_logic.h"

#include <QWidget>

#include <QCoroTask>

#include <optional>

class DropDownBox;
class QLabel;
class QPushButton;

// The period bar of the money tab, the account statement and the statistics
// page: a drop-down with "本月", "上月", "本年", "全部" and "自定义", then the
// start date, " — " and the end date. Only a custom period's dates can be
// picked (each picker is bounded by the other date, the end by today).
// Every change made here is reported by rangeChanged(); the owner keeps the
// period that counts and hands it back with setPeriod(), which takes it over
// only when it differs from the last one handed over.
//
// "Today" is read from the clock (Clock::now) at each choice and each time
// the label is worked out, so a selector left open past midnight (or past
// the end of a month) uses the new day.
class TimeRangeSelector : public QWidget {
    Q_OBJECT
public:
    using DateRange = TimeRangeLogic::DateRange;
    using Period = TimeRangeLogic::Period;

    static constexpr int kHeight = 50;
    static constexpr int kDropDownWidth = 80;

    // `earliest`: the earliest transaction date, or none (the statement
    // passes none).
    explicit TimeRangeSelector(DateRange period, std::optional<QDate> earliest = {}, QWidget *parent = nullptr);

    // The owner's period; taken over (and named again) when it differs from
    // the last one given.
    void setPeriod(const DateRange &period);
    // A newly known earliest date; the label is worked out again.
    void setEarliest(std::optional<QDate> earliest);

    DateRange range() const { return m_range; }
    Period period() const { return m_period; }
    std::optional<QDate> earliest() const { return m_earliest; }

    // What the controls do, callable from tests.
    void choose(Period period);
    QCoro::Task<void> pickStart();
    QCoro::Task<void> pickEnd();
    // Sets a custom start or end as a pick would (kept within the bounds).
    void setStart(QDate start);
    void setEnd(QDate end);

    DropDownBox *dropDown() const { return m_dropDown; }
    QPushButton *startButton() const { return m_startButton; }
    QPushButton *endButton() const { return m_endButton; }

signals:
    void rangeChanged(const TimeRangeSelector::DateRange &range);

private:
    void refresh();

    DateRange m_ownerPeriod;
    DateRange m_range;
    Period m_period = Period::Custom;
    std::optional<QDate> m_earliest;
    DropDownBox *m_dropDown;
    QPushButton *m_startButton;
    QLabel *m_dash;
    QPushButton *m_endButton;
};
