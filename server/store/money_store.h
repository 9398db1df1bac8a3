#pragma once

#include "http/json.h"
#include "store/sql_connection.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <optional>

namespace srv {

// What the service computes over the user's accounts and transactions:
// balances, statements, period totals and the number of transactions of an
// account. Only active transactions count. A transaction counts towards an
// account's balance from the account's initial date on (earlier ones are
// part of its initial balance); income adds, expense subtracts, a transfer
// subtracts from its source account and adds to its target account.
class MoneyStore
{
public:
    explicit MoneyStore(SqlConnection &db) : _db(db) {}

    // Current balance of each of the user's accounts, by account id.
    QHash<QString, double> balances(const QString &userId);

    // The statement of one account (a record with `initial_balance` and
    // `initial_date`) between two dates, both included:
    //   {"account_id", "account_name", "start_date", "end_date",
    //    "period_start_balance", "total_income", "total_expense",
    //    "period_end_balance", "entries": [...]}
    // Entries in date order, each with `id`, `date`, `direction`, `type`,
    // `amount`, `is_inflow`, `running_balance`, `category_id`,
    // `category_name`, `description`, `counterpart_account_id`,
    // `counterpart_account_name`. Transactions without a date count in the
    // opening balance only.
    Json statement(const QString &userId, const Json &account, const QDate &start, const QDate &end,
                   const Json &categories);

    // Active transactions that name the account on either side.
    qint64 transactionCount(const QString &userId, const QString &accountId);

    // {"total_income", "total_expense", "balance", "transaction_count",
    //  "start_date", "end_date"}; transfers are left out.
    Json summary(const QString &userId, const std::optional<QDate> &start, const std::optional<QDate> &end);

    static double cents(double amount);

private:
    SqlConnection &_db;
};

} // namespace srv
