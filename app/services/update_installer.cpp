/*
 * Replaces the program's own folder with a signed release and can put the old one back if the new
 * program does not start. install() runs prepareAndSwap() on a background thread and, on success,
 * keeps the two folder paths in m_swap. startInstalled() needs that record and clears it whether
 * or not the start works, so it follows one successful install() and comes before quit().
 * removeLeftovers() finds old folders purely by name, through the same two helpers that name them
 * for the swap.
 */
#include "services/update_installer.h"

#include "services/background_pool.h"
#include "services/update_signature.h"
#include "utils/version_utils.h"
#include "models/json.h"
#include "utils/log_categories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoroFuture>

#include <cstdio>
#include <unistd.h>

namespace {

// rename(2) works only within one file system, which is why the staging and previous folders sit
// beside the bundle. It also fails when the target is a folder that is not empty.
bool defaultRename(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString previousPathOf(const QString &parent, const QString &name)
{
    return parent + QStringLiteral("/.") + name + QStringLiteral(".previous");
}

// For "Tallymere" this gives ".Tallymere.staging-". prepareAndSwap() and startInstalled() build
// names on it and removeLeftovers() searches for it, so a change here leaves folders made under
// the old prefix uncollected.
QString stagingPrefixOf(const QString &name)
{
    return QStringLiteral(".") + name + QStringLiteral(".staging-");
}

bool writable(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// Logs the reason as it builds the failed result, so callers need not log it again.
UpdateInstaller::Result refused(const QString &problem)
{
    qCDebug(lcUpdate).noquote() << "UpdateInstaller: install refused:" << problem;
    return {false, problem};
}

} // namespace

UpdateInstaller::UpdateInstaller(Options options)
    : m_options(std::move(options))
{
    // Empty callbacks get defaults here, so the other methods call them without testing.
    if (!m_options.rename)
        m_options.rename = defaultRename;
    if (!m_options.startProcess) {
        m_options.startProcess = [](const QString &program, QString *error) {
            QProcess process;
            process.setProgram(program);
            process.setWorkingDirectory(QFileInfo(program).absolutePath());
            // True means the process was launched, not that the program keeps running.
            if (process.startDetached())
                return true;
            if (error)
                *error = process.errorString();
            return false;
        };
    }
    // Asks the event loop to end; the call itself returns to its caller.
    if (!m_options.exit)
        m_options.exit = [](int code) { QCoreApplication::exit(code); };
}

std::optional<QString> UpdateInstaller::manifestVersion(const QString &folder)
{
    const QFileInfo info(folder + QLatin1Char('/') + QLatin1String(kManifestName));
    // isFile() follows symbolic links, so a link has to be ruled out separately.
    if (info.isSymLink() || !info.isFile())
        return std::nullopt;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Caps the memory used at 64 KiB. A longer manifest is cut there, and a JSON object cut before
    // its closing brace does not parse.
    const std::optional<Json> json = parseJson(file.read(64 * 1024).toStdString());
    if (!json || !json->is_object())
        return std::nullopt;
    const auto it = json->find("version");
    if (it == json->end() || !it->is_string())
        return std::nullopt;
    const QString version = QString::fromStdString(it->get<std::string>()).trimmed();
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

// Static and fed only by its arguments, so it can run on another thread without touching the
// installer. The checks run before the first rename, and `swap` is filled in only on success.
UpdateInstaller::Result UpdateInstaller::prepareAndSwap(const Options &options,
                                                        const QString &archivePath,
                                                        const QString &signaturePath,
                                                        const QString &announcedVersion,
                                                        Swap *swap)
{
    if (!options.publicKey)
        return refused(QStringLiteral("this build carries no update signing key; updates are downloaded but never installed"));
    // Resolves symbolic links, so the renames move the real folder and not a link to it; a missing
    // path gives an empty string.
    const QString root = QFileInfo(options.bundleRoot).canonicalFilePath();
    if (root.isEmpty())
        return refused(QStringLiteral("the bundle %1 does not exist").arg(options.bundleRoot));
    if (!manifestVersion(root))
        return refused(QStringLiteral("%1 is not a self-contained bundle (no %2)")
                           .arg(root, QLatin1String(kManifestName)));
    const QFileInfo rootInfo(root);
    const QString parent = rootInfo.absolutePath();
    const QString name = rootInfo.fileName();
    // Renaming changes entries in the parent, and deleting the old bundle later removes entries
    // inside the root.
    if (!writable(parent) || !writable(root))
        return refused(QStringLiteral("the bundle %1 cannot be written by this user").arg(root));

    const std::optional<QByteArray> signature = UpdateSignature::readSignatureFile(signaturePath);
    if (!signature)
        return refused(QStringLiteral("no valid signature beside %1").arg(archivePath));
    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly) || archive.size() <= 0)
        return refused(QStringLiteral("cannot read %1").arg(archivePath));
    uchar *data = archive.map(0, archive.size());
    if (!data)
        return refused(QStringLiteral("cannot map %1").arg(archivePath));
    // The same mapped bytes are verified and then unpacked.
    if (!UpdateSignature::verify(data, archive.size(), *signature, *options.publicKey))
        return refused(QStringLiteral("the signature of %1 does not match").arg(archivePath));

    // Until setAutoRemove(false) below, each early return deletes this folder through the
    // destructor.
    QTemporaryDir staging(parent + QLatin1Char('/') + stagingPrefixOf(name) + QStringLiteral("XXXXXX"));
    if (!staging.isValid())
        return refused(QStringLiteral("cannot create a staging folder beside %1").arg(root));
    const QString stagingPath = QFileInfo(staging.path()).canonicalFilePath();
    // QTemporaryDir makes it private (0700); it becomes the bundle.
    QFile::setPermissions(stagingPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                           | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                           | QFile::ExeOther);
    QString problem;
    if (!UpdateArchive::extract(data, archive.size(), stagingPath, options.limits, &problem))
        return refused(QStringLiteral("archive refused: ") + problem);
    archive.unmap(data);
    archive.close();

    const std::optional<QString> staged = manifestVersion(stagingPath);
    if (!staged)
        return refused(QStringLiteral("the archive carries no %1").arg(QLatin1String(kManifestName)));
    // The signature shows who made the archive, not which release it is. With 0.7.0 running, an
    // archive holding 0.8.0 and announced as 0.8.0 passes both tests; a correctly signed 0.6.0
    // announced as 0.6.0 passes the first and fails the second, so an old release cannot replace a
    // newer one.
    if (compareVersions(*staged, announcedVersion) != 0)
        return refused(QStringLiteral("the archive holds version %1, not the announced %2").arg(*staged, announcedVersion));
    if (compareVersions(*staged, options.runningVersion) <= 0)
        return refused(QStringLiteral("the archive's version %1 is not newer than the running %2")
                           .arg(*staged, options.runningVersion));
    const QFileInfo program(stagingPath + QLatin1Char('/') + QLatin1String(kProgramPath));
    if (program.isSymLink() || !program.isFile() || !program.isExecutable())
        return refused(QStringLiteral("the archive carries no executable %1").arg(QLatin1String(kProgramPath)));

    const QString previous = previousPathOf(parent, name);
    // The rename below would fail on a filled folder left by an earlier update.
    if (QFileInfo::exists(previous) && !QDir(previous).removeRecursively())
        return refused(QStringLiteral("cannot remove the earlier %1").arg(previous));
    // Between the two renames no bundle exists at `root`. That is why unpacking and checking are
    // finished first and only two quick steps remain.
    if (!options.rename(root, previous))
        return refused(QStringLiteral("cannot move %1 aside").arg(root));
    if (!options.rename(stagingPath, root)) {
        if (!options.rename(previous, root))
            qCWarning(lcUpdate).noquote() << "UpdateInstaller: cannot put" << previous << "back to" << root;
        return refused(QStringLiteral("cannot move the new bundle into %1; the previous one is back").arg(root));
    }
    // The staged folder is now the bundle, while `staging` still holds its old path and must not
    // delete there. Turning this off any earlier would leave the folder behind on a refusal.
    staging.setAutoRemove(false);
    swap->root = root;
    swap->previous = previous;
    qCDebug(lcUpdate).noquote() << "Tallymere updated to" << *staged << "on Linux";
    return {true, {}};
}

// The arguments are taken by value because the coroutine outlives the call expression, and
// references could dangle across the co_await.
QCoro::Task<UpdateInstaller::Result> UpdateInstaller::install(QString archivePath,
                                                              QString signaturePath,
                                                              QString announcedVersion)
{
    // The work gets its own copy of the options and does not use `this`. The installer must still
    // outlive the task, since m_swap is set after the wait.
    const Options options = m_options;
    auto work = [options, archivePath, signaturePath, announcedVersion]() {
        Swap swap;
        Result result;
        try {
            // A standard exception becomes a refusal, so the caller gets a Result for it as well.
            result = prepareAndSwap(options, archivePath, signaturePath, announcedVersion, &swap);
        } catch (const std::exception &error) {
            result = refused(QString::fromUtf8(error.what()));
        }
        return std::make_pair(result, swap);
    };
    QFuture<std::pair<Result, Swap>> running = runInBackground(work);
    const std::pair<Result, Swap> outcome = co_await running;
    if (outcome.first.ok)
        m_swap = outcome.second;
    co_return outcome.first;
}

// Runs on the calling thread, including the folder removal after a failed start. A second call
// reports that nothing was installed, because m_swap is cleared on both paths.
std::optional<QString> UpdateInstaller::startInstalled()
{
    if (!m_swap)
        return QStringLiteral("nothing was installed");
    const QString program = m_swap->root + QLatin1Char('/') + QLatin1String(kProgramPath);
    QString error;
    if (m_options.startProcess(program, &error)) {
        m_swap.reset();
        return std::nullopt;
    }
    if (error.isEmpty())
        error = QStringLiteral("cannot start %1").arg(program);
    qCDebug(lcUpdate).noquote() << "UpdateInstaller: the new program did not start:" << error;
    // Put the previous bundle back; the new one goes aside and away.
    const QFileInfo rootInfo(m_swap->root);
    // The name begins with the staging prefix, so removeLeftovers() picks the folder up later if
    // it cannot be deleted now.
    const QString failed = rootInfo.absolutePath() + QLatin1Char('/') + stagingPrefixOf(rootInfo.fileName())
            + QStringLiteral("failed");
    QDir(failed).removeRecursively();
    // The new bundle must move away first, or the second rename would meet a filled folder; &&
    // skips that rename if the first one fails.
    if (m_options.rename(m_swap->root, failed) && m_options.rename(m_swap->previous, m_swap->root))
        QDir(failed).removeRecursively();
    else
        qCWarning(lcUpdate).noquote() << "UpdateInstaller: cannot put the previous bundle back to" << m_swap->root;
    m_swap.reset();
    return error;
}

void UpdateInstaller::quit()
{
    m_options.exit(0);
}

// Matches by name, not by age, so it must not overlap install(), whose staging folder it would
// delete, nor run between install() and startInstalled(), which may need the previous bundle.
QCoro::Task<void> UpdateInstaller::removeLeftovers()
{
    const QString bundle = m_options.bundleRoot;
    auto work = [bundle]() {
        const QString root = QFileInfo(bundle).canonicalFilePath();
        // Without a valid bundle in place nothing is removed, since the previous folder may then
        // be the only good copy.
        if (root.isEmpty() || !manifestVersion(root))
            return;
        const QFileInfo rootInfo(root);
        const QDir parent(rootInfo.absolutePath());
        const QString name = rootInfo.fileName();
        QStringList leftovers{previousPathOf(parent.path(), name)};
        // The names start with a dot, so the listing finds them only with QDir::Hidden.
        const QStringList staging = parent.entryList({stagingPrefixOf(name) + QLatin1Char('*')},
                                                     QDir::Dirs | QDir::Hidden | QDir::NoSymLinks
                                                         | QDir::NoDotAndDotDot);
        for (const QString &entry : staging)
            leftovers.append(parent.filePath(entry));
        for (const QString &path : leftovers) {
            const QFileInfo info(path);
            // The previous folder was listed without checking that it exists; a missing path ends
            // here.
            if (!info.isDir() || info.isSymLink())
                continue;
            if (QDir(path).removeRecursively())
                qCDebug(lcUpdate).noquote() << "UpdateInstaller: removed" << path;
            else
                qCDebug(lcUpdate).noquote() << "UpdateInstaller: cannot remove" << path;
        }
    };
    QFuture<void> running = runInBackground(work);
    co_await running;
}
