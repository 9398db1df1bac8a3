/*
 * Fetches an update archive and its signature into one folder, checks them and records the result
 * for the installer. startDownload() lets one transfer run at a time; transfer() fetches both
 * files with fetchToFile(), verifies them in the background when a key is set and writes the
 * record, while emitProgress() feeds the cache and the signals. Later steps start from the record
 * file, not from memory, so a finished download survives a restart. Coroutines that wait hold a
 * QPointer to the service and test it on resuming, because the object may be gone by then.
 */
#include "services/download_service.h"

#include "services/background_pool.h"
#include "services/file_fetch.h"
#include "services/fire_and_forget.h"
#include "services/update_installer.h"
#include "services/update_signature.h"
#include "utils/log_categories.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSaveFile>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The largest signature reply accepted, in bytes; it is the fetch limit for the .sig file.
constexpr qint64 kSignatureLimit = 4096;
// With no known total, a progress record per this many bytes.
constexpr qint64 kUnknownTotalStep = 1 << 20;

// A missing or zero total gives 0. Halves round up, so 1 of 200 bytes (0.5 %) gives 1 and 199 of
// 200 already gives 100; more bytes than the total stay at 100.
int percentOf(qint64 received, std::optional<qint64> total)
{
    if (!total || *total < 1)
        return 0;
    const double percent = std::round(double(received) / double(*total) * 100.0);
    return int(std::clamp(percent, 0.0, 100.0));
}

} // namespace

DownloadService::DownloadService(Options options, UpdateInstaller *installer, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_installer(installer)
    , m_network(new QNetworkAccessManager(this))
{
    // Queued connections can carry a DownloadProgress only once its type is registered.
    qRegisterMetaType<DownloadProgress>();
}

DownloadService::~DownloadService() = default;

QCoro::Task<void> DownloadService::init()
{
    // Later calls return here without looking at the disk again; transfer() creates the folder
    // itself if it has gone since.
    if (m_folderReady)
        co_return;
    if (m_options.folder.isEmpty() || !QDir().mkpath(m_options.folder))
        throw std::runtime_error("cannot create the update folder " + m_options.folder.toStdString());
    m_folderReady = true;
}

// Trims first, then cuts to 64 characters. "1.2.0/../x" becomes "Tallymere-1.2.0_.._x.tar.gz", so
// no separator can lead out of the folder. Different versions can share a name: "1/2" and "1:2"
// both give "1_2".
QString DownloadService::archiveNameFor(const QString &version)
{
    QString safe;
    for (QChar c : version.trimmed().left(64)) {
        const bool keep = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
                || c == QLatin1Char('_') || c == QLatin1Char('+') || c == QLatin1Char('-');
        safe.append(keep ? c : QLatin1Char('_'));
    }
    if (safe.isEmpty())
        safe = QStringLiteral("unknown");
    return QStringLiteral("Tallymere-") + safe + QStringLiteral(".tar.gz");
}

QUrl DownloadService::signatureUrlFor(const QUrl &archiveUrl)
{
    QUrl url = archiveUrl;
    url.setFragment(QString());
    // The path is taken and set in encoded form, so "%20" stays "%20"; the default decoded mode
    // would turn its percent sign into "%25".
    url.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
    return url;
}

QString DownloadService::recordPath() const
{
    return m_options.folder + QLatin1Char('/') + QLatin1String(kRecordName);
}

QString DownloadService::signaturePathFor(const QString &archivePath) const
{
    return archivePath + QStringLiteral(".sig");
}

bool DownloadService::isOwnedFile(const QString &path) const
{
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    // isFile() follows links, so a link to a regular file has to be turned away separately.
    if (file.isSymLink() || !file.isFile())
        return false;
    // Both folders are compared in canonical form, so a link in the configured path does not
    // matter, and a file in a subfolder does not match. A missing folder has an empty canonical
    // path, which must not count as equal to another empty one.
    const QString folder = QFileInfo(m_options.folder).canonicalFilePath();
    return !folder.isEmpty() && QFileInfo(file.absolutePath()).canonicalFilePath() == folder;
}

bool DownloadService::removeOwnedFile(const QString &path) const
{
    if (!isOwnedFile(path)) {
        // exists() is false for a dangling link, hence the second test. A path with nothing behind
        // it is skipped without a log line.
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            qCDebug(lcUpdate).noquote() << "DownloadService: left alone (not a file of the update folder):" << path;
        return false;
    }
    return QFile::remove(path);
}

// Both copies are stored before the signals go out, so a listener that calls getProgress() or
// activeProgress() sees the record it is being told about.
void DownloadService::emitProgress(const DownloadProgress &record)
{
    m_cache.insert(record.id, record);
    m_activeProgress = record;
    emit progress(record);
    emit activeChanged();
}

QString DownloadService::startDownload(const QUrl &url, const QString &version,
                                       std::optional<qint64> expectedSize)
{
    if (!m_runningId.isEmpty())
        return m_runningId;
    QString id = QStringLiteral("http_") + QString::number(QDateTime::currentMSecsSinceEpoch());
    // Two starts within one millisecond would otherwise share an id; the second gets a trailing
    // "_".
    while (m_cache.contains(id))
        id += QLatin1Char('_');
    // Set before the first signal, so a listener that calls startDownload() again gets this id
    // instead of a second transfer.
    m_runningId = id;
    m_activeVersion = version;
    emitProgress({id, DownloadStatus::downloading, 0, 0, expectedSize});
    startDetached(transfer(id, url, version, expectedSize), "DownloadService: transfer");
    return id;
}

// The parameters are taken by value because the coroutine goes on after startDownload() has
// returned. A failure ends as a "failed" record, not as an exception to the caller.
QCoro::Task<void> DownloadService::transfer(QString id, QUrl url, QString version,
                                            std::optional<qint64> expectedSize)
{
    QPointer<DownloadService> self(this);
    const QString archive = m_options.folder + QLatin1Char('/') + archiveNameFor(version);
    const QString signature = signaturePathFor(archive);
    const qint64 announced = expectedSize.value_or(0);
    QString failure;
    qint64 received = 0;
    try {
        if (!QDir().mkpath(m_options.folder))
            throw std::runtime_error("cannot create the update folder");
        // The small signature first: a release without one is not fetched.
        FileFetch sigFetch{signatureUrlFor(url), signature, kSignatureLimit, m_options.stallLimit, {}};
        auto fetchingSignature = fetchToFile(*m_network, std::move(sigFetch));
        co_await std::move(fetchingSignature);
        if (!self)
            co_return;

        int lastPercent = 0;
        qint64 lastEmitted = 0;
        FileFetch archiveFetch;
        archiveFetch.url = url;
        archiveFetch.path = archive;
        // The ceiling also caps an announced size: 5000000 announced gives a limit of 5000000, but
        // 2 GiB announced under the default ceiling gives 1 GiB.
        archiveFetch.limit = announced > 0 ? std::min(announced, m_options.sizeCeiling) : m_options.sizeCeiling;
        archiveFetch.stallLimit = m_options.stallLimit;
        // The two counters are captured by reference; they live in this coroutine's frame, which
        // stays suspended while fetchToFile() reports to the callback.
        archiveFetch.onProgress = [self, id, expectedSize, &lastPercent, &lastEmitted](
                                      qint64 bytes, std::optional<qint64> contentLength) {
            if (!self)
                return;
            // The length given by the reply goes before the size the caller expected.
            const std::optional<qint64> total = contentLength ? contentLength : expectedSize;
            const int percent = percentOf(bytes, total);
            const bool knownTotal = total && *total >= 1;
            // lastPercent starts at 0, so the first record with a known total comes when rounding
            // reaches 1. Without a total, a record is due once 1048576 more bytes have arrived
            // since the last one.
            const bool due = knownTotal ? percent != lastPercent
                                        : bytes - lastEmitted >= kUnknownTotalStep;
            if (!due)
                return;
            lastPercent = percent;
            lastEmitted = bytes;
            self->emitProgress({id, DownloadStatus::downloading, percent, bytes, total});
        };
        auto fetchingArchive = fetchToFile(*m_network, std::move(archiveFetch));
        received = co_await std::move(fetchingArchive);
        if (!self)
            co_return;

        if (m_options.publicKey) {
            const QByteArray key = *m_options.publicKey;
            // Captures copies only, since it runs on another thread and must not depend on the
            // service still existing.
            auto check = [archive, signature, key]() {
                QString problem;
                const bool valid = UpdateSignature::verifyFile(archive, signature, key, &problem);
                return valid ? QString() : problem;
            };
            QFuture<QString> checking = runInBackground(check);
            const QString problem = co_await checking;
            if (!self)
                co_return;
            if (!problem.isEmpty())
                throw std::runtime_error(problem.toStdString());
        } else {
            qCDebug(lcUpdate).noquote() << "DownloadService: this build carries no update signing key;"
                                  " the download is kept but will not be installed";
        }
        // Written last, so a download that failed earlier never gets a record. An exception from
        // here takes the failure path too.
        writePendingRecord(version, archive);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    if (!self)
        co_return;
    // Cleared before the last record is emitted, so a listener can start the next download from
    // that signal.
    m_runningId.clear();
    if (!failure.isEmpty()) {
        qCDebug(lcUpdate).noquote() << "DownloadService download error:" << failure;
        // The files go before the "failed" record: a retry started by a listener uses the same
        // names for the same version, and its new files must not be deleted here.
        removeOwnedFile(archive);
        removeOwnedFile(signature);
        emitProgress({id, DownloadStatus::failed, 0, 0, expectedSize});
        co_return;
    }
    // The percentage is given outright, because percentOf() would give 0 for an empty total.
    emitProgress({id, DownloadStatus::completed, 100, received, received});
}

void DownloadService::writePendingRecord(const QString &version, const QString &path)
{
    // Read before the new record replaces it, as it is the only source of the earlier archive's
    // path.
    const std::optional<PendingUpdate> earlier = checkPendingUpdate();
    PendingUpdate record;
    record.version = version;
    record.installPath = path;
    record.downloadedAt = QDateTime::currentMSecsSinceEpoch();
    // QSaveFile writes to a temporary file and replaces the record on commit(), so a failed write
    // leaves the earlier record whole.
    QSaveFile file(recordPath());
    const std::string text = dumpJson(record.toJson());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size())
        || !file.commit())
        throw std::runtime_error("cannot write " + recordPath().toStdString() + ": "
                                 + file.errorString().toStdString());
    // The earlier files are deleted only after the new record is in place. When the same version
    // was downloaded again, the path is equal and names the archive just fetched, so it is kept.
    if (earlier && earlier->installPath != path) {
        removeOwnedFile(earlier->installPath);
        removeOwnedFile(signaturePathFor(earlier->installPath));
    }
}

std::optional<DownloadProgress> DownloadService::getProgress(const QString &id) const
{
    const auto it = m_cache.constFind(id);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

void DownloadService::clearCache()
{
    m_cache.clear();
}

void DownloadService::clearActive()
{
    if (!m_activeVersion && !m_activeProgress)
        return;
    m_activeVersion.reset();
    m_activeProgress.reset();
    emit activeChanged();
}

void DownloadService::setDialogVisible(bool visible)
{
    if (m_dialogVisible == visible)
        return;
    m_dialogVisible = visible;
    emit dialogVisibleChanged(visible);
}

// A missing record gives none silently; an unreadable or invalid one is logged and left on disk.
// At most 65536 bytes are read.
std::optional<PendingUpdate> DownloadService::checkPendingUpdate() const
{
    QFile file(recordPath());
    if (!file.exists())
        return std::nullopt;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        const QByteArray text = file.read(64 * 1024);
        const std::optional<Json> json = parseJson(text.toStdString());
        if (!json)
            problem = QStringLiteral("the record is not JSON");
        else if (auto record = PendingUpdate::fromJson(*json, &problem))
            return record;
    }
    qCDebug(lcUpdate).noquote() << "DownloadService checkPendingUpdate error:" << problem;
    return std::nullopt;
}

std::optional<PendingUpdate> DownloadService::checkPendingUpdateForVersion(const QString &version) const
{
    std::optional<PendingUpdate> record = checkPendingUpdate();
    if (!record || record->version != version || !isOwnedFile(record->installPath)
        || QFileInfo(record->installPath).size() <= 0)
        return std::nullopt;
    return record;
}

QCoro::Task<std::optional<PendingUpdate>> DownloadService::readyUpdateFor(QString version)
{
    std::optional<PendingUpdate> record = checkPendingUpdateForVersion(version);
    // Without a key there is nothing to check against, so the result is that of
    // checkPendingUpdateForVersion().
    if (!record || !m_options.publicKey)
        co_return record;
    QPointer<DownloadService> self(this);
    const QString archive = record->installPath;
    const QString signature = signaturePathFor(archive);
    const QByteArray key = *m_options.publicKey;
    auto check = [archive, signature, key]() {
        QString problem;
        return UpdateSignature::verifyFile(archive, signature, key, &problem) ? QString() : problem;
    };
    QFuture<QString> checking = runInBackground(check);
    const QString problem = co_await checking;
    if (!self)
        co_return std::nullopt;
    if (!problem.isEmpty()) {
        qCDebug(lcUpdate).noquote() << "DownloadService: the downloaded update is refused:" << problem;
        clearPendingUpdate();
        co_return std::nullopt;
    }
    co_return record;
}

void DownloadService::clearPendingUpdate()
{
    // The record has to be read first, since the archive path is known only from it. A broken
    // record is still deleted, but names no files to remove.
    const std::optional<PendingUpdate> record = checkPendingUpdate();
    QFile file(recordPath());
    if (file.exists() && !file.remove()) {
        qCDebug(lcUpdate).noquote() << "DownloadService clearPendingUpdate error:" << file.errorString();
        // Stops before the archive is touched, so a record that could not be removed still points
        // to its files.
        return;
    }
    if (record) {
        removeOwnedFile(record->installPath);
        removeOwnedFile(signaturePathFor(record->installPath));
    }
    clearActive();
}

QCoro::Task<bool> DownloadService::performPendingUpdate()
{
    const std::optional<PendingUpdate> record = checkPendingUpdate();
    if (!record || !m_installer)
        co_return false;
    if (!isOwnedFile(record->installPath)) {
        // Drops the record; removeOwnedFile() leaves whatever it names outside the folder alone.
        clearPendingUpdate();
        co_return false;
    }
    QPointer<DownloadService> self(this);
    auto installing = m_installer->install(record->installPath, signaturePathFor(record->installPath),
                                           record->version);
    const UpdateInstaller::Result result = co_await std::move(installing);
    // After a refused installation the record stays, so a later call can try again.
    if (!result.ok || !self)
        co_return false;
    clearPendingUpdate();
    co_return true;
}

QCoro::Task<bool> DownloadService::installPendingUpdateAndRestart()
{
    const std::optional<PendingUpdate> record = checkPendingUpdate();
    if (!record || !m_installer)
        co_return false;
    if (!isOwnedFile(record->installPath)) {
        clearPendingUpdate();
        co_return false;
    }
    QPointer<DownloadService> self(this);
    // A local copy, because the installer is still needed after the wait even if this service has
    // been destroyed; it must outlive the service.
    UpdateInstaller *installer = m_installer;
    auto installing = installer->install(record->installPath, signaturePathFor(record->installPath),
                                         record->version);
    const UpdateInstaller::Result result = co_await std::move(installing);
    if (!result.ok)
        co_return false;
    // The new program is started before the record is cleared, so a failed start throws with the
    // pending update still recorded. Quitting comes last, once nothing is left to do here.
    const std::optional<QString> startFailure = installer->startInstalled();
    if (startFailure)
        throw std::runtime_error(startFailure->toStdString());
    if (self)
        clearPendingUpdate();
    installer->quit();
    co_return true;
}
