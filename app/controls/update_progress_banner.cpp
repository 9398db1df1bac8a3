/*
 * Paints the state of the active update download as a small card at the top of its widget. Signals
 * from the download service lead to refresh(), which asks UpdateViewLogic for a fresh view, copies
 * it into the child widgets and calls place(). place() sizes the card and masks the widget to it,
 * and also runs on every resize. Installing is a detached coroutine that may outlive the banner,
 * so it holds a guarded pointer to it.
 */
#include "controls/update_progress_banner.h"

#include "config/theme.h"
#include "controls/app_toast.h"
#include "controls/icon_label.h"
#include "controls/material_icon.h"
#include "controls/overlay_layer.h"
#include "services/download_service.h"
#include "services/fire_and_forget.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Gaps between the card and the widget's edges. The side gap matters in narrow windows; in wide
// ones kMaxWidth limits the card first.
constexpr int kTopMargin = 12;
constexpr int kSideMargin = 12;
} // namespace

UpdateProgressBanner::UpdateProgressBanner(DownloadService &downloads, QWidget *parent)
    : QWidget(parent)
    , m_downloads(downloads)
{
    setObjectName(QStringLiteral("updateProgressBanner"));
    // The card is in no layout of the banner; place() sets its geometry by hand.
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("updateBannerCard"));
    // The selector names this one object, so the border and background are not inherited by the
    // labels and buttons inside, as a bare declaration would be.
    m_card->setStyleSheet(QStringLiteral("QFrame#updateBannerCard { background: white; border: 1px solid %1;"
                                         " border-radius: 12px; }")
                              .arg(QColor::fromRgba(Theme::kFieldBorder).name()));
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 40));
    m_card->setGraphicsEffect(shadow);

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(12, 8, 6, 8);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_icon = new IconLabel(QStringLiteral("system_update"), QColor::fromRgba(Theme::kPrimary), 20);
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("bannerText"));
    m_text->setFont(Theme::font(Theme::kFontCaption, QFont::Medium));
    m_text->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(QColor::fromRgba(Theme::kText).name()));
    m_install = new QPushButton(QStringLiteral("安装"));
    m_install->setObjectName(QStringLiteral("bannerInstallButton"));
    m_install->setCursor(Qt::PointingHandCursor);
    m_install->setMinimumHeight(28);
    Theme::setVariant(m_install, "text");
    m_close = new QToolButton;
    m_close->setObjectName(QStringLiteral("bannerCloseButton"));
    m_close->setIcon(MaterialIcon::icon(QStringLiteral("close"), QColor::fromRgba(Theme::kTextMuted), 18));
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
    row->addWidget(m_install);
    row->addWidget(m_close);
    column->addLayout(row);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("bannerProgress"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(3);
    m_bar->setStyleSheet(QStringLiteral(
        "QProgressBar { background: %1; border: none; border-radius: 1px; }"
        "QProgressBar::chunk { background: %2; border-radius: 1px; }")
                             .arg(QColor::fromRgba(Theme::kPrimaryPale).name(),
                                  QColor::fromRgba(Theme::kPrimary).name()));
    column->addWidget(m_bar);

    // The button changes the service's state, not the banner's; hiding is left to refresh().
    connect(m_close, &QToolButton::clicked, this, [this] { m_downloads.clearActive(); });
    connect(m_install, &QPushButton::clicked, this, &UpdateProgressBanner::install);
    connect(&m_downloads, &DownloadService::activeChanged, this, &UpdateProgressBanner::refresh);
    connect(&m_downloads, &DownloadService::dialogVisibleChanged, this, &UpdateProgressBanner::refresh);
    refresh();
}

QRect UpdateProgressBanner::cardRect() const
{
    return m_card->geometry();
}

void UpdateProgressBanner::refresh()
{
    // The view is rebuilt whole from the service each time, so the order in which the two signals
    // arrive does not matter.
    m_view = UpdateViewLogic::bannerView(m_downloads.activeProgress(), m_downloads.activeVersion(),
                                         m_downloads.dialogVisible());
    m_icon->setIcon(m_view.icon.isEmpty() ? QStringLiteral("system_update") : m_view.icon);
    m_icon->setColor(QColor::fromRgba(m_view.iconColor));
    m_text->setText(m_view.text);
    m_install->setVisible(m_view.showInstall);
    m_close->setVisible(m_view.showClose);
    m_bar->setVisible(m_view.showProgress);
    // The fraction is scaled to thousandths for a smoother bar: 0.42 becomes 420 of 1000. Without
    // a value, the range 0 to 0 puts QProgressBar into its moving, indeterminate state.
    if (m_view.progressValue) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(*m_view.progressValue * 1000));
    } else {
        m_bar->setRange(0, 0);
    }
    setVisible(m_view.visible);
    place();
}

void UpdateProgressBanner::place()
{
    // A widget 1000 wide gets a card of 380 starting at x = 310; one 360 wide gets 336 starting at
    // 12. Below 24 the width stops at 0 instead of going negative.
    const int width = std::min(kMaxWidth, std::max(0, this->width() - 2 * kSideMargin));
    // refresh() may just have shown or hidden children; activating the layout brings the size hint
    // up to date before the height is read.
    m_card->layout()->activate();
    const int height = m_card->sizeHint().height();
    m_card->setGeometry((this->width() - width) / 2, kTopMargin, width, height);
    // Only the card (with room for its shadow) takes clicks.
    setMask(QRegion(m_card->geometry().adjusted(-2, -2, 2, 6)));
    // The mask has just changed, so a parent layer is told to refresh as well; with any other
    // parent this step is skipped.
    if (auto *layer = qobject_cast<OverlayLayer *>(parentWidget()))
        layer->refresh();
}

void UpdateProgressBanner::resizeEvent(QResizeEvent *)
{
    place();
}

void UpdateProgressBanner::install()
{
    QPointer<UpdateProgressBanner> self(this);
    // Keeps a second click from starting another install while the first is pending.
    m_install->setEnabled(false);
    // The lambda captures nothing on purpose: it is destroyed when install() returns, while the
    // coroutine may still be suspended. Parameters are copied into the coroutine's frame and stay
    // valid; captures would dangle.
    auto run = [](QPointer<UpdateProgressBanner> banner, DownloadService *downloads) -> QCoro::Task<void> {
        bool installed = false;
        QString failure;
        try {
            auto installing = downloads->installPendingUpdateAndRestart();
            installed = co_await std::move(installing);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        // After a successful install the button stays disabled. A destroyed banner is left
        // untouched, and no toast is shown for it.
        if (!banner || installed)
            co_return;
        banner->m_install->setEnabled(true);
        showAppToast(banner, failure.isEmpty() ? QStringLiteral("安装未完成，请重试")
                                               : QStringLiteral("安装失败：") + failure,
                     {.error = true});
    };
    startDetached(run(self, &m_downloads), "update banner: install");
}
