/*
 * Builds the program's objects in the initialiser list and connects them in the constructor body.
 * The database, the sign-in state and the token source come first, because the services take
 * pointers to them and the providers in turn take pointers to services. Later, account() reads the
 * token source and setBaseUrl() passes a new address to the clients.
 */
#include "context/app_context.h"

#include "providers/auth_provider.h"
#include "providers/budget_provider.h"
#include "providers/onboarding_provider.h"
#include "providers/person_provider.h"
#include "providers/relation_types_provider.h"
#include "providers/reminder_wiring.h"
#include "providers/task_provider.h"
#include "providers/transaction_provider.h"
#include "services/auth_service.h"
#include "services/avatar_cache.h"
#include "services/fire_and_forget.h"
#include "services/local_database.h"
#include "services/local_notification_service.h"
#include "services/onboarding_service.h"
#include "services/person_service.h"
#include "services/reminder_service.h"
#include "services/self_update.h"
#include "services/sync_manager.h"
#include "services/sync_scheduler.h"
#include "services/task_service.h"
#include "services/transaction_service.h"

AppContext::AppContext()
    : AppContext(Options{})
{
}

// Members are initialised in the header's declaration order, whatever the order written here.
// m_tokens must stay declared after m_auth, which it may point to, and before the services that
// receive it. A token source given in the options is not owned and has to outlive the context.
AppContext::AppContext(Options options)
    : m_database(std::make_unique<LocalDatabase>(options.databaseFolder))
    , m_auth(std::make_unique<AuthProvider>())
    , m_tokens(options.tokens ? options.tokens : m_auth.get())
    , m_personService(std::make_unique<PersonService>(m_database.get(), m_tokens))
    , m_taskService(std::make_unique<TaskService>(m_database.get(), m_tokens))
    , m_transactionService(std::make_unique<TransactionService>(m_database.get(), m_tokens))
    , m_authService(std::make_unique<AuthService>(m_tokens))
    , m_sync(std::make_unique<SyncManager>(*m_database))
    , m_syncScheduler(options.scheduleSync ? std::make_unique<SyncScheduler>(*m_sync, *m_database, *m_tokens)
                                           : nullptr)
    , m_notifications(std::make_unique<LocalNotificationService>(options.notifications))
    , m_reminders(std::make_unique<ReminderService>())
    , m_selfUpdate(options.updates ? std::make_unique<SelfUpdate>(*options.updates) : nullptr)
    , m_persons(std::make_unique<PersonProvider>(m_personService.get()))
    , m_tasks(std::make_unique<TaskProvider>(m_taskService.get(), m_notifications.get(), m_reminders.get()))
    , m_transactions(std::make_unique<TransactionProvider>(m_transactionService.get()))
    , m_budget(std::make_unique<BudgetProvider>(m_database.get()))
    , m_relationTypes(std::make_unique<RelationTypesProvider>())
    , m_onboardingService(std::make_unique<OnboardingService>())
    , m_onboarding(std::make_unique<OnboardingProvider>())
    , m_avatars(std::make_unique<AvatarCache>())
{
    m_auth->setLocalDatabase(m_database.get());
    if (options.baseUrl)
        setBaseUrl(*options.baseUrl);
    connectRemindersToLogout(*m_auth, *m_reminders, *m_notifications);
    connectGuideToSignIn(*m_auth, *m_onboarding);
    if (SyncScheduler *scheduler = m_syncScheduler.get()) {
        // The waiting changes are the signed-in account's: counted again
        // whenever the account changes.
        QObject::connect(m_auth.get(), &AuthProvider::changed, scheduler, [scheduler] {
            // The scheduler is also the connection's context object, so Qt drops the connection
            // when it is destroyed and the captured pointer is not used afterwards.
            startDetached(scheduler->refreshPending(), "sync scheduler: count waiting changes");
        });
        // The signal reports later changes only, so the first count is started here.
        startDetached(scheduler->refreshPending(), "sync scheduler: count waiting changes");
    }
}

// Defined here because the header only forward-declares the owned types, and unique_ptr needs them
// complete to delete them.
AppContext::~AppContext() = default;

AppContext::Account AppContext::account() const
{
    // A snapshot: it does not follow a later sign-in or sign-out, so ask again after a change.
    return Account{m_tokens->token(), m_tokens->userId()};
}

void AppContext::setBaseUrl(const QString &url)
{
    // Each client keeps its own address, so a new service with a base address must be added to
    // this list.
    m_auth->setBaseUrl(url);
    m_personService->setBaseUrl(url);
    m_taskService->setBaseUrl(url);
    m_transactionService->setBaseUrl(url);
    m_authService->setBaseUrl(url);
    m_reminders->setBaseUrl(url);
}
