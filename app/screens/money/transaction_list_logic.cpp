/*
 * Turns a transaction into the texts and colour a row shows, without keeping any state. kindOf()
 * decides the direction first, and the title, the sign of the amount, the spoken text and the
 * delete question all build on it. Ids become names through the Names tables the caller passes in,
 * and amounts go through whole cents before they are formatted.
 */
#include "screens/money/transaction_list_logic.h"

#include "utils/money_format.h"

#include <QStringList>

#include <cmath>

namespace TransactionListLogic {

Kind kindOf(const Transaction &t)
{
    switch (t.direction()) {
    case TransactionDirection::income: return Kind::Income;
    case TransactionDirection::transfer: return Kind::Transfer;
    case TransactionDirection::expense: break;
    }
    return Kind::Expense;
}

QString kindLabel(Kind kind)
{
    switch (kind) {
    case Kind::Income: return QStringLiteral("收入");
    case Kind::Transfer: return QStringLiteral("转账");
    case Kind::Expense: break;
    }
    return QStringLiteral("支出");
}

QColor kindColor(Kind kind)
{
    switch (kind) {
    case Kind::Income: return TransactionDirection(TransactionDirection::income).color();
    case Kind::Transfer: return TransactionDirection(TransactionDirection::transfer).color();
    case Kind::Expense: break;
    }
    return TransactionDirection(TransactionDirection::expense).color();
}

// Fills accounts and categories only; persons stays empty, so person labels appear only after the
// caller has set that table. If an id occurs twice, the later name wins.
Names Names::from(const QList<Account> &accounts, const QList<TransactionCategory> &categories)
{
    Names names;
    names.accounts.reserve(accounts.size());
    for (const Account &a : accounts)
        names.accounts.insert(a.id(), a.name());
    names.categories.reserve(categories.size());
    for (const TransactionCategory &c : categories)
        names.categories.insert(c.id(), c.name());
    return names;
}

QString dateKey(const Transaction &t)
{
    // Null or any other non-text value gives an empty key; a text with a time after the day loses
    // the time.
    const Json &v = t.value("date");
    if (!v.is_string())
        return {};
    return QString::fromStdString(v.get<std::string>()).left(10);
}

QString title(const Transaction &t, const Names &names)
{
    if (kindOf(t) == Kind::Transfer) {
        const auto from = names.accounts.constFind(jStr(t.value("account_id")));
        const auto to = names.accounts.constFind(jStr(t.value("target_account_id")));
        // Both names are needed: with one account unknown the title falls back to the plain word
        // instead of showing half an arrow.
        if (from != names.accounts.constEnd() && to != names.accounts.constEnd())
            return *from + QStringLiteral(" → ") + *to;
        return QStringLiteral("转账");
    }
    // An unknown id yields an empty string, so a missing category and a nameless one take the same
    // fallback.
    const QString name = names.categories.value(jStr(t.value("category_id")));
    if (!name.isEmpty())
        return name;
    return jStr(t.value("type"));
}

QString personsLabel(const Transaction &t, const QHash<QString, QString> &persons)
{
    QStringList ids;
    const Json &list = t.value("person_ids");
    if (list.is_array()) {
        for (const Json &id : list)
            ids << jStr(id);
    }
    // The single id is read only when the list gave no ids, not when its ids are merely unknown.
    if (ids.isEmpty()) {
        const QString one = jStr(t.value("person_id"));
        if (!one.isEmpty())
            ids << one;
    }
    QString first;
    int found = 0;
    // Unknown ids are skipped and not counted, while a repeated known id counts each time. With
    // three ids of which the second is unknown, the result is the first name followed by " 等2人";
    // the number includes the person named.
    for (const QString &id : std::as_const(ids)) {
        const auto it = persons.constFind(id);
        if (it == persons.constEnd())
            continue;
        if (found == 0)
            first = *it;
        ++found;
    }
    if (found == 0)
        return {};
    if (found == 1)
        return first;
    return first + QStringLiteral(" 等") + QString::number(found) + QStringLiteral("人");
}

QString subtitle(const Transaction &t, const Names &names)
{
    QStringList parts;
    const QString persons = personsLabel(t, names.persons);
    if (!persons.isEmpty())
        parts << persons;
    const QString note = t.description();
    if (!note.isEmpty())
        parts << note;
    return parts.join(QStringLiteral(" · "));
}

QString amountText(const Transaction &t)
{
    // Going through cents removes float drift before formatting: 0.1 + 0.2 becomes 30 cents and
    // then 0.30.
    const QString text = formatMoney(toYuan(toCents(t.amount())));
    return kindOf(t) == Kind::Expense ? QStringLiteral("-") + text : text;
}

QString accessibleText(const Transaction &t, const Names &names)
{
    QStringList parts;
    const QString date = dateKey(t);
    if (!date.isEmpty())
        parts << date;
    parts << kindLabel(kindOf(t)) << title(t, names);
    const QString sub = subtitle(t, names);
    if (!sub.isEmpty())
        parts << sub;
    parts << amountText(t) + QStringLiteral("元");
    return parts.join(QStringLiteral("，"));
}

qint64 toCents(double amount)
{
    // llround has no defined result for NaN or infinity, so these are caught first. Rounding
    // matters for ordinary amounts too: 0.29 * 100 lands just below 29, and truncating would lose
    // a cent.
    if (!std::isfinite(amount))
        return 0;
    return qint64(std::llround(amount * 100.0));
}

QString transferLine(const Summary &summary)
{
    // The count decides, not the sum, so transfers adding up to 0 still get their line.
    if (summary.transferCount == 0)
        return {};
    return QStringLiteral("转账 ") + QString::number(summary.transferCount) + QStringLiteral(" 笔 · ")
           + formatMoney(toYuan(summary.transferCents)) + QStringLiteral("（不计入收支）");
}

QString deleteQuestion(const Transaction &t)
{
    QString what = t.description();
    if (what.isEmpty())
        what = jStr(t.value("type"));
    return QStringLiteral("确定删除这笔") + kindLabel(kindOf(t)) + QStringLiteral("「") + what
           + QStringLiteral("」吗？");
}

} // namespace TransactionListLogic
