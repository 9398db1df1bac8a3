#pragma once

#include <QtGlobal>

#include <QCoroTask>

#include <exception>

class AppContext;
class PluginRegistry;
class QMainWindow;
class QObject;

// Entry point of the app library, called by the host once its window exists
// and its plug-ins are registered. Returns 0 when the app started; the
// start-up sequence then goes on in the event loop and shows the first
// screen when it is done.
extern "C" Q_DECL_EXPORT int tallymere_app_main(PluginRegistry *registry, QMainWindow *window);

// `Tallymere --export DIR`: writes the signed-in user's records from the
// local copy into DIR (services/data_export.h) and returns the process exit
// code: 0 when done, 1 when there was nothing to export or a file could not
// be written (the reason on standard error). Runs its own event loop until
// the export ends; needs no window and no network. The user is the one the
// stored sign-in names.
extern "C" Q_DECL_EXPORT int tallymere_app_export(PluginRegistry *registry, const char *folderUtf8);

// For the host's QApplication::notify: an exception escaped while `receiver`
// handled an event. It is logged ("[platform] ..." in ErrorLog) and, when
// the receiver is part of a page or tab, that part shows the UI error screen
// while the rest keeps working. Returns true when a screen part took it.
//
//   bool notify(QObject *receiver, QEvent *event) override {
//       try { return QApplication::notify(receiver, event); }
//       catch (...) {
//           const std::exception_ptr error = std::current_exception();
//           if (handler) handler(receiver, &error);   // resolved by name
//           return false;
//       }
//   }
extern "C" Q_DECL_EXPORT bool tallymere_app_event_exception(QObject *receiver,
                                                            const std::exception_ptr *error);

// The start-up sequence run by tallymere_app_main, for tests that drive it
// with their own platform and window: everything after the platform is
// installed. Ends with TallymereApp as the window's central widget.
QCoro::Task<void> runStartup(AppContext *context, QMainWindow *window);
