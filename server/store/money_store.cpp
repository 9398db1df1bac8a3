/*
 * Works out account balances, account statements and period totals from the transactions table.
 * Balances and totals are summed by the database, while a statement walks the transactions one by
 * one in date order, because each entry carries the balance reached so far. The rule on which
 * transactions count towards an account stands twice, as SQL in kCounted and as date checks in the
 * loop of statement(), and the two must change together or a statement would disagree with the
 * balance. Sums stay unrounded doubles until cents() rounds them for output.
 */
#include "store/money_store.h"

#include "logic/category_tree.h"
#include "logic/record_fields.h"
#include "store/record_store.h"

#include <algorithm>
#include <cmath>

namespace srv {

namespace {

// Dates are compared by their "yyyy-MM-dd" part, so a date-time text that
// came by sync still sorts with plain dates.
const QString kCounted = QStringLiteral(
    "t.is_active = 1 AND (a.initial_date IS NULL OR t.date IS NULL "
    "OR SUBSTR(t.date, 1, 10) >= SUBSTR(a.initial_date, 1, 10))");

QString text(const Json &record, const char *key)
{
    return logic::textOf(logic::field(record, key));
}

} // namespace

// Rounds to two decimals, which hides binary noise: 0.1 + 0.2 is held as 0.30000000000000004 and
// comes out as 0.3. A tiny negative such as -0.004 rounds to -0.0, which compares equal to 0 and
// is replaced by a plain 0.0.
double MoneyStore::cents(double amount)
{
    const double rounded = std::round(amount * 100.0) / 100.0;
    return rounded == 0 ? 0.0 : rounded;   // no "-0"
}

QHash<QString, double> MoneyStore::balances(const QString &userId)
{
    QHash<QString, double> result;
    // Every account is entered first with its initial balance, inactive ones included, so an
    // account without transactions still gets a result. A null initial balance counts as 0.
    const SqlResult accounts = _db.exec(
        QStringLiteral("SELECT id, initial_balance FROM accounts WHERE user_id = ?"), {userId});
    for (const QVariantList &row : accounts.rows)
        result.insert(row.at(0).toString(), row.at(1).isNull() ? 0.0 : row.at(1).toDouble());

    // One row per account and direction, seen from the account that owns the transaction. A
    // transfer is subtracted here as money leaving; its arrival is added by the next query.
    const SqlResult own = _db.exec(
        QStringLiteral("SELECT a.id, t.direction, SUM(t.amount) FROM accounts a JOIN transactions t "
                       "ON t.user_id = a.user_id AND t.account_id = a.id "
                       "WHERE a.user_id = ? AND %1 GROUP BY a.id, t.direction").arg(kCounted),
        {userId});
    for (const QVariantList &row : own.rows) {
        const QString direction = row.at(1).toString();
        const double sum = row.at(2).toDouble();
        double &balance = result[row.at(0).toString()];
        if (direction == u"income")
            balance += sum;
        else if (direction == u"expense" || direction == u"transfer")
            balance -= sum;
    }
    // The receiving side of transfers. A transfer from an account to itself was subtracted above
    // and is added back here, so 100 with such a transfer of 30 goes to 70 and returns to 100.
    const SqlResult incoming = _db.exec(
        QStringLiteral("SELECT a.id, SUM(t.amount) FROM accounts a JOIN transactions t "
                       "ON t.user_id = a.user_id AND t.target_account_id = a.id "
                       "WHERE a.user_id = ? AND t.direction = 'transfer' AND %1 GROUP BY a.id").arg(kCounted),
        {userId});
    for (const QVariantList &row : incoming.rows)
        result[row.at(0).toString()] += row.at(1).toDouble();
    // Rounding waits until both queries are summed, so rounding errors cannot pile up between the
    // steps.
    for (double &balance : result)
        balance = cents(balance);
    return result;
}

Json MoneyStore::statement(const QString &userId, const Json &account, const QDate &start, const QDate &end,
                           const Json &categories)
{
    const QString accountId = text(account, "id");
    const auto initialDate = logic::dateOf(logic::field(account, "initial_date"));
    const double balance = logic::numberOf(logic::field(account, "initial_balance")).value_or(0);

    // Inactive accounts are read too, so a transfer to or from one can still show its name.
    QHash<QString, QString> accountNames;
    for (const Json &other : RecordStore(_db, RecordTables::get(RecordTables::kAccounts))
                                 .select(userId, {}, {}, QStringLiteral("id"), -1, 0, false))
        accountNames.insert(text(other, "id"), text(other, "name"));

    std::vector<Json> rows = RecordStore(_db, RecordTables::get(RecordTables::kTransactions))
        .select(userId, QStringLiteral("account_id = ? OR target_account_id = ?"), {accountId, accountId},
                QStringLiteral("created_at, id"));
    // Date order; undated rows first (they only count in the opening balance).
    std::stable_sort(rows.begin(), rows.end(), [](const Json &a, const Json &b) {
        const auto da = logic::dateOf(logic::field(a, "date"));
        const auto db = logic::dateOf(logic::field(b, "date"));
        // Undated sorts before dated, and two undated rows compare as equal, which keeps the
        // ordering consistent as the sort requires. Rows that compare equal keep the created_at,
        // id order of the query, so the running balances within one day come out the same on each
        // call.
        if (!da || !db)
            return !da && db;
        return *da < *db;
    });

    double income = 0;
    double expense = 0;
    double opening = balance;   // the initial balance plus everything before the period
    Json entries = Json::array();
    for (const Json &t : rows) {
        const QString direction = logic::enumOf(logic::field(t, "direction"));
        const bool isSource = text(t, "account_id") == accountId;
        const bool isTarget = text(t, "target_account_id") == accountId;
        bool inflow = false;
        if (direction == u"transfer") {
            if (isSource == isTarget)   // both sides this account: no movement
                continue;
            inflow = isTarget;
        } else if (isSource && (direction == u"income" || direction == u"expense")) {
            // Income and expense move only the account in account_id. A row that was selected just
            // because its target_account_id matches, without being a transfer, falls through to
            // the skip below.
            inflow = direction == u"income";
        } else {
            continue;
        }
        const auto date = logic::dateOf(logic::field(t, "date"));
        // Has to come before the opening balance is touched, or these amounts would count twice. A
        // transaction on the initial date itself still counts, as with the >= in kCounted.
        if (date && initialDate && *date < *initialDate)
            continue;   // part of the initial balance
        if (date && *date > end)
            break;      // date order: nothing later counts
        const double amount = logic::numberOf(logic::field(t, "amount")).value_or(0);
        const double change = inflow ? amount : -amount;
        // Movements before the period only shift the opening balance. With an initial balance of
        // 100, an earlier expense of 20 and an income of 50 inside the period, opening becomes 80
        // and the income's running balance is 130. Past this check the date is known to be set, so
        // it can be dereferenced below.
        if (!date || *date < start) {
            opening += change;
            continue;
        }
        (inflow ? income : expense) += amount;

        Json entry = Json::object();
        entry["id"] = t["id"];
        entry["date"] = logic::dateText(*date);
        entry["direction"] = direction.toStdString();
        entry["type"] = logic::field(t, "type");
        entry["amount"] = amount;
        entry["is_inflow"] = inflow;
        // The totals already include this entry. Opening no longer changes once the first entry is
        // reached, so the last running balance equals period_end_balance.
        entry["running_balance"] = cents(opening + income - expense);
        const QString categoryId = text(t, "category_id");
        entry["category_id"] = logic::field(t, "category_id");
        // The name in the category list wins; without a match the transaction's own category
        // member is used.
        const Json *category = categoryId.isEmpty() ? nullptr : logic::findCategory(categories, categoryId);
        entry["category_name"] = category ? (*category)["name"] : logic::field(t, "category");
        entry["description"] = logic::field(t, "description");
        if (direction == u"transfer") {
            // The counterpart is the source for incoming money and the target for outgoing. An id
            // that is not among the user's accounts gives an empty name, not null.
            const QString other = isTarget ? text(t, "account_id") : text(t, "target_account_id");
            entry["counterpart_account_id"] = other.toStdString();
            entry["counterpart_account_name"] = accountNames.value(other).toStdString();
        } else {
            entry["counterpart_account_id"] = nullptr;
            entry["counterpart_account_name"] = nullptr;
        }
        entries.push_back(std::move(entry));
    }
    Json answer = Json::object();
    answer["account_id"] = accountId.toStdString();
    answer["account_name"] = logic::field(account, "name");
    answer["start_date"] = logic::dateText(start);
    answer["end_date"] = logic::dateText(end);
    answer["period_start_balance"] = cents(opening);
    answer["total_income"] = cents(income);
    answer["total_expense"] = cents(expense);
    answer["period_end_balance"] = cents(opening + income - expense);
    answer["entries"] = std::move(entries);
    return answer;
}

qint64 MoneyStore::transactionCount(const QString &userId, const QString &accountId)
{
    // A transfer with the account on both sides is one row and counts once. The account's initial
    // date plays no part here, so the number can include transactions that its balance leaves out.
    return _db.exec(QStringLiteral("SELECT COUNT(*) FROM transactions WHERE user_id = ? AND is_active = 1 "
                                   "AND (account_id = ? OR target_account_id = ?)"),
                    {userId, accountId, accountId})
        .scalar()
        .toLongLong();
}

Json MoneyStore::summary(const QString &userId, const std::optional<QDate> &start, const std::optional<QDate> &end)
{
    // Sums over all accounts without looking at initial dates or initial balances, so the
    // resulting balance is income minus expense, not the money held in the accounts.
    QString sql = QStringLiteral("SELECT direction, SUM(amount), COUNT(*) FROM transactions "
                                 "WHERE user_id = ? AND is_active = 1 AND direction IN ('income', 'expense')");
    QVariantList args{userId};
    // Each condition is added together with its argument, so the order of the marks and the values
    // stays the same. A comparison with a null date is not true in SQL, so undated transactions
    // drop out as soon as either bound is given and count only when both are absent.
    if (start) {
        sql += QStringLiteral(" AND SUBSTR(date, 1, 10) >= ?");
        args << QString::fromStdString(logic::dateText(*start));
    }
    if (end) {
        sql += QStringLiteral(" AND SUBSTR(date, 1, 10) <= ?");
        args << QString::fromStdString(logic::dateText(*end));
    }
    sql += QStringLiteral(" GROUP BY direction");
    double income = 0;
    double expense = 0;
    qint64 count = 0;
    // At most two rows come back, since the query admits two directions; a direction without
    // transactions has no row and keeps its 0.
    for (const QVariantList &row : _db.exec(sql, args).rows) {
        (row.at(0).toString() == u"income" ? income : expense) = row.at(1).toDouble();
        count += row.at(2).toLongLong();
    }
    Json answer = Json::object();
    answer["total_income"] = cents(income);
    answer["total_expense"] = cents(expense);
    answer["balance"] = cents(income - expense);
    answer["transaction_count"] = count;
    answer["start_date"] = start ? Json(logic::dateText(*start)) : Json(nullptr);
    answer["end_date"] = end ? Json(logic::dateText(*end)) : Json(nullptr);
    return answer;
}

} // namespace srv
