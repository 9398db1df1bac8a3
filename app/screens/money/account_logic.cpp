/*
 * Turns account records and the service's statement JSON into ready-to-show texts, cent amounts
 * and row indexes. The accounts page builds its total and cards from these functions, while the
 * statement screen has buildStatement decode a reply into rows. buildStatement also prepares a
 * lower-case search key per row, which filterRows later matches against. Nothing is kept between
 * calls except the constant pattern in parseBalance.
 */
#include "screens/money/account_logic.h"

#include "screens/money/transaction_list_logic.h"
#include "utils/account_types.h"
#include "utils/money_format.h"

#include <QDate>
#include <QRegularExpression>

namespace AccountLogic {

namespace {

// A missing key, a null or a number sent as text reads as 0; get<double>() would throw on a
// string.
double number(const Json &object, const char *key)
{
    if (!object.is_object())
        return 0;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    return it->get<double>();
}

QString text(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? QString() : jStr(*it);
}

} // namespace

qint64 totalCents(const QList<Account> &accounts)
{
    qint64 sum = 0;
    // Converting before adding keeps binary fractions from piling up: 0.1 and 0.2 are summed as 10
    // and 20 cents.
    for (const Account &a : accounts)
        sum += TransactionListLogic::toCents(a.balance().value_or(0.0));
    return sum;
}

QString yuanText(double amount)
{
    return QStringLiteral("¥") + formatMoney(amount);
}

QString typeLine(const Account &account, const QHash<QString, QString> &persons)
{
    const QString label = accountTypeLabel(jStr(account.value("account_type")));
    if (account.accountType() == QLatin1String("iou")) {
        if (const auto person = account.personId()) {
            const auto it = persons.constFind(*person);
            if (it != persons.constEnd() && !it->isEmpty())
                return label + QStringLiteral(" · ") + *it;
        }
    }
    return label;
}

QString displayName(const Account &account)
{
    const QString name = account.name();
    return name.isEmpty() ? QStringLiteral("未命名账户") : name;
}

QString badge(const Account &account)
{
    const QString icon = account.icon().value_or(QString());
    return icon.isEmpty() ? QStringLiteral("💳") : icon;
}

// The empty result doubles as permission: the delete flow goes on exactly when this text is empty.
QString deleteRefusal(int transactionCount)
{
    if (transactionCount < 1)
        return {};
    return QStringLiteral("该账户有 ") + QString::number(transactionCount) + QStringLiteral(" 条交易记录，无法删除");
}

Balance parseBalance(const QString &input)
{
    const QString t = input.trimmed();
    if (t.isEmpty())
        return {true, std::nullopt};
    // At most 13 whole digits keep the cents below 10^15, well inside qint64. "5." is accepted as
    // 500 cents, while ".5", "+5" and "1,000" are refused.
    static const QRegularExpression plain(QStringLiteral("^(-?)(\\d{1,13})(?:\\.(\\d{0,2}))?$"));
    const QRegularExpressionMatch m = plain.match(t);
    if (!m.hasMatch())
        return {false, std::nullopt};
    QString fraction = m.captured(3);
    while (fraction.size() < 2)
        fraction += QLatin1Char('0');
    // The sign is applied last so that it also covers amounts below one yuan. "-12.5" gives 12 *
    // 100 + 50 = 1250, then -1250; "-0.5" gives -50.
    qint64 cents = m.captured(2).toLongLong() * 100 + fraction.toLongLong();
    if (!m.captured(1).isEmpty())
        cents = -cents;
    return {true, cents};
}

Statement buildStatement(const Json &statement)
{
    Statement s;
    s.startBalance = number(statement, "period_start_balance");
    s.income = number(statement, "total_income");
    s.expense = number(statement, "total_expense");
    s.endBalance = number(statement, "period_end_balance");
    // operator[] on a const object requires the key to exist, so contains() has to come first. The
    // four totals read above are still returned when there are no entries.
    if (!statement.is_object() || !statement.contains("entries") || !statement["entries"].is_array())
        return s;
    const Json &entries = statement["entries"];
    s.rows.reserve(entries.size());
    for (const Json &e : entries) {
        if (!e.is_object())
            continue;
        StatementRow row;
        row.date = text(e, "date").left(10);
        const QString direction = text(e, "direction");
        const QString category = text(e, "category_name");
        if (direction == QLatin1String("transfer")) {
            const QString other = text(e, "counterpart_account_name");
            row.item = other.isEmpty() ? QStringLiteral("转账") : QStringLiteral("转账·") + other;
        } else {
            row.item = category;
        }
        row.summary = text(e, "description");
        const auto inflow = e.find("is_inflow");
        // A boolean is_inflow decides the column; without one, "income" counts as inflow and any
        // other direction, a transfer included, as outflow.
        const bool in = inflow != e.end() && inflow->is_boolean() ? inflow->get<bool>()
                                                                  : direction == QLatin1String("income");
        const QString amount = formatMoney(number(e, "amount"));
        (in ? row.income : row.expense) = amount;
        row.balance = formatMoney(number(e, "running_balance"));
        // The newline keeps a search from matching across the end of the category and the start of
        // the note.
        row.searchKey = category.toLower() + QLatin1Char('\n') + row.summary.toLower();
        s.rows.push_back(std::move(row));
    }
    return s;
}

std::vector<int> filterRows(const std::vector<StatementRow> &rows, const QString &search)
{
    std::vector<int> out;
    const QString needle = search.trimmed().toLower();
    out.reserve(rows.size());
    // The result holds positions in `rows` in their original order, so it is valid only for that
    // same vector.
    for (int i = 0; i < int(rows.size()); ++i) {
        if (needle.isEmpty() || rows[size_t(i)].searchKey.contains(needle))
            out.push_back(i);
    }
    return out;
}

QString noRowsText(const QString &search)
{
    return search.trimmed().isEmpty() ? QStringLiteral("该时段无流水") : QStringLiteral("无匹配记录");
}

} // namespace AccountLogic
