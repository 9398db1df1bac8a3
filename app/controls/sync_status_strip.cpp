#include "controls/sync_status_strip.h"

#include "config/theme.h"
#include "controls/icon_label.h"
#include "services/sync_scheduler.h"
#include "utils/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

SyncStatusStrip::SyncStatusStrip(SyncScheduler &scheduler, QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_icon(new IconLabel(QStringLiteral("cloud_done"), QColor::fromRgba(Theme::kTextMuted), 14))
    , m_text(new QLabel)
{
    setObjectName(QStringLiteral("syncStatusStrip"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(6);
    m_text->setObjectName(QStringLiteral("syncStatusText"));
    m_text->setFont(Theme::font(12));
    row->addStretch();
    row->addWidget(m_icon);
    row->addWidget(m_text);
    connect(&scheduler, &SyncScheduler::pendingCountChanged, this, &SyncStatusStrip::refresh);
    connect(&scheduler, &SyncScheduler::lastSuccessfulSyncChanged, this, &SyncStatusStrip::refresh);
    connect(&scheduler, &SyncScheduler::serviceReachableChanged, this, &SyncStatusStrip::refresh);
    refresh();
}

QString SyncStatusStrip::describe(int pending, bool reachable, const std::optional<QDateTime> &lastSync,
                                  const QDateTime &now)
{
    QStringList parts;
    if (!reachable)
        parts << QStringLiteral("离线");
    if (pending > 0)
        parts << QStringLiteral("%1 项更改待同步").arg(pending);
    else if (lastSync)
        parts << QStringLiteral("已同步");
    if (lastSync) {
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
    m_text->setText(describe(pending, reachable, m_scheduler.lastSuccessfulSync(), Clock::now()));
    QColor color = QColor::fromRgba(Theme::kTextMuted);
    QString icon = QStringLiteral("cloud_done");
    if (!reachable) {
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
    p.fillRect(QRect(0, 0, width(), 1), QColor::fromRgba(Theme::kDivider));
}
