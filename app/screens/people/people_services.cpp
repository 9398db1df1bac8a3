/*
 * Hands out the services and the signed-in account the people screens work with. Each service
 * accessor reads a file-level pointer on every call and falls back to the process-wide instance
 * while that pointer is null, so a publish call changes later lookups but not references already
 * taken.
 */
#include "screens/people/people_services.h"

#include "config/app_providers.h"
#include "providers/auth_provider.h"
#include "services/person_service.h"
#include "services/task_service.h"
#include "services/transaction_service.h"

namespace {
// Borrowed, not owned: a published object must outlive its use here. Publishing null brings the
// shared instance back.
PersonService *g_persons = nullptr;
TaskService *g_tasks = nullptr;
TransactionService *g_transactions = nullptr;
std::optional<PeopleServices::Account> g_account;
} // namespace

namespace PeopleServices {

PersonService &persons() { return g_persons ? *g_persons : PersonService::instance(); }
TaskService &tasks() { return g_tasks ? *g_tasks : TaskService::instance(); }
TransactionService &transactions() { return g_transactions ? *g_transactions : TransactionService::instance(); }

void publishPersons(PersonService *service) { g_persons = service; }
void publishTasks(TaskService *service) { g_tasks = service; }
void publishTransactions(TransactionService *service) { g_transactions = service; }

Account account()
{
    // An override replaces the whole account; it is not merged with the provider's.
    if (g_account)
        return *g_account;
    Account a;
    AuthProvider *auth = AppProviders::authIfPublished();
    if (!auth)
        return a;
    a.token = auth->token();
    a.hasUser = auth->user().has_value();
    a.userId = auth->userId();
    return a;
}

NetworkViews &networkViews()
{
    static NetworkViews views;
    return views;
}

void overrideAccount(std::optional<Account> account) { g_account = std::move(account); }

} // namespace PeopleServices
