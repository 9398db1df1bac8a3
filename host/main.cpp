#include "app_loader.h"
#include "host_application.h"
#include "main_window.h"
#include "platform/plugin_registry.h"
#include "register_generated_plugins.h"

#include <QTextStream>

int main(int argc, char *argv[])
{
    HostApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallymere"));
    QApplication::setOrganizationName(QStringLiteral("Tallymere"));
    QApplication::setApplicationVersion(QStringLiteral(TALLYMERE_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    MainWindow window;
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
