/*
 * Turns transaction JSON into one CSV byte array. The write function first indexes accounts and
 * categories by id, then builds the cells of each row as plain text and passes them all through
 * field, so quoting happens in one place. A finished line is converted to UTF-8 and appended to
 * the output.
 */
#include "utils/transaction_csv.h"

#include "models/enums.h"
#include "utils/export_text.h"

#include <QHash>
#include <QStringList>

#include <cmath>

namespace TransactionCsv {

namespace {

QString text(const Json &row, const char *key)
{
    // The contains test must come first: operator[] on a const JSON object requires the key to
    // exist.
    return row.contains(key) ? jStr(row[key]).trimmed() : QString();
}

} // namespace

QString amount(double value)
{
    // NaN and infinity have no cents, and llround gives no defined value for them.
    if (!std::isfinite(value))
        return QStringLiteral("0.00");
    // Whole cents first: formatting the double itself would round 2.675
    // (stored as 2.67499...) down.
    const long long cents = std::llround(value * 100.0);
    // The sign is handled apart from the digits because the whole part can be 0: -0.05 is -5
    // cents, giving whole 0 and rest 5, and the minus would be lost without the prefix.
    const long long whole = std::llabs(cents) / 100;
    const long long rest = std::llabs(cents) % 100;
    return QStringLiteral("%1%2.%3")
            .arg(cents < 0 ? QStringLiteral("-") : QString())
            .arg(whole)
            .arg(rest, 2, 10, QLatin1Char('0'));
}

QString field(const QString &value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n'))
        && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    // Inner quotes are doubled before the outer pair is added, or the outer ones would be doubled
    // too: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray write(const std::vector<Json> &transactions, const std::vector<Json> &accounts,
                 const std::vector<Json> &categories)
{
    QHash<QString, QString> accountNames;
    for (const Json &account : accounts)
        accountNames.insert(text(account, "id"), text(account, "name"));
    // Holds pointers into the caller's vector, which stay valid because it is const here and the
    // map ends with this call.
    QHash<QString, const Json *> categoryById;
    for (const Json &category : categories)
        categoryById.insert(text(category, "id"), &category);
    auto categoryName = [&categoryById](const QString &id) -> QString {
        const Json *category = categoryById.value(id);
        if (!category)
            return id;
        const QString name = text(*category, "name");
        // One parent level is looked up; a parent id that is not in the map leaves the bare name.
        if (const Json *parent = categoryById.value(text(*category, "parent_id")))
            return text(*parent, "name") + QStringLiteral(" · ") + name;
        return name;
    };
    auto accountName = [&accountNames](const QString &id) {
        // The second argument is the fallback, so an unknown account shows its id.
        return id.isEmpty() ? QString() : accountNames.value(id, id);
    };

    QByteArray out("\xEF\xBB\xBF");
    const QStringList header{QStringLiteral("日期"), QStringLiteral("收支"), QStringLiteral("金额"),
                             QStringLiteral("币种"), QStringLiteral("账户"), QStringLiteral("转入账户"),
                             QStringLiteral("分类"), QStringLiteral("类型"), QStringLiteral("说明"),
                             QStringLiteral("标签"), QStringLiteral("编号")};
    out += header.join(QLatin1Char(',')).toUtf8() + "\r\n";
    for (const Json &row : transactions) {
        const QString categoryId = text(row, "category_id");
        // A row without a category id shows its own category text instead.
        QString category = categoryId.isEmpty() ? text(row, "category") : categoryName(categoryId);
        // These cells match the header one for one, so adding or moving a column means changing
        // both lists.
        const QStringList cells{
            text(row, "date"),
            TransactionDirection::fromValue(row.contains("direction") ? row["direction"] : Json()).label(),
            amount(row.contains("amount") ? jDouble(row["amount"]) : 0.0),
            text(row, "currency").isEmpty() ? QStringLiteral("CNY") : text(row, "currency"),
            accountName(text(row, "account_id")),
            accountName(text(row, "target_account_id")),
            category,
            row.contains("type") ? TransactionType::fromValue(row["type"]).label() : QString(),
            text(row, "description"),
            ExportText::listField(row.contains("tags") ? row["tags"] : Json()).join(QStringLiteral("; ")),
            text(row, "id"),
        };
        QStringList fields;
        for (const QString &cell : cells)
            fields << field(cell);
        out += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    return out;
}

} // namespace TransactionCsv
