/*
 * Shows a warning strip whose retry action runs from two sides: the button, on every click, and
 * serviceAnswered(), at most once per showing. The flag m_retriedByItself links the automatic
 * retry with setVisible(), which clears it on hiding. The label's font follows the window's scale
 * on resize.
 */
#include "controls/offline_banner.h"

#include "controls/accessible_announce.h"
#include "controls/accessible_role.h"

#include "config/theme.h"
#include "config/ui_config.h"
#include "controls/icon_label.h"
#include "services/http_activity.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

OfflineBanner::OfflineBanner(std::function<void()> onRetry, const QString &message, QWidget *parent)
    : QWidget(parent)
    , m_onRetry(onRetry)
{
    setObjectName(QStringLiteral("offlineBanner"));
    AccessibleRole::set(this, QAccessible::StatusBar);
    setAccessibleName(message);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QColor warning = QColor::fromRgba(Theme::kWarning);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 8, 6);
    layout->setSpacing(8);
    layout->addWidget(new IconLabel(QStringLiteral("cloud_off"), warning, 16));

    m_text = new QLabel(message);
    m_text->setObjectName(QStringLiteral("offlineMessage"));
    m_text->setStyleSheet(QStringLiteral("color: #E65100;"));
    m_text->setFont(Theme::font(12));
    layout->addWidget(m_text, 1);

    auto *retry = new QPushButton(QStringLiteral("刷新"));
    retry->setObjectName(QStringLiteral("offlineRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(QStringLiteral(
        "QPushButton { color: #E65100; background: transparent; border: none; font-weight: 600;"
        " padding: 0 10px; min-height: 26px; border-radius: 6px; }"
        "QPushButton:hover { background: rgba(245, 124, 0, 0.12); }"));
    connect(retry, &QPushButton::clicked, this, [onRetry] {
        if (onRetry)
            onRetry();
    });
    layout->addWidget(retry);
    // The banner is the connection's context object, so answers stop reaching it once it is
    // destroyed.
    connect(&HttpActivity::instance(), &HttpActivity::answered, this,
            [this](const QUrl &, int status) { serviceAnswered(status); });
}

void OfflineBanner::serviceAnswered(int status)
{
    // isHidden(): shown by its screen, even while that screen's tab or page
    // is not the one in front.
    if (status < 200 || status >= 300 || isHidden() || m_retriedByItself || !m_onRetry)
        return;
    // Set before the call, because the action may hide the banner at once. Hiding clears the flag;
    // setting it afterwards would leave the next showing without its automatic retry.
    m_retriedByItself = true;
    m_onRetry();
}

void OfflineBanner::setVisible(bool visible)
{
    // hide() and show() arrive here too. Hiding only a parent does not, so switching tabs does not
    // allow a second automatic retry.
    if (!visible)
        m_retriedByItself = false;
    QWidget::setVisible(visible);
}

void OfflineBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(Theme::kWarningPale));
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(Theme::kWarningBorder));
}

void OfflineBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int px = UiConfig::of(this).scaled(12);
    // A new font can change the size hint and lead to another resize; skipping an equal size ends
    // that cycle.
    if (m_text->font().pixelSize() != px)
        m_text->setFont(Theme::font(px));
}

void OfflineBanner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    AccessibleAnnounce::statusMessage(this, m_text->text());
}
