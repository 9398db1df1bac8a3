#pragma once

#include "services/download_service.h"
#include "services/update_installer.h"
#include "services/update_service.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

// Everything the self-update needs from outside, in one place: the signing
// key, the folders, how a process is started and how the program ends, and
// the time limits. forThisProgram() is the real program's choice; tests
// build their own.
struct UpdateSettings {
    // The Ed25519 public key of the release signatures (CMake setting
    // TALLYMERE_UPDATE_PUBLIC_KEY, 64 hex digits). None: updates are
    // downloaded but never installed.
    std::optional<QByteArray> publicKey;
    // "<application-support folder>/tallymere-updates".
    QString updateFolder;
    // The installed bundle: the folder above the program's bin/.
    QString bundleRoot;
    QString runningVersion;
    UpdateInstaller::ProcessStarter startProcess;   // default: QProcess::startDetached
    UpdateInstaller::Exit exit;                     // default: QCoreApplication::exit
    std::chrono::milliseconds checkTimeLimit = UpdateService::kDefaultTimeLimit;
    std::chrono::milliseconds stallLimit{60000};
    UpdateService::BaseUrl baseUrl;                 // default: the configured service

    static UpdateSettings forThisProgram();
    // The compiled-in key, or none.
    static std::optional<QByteArray> compiledPublicKey();
};

// The self-update's objects, made once from the settings and living as long
// as the program:
//
//   SelfUpdate &self = ...;
//   std::optional<UpdateInfo> info = co_await self.updates().check();
//   co_await showUpdateDialog(page, self, *info, info->isForced());
class SelfUpdate : public QObject {
    Q_OBJECT
public:
    explicit SelfUpdate(UpdateSettings settings, QObject *parent = nullptr);
    ~SelfUpdate() override;

    UpdateService &updates() { return m_updates; }
    DownloadService &downloads() { return *m_downloads; }
    UpdateInstaller &installer() { return m_installer; }
    const UpdateSettings &settings() const { return m_settings; }

    // Start-up, before the first screen: a pending update whose version is
    // not newer than the running build is cleared with its archive
    // ("Tallymere: clearing stale pending update <version>"), and what an
    // earlier install left beside the bundle is removed in the background.
    // Never throws.
    QCoro::Task<void> cleanupPendingUpdate();

private:
    UpdateSettings m_settings;
    UpdateService m_updates;
    UpdateInstaller m_installer;
    DownloadService *m_downloads;
};
