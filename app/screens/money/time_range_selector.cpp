/*
 * A bar that keeps a date range together with its period name and shows both. User actions go
 * through choose(), setStart() or setEnd(), which change the range, settle the name, redraw
 * through refresh() and then emit rangeChanged(). The owner's setPeriod() and setEarliest() redraw
 * without emitting, so handing a reported range back cannot start a loop. The pickers are
 * coroutines that end in setStart() or setEnd().
 */
#include "screens/money/time_range_selector.h"

#include "config/theme.h"
#include "controls/date_time_pickers.h"
#include "controls/drop_down_box.h"
#include "services/fire_and_forget.h"
#include "utils/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

QDate today()
{
    return Clock::now().date();
}

} // namespace

TimeRangeSelector::TimeRangeSelector(DateRange period, std::optional<QDate> earliest, QWidget *parent)
    : QWidget(parent)
    , m_ownerPeriod(period)
    , m_range(period)
    , m_earliest(earliest)
    , m_dropDown(new DropDownBox)
    , m_startButton(new QPushButton)
    , m_dash(new QLabel(QStringLiteral(" — ")))
    , m_endButton(new QPushButton)
{
    setObjectName(QStringLiteral("timeRangeSelector"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(8);

    m_dropDown->setObjectName(QStringLiteral("timeRangePeriod"));
    m_dropDown->setAccessibleName(QStringLiteral("时间范围"));
    // Room for the longest label ("自定义") besides the field's padding and arrow.
    m_dropDown->setFixedWidth(std::max(kDropDownWidth, m_dropDown->fontMetrics().horizontalAdvance(QStringLiteral("自定义")) + 64));
    // The item's data carries the period for choose(), while refresh() selects by position in
    // periods(). The items must therefore stay in that list's order.
    for (Period p : TimeRangeLogic::periods())
        m_dropDown->addItem(TimeRangeLogic::label(p), int(p));
    row->addWidget(m_dropDown);

    m_startButton->setObjectName(QStringLiteral("timeRangeStart"));
    m_endButton->setObjectName(QStringLiteral("timeRangeEnd"));
    m_startButton->setAccessibleName(QStringLiteral("开始日期"));
    m_endButton->setAccessibleName(QStringLiteral("结束日期"));
    for (QPushButton *b : {m_startButton, m_endButton}) {
        Theme::setVariant(b, "text");
        b->setFont(Theme::font(Theme::kFontBody, QFont::Medium));
        b->setMinimumHeight(34);
    }
    m_dash->setFont(Theme::font(Theme::kFontBody));
    Theme::setTextRole(m_dash, Theme::TextRole::Muted);
    row->addWidget(m_startButton);
    row->addWidget(m_dash);
    row->addWidget(m_endButton);
    row->addStretch(1);

    // activated comes from the user's choice and not from setCurrentIndex(). It also comes when
    // the current entry is chosen again, so choosing 自定义 once more sets the range back to today.
    connect(m_dropDown, &QComboBox::activated, this,
            [this](int index) { choose(Period(m_dropDown->itemData(index).toInt())); });
    // A slot cannot await the picker, so the coroutine is started detached.
    connect(m_startButton, &QPushButton::clicked, this,
            [this] { startDetached(pickStart(), "TimeRangeSelector: start"); });
    connect(m_endButton, &QPushButton::clicked, this,
            [this] { startDetached(pickEnd(), "TimeRangeSelector: end"); });

    m_period = TimeRangeLogic::periodOf(m_range, today(), m_earliest);
    refresh();
}

// Compares with the last period the owner gave, not with m_range. If the owner hands over the same
// old period again after the user has picked another, the user's choice stays.
void TimeRangeSelector::setPeriod(const DateRange &period)
{
    if (period == m_ownerPeriod)
        return;
    m_ownerPeriod = period;
    m_range = period;
    m_period = TimeRangeLogic::periodOf(m_range, today(), m_earliest);
    refresh();
}

// Changes at most the name; m_range stays as it is, so there is nothing to report.
void TimeRangeSelector::setEarliest(std::optional<QDate> earliest)
{
    if (earliest == m_earliest)
        return;
    m_earliest = earliest;
    // A chosen 全部 keeps its name; any other range is named again now that
    // the earliest date may match it.
    if (m_period != Period::All)
        m_period = TimeRangeLogic::periodOf(m_range, today(), m_earliest);
    refresh();
}

void TimeRangeSelector::choose(Period period)
{
    m_range = TimeRangeLogic::rangeFor(period, today(), m_earliest);
    // The chosen name is kept instead of being worked out from the range. On the 1st of a month
    // 自定义 gives today to today, which periodOf() would call 本月, and the date buttons would be
    // locked.
    m_period = period;
    refresh();
    emit rangeChanged(m_range);
}

void TimeRangeSelector::setStart(QDate start)
{
    const DateRange bounds = TimeRangeLogic::startBounds(m_range);
    m_range.start = std::clamp(start, bounds.start, bounds.end);
    // A picked date can turn the range into a named one. On 10 March a range ending that day
    // becomes 本月 once its start is 1 March, and refresh() then disables both date buttons.
    m_period = TimeRangeLogic::periodOf(m_range, today(), m_earliest);
    refresh();
    emit rangeChanged(m_range);
}

void TimeRangeSelector::setEnd(QDate end)
{
    const DateRange bounds = TimeRangeLogic::endBounds(m_range, today());
    // std::clamp needs its lower limit not to exceed the upper one. With a start of 12 March and
    // today 10 March the upper limit is raised to the 12th, and the end becomes that day.
    m_range.end = std::clamp(end, bounds.start, std::max(bounds.start, bounds.end));
    m_period = TimeRangeLogic::periodOf(m_range, today(), m_earliest);
    refresh();
    emit rangeChanged(m_range);
}

QCoro::Task<void> TimeRangeSelector::pickStart()
{
    // The same condition under which refresh() enables the button, needed here because the method
    // can also be called directly.
    if (m_period != Period::Custom)
        co_return;
    // The selector may be destroyed while the picker is open, and the coroutine would then resume
    // with a dangling `this`. The guarded pointer is checked before a member is touched.
    QPointer<TimeRangeSelector> self(this);
    const DateRange bounds = TimeRangeLogic::startBounds(m_range);
    QCoro::Task<std::optional<QDate>> picking =
        pickDate(this, m_range.start, bounds.start, bounds.end, QStringLiteral("开始日期"));
    const std::optional<QDate> day = co_await std::move(picking);
    // No day leaves the range alone. setStart() works out the bounds again, since the range may
    // have changed during the wait.
    if (self && day)
        setStart(*day);
}

// Mirrors pickStart() for the end date, with the same guard across the wait.
QCoro::Task<void> TimeRangeSelector::pickEnd()
{
    if (m_period != Period::Custom)
        co_return;
    QPointer<TimeRangeSelector> self(this);
    const DateRange bounds = TimeRangeLogic::endBounds(m_range, today());
    QCoro::Task<std::optional<QDate>> picking =
        pickDate(this, m_range.end, bounds.start, bounds.end, QStringLiteral("结束日期"));
    const std::optional<QDate> day = co_await std::move(picking);
    if (self && day)
        setEnd(*day);
}

// Brings all controls in line with m_period and m_range, so both must be set before it is called.
void TimeRangeSelector::refresh()
{
    {
        // Selecting the entry from code would otherwise send the box's change signals to whoever
        // listens.
        const QSignalBlocker block(m_dropDown);
        m_dropDown->setCurrentIndex(int(TimeRangeLogic::periods().indexOf(m_period)));
    }
    // The format follows the period, so a new name alone can change the text of an unchanged date.
    m_startButton->setText(TimeRangeLogic::dateText(m_period, m_range.start));
    m_endButton->setText(TimeRangeLogic::dateText(m_period, m_range.end));
    const bool custom = m_period == Period::Custom;
    for (QPushButton *b : {m_startButton, m_endButton}) {
        b->setEnabled(custom);
        b->setCursor(custom ? Qt::PointingHandCursor : Qt::ArrowCursor);
        b->setToolTip(custom ? QStringLiteral("点击选择日期") : QString());
    }
}
