#pragma once

#include "screens/money/transaction_list_logic.h"

#include <QWidget>

class QLabel;

// The period card of the money tab: "结余" (income less expense, red when
// negative) over "收入" and "支出", all in the compact money form, and, when
// the period holds transfers, the line "转账 n 笔 · sum（不计入收支）".
class TransactionSummaryCard : public QWidget {
    Q_OBJECT
public:
    explicit TransactionSummaryCard(QWidget *parent = nullptr);

    void setSummary(const TransactionListLogic::Summary &summary);
    const TransactionListLogic::Summary &summary() const { return m_summary; }

    QString balanceText() const;
    QString incomeText() const;
    QString expenseText() const;
    QString transferText() const;
    bool balanceNegative() const { return m_summary.balanceCents() < 0; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TransactionListLogic::Summary m_summary;
    QLabel *m_balance;
    QLabel *m_income;
    QLabel *m_expense;
    QLabel *m_transfer;
};
