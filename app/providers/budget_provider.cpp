#include "providers/budget_provider.h"

#include "services/local_database.h"

BudgetProvider &BudgetProvider::instance()
{
    static auto *provider = new BudgetProvider();
    return *provider;
}

BudgetProvider::BudgetProvider(LocalDatabase *database, QObject *parent)
    : QObject(parent)
    , m_db(database ? database : &LocalDatabase::instance())
{
}
