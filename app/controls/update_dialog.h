#pragma once

#include "models/update_info.h"

#include <QCoroTask>

class QWidget;
class SelfUpdate;

// The update dialog over the pages of `context`'s stack, for a release the
// version check found. With a download address for this platform it is the
// download dialog (downloads the archive with a progress bar and offers
// "立即重启并安装"; an archive already downloaded and verified shows
// "下载完成" at once); otherwise the notice dialog. Finishes when the dialog
// closes. A forced dialog cannot be dismissed with Escape or the scrim.
//
//   // e.g. the profile tab's version entry:
//   const auto info = co_await self.updates().check();
//   if (!info) showAppToast(this, "检查更新失败，请稍后重试", {.error = true});
//   else if (!info->hasUpdate() && !info->isForced())
//       showAppToast(this, "已是最新版本 v" + ownVersion(), {.success = true});
//   else co_await showUpdateDialog(this, self, *info, info->isForced());
QCoro::Task<void> showUpdateDialog(QWidget *context, SelfUpdate &selfUpdate, UpdateInfo info,
                                   bool forced);
