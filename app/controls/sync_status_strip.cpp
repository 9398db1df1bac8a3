/*
 * Shows the state of a sync scheduler as one line of text, with an icon and a button that starts a
 * run. Each connected scheduler signal leads to refresh(), which reads the whole state afresh,
 * lets describe() word it and picks the icon and colour, so the order of the signals does not
 * matter. The strip keeps only a reference to the scheduler, which must outlive it.
 */
#include "controls/sync_status_strip.h"

#include "config/theme.h"
#include "controls/icon_label.h"
#include "services/sync_scheduler.h"
#include "utils/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

SyncStatusStrip::SyncStatusStrip(SyncScheduler &scheduler, QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_icon(new IconLabel(QStringLiteral("cloud_done"), QColor::fromRgba(Theme::kTextMuted), 14))
    , m_text(new QLabel)
    , m_button(new QPushButton(QStringLiteral("立即同步")))
{
    setObjectName(QStringLiteral("syncStatusStrip"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(6);
    m_text->setObjectName(QStringLiteral("syncStatusText"));
    m_text->setFont(Theme::font(12));
    // The stretch comes first and takes the spare width, pushing icon, text and button to the end.
    row->addStretch();
    row->addWidget(m_icon);
    row->addWidget(m_text);
    m_button->setObjectName(QStringLiteral("syncNowButton"));
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFont(Theme::font(12));
    m_button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 4px; }"
                                           "QPushButton:disabled { color: %2; }")
                                    .arg(QColor::fromRgba(Theme::kPrimary).name(),
                                         QColor::fromRgba(Theme::kTextMuted).name()));
    row->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] { m_scheduler.syncNow(); });
    connect(&scheduler, &SyncScheduler::syncingChanged, this, &SyncStatusStrip::refresh);
    connect(&scheduler, &SyncScheduler::lastFailureChanged, this, &SyncStatusStrip::refresh);
    connect(&scheduler, &SyncScheduler::pendingCountChanged, this, &SyncStatusStrip::refresh);
    connect(&scheduler, &SyncScheduler::lastSuccessfulSyncChanged, this, &SyncStatusStrip::refresh);
    connect(&scheduler, &SyncScheduler::serviceReachableChanged, this, &SyncStatusStrip::refresh);
    // Fills the strip at once, as the signals report only later changes.
    refresh();
}

// With 3 pending changes, the service unreachable, no failure and a last run today at 09:05, the
// result is "离线 · 3 项更改待同步 · 上次同步 09:05". Without a last run, "尚未同步" takes the place of the time.
QString SyncStatusStrip::describe(int pending, bool reachable, const std::optional<QDateTime> &lastSync,
                                  const QDateTime &now, bool syncing, const QString &failure)
{
    QStringList parts;
    // A failure already says why; "离线" and "已同步" would repeat or
    // contradict it.
    const bool failureShown = !syncing && !failure.isEmpty();
    // A run in progress hides the failure of the previous one.
    if (syncing)
        parts << QStringLiteral("正在同步…");
    else if (failureShown)
        parts << QStringLiteral("同步失败：") + failure;
    if (!reachable && !failureShown)
        parts << QStringLiteral("离线");
    // Pending changes are listed even beside a failure, whereas "已同步" needs nothing pending, an
    // earlier success and no failure on show.
    if (pending > 0)
        parts << QStringLiteral("%1 项更改待同步").arg(pending);
    else if (lastSync && !failureShown)
        parts << QStringLiteral("已同步");
    if (lastSync) {
        // Compares calendar dates, not elapsed hours: a run at 23:50 described at 00:10 carries
        // its date. Both values must use the same time zone for this to hold.
        const QString at = lastSync->date() == now.date() ? lastSync->toString(QStringLiteral("HH:mm"))
                                                         : lastSync->toString(QStringLiteral("M月d日 HH:mm"));
        parts << QStringLiteral("上次同步 ") + at;
    } else {
        parts << QStringLiteral("尚未同步");
    }
    return parts.join(QStringLiteral(" · "));
}

QString SyncStatusStrip::text() const
{
    return m_text->text();
}

void SyncStatusStrip::refresh()
{
    const int pending = m_scheduler.pendingCount();
    const bool reachable = m_scheduler.serviceReachable();
    const bool syncing = m_scheduler.isSyncing();
    const QString failure = m_scheduler.lastFailure();
    m_text->setText(describe(pending, reachable, m_scheduler.lastSuccessfulSync(), Clock::now(), syncing, failure));
    m_button->setEnabled(!syncing);
    QColor color = QColor::fromRgba(Theme::kTextMuted);
    QString icon = QStringLiteral("cloud_done");
    // The first match wins: a run, then a failure or no connection, then pending changes. With 2
    // changes pending and the service unreachable, the icon is cloud_off.
    if (syncing) {
        icon = QStringLiteral("sync");
        color = QColor::fromRgba(Theme::kPrimary);
    } else if (!failure.isEmpty() || !reachable) {
        icon = QStringLiteral("cloud_off");
        color = QColor(0xE6, 0x51, 0x00);
    } else if (pending > 0) {
        icon = QStringLiteral("cloud_upload");
        color = QColor::fromRgba(Theme::kPrimary);
    }
    m_icon->setIcon(icon);
    m_icon->setColor(color);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

void SyncStatusStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(Theme::kPageBackground));
    // Drawn after the background, which would otherwise cover this line.
    p.fillRect(QRect(0, 0, width(), 1), QColor::fromRgba(Theme::kDivider));
}
