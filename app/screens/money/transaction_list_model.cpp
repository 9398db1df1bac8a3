/*
 * Holds the money tab's transactions as a flat list, plus one extra last row while more pages
 * exist. The texts of a row are built on first use by displayAt() and kept in m_display, with
 * m_ready marking the finished ones; both stay as long as m_transactions. setTransactions()
 * replaces everything, names included, whereas appendFrom() keeps the finished rows and the
 * current names.
 */
#include "screens/money/transaction_list_model.h"

using namespace TransactionListLogic;

TransactionListModel::TransactionListModel(QObject *parent) : QAbstractListModel(parent) {}

void TransactionListModel::setTransactions(const QList<Transaction> &transactions, Names names, bool hasMore)
{
    beginResetModel();
    // A copy of its own: the provider appending a page to its list then
    // copies nothing (a shared list would be copied whole on that append).
    m_transactions = QList<Transaction>(transactions.cbegin(), transactions.cend());
    m_names = std::move(names);
    m_display.assign(size_t(m_transactions.size()), Display());
    // Clearing the flags makes each row rebuild its texts with the new names when next asked for.
    m_ready.assign(size_t(m_transactions.size()), false);
    m_hasMore = hasMore;
    endResetModel();
}

void TransactionListModel::setHasMore(bool hasMore)
{
    if (hasMore == m_hasMore)
        return;
    // The extra row sits right after the last transaction: with 40 transactions it is row 40.
    // m_hasMore changes between the begin and end calls because rowCount() is derived from it.
    const int row = int(m_transactions.size());
    if (hasMore) {
        beginInsertRows({}, row, row);
        m_hasMore = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_hasMore = false;
        endRemoveRows();
    }
}

bool TransactionListModel::appendFrom(const QList<Transaction> &transactions)
{
    const qsizetype shown = m_transactions.size();
    // Accepts only a longer list whose first id and last already shown id match; rows in between
    // are not compared. On false nothing has changed, and the caller has to use setTransactions()
    // instead.
    if (shown == 0 || transactions.size() <= shown || transactions.first().id() != m_transactions.first().id()
        || transactions.at(shown - 1).id() != m_transactions.last().id())
        return false;
    // Going from 20 to 40 transactions inserts rows 20 to 39, which pushes the extra row, if there
    // is one, from 20 to 40.
    beginInsertRows({}, int(shown), int(transactions.size() - 1));
    m_transactions.append(QList<Transaction>(transactions.cbegin() + shown, transactions.cend()));
    m_display.resize(size_t(transactions.size()));
    m_ready.resize(size_t(transactions.size()), false);
    endInsertRows();
    return true;
}

const Transaction *TransactionListModel::transactionAt(int row) const
{
    if (row < 0 || row >= m_transactions.size())
        return nullptr;
    return &m_transactions[row];
}

// The row must be a transaction's, since no range is checked here. Do not keep the reference
// across setTransactions() or appendFrom(), which resize the cache.
const TransactionListModel::Display &TransactionListModel::displayAt(int row) const
{
    const size_t i = size_t(row);
    if (!m_ready[i]) {
        const Transaction &t = m_transactions[row];
        Display &d = m_display[i];
        d.date = dateKey(t);
        d.kind = kindOf(t);
        d.title = title(t, m_names);
        d.subtitle = subtitle(t, m_names);
        d.amount = amountText(t);
        d.accessible = accessibleText(t, m_names);
        m_ready[i] = true;
    }
    return m_display[i];
}

int TransactionListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_transactions.size()) + (m_hasMore ? 1 : 0);
}

QVariant TransactionListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const int row = index.row();
    // The extra row has no transaction or cache entry, so it must be answered before anything
    // below indexes by row.
    if (row >= m_transactions.size()) {
        if (role == RowKindRole)
            return int(RowKind::More);
        if (role == Qt::AccessibleTextRole)
            return QStringLiteral("正在加载更多");
        return {};
    }
    if (role == RowKindRole)
        return int(RowKind::Transaction);
    if (role == IdRole)
        return m_transactions[row].id();
    const Display &d = displayAt(row);
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return d.title;
    case Qt::AccessibleTextRole: return d.accessible;
    case DateRole: return d.date;
    case KindRole: return int(d.kind);
    case KindLabelRole: return kindLabel(d.kind);
    case ColorRole: return kindColor(d.kind);
    case SubtitleRole: return d.subtitle;
    case AmountRole: return d.amount;
    default: return {};
    }
}

Qt::ItemFlags TransactionListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The extra row is enabled but cannot be selected.
    if (index.row() >= m_transactions.size())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
