#pragma once

#include "controls/collapsible_card.h"
#include "models/task.h"
#include "models/transaction.h"

#include <QList>

// The "关联数据" card of the person editor: two summary tiles (linked tasks
// with the open ones, linked money records with the expenses), then up to
// five tasks with their status and up to five records with their signed
// amount. It shows what it is given; the editor loads the records.
class PersonLinkedRecordsCard : public CollapsibleCard {
    Q_OBJECT
public:
    explicit PersonLinkedRecordsCard(QWidget *parent = nullptr);

    const QList<Task> &tasks() const { return m_tasks; }
    const QList<Transaction> &transactions() const { return m_transactions; }
    bool isLoading() const { return m_loading; }

    // While loading the header shows a busy indicator and no empty hint.
    void setLoading(bool loading);
    void setRecords(const QList<Task> &tasks, const QList<Transaction> &transactions);

signals:
    // After the content was made anew.
    void rebuilt();

private:
    void rebuild();

    QList<Task> m_tasks;
    QList<Transaction> m_transactions;
    bool m_loading = false;
};
