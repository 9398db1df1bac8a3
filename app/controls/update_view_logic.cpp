/*
 * Turns the state of an update into plain values (texts, icon names, colours, button lists) that
 * widgets can paint. The functions keep no state between calls, so a view has to be computed again
 * whenever progress, version or a flag changes. downloadView() and bannerView() start from an
 * optional DownloadProgress, where an empty one means no download. Each view begins with the
 * header's defaults and a branch sets only what differs, so changing a default there changes the
 * results here.
 */
#include "controls/update_view_logic.h"

#include "config/theme.h"

namespace UpdateViewLogic {

namespace {

constexpr QRgb kGrey = Theme::kTextMuted;

} // namespace

QString formatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes >= 1048576)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    // Dividing as double keeps the decimal: 1536 bytes give 1536 / 1024 = "1.5 KB". Below 1024 the
    // count is printed whole.
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

QString latestLine(const UpdateInfo &info)
{
    return QStringLiteral("最新版本：v") + info.latest;
}

QString currentLine(const QString &running)
{
    return QStringLiteral("当前版本：v") + running;
}

QString notesOf(const UpdateInfo &info)
{
    return info.notes.trimmed();
}

NoticeView noticeView(bool forced)
{
    NoticeView view;
    view.icon = forced ? QStringLiteral("system_update") : QStringLiteral("new_releases");
    view.title = forced ? QStringLiteral("需要更新") : QStringLiteral("发现新版本");
    if (!forced)
        view.buttons.append({Action::Later, QStringLiteral("稍后")});
    // The closing button is the filled one in both cases. A forced notice has it alone; otherwise
    // it follows "稍后".
    view.buttons.append({forced ? Action::Close : Action::Acknowledge,
                         forced ? QStringLiteral("关闭") : QStringLiteral("知道了"), true});
    view.dismissible = !forced;
    return view;
}

DownloadView downloadView(const std::optional<DownloadProgress> &progress, bool installing,
                          bool forced)
{
    // All three flags are false when there is no progress, so the dialog then falls to the "正在更新"
    // heading below, but with no bar and no status text.
    const bool completed = progress && progress->isCompleted();
    const bool failed = progress && progress->isFailed();
    const bool downloading = progress && progress->isDownloading();

    DownloadView view;
    if (completed) {
        view.icon = QStringLiteral("check_circle");
        view.iconColor = Theme::kSuccess;
        view.title = QStringLiteral("下载完成");
    } else if (failed) {
        view.icon = QStringLiteral("error");
        view.iconColor = Theme::kError;
        view.title = QStringLiteral("下载失败");
    } else {
        view.icon = QStringLiteral("system_update");
        view.iconColor = Theme::kPrimary;
        view.title = QStringLiteral("正在更新");
    }
    view.showClose = !forced;
    view.closeEnabled = !installing;

    view.showProgress = completed || failed || downloading;
    // percent counts to 100 while the view wants 0 to 1, so 42 becomes 0.42.
    if (completed)
        view.progressValue = 1.0;
    else if (downloading)
        view.progressValue = progress->percent / 100.0;
    if (failed) {
        view.status = QStringLiteral("下载失败，请检查网络后重试");
        view.statusColor = Theme::kError;
    } else if (completed) {
        view.status = installing ? QStringLiteral("正在启动安装程序…")
                                 : QStringLiteral("新版本已就绪，点击下方按钮完成安装");
        view.statusColor = installing ? kGrey : Theme::kSuccess;
    } else if (downloading) {
        view.status = QString::number(progress->percent) + QStringLiteral("% ")
                + formatSize(progress->received);
        view.statusColor = kGrey;
    }

    if (failed)
        view.buttons.append({Action::Retry, QStringLiteral("重试"), true});
    // During installation the button stays in the list but is disabled and busy, which blocks a
    // second press.
    if (completed)
        view.buttons.append({Action::Install, QStringLiteral("立即重启并安装"), true, !installing, installing});
    // A forced update gets no way to put it off: while it downloads the button list is empty, and
    // after a failure it holds only "重试".
    if (!forced && !completed)
        view.buttons.append({downloading ? Action::Background : Action::Later,
                             downloading ? QStringLiteral("后台下载") : QStringLiteral("稍后"), false,
                             !installing});
    if (!forced && completed)
        view.buttons.append({Action::Later, QStringLiteral("稍后"), false, !installing});
    view.dismissible = !forced && !installing;
    return view;
}

BannerView bannerView(const std::optional<DownloadProgress> &progress,
                      const std::optional<QString> &version, bool dialogVisible)
{
    BannerView view;
    // The untouched view has visible false, so callers must check that before the other fields.
    if (!progress || dialogVisible)
        return view;
    view.visible = true;
    // The space belongs to the version part, so without a version the text closes up to
    // "新版本已就绪，点击安装".
    const QString named = version ? QStringLiteral(" v") + *version : QString();
    if (progress->isFailed()) {
        view.icon = QStringLiteral("error");
        view.iconColor = Theme::kError;
        view.text = QStringLiteral("更新包下载失败");
        view.showClose = true;
    } else if (progress->isCompleted()) {
        view.icon = QStringLiteral("check_circle");
        view.iconColor = Theme::kSuccess;
        view.text = QStringLiteral("新版本") + named + QStringLiteral("已就绪，点击安装");
        view.showInstall = true;
        view.showClose = true;
    } else {
        view.icon = QStringLiteral("system_update");
        view.iconColor = Theme::kPrimary;
        view.text = QStringLiteral("正在下载新版本") + named + QStringLiteral(" · ")
                + QString::number(progress->percent) + QStringLiteral("%");
        view.showProgress = true;
        // With a missing or zero total the value stays empty and the bar moves without one.
        if (progress->total && *progress->total >= 1)
            view.progressValue = progress->percent / 100.0;
    }
    return view;
}

} // namespace UpdateViewLogic
