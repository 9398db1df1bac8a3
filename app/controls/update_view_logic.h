#pragma once

#include "models/download_progress.h"
#include "models/update_info.h"

#include <QList>
#include <QRgb>
#include <QString>

#include <optional>

// What the update dialogs and the update banner show for a state, without
// widgets: the dialogs and the banner paint these, the tests read them.
namespace UpdateViewLogic {

// "512 B", "3.3 KB", "3.3 MB" (one decimal; 1,048,576 bytes and up are MB).
QString formatSize(qint64 bytes);

// "最新版本：v0.7.0", "当前版本：v0.6.8".
QString latestLine(const UpdateInfo &info);
QString currentLine(const QString &running);
// The trimmed notes; empty when there are none.
QString notesOf(const UpdateInfo &info);

enum class Action { Retry, Install, Background, Later, Close, Acknowledge };

struct Button {
    Action action;
    QString label;
    bool filled = false;
    bool enabled = true;
    bool busy = false;   // a small spinner in place of the label
};

// The notice dialog (no download address for this platform).
struct NoticeView {
    QString icon;
    QString title;
    QList<Button> buttons;
    bool dismissible = true;  // Escape and a click on the scrim close it
};
NoticeView noticeView(bool forced);

// The download dialog.
struct DownloadView {
    QString icon;
    QRgb iconColor = 0;
    QString title;
    bool showClose = false;
    bool closeEnabled = true;
    bool showProgress = false;
    // 0 … 1; none: moving without a value.
    std::optional<double> progressValue;
    QString status;
    QRgb statusColor = 0;
    QList<Button> buttons;
    bool dismissible = true;
};
DownloadView downloadView(const std::optional<DownloadProgress> &progress, bool installing,
                          bool forced);

// The banner over the pages.
struct BannerView {
    bool visible = false;
    QString icon;
    QRgb iconColor = 0;
    QString text;
    bool showInstall = false;
    bool showClose = false;
    bool showProgress = false;
    std::optional<double> progressValue;
};
BannerView bannerView(const std::optional<DownloadProgress> &progress,
                      const std::optional<QString> &version, bool dialogVisible);

} // namespace UpdateViewLogic
