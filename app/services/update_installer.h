#pragma once

#include "services/update_archive.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// Installs a downloaded release archive into the running program's bundle.
//
// The bundle is a self-contained folder: bin/Tallymere, lib/libApp.so and the
// manifest "tallymere-bundle.json" ({"version": "0.7.0"}) at its root. A
// folder without the manifest (a prefix filled by `cmake --install`, the
// build tree) is never replaced.
//
// install(), off the UI thread:
//   1. verify the archive's Ed25519 signature with the build's public key
//      (none: nothing is ever installed, with a log line);
//   2. unpack it into a staging folder beside the bundle
//      ("<parent>/.<name>.staging-XXXXXX"), refusing unsafe entries
//      (UpdateArchive);
//   3. check the staged manifest: its version equals the announced one and
//      is newer than the running build; bin/Tallymere is a regular
//      executable file;
//   4. swap by renames: bundle -> "<parent>/.<name>.previous", staging ->
//      bundle; if the second rename fails the first is undone.
// Any refusal removes the staging folder and leaves the bundle as it was.
//
// startInstalled() starts the new bin/Tallymere detached; when it cannot
// start, the previous bundle is put back. quit() ends the program through
// the normal quit path. The previous bundle is removed at the next start
// (removeLeftovers()).
class UpdateInstaller {
public:
    // Starts `program` detached; false with the reason in `error`.
    using ProcessStarter = std::function<bool(const QString &program, QString *error)>;
    using Exit = std::function<void(int code)>;
    // rename(2) of a folder; false when it failed.
    using Rename = std::function<bool(const QString &from, const QString &to)>;

    static constexpr const char *kManifestName = "tallymere-bundle.json";
    static constexpr const char *kProgramPath = "bin/Tallymere";

    struct Options {
        std::optional<QByteArray> publicKey;
        QString bundleRoot;
        QString runningVersion;
        ProcessStarter startProcess;
        Exit exit;
        UpdateArchive::Limits limits;
        // Folder renames (tests replace it to make a step fail).
        Rename rename;
    };

    struct Result {
        bool ok = false;
        QString problem;
    };

    explicit UpdateInstaller(Options options);

    QCoro::Task<Result> install(QString archivePath, QString signaturePath, QString announcedVersion);
    // After a successful install: starts the new program. None when it
    // started; otherwise the reason, with the previous bundle back in place.
    std::optional<QString> startInstalled();
    void quit();

    // Removes what an earlier run left beside the bundle: the previous
    // bundle and stale staging folders. Off the UI thread.
    QCoro::Task<void> removeLeftovers();

    // The version in `folder`'s manifest, or none.
    static std::optional<QString> manifestVersion(const QString &folder);

    const Options &options() const { return m_options; }

private:
    struct Swap {
        QString root;
        QString previous;
    };
    static Result prepareAndSwap(const Options &options, const QString &archivePath,
                                 const QString &signaturePath, const QString &announcedVersion,
                                 Swap *swap);

    Options m_options;
    std::optional<Swap> m_swap;
};
