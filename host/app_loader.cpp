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

AppLoadResult loadAndStartApp(const QString &path, PluginRegistry *registry, QMainWindow *window)
{
    if (!QFileInfo::exists(path))
        return {false, QStringLiteral("The app library is missing: %1").arg(path)};

    // Never unloaded: the app's objects live until the process ends.
    auto *library = new QLibrary(path);
    library->setLoadHints(QLibrary::ExportExternalSymbolsHint);
    if (!library->load()) {
        const QString why = library->errorString();
        delete library;
        return {false, QStringLiteral("The app library could not be loaded: %1").arg(why)};
    }
    auto entry = reinterpret_cast<AppEntryFunction>(library->resolve(kAppEntrySymbol));
    if (!entry)
        return {false, QStringLiteral("The app library %1 has no entry point %2").arg(path, QString::fromLatin1(kAppEntrySymbol))};

    auto eventException = reinterpret_cast<AppEventExceptionFunction>(
        library->resolve(kAppEventExceptionSymbol));

    const int rc = entry(registry, window);
    if (rc != 0)
        return {false, QStringLiteral("The app library failed to start (code %1)").arg(rc)};
    return {true, {}, eventException};
}
