#pragma once

#include "models/budget.h"
#include "providers/provider_base.h"

#include <QList>

class LocalDatabase;

// Budgets are stored and synchronised but not shown yet: this state object
// holds an empty list and has no operations.
class BudgetProvider : public ProviderBase {
    Q_OBJECT

public:
    explicit BudgetProvider(LocalDatabase *database, QObject *parent = nullptr);

    const QList<Budget> &budgets() const { return m_budgets; }
    LocalDatabase &database() const { return *m_db; }

private:
    LocalDatabase *m_db;
    QList<Budget> m_budgets;
};
