#pragma once

#include "models/account.h"
#include "models/json.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The rules of the accounts overview, the account form and the account
// statement, free of widgets. Sums are in whole cents.
namespace AccountLogic {

// The sum of the accounts' balances (absent counts as 0), in cents.
qint64 totalCents(const QList<Account> &accounts);
// "¥1,234.50".
QString yuanText(double amount);
// The kind's label, and for an "iou" account whose person is known
// " · <name>" after it.
QString typeLine(const Account &account, const QHash<QString, QString> &persons);
// The name, or "未命名账户".
QString displayName(const Account &account);
// The badge text: the account's icon, or "💳".
QString badge(const Account &account);
// "该账户有 3 条交易记录，无法删除", or empty when it may be deleted.
QString deleteRefusal(int transactionCount);

// The initial balance typed in the account form: blank gives none (an
// update then keeps the stored value); a plain decimal with an optional
// "-" and at most two decimals gives cents; anything else is refused
// (std::nullopt in `cents` with `valid` false).
struct Balance {
    bool valid = true;
    std::optional<qint64> cents;
};
Balance parseBalance(const QString &text);

// One line of a statement, ready to show and to search.
struct StatementRow {
    QString date;      // "yyyy-MM-dd"
    QString item;      // the category, or "转账·<other account>"
    QString summary;   // the note
    QString income;    // formatted when an inflow, else empty
    QString expense;   // formatted when an outflow, else empty
    QString balance;   // the running balance
    QString searchKey; // category and note in lower case, "\n"-joined
};
struct Statement {
    double startBalance = 0;
    double income = 0;
    double expense = 0;
    double endBalance = 0;
    std::vector<StatementRow> rows;
};
// Decodes the service's statement object (absent numbers are 0, absent
// entries none). Meant for a worker thread: it touches no shared state.
Statement buildStatement(const Json &statement);
// The indexes of the rows whose category or note contains `search` (any
// case); all rows for a blank search.
std::vector<int> filterRows(const std::vector<StatementRow> &rows, const QString &search);
// "无匹配记录" while searching, otherwise "该时段无流水".
QString noRowsText(const QString &search);

} // namespace AccountLogic
