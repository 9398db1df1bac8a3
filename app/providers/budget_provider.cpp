/*
 * Stores the database pointer and starts with no budgets held.
 */
#include "providers/budget_provider.h"

#include "services/local_database.h"

BudgetProvider::BudgetProvider(LocalDatabase *database, QObject *parent)
    : ProviderBase(parent)
    , m_db(database)
{
}
