#pragma once

#include "models/account.h"
#include "models/money_totals.h"
#include "models/transaction.h"
#include "models/transaction_category.h"
#include "screens/money/time_range_logic.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

// The rules of the money tab's rows and period card, free of widgets.
// Amounts are summed in whole cents (a float sum of 0.10 + 0.20 is not
// 0.30); dates are compared as "yyyy-MM-dd" text, so no row needs a date
// parse.
namespace TransactionListLogic {

enum class Kind { Expense, Income, Transfer };

// Income for "income", transfer for "transfer", expense otherwise (an absent
// or unknown direction is an expense).
Kind kindOf(const Transaction &t);
// "支出", "收入", "转账".
QString kindLabel(Kind kind);
// Expense red, income green, transfer blue (the directions' colours).
QColor kindColor(Kind kind);

// Names by id, built once per data change so each painted row costs hash
// lookups only.
struct Names {
    QHash<QString, QString> accounts;
    QHash<QString, QString> categories;
    QHash<QString, QString> persons;

    static Names from(const QList<Account> &accounts, const QList<TransactionCategory> &categories);
};

// The date as "yyyy-MM-dd" (the first ten characters of the stored text;
// empty when absent).
QString dateKey(const Transaction &t);
// A transfer: "<from> → <to>" when both accounts are known, else "转账".
// Income and expense: the category's name when known and not empty, else
// the transaction's type value.
QString title(const Transaction &t, const Names &names);
// The names of person_ids (or [person_id] when that list is empty) that are
// known: one gives the name, several "<first> 等<n>人", none an empty text.
QString personsLabel(const Transaction &t, const QHash<QString, QString> &persons);
// The persons label and the description, the non-empty ones joined by " · ".
QString subtitle(const Transaction &t, const Names &names);
// The amount with two decimals, "-" in front for an expense.
QString amountText(const Transaction &t);
// What a screen reader says for a row.
QString accessibleText(const Transaction &t, const Names &names);

// An amount in whole cents, rounded half away from zero; a non-finite
// amount counts as 0.
qint64 toCents(double amount);
// Cents as yuan for the formatting functions.
inline double toYuan(qint64 cents)
{
    return double(cents) / 100.0;
}

// The period card's figures, summed over the local copy (MoneyQueries).
using Summary = PeriodTotals;
// "转账 2 笔 · 150.00（不计入收支）", or empty without transfers.
QString transferLine(const Summary &summary);

// The question before a delete: "确定删除这笔支出「午饭」吗？" (the type value
// when the description is empty).
QString deleteQuestion(const Transaction &t);

} // namespace TransactionListLogic
