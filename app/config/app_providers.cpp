/*
 * Keeps one pointer slot per provider type and hands out what it holds as a reference. The publish
 * functions write a slot and the accessors read it again at each call, so publishing another
 * instance changes later calls but not references already taken. The sign-in state must be
 * published first, while the feature state falls back to a default instance.
 */
#include "config/app_providers.h"

#include "providers/auth_provider.h"
#include "providers/budget_provider.h"
#include "providers/person_provider.h"
#include "providers/task_provider.h"
#include "providers/transaction_provider.h"

#include <QPointer>

namespace AppProviders {

namespace {

template <typename T>
QPointer<T> &slot()
{
    // Being a static in a template, this gives each T its own slot. QPointer does not own the
    // provider and turns null when it is destroyed.
    static QPointer<T> published;
    return published;
}

// The published instance, or the process-wide default one.
template <typename T>
T &publishedOrDefault()
{
    if (T *published = slot<T>().data())
        return *published;
    return T::instance();
}

} // namespace

AuthProvider &auth()
{
    AuthProvider *published = slot<AuthProvider>().data();
    Q_ASSERT_X(published, "AppProviders::auth", "no AuthProvider has been published");
    return *published;
}

AuthProvider *authIfPublished()
{
    return slot<AuthProvider>().data();
}

void publishAuth(AuthProvider *auth)
{
    slot<AuthProvider>() = auth;
}

PersonProvider &persons() { return publishedOrDefault<PersonProvider>(); }
TransactionProvider &transactions() { return publishedOrDefault<TransactionProvider>(); }
BudgetProvider &budget() { return publishedOrDefault<BudgetProvider>(); }

TaskProvider &tasks() { return publishedOrDefault<TaskProvider>(); }

void publishPersons(PersonProvider *provider) { slot<PersonProvider>() = provider; }
void publishTasks(TaskProvider *provider) { slot<TaskProvider>() = provider; }
void publishTransactions(TransactionProvider *provider) { slot<TransactionProvider>() = provider; }
void publishBudget(BudgetProvider *provider) { slot<BudgetProvider>() = provider; }

} // namespace AppProviders
