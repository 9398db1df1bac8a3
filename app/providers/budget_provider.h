#pragma once

#include "models/budget.h"

#include <QList>
#include <QObject>

class LocalDatabase;

// Budgets are stored and synchronised but not shown yet: this state object
// holds an empty list and has no operations.
class BudgetProvider : public QObject {
    Q_OBJECT

public:
    static BudgetProvider &instance();
    explicit BudgetProvider(LocalDatabase *database = nullptr, QObject *parent = nullptr);

    const QList<Budget> &budgets() const { return m_budgets; }
    LocalDatabase &database() const { return *m_db; }

signals:
    void changed();

private:
    LocalDatabase *m_db;
    QList<Budget> m_budgets;
};
