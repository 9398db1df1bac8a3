#pragma once

#include "models/account.h"
#include "models/transaction.h"
#include "models/transaction_category.h"
#include "providers/provider_base.h"
#include "services/transaction_service.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// The observable money state the money screens read and change: the
// transactions of the chosen period, all categories and all accounts.
// Transaction operations never throw (failures become errorMessage() and
// hasError()); account and category writes, the statement and the AI
// reading pass their failures on to the calling screen. An operation whose
// provider is deleted while it waits stops there (ProviderBase::run).
class TransactionProvider : public ProviderBase {
    Q_OBJECT

public:
    static inline const QString kOfflineNotice = QStringLiteral("离线模式 - 显示缓存数据");
    static inline const QString kNotSaved = QStringLiteral("保存失败：未同步到服务器，请检查网络");

    // A provider over `service` (which outlives it).
    explicit TransactionProvider(TransactionService *service, QObject *parent = nullptr);

    const QList<Transaction> &transactions() const { return m_transactions; }
    const QList<TransactionCategory> &categories() const { return m_categories; }
    const QList<Account> &accounts() const { return m_accounts; }
    // error() under the name the money screens use.
    std::optional<QString> errorMessage() const { return error(); }
    // Transactions created since start.
    int createdCount() const { return m_createdCount; }

    // Top-level categories (no parent_id) of each direction, in list order.
    QList<TransactionCategory> incomeCategories() const;
    QList<TransactionCategory> expenseCategories() const;
    // The categories whose parent_id is `parentId`, in list order.
    QList<TransactionCategory> childrenOf(const QString &parentId) const;

    QCoro::Task<void> loadTransactions(QString userId,
                                       std::optional<QDate> startDate = {}, std::optional<QDate> endDate = {});
    QCoro::Task<void> loadCategories();
    QCoro::Task<void> loadAccounts(QString userId = {});

    // True when saved (offline saves count); the new transaction is put first.
    QCoro::Task<bool> createTransaction(QString userId, TransactionFields fields);
    QCoro::Task<bool> updateTransaction(QString id, TransactionFields fields);
    QCoro::Task<void> deleteTransaction(QString id);

    // These pass failures on to the caller (after a debug line).
    QCoro::Task<Json> createAccount(QString type, QString name, std::optional<QString> personId,
                                    std::optional<double> initialBalance = {},
                                    std::optional<QDate> initialDate = {});
    QCoro::Task<Json> updateAccount(QString id, QString type, bool clearPerson, std::optional<double> initialBalance,
                                    std::optional<QDate> initialDate, QString name, std::optional<QString> personId);
    QCoro::Task<void> deleteAccount(QString id);
    QCoro::Task<Json> createTransactionCategory(QString direction, QString name);
    QCoro::Task<std::optional<Json>> loadAccountStatement(QString accountId, QDate endDate, QDate startDate);
    QCoro::Task<Json> parseTransaction(QString text);
    // 0 on any failure.
    QCoro::Task<int> getAccountTransactionCount(QString id);

private:
    QCoro::Task<void> _loadFromCache(QString userId);

    TransactionService *m_service;
    QList<Transaction> m_transactions;
    QList<TransactionCategory> m_categories;
    QList<Account> m_accounts;
    int m_createdCount = 0;
};
