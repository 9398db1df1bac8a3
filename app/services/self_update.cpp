/*
 * Gathers the update settings for the running program and builds the update objects from them.
 * forThisProgram() fills in key, folders and version; the constructor passes these on to the
 * checker, the installer and the download service, which share the same key.
 * cleanupPendingUpdate() is the start-up step that drops a finished or outdated update and starts
 * the removal of leftovers.
 */
#include "services/self_update.h"

#include "platform/platform.h"
#include "services/fire_and_forget.h"
#include "services/update_signature.h"
#include "utils/version_utils.h"
#include "utils/log_categories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#ifndef TALLYMERE_UPDATE_PUBLIC_KEY
#define TALLYMERE_UPDATE_PUBLIC_KEY ""
#endif

std::optional<QByteArray> UpdateSettings::compiledPublicKey()
{
    return UpdateSignature::parsePublicKey(QStringLiteral(TALLYMERE_UPDATE_PUBLIC_KEY));
}

UpdateSettings UpdateSettings::forThisProgram()
{
    UpdateSettings settings;
    settings.publicKey = compiledPublicKey();
    if (!settings.publicKey)
        qCDebug(lcUpdate).noquote() << "Tallymere: no update signing key in this build; updates are"
                              " downloaded but never installed";
    QString support;
    if (SqliteLocation *location = Platform::current().sqlite)
        support = location->applicationSupportFolder();
    // Covers both a platform without a SQLite location and one that reports an empty folder, so
    // the update folder never ends up directly under the root.
    if (support.isEmpty())
        support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                + QStringLiteral("/Tallymere");
    settings.updateFolder = support + QStringLiteral("/tallymere-updates");
    settings.bundleRoot = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    settings.runningVersion = ownVersion();
    return settings;
}

namespace {

UpdateInstaller::Options installerOptions(const UpdateSettings &settings)
{
    UpdateInstaller::Options options;
    options.publicKey = settings.publicKey;
    options.bundleRoot = settings.bundleRoot;
    // Settings built by hand may leave the version empty; the installer still gets a real one to
    // compare against.
    options.runningVersion = settings.runningVersion.isEmpty() ? ownVersion() : settings.runningVersion;
    options.startProcess = settings.startProcess;
    options.exit = settings.exit;
    return options;
}

} // namespace

// The members are built from m_settings, not from the moved-from parameter, so m_settings must
// stay declared first. The download service receives a pointer to m_installer and is therefore
// created last.
SelfUpdate::SelfUpdate(UpdateSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_updates(m_settings.baseUrl, m_settings.checkTimeLimit)
    , m_installer(installerOptions(m_settings))
{
    DownloadService::Options options;
    options.folder = m_settings.updateFolder;
    options.publicKey = m_settings.publicKey;
    options.stallLimit = m_settings.stallLimit;
    m_downloads = new DownloadService(options, &m_installer, this);
}

SelfUpdate::~SelfUpdate() = default;

QCoro::Task<void> SelfUpdate::cleanupPendingUpdate()
{
    try {
        const QString running = m_installer.options().runningVersion;
        if (const std::optional<PendingUpdate> record = m_downloads->checkPendingUpdate()) {
            // Equal counts as stale: with 1.4.0 running, a pending 1.4.0 is cleared while a
            // pending 1.5.0 is kept.
            if (compareVersions(record->version, running) <= 0) {
                qCDebug(lcUpdate).noquote() << "Tallymere: clearing stale pending update" << record->version;
                m_downloads->clearPendingUpdate();
            }
        }
    } catch (const std::exception &error) {
        qCDebug(lcUpdate).noquote() << "Tallymere: pending update cleanup error:" << error.what();
    }
    // Outside the try block, so it also runs when the cleanup above failed; detached, so start-up
    // does not wait for it.
    startDetached(m_installer.removeLeftovers(), "Tallymere: removing the previous bundle");
    co_return;
}
