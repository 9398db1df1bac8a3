#pragma once

#include "models/transaction.h"
#include "screens/money/transaction_list_logic.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>

#include <vector>

// The rows of the money tab: one per transaction in the given order, and an
// extra last row while more pages can be loaded. What a row shows is worked
// out the first time it is drawn (hash lookups only) and kept until the
// next change of data.
class TransactionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { Transaction, More };

    enum Roles {
        RowKindRole = Qt::UserRole + 1, // RowKind as int
        DateRole,                       // "yyyy-MM-dd" or empty
        KindRole,                       // TransactionListLogic::Kind as int
        KindLabelRole,                  // "支出", "收入", "转账"
        ColorRole,                      // the kind's colour
        TitleRole,
        SubtitleRole,                   // persons · description
        AmountRole,                     // "-12.50"
        IdRole,
    };

    struct Display {
        QString date;
        TransactionListLogic::Kind kind = TransactionListLogic::Kind::Expense;
        QString title;
        QString subtitle;
        QString amount;
        QString accessible;
    };

    explicit TransactionListModel(QObject *parent = nullptr);

    void setTransactions(const QList<Transaction> &transactions, TransactionListLogic::Names names,
                         bool hasMore = false);
    void setHasMore(bool hasMore);
    // `transactions` starts with the rows shown (the same records, in the
    // same order): the rest are added after them, so the view keeps its
    // place. False (and nothing changed) when it does not start so.
    bool appendFrom(const QList<Transaction> &transactions);

    const QList<Transaction> &transactions() const { return m_transactions; }
    const TransactionListLogic::Names &names() const { return m_names; }
    bool hasMore() const { return m_hasMore; }
    // The transaction of a row (null for the extra last row).
    const Transaction *transactionAt(int row) const;
    const Display &displayAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<Transaction> m_transactions;
    TransactionListLogic::Names m_names;
    mutable std::vector<Display> m_display;
    mutable std::vector<bool> m_ready;
    bool m_hasMore = false;
};
