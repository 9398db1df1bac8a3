/*
 * Builds and runs the SQL behind the transaction list, the period sums, the ranked groups and the
 * earliest date. The first three share one WHERE builder, which appends its values to the caller's
 * argument list while it writes the placeholders. Both kinds of sum use the same cents and
 * direction expressions, so they classify and round a row alike.
 */
#include "services/money_queries.h"

#include "services/local_database_rows.h"
#include "services/local_database_store.h"

namespace MoneyQueries {

namespace {

// A transaction's amount in whole cents, rounded half away from zero (as
// ROUND does); an amount too large to be money counts as 0, as a
// non-finite one does in toCents.
constexpr const char *kCents =
    "(CASE WHEN abs(t.amount) < 1e15 THEN CAST(ROUND(t.amount * 100) AS INTEGER) ELSE 0 END)";
// 1 income, 2 transfer, 0 expense (absent and unknown directions).
constexpr const char *kKind =
    "(CASE lower(t.direction) WHEN 'income' THEN 1 WHEN 'transfer' THEN 2 ELSE 0 END)";

// The id as it appears inside a stored JSON list.
std::string quotedId(const QString &id)
{
    // Dumping as JSON adds the quotes and escapes exactly as in stored list text. Non-ASCII
    // characters stay as they are, and invalid UTF-8 is replaced instead of throwing.
    return Json(id.toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json dayText(QDate date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

// The user's active rows (alias t), within the period when one is given.
std::string whereOf(const QString &userId, const std::optional<QDate> &start, const std::optional<QDate> &end,
                    std::vector<Json> &arguments)
{
    // Placeholders are bound by position, so each condition pushes its value in the same step that
    // adds its "?". Callers must put further placeholders after this clause and push their values
    // afterwards.
    std::string sql = " WHERE t.is_active = 1 AND t.user_id = ?";
    arguments.push_back(userId.toStdString());
    if (start && start->isValid()) {
        sql += " AND substr(t.date, 1, 10) >= ?";
        arguments.push_back(dayText(*start));
    }
    if (end && end->isValid()) {
        sql += " AND substr(t.date, 1, 10) <= ?";
        arguments.push_back(dayText(*end));
    }
    return sql;
}

} // namespace

std::vector<Json> transactionPage(LocalStore &store, const TransactionQuery &query)
{
    std::vector<Json> arguments;
    std::string sql = "SELECT t.* FROM transactions t" + whereOf(query.userId, query.start, query.end, arguments);
    if (query.personId) {
        // person_ids is stored as the JSON text of a list of ids.
        sql += " AND (t.person_id = ? OR instr(t.person_ids, ?) > 0)";
        arguments.push_back(query.personId->toStdString());
        // The quotes make this a match on a whole id: "12" with its quotes is not found in
        // ["123"], while the bare digits would be.
        arguments.push_back(Json(quotedId(*query.personId)));
    }
    sql += " ORDER BY t.date DESC, t.id DESC";
    if (query.limit > 0 || query.skip > 0) {
        sql += " LIMIT ? OFFSET ?";
        // SQLite accepts OFFSET only together with LIMIT, and a negative LIMIT means no limit.
        // With skip 20 and limit 0 this gives LIMIT -1 OFFSET 20, every row from the 21st on.
        arguments.push_back(query.limit > 0 ? query.limit : -1);
        arguments.push_back(std::max(0, query.skip));
    }
    std::vector<Json> rows = store.query(sql, arguments);
    for (Json &row : rows)
        LocalRows::decodeTransactionRow(row);
    return rows;
}

PeriodTotals periodTotals(LocalStore &store, const QString &userId, QDate start, QDate end)
{
    std::vector<Json> arguments;
    // Each amount becomes an integer before the sum, so 0.1 and 0.2 add up as 10 + 20 = 30 cents
    // without floating-point drift. Grouping gives at most three rows. A kind without transactions
    // gives no row, and its total keeps the initial value of PeriodTotals.
    const std::string sql = std::string("SELECT ") + kKind + " AS kind, COUNT(*) AS n, SUM(" + kCents
                            + ") AS cents FROM transactions t" + whereOf(userId, start, end, arguments)
                            + " GROUP BY kind";
    PeriodTotals totals;
    for (const Json &row : store.query(sql, arguments)) {
        const qint64 cents = row.value("cents", Json(0)).is_number_integer() ? row["cents"].get<qint64>() : 0;
        switch (row.value("kind", 0)) {
        case 1: totals.incomeCents = cents; break;
        case 2:
            totals.transferCents = cents;
            totals.transferCount = row.value("n", 0);
            break;
        default: totals.expenseCents = cents; break;
        }
    }
    return totals;
}

std::vector<GroupTotal> groupTotals(LocalStore &store, const QString &userId, QDate start, QDate end, bool income,
                                    int limit)
{
    std::vector<Json> arguments;
    const std::string where = whereOf(userId, start, end, arguments);
    // The inner query names each row and the outer one sums by name, so a category text equal to a
    // category's name falls into the same group. Long notes that share their first 8 characters
    // merge too: "abcdefghi" and "abcdefghj" both become "abcdefgh…". The active test on
    // categories belongs in the join condition; in WHERE it would drop transactions whose category
    // is missing or inactive.
    const std::string sql =
        std::string("SELECT name, SUM(cents) AS cents FROM (SELECT CASE"
                    " WHEN COALESCE(t.category, '') <> '' THEN t.category"
                    " WHEN COALESCE(c.name, '') <> '' THEN c.name"
                    " WHEN COALESCE(t.description, '') = '' THEN '其他'"
                    " WHEN length(t.description) > 8 THEN substr(t.description, 1, 8) || '…'"
                    " ELSE t.description END AS name, ")
        + kCents + " AS cents, substr(t.date, 1, 10) AS day FROM transactions t"
        + " LEFT JOIN transaction_categories c ON c.id = t.category_id AND c.is_active = 1" + where + " AND "
        + kKind + (income ? " = 1" : " = 0") + ") GROUP BY name ORDER BY cents DESC, MAX(day) DESC LIMIT ?";
    // A negative LIMIT would return every group, so it is raised to 0, which returns none.
    arguments.push_back(std::max(0, limit));
    std::vector<GroupTotal> groups;
    for (const Json &row : store.query(sql, arguments))
        groups.push_back({jStr(row.value("name", Json())), row.value("cents", Json(0)).get<qint64>()});
    return groups;
}

std::optional<QDate> earliestDate(LocalStore &store, const QString &userId)
{
    // MIN without GROUP BY gives one row even when nothing matches, with a null day. The validity
    // check below turns that, and text that is no date, into no result.
    const std::vector<Json> rows = store.query(
        "SELECT MIN(substr(date, 1, 10)) AS day FROM transactions WHERE is_active = 1 AND user_id = ?"
        " AND length(date) >= 10",
        {userId.toStdString()});
    if (rows.empty())
        return std::nullopt;
    const QDate day = QDate::fromString(jStr(rows.front().value("day", Json())), Qt::ISODate);
    return day.isValid() ? std::optional(day) : std::nullopt;
}

} // namespace MoneyQueries
