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

    // Transactions come a page at a time, newest first.
    static constexpr int kPageSize = TransactionService::kDefaultLimit;

    // The first page of the user's transactions of the period (open ends
    // when not given), which replaces the list. With both dates, the
    // period's sums are worked out afterwards over the local copy that the
    // request refreshed (periodTotals). Only the most recently started load
    // sets anything: an older one that ends later is dropped, and so are the
    // pages it asked for.
    QCoro::Task<void> loadTransactions(QString userId,
                                       std::optional<QDate> startDate = {}, std::optional<QDate> endDate = {});
    // The next page of the last load, appended; nothing while a page is on
    // its way or when the last page was short.
    QCoro::Task<void> loadMoreTransactions();
    // Whether the last page was full, so more may follow.
    bool hasMoreTransactions() const { return m_hasMore; }
    bool isLoadingMore() const { return m_loadingMore; }
    // The sums of the period [start, end] when they are known: from the last
    // load of that period, brought up to date after each create, update and
    // delete. None for any other period.
    std::optional<PeriodTotals> periodTotals(QDate start, QDate end) const;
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
    // Sums the last summed period again (after a change of the local copy).
    QCoro::Task<void> _refreshTotals();
    void _takePage(const TransactionPage &page, bool signedIn, bool append);

    TransactionService *m_service;
    QList<Transaction> m_transactions;
    QList<TransactionCategory> m_categories;
    QList<Account> m_accounts;
    int m_createdCount = 0;

    // The last load: what the next page asks for.
    struct ListQuery {
        QString userId;
        std::optional<QDate> start;
        std::optional<QDate> end;
    };
    ListQuery m_query;
    int m_generation = 0; // counts loadTransactions calls
    bool m_hasMore = false;
    bool m_loadingMore = false;
    struct Totals {
        QString userId;
        QDate start;
        QDate end;
        PeriodTotals sums;
    };
    std::optional<Totals> m_totals;
};
