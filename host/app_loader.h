#pragma once

#include <QString>

class PluginRegistry;
class QMainWindow;

// Signature of the app library's entry point.
using AppEntryFunction = int (*)(PluginRegistry *registry, QMainWindow *window);
inline constexpr const char *kAppEntrySymbol = "tallymere_app_main";

struct AppLoadResult {
    bool ok = false;
    QString error; // a sentence for the user when !ok
};

// Path of the app library relative to the running executable: ../lib/.
QString appLibraryPath();

// Loads the app library from `path` and calls its entry with the registry
// and the window. The library stays loaded for the life of the process.
AppLoadResult loadAndStartApp(const QString &path, PluginRegistry *registry, QMainWindow *window);
