#include "main.h"

#include "context/app_context.h"
#include "controls/busy_indicator.h"
#include "controls/error_boundary.h"
#include "controls/startup_trace.h"
#include "controls/window_state.h"
#include "platform/platform.h"
#include "providers/auth_provider.h"
#include "screens/main_screen.h"
#include "screens/tallymere_app.h"
#include "screens/today/offline_quadrants.h"
#include "services/auth_storage.h"
#include "services/data_export.h"
#include "services/fire_and_forget.h"
#include "services/local_database.h"
#include "services/self_update.h"
#include "services/local_notification_service.h"
#include "services/sync_manager.h"
#include "utils/clock.h"
#include "utils/error_log.h"
#include "utils/log_categories.h"

#include <QApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QTextStream>
#include <QMainWindow>
#include <QPointer>

namespace {

// The signed-in user's id from the stored user record; empty without one.
QString storedUserId()
{
    const std::optional<QString> stored = AuthStorage::prefString(AuthStorage::kUser);
    if (!stored)
        return {};
    const std::optional<Json> user = parseJson(stored->toStdString());
    if (!user || !user->is_object() || !user->contains("id"))
        return {};
    return jStr((*user)["id"]);
}

} // namespace

QCoro::Task<void> runStartup(AppContext *context, QMainWindow *window)
{
    QPointer<QMainWindow> shown(window);

    // 1. The toolkit is up (the host made the QApplication and the window).
    // 2. The self-update, owned by the context and wired from its settings
    //    (key, folders, process start, exit, limits) in one place; the
    //    update folder is prepared without waiting.
    SelfUpdate *selfUpdate = context->selfUpdate();
    auto prepareUpdates = [](SelfUpdate *updates) -> QCoro::Task<void> {
        try {
            co_await updates->downloads().init();
        } catch (const std::exception &error) {
            qCWarning(lcUpdate).noquote() << "DownloadService init error:" << error.what();
        }
    };
    if (selfUpdate)
        startDetached(prepareUpdates(selfUpdate), "startup: update folder");
    // 3. System notifications are prepared, then permission is asked for
    //    without waiting.
    try {
        co_await context->notifications().init();
    } catch (...) {
        ErrorLog::captureAsync(std::current_exception());
    }
    startDetached(context->notifications().requestPermissions(),
                  "startup: notification permission");

    // 4. Every later failure is logged.
    ErrorLog::hook();

    // 5. The UI error screen: every page and tab is built inside an
    //    ErrorBoundary (controls/error_boundary.h), and exceptions that
    //    escape an event handler reach tallymere_app_event_exception.

    // 6. Date formatting: the program formats dates with numeric patterns
    //    only ("yyyy-MM-dd"), which do not depend on the locale; Chinese date
    //    texts come from its own routines. Nothing to prepare.

    // 7. A stale downloaded update is cleared (and the bundle an earlier
    //    install replaced goes, in the background).
    if (selfUpdate)
        co_await selfUpdate->cleanupPendingUpdate();

    // 8. The one AuthProvider, owned by the context; every service reads
    //    its token and reports a refused one to it.
    AuthProvider *auth = &context->auth();

    // 9. The stored sign-in is loaded; a failure is logged and the program
    //    starts signed out. It is confirmed with the service and the device
    //    registered: a restored sign-in with its user record shows the
    //    screens from the local copy at once and is confirmed meanwhile (an
    //    unreachable or silent service never holds the start; a refused
    //    token or a deactivated device signs out as it would anywhere).
    //    Without a user record there is nothing to show before the service
    //    answers.
    //    Meanwhile, when the program opens on the today tab, a reading
    //    thread (idle until then) lays out the stored user's cards from the
    //    local copy, for the tab to take if the service cannot be asked.
    const QString storedUser = storedUserId();
    const bool opensOnToday =
            WindowState::lastTab(Platform::current().preferences, MainScreen::kTabCount).value_or(0) == 0;
    if (!storedUser.isEmpty() && opensOnToday)
        OfflineQuadrants::prefetch(context->database(), storedUser, Clock::now().date());
    try {
        co_await auth->loadStoredSignIn();
    } catch (...) {
        ErrorLog::captureAsync(std::current_exception());
    }
    if (const AppContext::Account account = context->account();
        !account.loggedIn() || account.userId != storedUser)
        OfflineQuadrants::drop(); // nobody will take it
    // 10. The token is refreshed in the background, after the confirmation
    //     (a refresh swapping the token would make its answers stale).
    auto confirmThenRefresh = [](AuthProvider *provider, bool confirm) -> QCoro::Task<void> {
        if (confirm) {
            try {
                co_await provider->confirmSignIn();
            } catch (...) {
                ErrorLog::captureAsync(std::current_exception());
            }
        }
        co_await provider->refreshToken();
    };
    if (auth->token() && auth->user()) {
        startDetached(confirmThenRefresh(auth, true), "startup: sign-in confirmation and token refresh");
    } else {
        try {
            co_await auth->confirmSignIn();
        } catch (...) {
            ErrorLog::captureAsync(std::current_exception());
        }
        startDetached(confirmThenRefresh(auth, false), "startup: token refresh");
    }

    // 11. The sync manager learns the account and follows connectivity;
    // 12. a first run starts without waiting.
    try {
        co_await context->sync().init(auth);
    } catch (...) {
        ErrorLog::captureAsync(std::current_exception());
    }
    startDetached(context->sync().sync(auth), "startup: sync");

    // 13. The root object is shown; it hands the context down to every page.
    if (!shown)
        co_return;
    StartupTrace::mark("signed-in-state-known");
    shown->setWindowTitle(QStringLiteral("Tallymere"));
    shown->setCentralWidget(new TallymereApp(*context));
    StartupTrace::mark("screens-built");
}

int tallymere_app_main(PluginRegistry *registry, QMainWindow *window)
{
    if (!registry || !window)
        return 1;
    StartupTrace::mark("app-loaded");
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return 1;
    Platform::install(Platform::fromRegistry(*registry));
    // The one application context of the run: database, services, sync and
    // shared state. Building it does no I/O; it lives until the process ends
    // (work started without waiting may still hold its objects at exit).
    AppContext::Options options;
    options.updates = std::make_shared<UpdateSettings>(UpdateSettings::forThisProgram());
    // Local changes go out by themselves, and failed runs are retried.
    options.scheduleSync = true;
    auto *context = new AppContext(std::move(options));

    TallymereApp::applySettings(*app);
    // The window comes back where the user left it (the host shows it after
    // this returns).
    WindowState::keep(window, Platform::current().preferences);
    window->setWindowTitle(QStringLiteral("Tallymere"));
    // Something to draw at once; the start-up sequence replaces it.
    window->setCentralWidget(new CenteredBusyPage);
    startDetached(runStartup(context, window), "startup");
    return 0;
}

namespace {

QCoro::Task<int> runExport(QString folder)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    try {
        LocalDatabase database;
        auto exporting = DataExport::run(database, storedUserId(), folder, QDateTime::currentDateTimeUtc());
        const DataExport::Summary summary = co_await std::move(exporting);
        out << QStringLiteral("已导出到 %1：%2 位联系人，%3 笔账目，%4 项任务，以及数据库副本")
                       .arg(folder)
                       .arg(summary.persons)
                       .arg(summary.transactions)
                       .arg(summary.tasks)
            << Qt::endl;
        co_return 0;
    } catch (const DataExport::Failure &failure) {
        err << QStringLiteral("导出失败：") << failure.message() << Qt::endl;
    } catch (const std::exception &error) {
        err << QStringLiteral("导出失败：") << QString::fromUtf8(error.what()) << Qt::endl;
    }
    co_return 1;
}

} // namespace

int tallymere_app_export(PluginRegistry *registry, const char *folderUtf8)
{
    if (!registry || !folderUtf8 || !QCoreApplication::instance())
        return 1;
    Platform::install(Platform::fromRegistry(*registry));
    const QString folder = QString::fromUtf8(folderUtf8);
    int code = 1;
    bool done = false;
    QEventLoop loop;
    QCoro::connect(runExport(folder), &loop, [&](int result) {
        code = result;
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    return code;
}

bool tallymere_app_event_exception(QObject *receiver, const std::exception_ptr *error)
{
    return ErrorBoundary::handleEventException(receiver, error ? *error : std::exception_ptr());
}
