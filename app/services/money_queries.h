#pragma once

#include "models/json.h"
#include "models/money_totals.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

class LocalStore;

// The money tab's reads of the local copy, run on the database thread
// (LocalDatabase::run): a page of the user's transactions of a period, the
// period's sums and the statistics groups, and the earliest date. Only the
// user's active rows count; a period compares the first ten characters of
// `date` ("yyyy-MM-dd", so "2024-03-05T18:30:00" is on the 5th) with both
// ends included, and rows without a date lie in no period. Sums are taken
// in SQL in whole cents.
namespace MoneyQueries {

struct TransactionQuery {
    QString userId;
    std::optional<QString> personId; // rows naming the person (person_id or person_ids)
    std::optional<QDate> start; // none (or invalid): open on that side
    std::optional<QDate> end;
    int skip = 0;
    int limit = 0; // 0: every row from `skip` on
};

// The rows newest first (undated ones last; equal dates by id, so pages do
// not overlap), decoded as the readers decode them.
std::vector<Json> transactionPage(LocalStore &store, const TransactionQuery &query);

PeriodTotals periodTotals(LocalStore &store, const QString &userId, QDate start, QDate end);

// The `limit` largest groups of income (`income`) or expense (absent and
// unknown directions included) of the period, largest first, equal sums
// with the most recent first. A transaction's group is its `category` text,
// else the name of its active category, else its note ("其他" when empty,
// the first 8 characters and "…" when longer).
std::vector<GroupTotal> groupTotals(LocalStore &store, const QString &userId, QDate start, QDate end, bool income,
                                    int limit);

// The smallest date of the user's active rows; none without one.
std::optional<QDate> earliestDate(LocalStore &store, const QString &userId);

} // namespace MoneyQueries
