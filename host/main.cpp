#include "app_loader.h"
#include "host_application.h"
#include "main_window.h"
#include "platform/plugin_registry.h"
#include "plugins/linux_sqlite_location.h"
#include "register_generated_plugins.h"
#include "single_instance.h"

#include <QDBusConnection>
#include <QTextStream>

#include <optional>

namespace {

// `--export DIR` or `--export=DIR`: the folder; nullopt without the option.
// An option without its folder gives an empty text.
std::optional<QString> exportFolder(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--export"))
            return i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (arg.startsWith(QLatin1String("--export=")))
            return arg.mid(int(qstrlen("--export=")));
    }
    return std::nullopt;
}

void nameTheApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tallymere"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tallymere"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALLYMERE_VERSION));
}

// Writes the signed-in user's data into `folder` without a window.
int runExport(int argc, char *argv[], const QString &folder)
{
    QCoreApplication app(argc, argv);
    nameTheApplication();
    if (folder.isEmpty()) {
        QTextStream(stderr) << "usage: Tallymere --export DIR" << Qt::endl;
        return 2;
    }
    auto *registry = new PluginRegistry;
    RegisterGeneratedPlugins(*registry);
    QString error;
    const int code = runAppExport(appLibraryPath(), registry, folder, &error);
    if (!error.isEmpty())
        QTextStream(stderr) << "Tallymere: " << error << Qt::endl;
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    // The export runs beside a running program (the copy is consistent) and
    // needs no display.
    if (const std::optional<QString> folder = exportFolder(argc, argv))
        return runExport(argc, argv, *folder);

    HostApplication app(argc, argv);
    nameTheApplication();
    QApplication::setQuitOnLastWindowClosed(true);

    // One program per local database: a second start brings the running
    // window forward and ends.
    SingleInstance instance(SingleInstance::serviceName(LinuxSqliteLocation().defaultDatabaseFolder()),
                            QDBusConnection::sessionBus());
    if (instance.claim() == SingleInstance::Role::Secondary) {
        if (instance.activatePrimary()) {
            QTextStream(stdout) << "Tallymere is already running: its window was brought forward." << Qt::endl;
            return 0;
        }
        QTextStream(stderr) << "Tallymere: another start holds the same data but does not answer;"
                               " not opening it a second time."
                            << Qt::endl;
        return 1;
    }

    MainWindow window;
    instance.setWindow(&window);
    // Keep the frame where the system placed it and fix the content size.
    const QPoint origin = window.pos();
    window.setMinimumSize(320, 480);
    window.resize(MainWindow::kContentWidth, MainWindow::kContentHeight);
    window.move(origin);

    // The plug-ins live until the process ends: the app's objects may still
    // reach them while they are taken down after the event loop.
    auto *registry = new PluginRegistry;
    RegisterGeneratedPlugins(*registry);

    const AppLoadResult loaded = loadAndStartApp(appLibraryPath(), registry, &window);
    if (!loaded.ok) {
        QTextStream(stderr) << "Tallymere: " << loaded.error << Qt::endl;
        return 2;
    }

    app.setEventExceptionHandler(loaded.eventException);
    window.show();
    return app.exec();
}
