/*
 * Shows the dialog for a found release as a coroutine that ends once its overlay has closed. The
 * release's address picks the path: without one a plain notice card is opened and awaited; with
 * one a download dialog is placed in the overlay, started, and the overlay's result awaited after
 * that.
 */
#include "controls/update_dialog.h"

#include "config/theme.h"
#include "controls/modal_overlay.h"
#include "controls/update_card.h"
#include "controls/update_download_dialog.h"
#include "services/self_update.h"

#include <QPointer>

namespace {

QCoro::Task<void> showNotice(QWidget *context, UpdateInfo info, QString running, bool forced)
{
    const UpdateViewLogic::NoticeView view = UpdateViewLogic::noticeView(forced);
    auto *card = new UpdateCard(info, running);
    card->setObjectName(QStringLiteral("updateNoticeDialog"));
    card->setTitle(view.icon, Theme::kPrimary, view.title);
    card->setClose(false, false);
    card->setWarning(QStringLiteral("暂未配置下载地址，请联系管理员获取安装包。"));
    card->setButtons(view.buttons);
    ModalOverlay *overlay = ModalOverlay::open(context, card, ModalOverlay::Placement::Dialog);
    overlay->setDismissible(view.dismissible);
    // Whichever button is pressed, the notice just ends its overlay; the action carried by the
    // signal is ignored.
    QObject::connect(card, &UpdateCard::actionTriggered, overlay, [overlay] { overlay->finish(); });
    co_await overlay->result();
}

} // namespace

QCoro::Task<void> showUpdateDialog(QWidget *context, SelfUpdate &selfUpdate, UpdateInfo info,
                                   bool forced)
{
    const QString running = selfUpdate.installer().options().runningVersion;
    if (!info.urlFor()) {
        co_await showNotice(context, std::move(info), running, forced);
        co_return;
    }
    auto *dialog = new UpdateDownloadDialog(selfUpdate.downloads(), info, running, forced);
    ModalOverlay *overlay = ModalOverlay::open(context, dialog, ModalOverlay::Placement::Dialog);
    // start() can suspend, and the overlay may be closed and destroyed meanwhile; the guard keeps
    // result() from being called on a dangling pointer.
    QPointer<ModalOverlay> guard(overlay);
    auto starting = dialog->start(overlay);
    co_await std::move(starting);
    if (!guard)
        co_return;
    co_await overlay->result();
}
