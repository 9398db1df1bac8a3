/*
 * Finds the app library beside the executable, loads it and calls one of its exported functions,
 * either to start the app in a window or to run an export. Both routes share loadLibrary() and
 * then look up their entry by symbol name, casting it to the type in the header. The signatures on
 * both sides must match, as the cast checks nothing.
 */
#include "app_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

QString appLibraryPath()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    return QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../lib/libApp.so")));
}

namespace {

QLibrary *loadLibrary(const QString &path, QString *error)
{
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("The app library is missing: %1").arg(path);
        return nullptr;
    }
    // Never unloaded: the app's objects live until the process ends.
    auto *library = new QLibrary(path);
    // Has to precede load(). It makes the library's symbols available to libraries loaded later.
    library->setLoadHints(QLibrary::ExportExternalSymbolsHint);
    if (!library->load()) {
        *error = QStringLiteral("The app library could not be loaded: %1").arg(library->errorString());
        // The message above is built first because it reads errorString() from this object.
        delete library;
        return nullptr;
    }
    return library;
}

} // namespace

int runAppExport(const QString &path, PluginRegistry *registry, const QString &folder, QString *error)
{
    QLibrary *library = loadLibrary(path, error);
    if (!library)
        return 2;
    auto entry = reinterpret_cast<AppExportFunction>(library->resolve(kAppExportSymbol));
    if (!entry) {
        *error = QStringLiteral("The app library %1 has no entry point %2").arg(path, QString::fromLatin1(kAppExportSymbol));
        return 2;
    }
    // The UTF-8 buffer is a temporary that lasts only until entry returns.
    return entry(registry, folder.toUtf8().constData());
}

AppLoadResult loadAndStartApp(const QString &path, PluginRegistry *registry, QMainWindow *window)
{
    QString error;
    QLibrary *library = loadLibrary(path, &error);
    if (!library)
        return {false, error};
    auto entry = reinterpret_cast<AppEntryFunction>(library->resolve(kAppEntrySymbol));
    if (!entry)
        return {false, QStringLiteral("The app library %1 has no entry point %2").arg(path, QString::fromLatin1(kAppEntrySymbol))};

    auto eventException = reinterpret_cast<AppEventExceptionFunction>(
        library->resolve(kAppEventExceptionSymbol));

    // A non-zero code leaves eventException null in the result, and the library stays loaded.
    const int rc = entry(registry, window);
    if (rc != 0)
        return {false, QStringLiteral("The app library failed to start (code %1)").arg(rc)};
    return {true, {}, eventException};
}
