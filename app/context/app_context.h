#pragma once

#include "context/network_views.h"
#include "context/profile_seams.h"

#include <QString>

#include <memory>
#include <optional>

class AuthProvider;
class AuthService;
class AvatarCache;
class BudgetProvider;
class LocalDatabase;
class LocalNotifications;
class LocalNotificationService;
class OnboardingProvider;
class OnboardingService;
class PersonProvider;
class PersonService;
class RelationTypesProvider;
class ReminderService;
class SelfUpdate;
class SyncManager;
class SyncScheduler;
class TaskProvider;
class TaskService;
class TokenSource;
class TransactionProvider;
class TransactionService;
struct UpdateSettings;

// The one wiring point of the program: owns the local database, the
// services, the sync manager and the shared state objects (providers), and
// connects them. Start-up (main.cpp) builds one for the run; each test
// builds its own small one (a database in a temporary folder, a loopback
// base address, often a FixedTokenSource in place of the sign-in).
//
// For screen authors:
//   * A screen or control that needs shared state or a service takes an
//     `AppContext &` in its constructor and passes it on to the pages it
//     opens. Nothing is looked up globally: there is no instance() and no
//     locator.
//   * Read and change state through the providers (ctx.persons(),
//     ctx.tasks(), ctx.transactions(), ctx.auth()) and listen to their
//     changed() signal. Call a service directly (ctx.personService(), ...)
//     only where the screen's behaviour is a service call.
//   * Never pass or set a token: every service reads the signed-in account
//     from ctx.tokens() at each request, and a 401 answer is reported back
//     to it. ctx.account() gives the token and user id when a screen needs
//     to know whether someone is signed in.
//   * Openers of screens that land later (the network views, the guide
//     centre and the version check of the profile tab) are slots on
//     ctx.networkViews() and ctx.profileSeams(); set them where those
//     screens are wired.
//
// Lifetime: the objects live as long as the context; the program's context
// is never destroyed (detached work may still hold its objects at exit).
// Everything here is used on the UI thread.
class AppContext {
public:
    struct Options {
        // Folder of the local database file; empty: the platform's default
        // database folder (asked for on first use).
        QString databaseFolder;
        // Base address of the service for every client; none: the
        // configured one (ServiceSettings), read at each request.
        std::optional<QString> baseUrl;
        // The account the services send; null: the context's AuthProvider.
        TokenSource *tokens = nullptr;
        // The system notifications; null: the platform's.
        LocalNotifications *notifications = nullptr;
        // The self-update's settings; null: no self-update (selfUpdate()
        // is null, tests and tools).
        std::shared_ptr<const UpdateSettings> updates;
        // Local changes go out by themselves and failed runs are retried
        // (SyncScheduler, syncScheduler()); off: runs only when asked for
        // (tests that count requests).
        bool scheduleSync = false;
    };

    explicit AppContext(Options options);
    AppContext();
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    // The signed-in account as screens need it.
    struct Account {
        std::optional<QString> token;
        QString userId;
        bool loggedIn() const { return token.has_value() && !userId.isEmpty(); }
    };
    Account account() const;

    LocalDatabase &database() const { return *m_database; }
    // The sign-in state and account operations.
    AuthProvider &auth() const { return *m_auth; }
    // Where services read the token: auth() unless the options gave one.
    TokenSource &tokens() const { return *m_tokens; }

    PersonService &personService() const { return *m_personService; }
    TaskService &taskService() const { return *m_taskService; }
    TransactionService &transactionService() const { return *m_transactionService; }
    AuthService &authService() const { return *m_authService; }
    SyncManager &sync() const { return *m_sync; }
    // When the sync runs by itself, and how the local copy stands (changes
    // waiting, last run reaching the service); null unless the options ask
    // for it.
    SyncScheduler *syncScheduler() const { return m_syncScheduler.get(); }
    LocalNotificationService &notifications() const { return *m_notifications; }
    ReminderService &reminders() const { return *m_reminders; }
    // The version check, download and install; null without update
    // settings in the options.
    SelfUpdate *selfUpdate() const { return m_selfUpdate.get(); }

    PersonProvider &persons() const { return *m_persons; }
    TaskProvider &tasks() const { return *m_tasks; }
    TransactionProvider &transactions() const { return *m_transactions; }
    BudgetProvider &budget() const { return *m_budget; }
    // The user's relation types (loaded from the preferences on first use
    // by the screens that show them).
    RelationTypesProvider &relationTypes() const { return *m_relationTypes; }
    // The running onboarding guide (stopped when the signed-in user goes
    // away) and where its progress is stored per user.
    OnboardingProvider &onboarding() const { return *m_onboarding; }
    OnboardingService &onboardingService() const { return *m_onboardingService; }

    // The account's avatar pictures, shared by every avatar shown.
    AvatarCache &avatars() const { return *m_avatars; }

    NetworkViews &networkViews() { return m_networkViews; }
    const NetworkViews &networkViews() const { return m_networkViews; }
    // Openers the profile tab reaches through (guide centre, version check).
    ProfileSeams::Openers &profileSeams() { return m_profileSeams; }
    const ProfileSeams::Openers &profileSeams() const { return m_profileSeams; }

    // Aims every client at `url` (tests, the service address setting).
    void setBaseUrl(const QString &url);

private:
    // Declaration order is construction order; destruction runs backwards.
    std::unique_ptr<LocalDatabase> m_database;
    std::unique_ptr<AuthProvider> m_auth;
    TokenSource *m_tokens;
    std::unique_ptr<PersonService> m_personService;
    std::unique_ptr<TaskService> m_taskService;
    std::unique_ptr<TransactionService> m_transactionService;
    std::unique_ptr<AuthService> m_authService;
    std::unique_ptr<SyncManager> m_sync;
    std::unique_ptr<SyncScheduler> m_syncScheduler;
    std::unique_ptr<LocalNotificationService> m_notifications;
    std::unique_ptr<ReminderService> m_reminders;
    std::unique_ptr<SelfUpdate> m_selfUpdate;
    std::unique_ptr<PersonProvider> m_persons;
    std::unique_ptr<TaskProvider> m_tasks;
    std::unique_ptr<TransactionProvider> m_transactions;
    std::unique_ptr<BudgetProvider> m_budget;
    std::unique_ptr<RelationTypesProvider> m_relationTypes;
    std::unique_ptr<OnboardingService> m_onboardingService;
    std::unique_ptr<OnboardingProvider> m_onboarding;
    std::unique_ptr<AvatarCache> m_avatars;
    NetworkViews m_networkViews;
    ProfileSeams::Openers m_profileSeams;
};
