/*
 * Lists the kinds of money account offered for choice and turns a stored kind into the text shown.
 * One static table feeds both jobs: the label lookup scans it, and the option builders copy its
 * values first and then add each account's own kind through appendType.
 */
#include "utils/account_types.h"

namespace {

QStringList builtInValues()
{
    QStringList out;
    for (const auto &[value, label] : kAccountTypeLabels())
        out.append(value);
    return out;
}

// Leaves the options unchanged for a non-object, a missing or null account_type, or a value
// already listed; accounts of "投资", "cash" and "投资" add "投资" once and "cash" not at all.
void appendType(QStringList &options, const Json &map)
{
    if (!map.is_object())
        return;
    const auto it = map.find("account_type");
    if (it == map.end() || it->is_null())
        return;
    const QString type = jStr(*it);
    if (!type.isEmpty() && !options.contains(type))
        options.append(type);
}

} // namespace

const QList<std::pair<QString, QString>> &kAccountTypeLabels()
{
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("cash"), QStringLiteral("现金")},
        {QStringLiteral("bank"), QStringLiteral("银行卡")},
        {QStringLiteral("wallet"), QStringLiteral("电子钱包")},
        {QStringLiteral("credit"), QStringLiteral("信用卡")},
        {QStringLiteral("iou"), QStringLiteral("往来")},
    };
    return table;
}

QString accountTypeLabel(const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("现金");
    for (const auto &[v, label] : kAccountTypeLabels()) {
        if (v == value)
            return label;
    }
    return value;
}

QStringList accountTypeOptions(const QList<Account> &accounts)
{
    QStringList options = builtInValues();
    for (const Account &account : accounts)
        appendType(options, account.map());
    return options;
}

QStringList accountTypeOptions(const std::vector<Json> &accounts)
{
    QStringList options = builtInValues();
    for (const Json &account : accounts)
        appendType(options, account);
    return options;
}
