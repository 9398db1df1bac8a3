#pragma once

#include "models/account.h"
#include "models/money_totals.h"
#include "models/json.h"
#include "models/transaction.h"
#include "models/transaction_category.h"
#include "services/feature_service.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class LocalDatabase;

// The values of a transaction that a create or an update carries.
struct TransactionFields {
    std::optional<double> amount;      // positive; the direction gives the sign
    std::optional<QString> direction;  // "expense", "income", "transfer"
    std::optional<QString> type;       // "business", "social", ... "transfer"
    std::optional<QString> description;
    std::optional<QDate> date;
    std::optional<QString> personId;
    std::optional<QStringList> personIds;
    std::optional<QString> accountId;
    std::optional<QString> targetAccountId; // transfers only
    std::optional<QString> categoryId;
    std::optional<QStringList> tags;
};

// One page of a transaction list and where it came from.
struct TransactionPage {
    QList<Transaction> items;
    // The local copy answered: the service could not be asked or gave no
    // usable list.
    bool fromCache = false;
};

// Client of the service's bookkeeping endpoints: accounts, categories,
// transactions, summaries, statements and the AI reading of a text.
// Transactions work offline like tasks and persons; accounts and categories
// are read from the local copy offline but written only through the service.
// Balances, statements and totals are the service's.
//
// Built by the application context over its database and token source;
// the token is read from the source at each call (see FeatureService).
class TransactionService : public FeatureService {
public:
    static constexpr int kDefaultLimit = 100;
    // How many the earliest-date request asks for (the newest ones).
    static constexpr int kEarliestProbe = 1000;

    explicit TransactionService(LocalDatabase *database, TokenSource *tokens = nullptr);

    // Whether the last list load answered the local copy because the service
    // could not be asked or gave no usable list.
    bool listFromCache = false;

    // Lists: with a token the service's list, merged into the local table
    // (rows with unsent changes are kept) and with those pending rows of the
    // user laid over it (overlayPending; offline creates are added to
    // unfiltered lists); a 401 gives an empty list. Without a token, when
    // the request fails or the answer holds no list, the local copy (the
    // user's rows; all categories; listFromCache set), or an empty list when
    // that read fails. `userId` is never sent; it only selects local rows.
    QCoro::Task<QList<Account>> getAccounts(QString userId = {});
    QCoro::Task<QList<TransactionCategory>> getTransactionCategories();
    QCoro::Task<QList<Transaction>> getTransactions(QString userId = {}, std::optional<QString> personId = {},
                                                    std::optional<QDate> startDate = {},
                                                    std::optional<QDate> endDate = {}, int limit = kDefaultLimit);
    // The same as one page: `limit` rows after the first `skip`, and whether
    // the local copy answered (listFromCache is left alone, so pages and
    // lists may load at the same time). The local copy answers the same
    // page: the person, the period (by the day, both ends included) and the
    // order newest first; its rows become records on the database thread.
    QCoro::Task<TransactionPage> getTransactionPage(QString userId, std::optional<QString> personId,
                                                    std::optional<QDate> startDate, std::optional<QDate> endDate,
                                                    int limit = kDefaultLimit, int skip = 0);
    // Sums of the user's active local rows of the period (see MoneyQueries),
    // worked out in SQL on the database thread. Meant to run after a list
    // request of the period has refreshed the local copy.
    QCoro::Task<PeriodTotals> getPeriodTotals(QString userId, QDate startDate, QDate endDate);
    QCoro::Task<std::vector<GroupTotal>> getGroupTotals(QString userId, QDate startDate, QDate endDate, bool income,
                                                        int limit);
    // The earliest transaction date: the smaller of the earliest among the
    // service's newest kEarliestProbe (asked with a token; a failure is
    // left out) and the local copy's; none when neither has one.
    QCoro::Task<std::optional<QDate>> getEarliestDate(QString userId);
    // GET /transactions/summary: the body decoded whatever the status.
    QCoro::Task<Json> getSummary(QDate startDate, QDate endDate);
    // GET /accounts/{id}/statement: the statement object; none without a
    // token, on any failure or for an answer that is not an object.
    QCoro::Task<std::optional<Json>> getAccountStatement(QString accountId, QDate startDate, QDate endDate);
    // The answer's "count" as a whole number; 0 without a token, when absent
    // or on any failure.
    QCoro::Task<int> getAccountTransactionCount(QString accountId);

    // Account and category writes need the service; failures throw.
    QCoro::Task<Json> createAccount(QString type, QString name, std::optional<QString> personId,
                                    std::optional<double> initialBalance = {}, std::optional<QDate> initialDate = {});
    // `clearPerson` sends person_id null; otherwise person_id only when a
    // non-empty id is given. Initial balance and date only when given.
    QCoro::Task<Json> updateAccount(QString id, QString type, bool clearPerson, std::optional<double> initialBalance,
                                    std::optional<QDate> initialDate, QString name, std::optional<QString> personId);
    QCoro::Task<void> deleteAccount(QString id);
    QCoro::Task<Json> createTransactionCategory(QString direction, QString name);
    // POST /ai/parse-transaction {text}: the answer object.
    QCoro::Task<Json> parseTransaction(QString text);

    // POST /transactions/. Offline, or when the request cannot be sent, the
    // transaction is created locally for `userId` ("unknown" when empty) and
    // that record is returned. An unsuccessful answer throws (nothing is
    // written locally); a created record is cached, flagged.
    QCoro::Task<Json> createTransaction(TransactionFields fields, QString userId = {});
    // PUT /transactions/{id} with only the given values; also written to the
    // local row, flagged. Offline: {id, ...body}; after a failure:
    // {id, ...body, locally_updated: 1}.
    QCoro::Task<Json> updateTransaction(QString id, TransactionFields fields);
    // DELETE /transactions/{id}: the answer, the local row marked deleted
    // without a flag. Offline or on failure: marked deleted and flagged,
    // {id, status: "deleted_locally"}.
    QCoro::Task<Json> deleteTransaction(QString id);

    // ---- Pieces, public for tests -------------------------------------------
    static Json _fmtDate(const std::optional<QDate> &date);
    static Json _createBody(const TransactionFields &fields);
    static Json _updateBody(const TransactionFields &fields);
    static Json _localRecord(const TransactionFields &fields, const QString &id, const QString &userId,
                             const QString &now);
    static Json _createAccountBody(const QString &type, const QString &name, const std::optional<QString> &personId,
                                   const std::optional<double> &initialBalance,
                                   const std::optional<QDate> &initialDate);
    static Json _updateAccountBody(const QString &type, bool clearPerson, const std::optional<double> &initialBalance,
                                   const std::optional<QDate> &initialDate, const QString &name,
                                   const std::optional<QString> &personId);

};
