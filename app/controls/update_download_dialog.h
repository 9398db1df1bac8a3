#pragma once

#include "controls/update_view_logic.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class DownloadService;
class ModalOverlay;
class UpdateCard;

// The content of the download dialog: follows one download of the
// DownloadService and drives retry, install and close. Made by
// showUpdateDialog; tests drive it through its card's buttons.
class UpdateDownloadDialog : public QWidget {
    Q_OBJECT
public:
    UpdateDownloadDialog(DownloadService &downloads, UpdateInfo info, QString runningVersion,
                         bool forced, QWidget *parent = nullptr);
    ~UpdateDownloadDialog() override;

    // Called once the dialog is on screen inside `overlay`: marks the dialog
    // visible, then shows an archive already here or starts the download.
    QCoro::Task<void> start(ModalOverlay *overlay);

    std::optional<DownloadProgress> shown() const { return m_shown; }
    bool installing() const { return m_installing; }
    UpdateCard *card() const { return m_card; }

private:
    void follow(const QString &id);
    void display(std::optional<DownloadProgress> progress);
    void render();
    void onAction(UpdateViewLogic::Action action);
    void retry();
    // Starts the download (or follows the one running).
    void beginDownload();
    QCoro::Task<void> install();
    void closeDialog();

    DownloadService &m_downloads;
    UpdateInfo m_info;
    bool m_forced;
    UpdateCard *m_card;
    QPointer<ModalOverlay> m_overlay;
    QString m_followed;
    std::optional<DownloadProgress> m_shown;
    bool m_installing = false;
    bool m_closed = false;
};
