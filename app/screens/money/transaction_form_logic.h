#pragma once

#include "models/account.h"
#include "models/json.h"
#include "models/transaction.h"
#include "models/transaction_category.h"
#include "services/transaction_service.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of the transaction form and its pickers, free of widgets: the
// form's state from a record, validation, the legacy type, the reading of
// the AI's answer, what a save sends, and the category picker's filter and
// colours.
namespace TransactionFormLogic {

inline const QString kBadAmount = QStringLiteral("请输入正确的金额");

// What the form holds besides its text fields.
struct State {
    QString direction = QStringLiteral("expense"); // "expense", "income", "transfer"
    QString amountText;
    QDate date;
    QString categoryId;
    QString accountId;
    QString targetAccountId;
    QStringList personIds;
    QStringList tags;
    QString note;
};

// A new form on `today`.
State newState(QDate today);
// The form for an existing record (unknown direction: expense; tags as a
// list or a text split at "，", ",", ";" or "；").
State fromRecord(const Transaction &t, QDate today);

// The direction buttons: "支出"/"收入" clear the target account and the
// category and take the default category; "转账" clears the category and
// keeps the persons (they are saved with the transfer).
void switchDirection(State &state, const QString &direction, const QList<TransactionCategory> &categories);
// An account chosen for the source side; a target equal to it is cleared.
void chooseAccount(State &state, const QString &accountId);
// Adds a trimmed tag that is not blank and not yet there; whether it was.
bool addTag(State &state, const QString &text);

// A plain decimal ("12", "12.5", "0.05"): digits with at most one point and
// at most two decimals, greater than 0 and below 10^13 yuan; none otherwise
// (signs, exponents, separators, "inf", "nan" included). Surrounding blanks
// are ignored.
std::optional<qint64> parseAmountCents(const QString &text);

// The messages under the fields; empty when the field is fine.
struct Validation {
    QString amount;
    QString category;
    QString account;
    QString target;
    bool ok() const { return amount.isEmpty() && category.isEmpty() && account.isEmpty() && target.isEmpty(); }
};
Validation validate(const State &state);

// The top-level categories of a direction ("expense" or otherwise income),
// in list order, and the subcategories of one.
QList<TransactionCategory> topLevel(const QList<TransactionCategory> &all, const QString &direction);
QList<TransactionCategory> childrenOf(const QList<TransactionCategory> &all, const QString &parentId);
// The category a form of `direction` starts with: none for a transfer;
// else the first top-level category of the direction, or its first
// subcategory when it has some.
QString defaultCategory(const QList<TransactionCategory> &all, const QString &direction);
// "<parent> · <name>" for a subcategory, its own name otherwise; empty when
// the id is unknown.
QString categoryDisplayName(const QList<TransactionCategory> &all, const QString &categoryId);

// The `type` written with every transaction, from the direction and the
// category (its parent's name when it has a parent).
QString legacyType(const QString &direction, const QString &categoryId, const QList<TransactionCategory> &all);

// What the AI's answer changes. Only a direction "income"/"expense", an
// amount above 0 (with at most two decimals), a known category of the
// form's direction, a known account that is not an "iou" one, known
// persons and a valid date are taken; a note replaces the note.
struct Known {
    QList<TransactionCategory> categories;
    QList<Account> accounts;
    QHash<QString, QString> persons; // id -> name
};
void applyAiReading(State &state, const Json &reply, const Known &known);
// "AI 已识别（AI），请确认后保存" or "…（规则）…".
QString aiMessage(const Json &reply);

// What a save sends. A new transaction sends none for empty values; an edit
// sends empty values so that a cleared note, tags or persons and the field
// a direction does not use are cleared on the service and locally.
TransactionFields toFields(const State &state, qint64 amountCents, const QList<TransactionCategory> &categories,
                           bool editing);

// Category picker: a top-level category matches an empty filter, a name
// containing the filter, or a subcategory whose name contains it.
QList<TransactionCategory> filterCategories(const QList<TransactionCategory> &tops,
                                            const QList<TransactionCategory> &all, const QString &filter);
// The category's colour: "#" removed, exactly six hexadecimal digits;
// otherwise blue #4A90D9.
QColor categoryColor(const std::optional<QString> &color);

// Account picker: the accounts offered, without "iou" ones when asked.
QList<Account> offeredAccounts(const QList<Account> &accounts, bool hideIou, const QString &excludeId = {});

} // namespace TransactionFormLogic
