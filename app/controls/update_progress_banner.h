#pragma once

#include "controls/update_view_logic.h"

#include <QWidget>

class DownloadService;
class IconLabel;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

// The banner of an update download, at the top centre of the window over
// every page (in TallymereApp::updateBannerLayer()): at most 380 wide, a
// white raised card. It follows DownloadService's active progress and is
// hidden when there is none or while the download dialog is open. Only the
// card takes clicks (the widget is masked to it), so the pages beside it
// stay usable.
//   downloading: "正在下载新版本 v0.7.0 · 42%" and a thin progress bar;
//   completed:   "新版本 v0.7.0已就绪，点击安装", "安装" and a close button;
//   failed:      "更新包下载失败" and a close button.
// The close button clears the active download; "安装" installs and
// restarts ("安装未完成，请重试" when nothing could be installed).
class UpdateProgressBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 380;

    explicit UpdateProgressBanner(DownloadService &downloads, QWidget *parent = nullptr);

    UpdateViewLogic::BannerView view() const { return m_view; }
    // The card's area inside the banner widget.
    QRect cardRect() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void place();
    void install();

    DownloadService &m_downloads;
    UpdateViewLogic::BannerView m_view;
    QWidget *m_card;
    IconLabel *m_icon;
    QLabel *m_text;
    QPushButton *m_install;
    QToolButton *m_close;
    QProgressBar *m_bar;
};
