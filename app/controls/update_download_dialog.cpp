/*
 * Drives one update download from inside an overlay. State changes go through m_shown and
 * m_installing, and render() turns them into a view for the card and the overlay's dismissible
 * flag. start() must run after the overlay is open: it looks for a ready archive first and
 * downloads when there is none. Service signals reach the card while their id equals m_followed.
 * Closing can begin at a button or at the overlay, and m_closed makes both ends meet once.
 */
#include "controls/update_download_dialog.h"

#include "controls/app_toast.h"
#include "controls/modal_overlay.h"
#include "controls/update_card.h"
#include "services/download_service.h"
#include "services/fire_and_forget.h"

#include <QVBoxLayout>

UpdateDownloadDialog::UpdateDownloadDialog(DownloadService &downloads, UpdateInfo info,
                                           QString runningVersion, bool forced, QWidget *parent)
    : QWidget(parent)
    , m_downloads(downloads)
    , m_info(std::move(info))
    , m_forced(forced)
{
    setObjectName(QStringLiteral("updateDownloadDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new UpdateCard(m_info, runningVersion);
    layout->addWidget(m_card);
    connect(m_card, &UpdateCard::actionTriggered, this, &UpdateDownloadDialog::onAction);
    connect(m_card, &UpdateCard::closeClicked, this, &UpdateDownloadDialog::closeDialog);
    // An empty m_followed means nothing is followed, so it is tested first; otherwise progress
    // carrying an empty id would match it.
    connect(&m_downloads, &DownloadService::progress, this, [this](const DownloadProgress &p) {
        if (!m_followed.isEmpty() && p.id == m_followed)
            display(p);
    });
    render();
}

// Covers destruction without closeDialog(): the service would otherwise go on believing that a
// dialog is open, and the banner would stay hidden.
UpdateDownloadDialog::~UpdateDownloadDialog()
{
    if (!m_closed)
        m_downloads.setDialogVisible(false);
}

QCoro::Task<void> UpdateDownloadDialog::start(ModalOverlay *overlay)
{
    QPointer<UpdateDownloadDialog> self(this);
    m_overlay = overlay;
    m_downloads.setDialogVisible(true);
    // Whatever way the overlay closes (Escape, the scrim), the dialog closes.
    connect(overlay, &ModalOverlay::finished, this, [this] {
        if (!m_closed)
            closeDialog();
    });
    render();
    auto looking = m_downloads.readyUpdateFor(m_info.latest);
    const std::optional<PendingUpdate> ready = co_await std::move(looking);
    // The dialog may have been destroyed or closed during the lookup; a download must not start
    // for it then.
    if (!self || m_closed)
        co_return;
    if (ready) {
        // A made-up completed state, for example id "pending:0.7.0" at 100 percent. m_followed
        // stays empty, so no progress signal replaces it.
        display(DownloadProgress{QStringLiteral("pending:") + m_info.latest, DownloadStatus::completed, 100, 0, {}});
        co_return;
    }
    beginDownload();
}

void UpdateDownloadDialog::follow(const QString &id)
{
    m_followed = id;
    display(m_downloads.getProgress(id));
}

void UpdateDownloadDialog::display(std::optional<DownloadProgress> progress)
{
    m_shown = std::move(progress);
    render();
}

void UpdateDownloadDialog::render()
{
    const UpdateViewLogic::DownloadView view = UpdateViewLogic::downloadView(m_shown, m_installing, m_forced);
    m_card->apply(view);
    if (m_overlay)
        m_overlay->setDismissible(view.dismissible);
}

void UpdateDownloadDialog::onAction(UpdateViewLogic::Action action)
{
    using UpdateViewLogic::Action;
    switch (action) {
    case Action::Retry:
        retry();
        break;
    case Action::Install:
        startDetached(install(), "update dialog: install");
        break;
    case Action::Background:
    case Action::Later:
    case Action::Close:
    case Action::Acknowledge:
        // Closing by button is refused while an install runs.
        if (!m_installing)
            closeDialog();
        break;
    }
}

void UpdateDownloadDialog::retry()
{
    // Unfollow before clearing, so that progress signalled by the old download is no longer
    // displayed. The cache is left alone while a download is running, since beginDownload() may
    // pick that one up.
    m_followed.clear();
    if (!m_downloads.isDownloading())
        m_downloads.clearCache();
    m_shown.reset();
    beginDownload();
}

void UpdateDownloadDialog::beginDownload()
{
    const std::optional<QString> url = m_info.urlFor();
    if (!url) {
        display(DownloadProgress{QString(), DownloadStatus::failed, 0, 0, {}});
        return;
    }
    const QString id = m_downloads.startDownload(QUrl(*url), m_info.latest, m_info.sizeFor());
    if (id.isEmpty()) {
        display(DownloadProgress{QString(), DownloadStatus::failed, 0, 0, {}});
        return;
    }
    follow(id);
}

QCoro::Task<void> UpdateDownloadDialog::install()
{
    if (m_installing)
        co_return;
    QPointer<UpdateDownloadDialog> self(this);
    m_installing = true;
    render();
    QString failure;
    bool installed = false;
    try {
        auto installing = m_downloads.installPendingUpdateAndRestart();
        installed = co_await std::move(installing);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
        // An empty text marks the "not completed" outcome below, so an exception without a message
        // needs a text of its own to be reported as a failure.
        if (failure.isEmpty())
            failure = QStringLiteral("未知错误");
    }
    if (!self)
        co_return;
    if (installed)
        co_return; // the program is quitting into the new version
    m_installing = false;
    render();
    if (failure.isEmpty())
        showAppToast(this, QStringLiteral("安装未完成，请重试"), {.error = true});
    else
        showAppToast(this, QStringLiteral("安装失败：") + failure, {.error = true});
}

void UpdateDownloadDialog::closeDialog()
{
    if (m_closed)
        return;
    // Set before finish(), whose finished signal leads back here through the handler made in
    // start().
    m_closed = true;
    m_followed.clear();
    m_downloads.setDialogVisible(false);
    // A running download stays active, so the banner can take over showing it; a completed or
    // failed one is dropped with the dialog.
    if (m_shown && !m_shown->isDownloading())
        m_downloads.clearActive();
    if (m_overlay)
        m_overlay->finish();
}
