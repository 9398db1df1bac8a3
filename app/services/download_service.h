#pragma once

#include "models/download_progress.h"
#include "models/pending_update.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class UpdateInstaller;

// Downloads update archives into the update folder, reports their progress,
// keeps the record of a finished download ("pending-update.json") and hands
// it to the installer.
//
// One object for the whole run (made where the program is wired); the
// dialogs and the banner read its values and listen to its signals:
//   progress(p)            every progress record, in the order produced
//                          (the progress stream);
//   activeChanged()        activeProgress / activeVersion changed;
//   dialogVisibleChanged   the download dialog opened or closed.
//
// A download fetches <url path>.sig (the detached signature), then the
// archive itself, streamed to disk as "Tallymere-<version>.tar.gz" (the
// name comes from the sanitised version, never from the address). It fails
// (partial files deleted, a "failed" record) on a status other than 200/206,
// when no bytes arrive for the stall limit, when the body grows past the
// announced content length or size (past the size ceiling when neither is
// known), and, when the build carries a public key, when the signature does
// not match. Only then is the pending record written and "completed"
// emitted. Progress is emitted when the whole percent changes (or, with no
// known total, once per MiB), not per network block.
//
// Files are only ever deleted when they are regular files directly inside
// the update folder, whatever a pending record names.
class DownloadService : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The update folder (created by init()).
        QString folder;
        // The public key of the release signatures; none: downloads are not
        // verified here and the installer refuses them.
        std::optional<QByteArray> publicKey;
        // No byte for this long fails the transfer.
        std::chrono::milliseconds stallLimit{60000};
        // The largest archive accepted when neither the reply nor the
        // release record tells its size.
        qint64 sizeCeiling = qint64(1) << 30;
    };

    static constexpr const char *kRecordName = "pending-update.json";

    // `installer` (may be null: nothing can be installed) outlives this.
    DownloadService(Options options, UpdateInstaller *installer, QObject *parent = nullptr);
    ~DownloadService() override;

    // Creates the update folder (with missing parents) once per run; throws
    // std::runtime_error when it cannot be created.
    QCoro::Task<void> init();
    QString folder() const { return m_options.folder; }
    bool canVerify() const { return m_options.publicKey.has_value(); }

    // Starts downloading the archive of `version` and returns its id at once
    // ("http_" + start time in ms). While a download runs, a second start
    // returns the running download's id.
    QString startDownload(const QUrl &url, const QString &version,
                          std::optional<qint64> expectedSize);
    bool isDownloading() const { return !m_runningId.isEmpty(); }

    // The file name of a version's archive: "Tallymere-" + the version with
    // every character other than letters, digits, ".", "_", "+" and "-"
    // replaced by "_" (at most 64 of them) + ".tar.gz".
    static QString archiveNameFor(const QString &version);
    // The signature's address: ".sig" appended to the path (the query kept).
    static QUrl signatureUrlFor(const QUrl &archiveUrl);

    std::optional<DownloadProgress> getProgress(const QString &id) const;
    void clearCache();

    std::optional<DownloadProgress> activeProgress() const { return m_activeProgress; }
    std::optional<QString> activeVersion() const { return m_activeVersion; }
    // activeVersion and activeProgress to none.
    void clearActive();

    bool dialogVisible() const { return m_dialogVisible; }
    void setDialogVisible(bool visible);

    // The valid pending record, or none (a broken one is logged).
    std::optional<PendingUpdate> checkPendingUpdate() const;
    // The record when it is for `version` and its archive is a non-empty
    // regular file in the update folder, else none.
    std::optional<PendingUpdate> checkPendingUpdateForVersion(const QString &version) const;
    // The same, and (with a public key) its signature checked off the UI
    // thread; an archive that fails the check is cleared.
    QCoro::Task<std::optional<PendingUpdate>> readyUpdateFor(QString version);
    // Deletes the record and the archive and signature it names, then
    // clearActive().
    void clearPendingUpdate();

    // Installs the recorded archive (without restarting); on success the
    // pending update is cleared. False when nothing was installed.
    QCoro::Task<bool> performPendingUpdate();
    // Installs the recorded archive, starts the new program and quits
    // through the normal quit path. False when nothing could be installed
    // (no record, archive missing, verification or extraction refused, the
    // bundle cannot be written). Throws std::runtime_error with the reason
    // when the new program could not be started (the previous bundle is
    // back in place then).
    QCoro::Task<bool> installPendingUpdateAndRestart();

signals:
    void progress(const DownloadProgress &progress);
    void activeChanged();
    void dialogVisibleChanged(bool visible);

private:
    QCoro::Task<void> transfer(QString id, QUrl url, QString version,
                               std::optional<qint64> expectedSize);
    void emitProgress(const DownloadProgress &progress);
    void writePendingRecord(const QString &version, const QString &path);
    QString recordPath() const;
    QString signaturePathFor(const QString &archivePath) const;
    // Deletes `path` when it is a regular file directly inside the folder.
    bool removeOwnedFile(const QString &path) const;
    bool isOwnedFile(const QString &path) const;

    Options m_options;
    UpdateInstaller *m_installer;
    QNetworkAccessManager *m_network;
    QHash<QString, DownloadProgress> m_cache;
    std::optional<DownloadProgress> m_activeProgress;
    std::optional<QString> m_activeVersion;
    bool m_dialogVisible = false;
    bool m_folderReady = false;
    QString m_runningId;
};
