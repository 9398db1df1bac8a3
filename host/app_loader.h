#pragma once

#include <QString>

#include <exception>

class PluginRegistry;
class QObject;
class QMainWindow;

// Signature of the app library's entry point.
using AppEntryFunction = int (*)(PluginRegistry *registry, QMainWindow *window);
inline constexpr const char *kAppEntrySymbol = "tallymere_app_main";
// Optional: takes exceptions that escaped an event handler.
using AppEventExceptionFunction = bool (*)(QObject *receiver, const std::exception_ptr *error);
inline constexpr const char *kAppEventExceptionSymbol = "tallymere_app_event_exception";

// Optional: `--export DIR` (see app/main.h).
using AppExportFunction = int (*)(PluginRegistry *registry, const char *folderUtf8);
inline constexpr const char *kAppExportSymbol = "tallymere_app_export";

struct AppLoadResult {
    bool ok = false;
    QString error; // a sentence for the user when !ok
    AppEventExceptionFunction eventException = nullptr; // null when the library has none
};

// Path of the app library relative to the running executable: ../lib/.
QString appLibraryPath();

// Loads the app library from `path` and calls its entry with the registry
// and the window. The library stays loaded for the life of the process.
// Its event exception handler is resolved before the entry runs.
AppLoadResult loadAndStartApp(const QString &path, PluginRegistry *registry, QMainWindow *window);

// Loads the app library from `path` and runs its export into `folder`.
// Returns the process exit code; `error` is set when the library could not
// be used at all.
int runAppExport(const QString &path, PluginRegistry *registry, const QString &folder, QString *error);
