/*
 * Shows how many tasks stand in each status and lets the user pick one status to filter by.
 * Numbers come in through setCounts, which refreshes the chips, the rate text and the bar
 * together. The choice goes out through statusChanged as a status value, translated from the
 * selector's index by kStatuses. The bar filters nothing itself; its owner reads status() or
 * listens to the signal.
 */
#include "screens/today/task_overview_bar.h"

#include "config/theme.h"
#include "controls/segmented_selector.h"
#include "controls/stat_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Indexed by segment, so the order must match the segments given to m_choice: index 2 is both
// "进行中" and "in_progress". A new segment needs its entry at the same place.
const QStringList kStatuses{QString(), QStringLiteral("pending"), QStringLiteral("in_progress"),
                            QStringLiteral("completed")};
}

TaskOverviewBar::TaskOverviewBar(QWidget *parent)
    : QWidget(parent)
    , m_pending(new StatChip(QStringLiteral("待办"), 0, QColor(0xFF, 0xB7, 0x4D)))
    , m_inProgress(new StatChip(QStringLiteral("进行中"), 0, QColor(0x4A, 0x90, 0xD9)))
    , m_completed(new StatChip(QStringLiteral("已完成"), 0, QColor(0x6E, 0xCB, 0x62)))
    , m_rate(new QLabel)
    , m_bar(new QProgressBar)
    , m_choice(new SegmentedSelector({{QStringLiteral("全部"), QStringLiteral("list")},
                                      {QStringLiteral("待办"), QStringLiteral("radio_button_unchecked")},
                                      {QStringLiteral("进行中"), QStringLiteral("autorenew")},
                                      {QStringLiteral("已完成"), QStringLiteral("task_alt")}}))
{
    setObjectName(QStringLiteral("taskOverview"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(m_pending);
    row->addWidget(m_inProgress);
    row->addWidget(m_completed);
    row->addStretch(1);
    m_rate->setObjectName(QStringLiteral("taskRate"));
    m_rate->setFont(Theme::font(Theme::kFontSmall, QFont::DemiBold));
    Theme::setTextRole(m_rate, Theme::TextRole::Secondary);
    row->addWidget(m_rate);
    column->addLayout(row);
    m_bar->setObjectName(QStringLiteral("taskRateBar"));
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(4);
    m_bar->setAccessibleName(QStringLiteral("完成率"));
    // The radius of 2px is half the fixed height of 4, which rounds the ends fully.
    m_bar->setStyleSheet(QStringLiteral("QProgressBar{border:none;border-radius:2px;background:#F0F2F5;}"
                                        "QProgressBar::chunk{border-radius:2px;background:#6ECB62;}"));
    column->addWidget(m_bar);
    m_choice->setObjectName(QStringLiteral("taskStatusChoice"));
    m_choice->setAccessibleName(QStringLiteral("任务状态筛选"));
    column->addWidget(m_choice);
    // Fills the rate text and the bar from default counts, so the label is not blank before the
    // first real setCounts.
    setCounts({});
    // QStringList::value gives an empty string for an index out of range, which reads as "all" and
    // not as a crash.
    connect(m_choice, &SegmentedSelector::selectedChanged, this,
            [this](int index) { emit statusChanged(kStatuses.value(index)); });
}

QString TaskOverviewBar::rateText(double rate)
{
    // Rounded to the nearest whole number: a rate of 0.666 gives "完成率 67%".
    return QStringLiteral("完成率 %1%").arg(int(std::lround(rate * 100)));
}

void TaskOverviewBar::setCounts(const TaskListLogic::Counts &counts)
{
    m_pending->setCount(counts.pending);
    m_inProgress->setCount(counts.inProgress);
    m_completed->setCount(counts.completed);
    m_rate->setText(rateText(counts.rate()));
    // Rounded just as rateText does it, so the bar and the text show the same percentage.
    m_bar->setValue(int(std::lround(counts.rate() * 100)));
}

QString TaskOverviewBar::rateText() const
{
    return m_rate->text();
}

QString TaskOverviewBar::status() const
{
    return kStatuses.value(m_choice->selectedIndex());
}

void TaskOverviewBar::setStatus(const QString &status)
{
    // indexOf gives -1 for a status not in the list; max turns that into 0, the "全部" segment.
    m_choice->setSelectedIndex(std::max(0, int(kStatuses.indexOf(status))));
}
