/*
 * Checks how amounts become text with grouped digits and two decimals, how amounts of a million
 * and up shorten to units of 万, and how account type codes turn into labels and option lists. A
 * slot ending in _data fills a table, and Qt Test then runs the slot of the same name once for
 * each row, which fetches its cells by column name. The option list test has no table and runs
 * once. The tests share no state, so their order does not matter.
 */
#include "utils/account_types.h"
#include "utils/money_format.h"

#include <QTest>

#include <limits>

using OptAmount = std::optional<double>;
Q_DECLARE_METATYPE(OptAmount)

class TstMoneyFormat : public QObject {
    Q_OBJECT

private slots:
    void money_data();
    void money();
    void compact_data();
    void compact();
    void typeLabel_data();
    void typeLabel();
    void typeOptions();
};

void TstMoneyFormat::money_data()
{
    QTest::addColumn<OptAmount>("amount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << OptAmount() << "0.00";
    QTest::newRow("zero") << OptAmount(0.0) << "0.00";
    QTest::newRow("1234.5") << OptAmount(1234.5) << "1,234.50";
    QTest::newRow("negative millions") << OptAmount(-1234567.891) << "-1,234,567.89";
    QTest::newRow("999") << OptAmount(999.0) << "999.00";
    QTest::newRow("1000") << OptAmount(1000.0) << "1,000.00";
    // Rounding comes before grouping: 999999.996 becomes 1000000.00 and only then gets its commas.
    QTest::newRow("rounds up across group") << OptAmount(999999.996) << "1,000,000.00";
    // The sign follows the rounded value, so -0.001 must not come out as -0.00.
    QTest::newRow("tiny negative shows no sign") << OptAmount(-0.001) << "0.00";
    QTest::newRow("billions") << OptAmount(1234567890.12) << "1,234,567,890.12";
    // NaN is shown like a missing amount.
    QTest::newRow("not a number") << OptAmount(std::numeric_limits<double>::quiet_NaN()) << "0.00";
}

void TstMoneyFormat::money()
{
    QFETCH(OptAmount, amount);
    QFETCH(QString, expected);
    QCOMPARE(formatMoney(amount), expected);
}

void TstMoneyFormat::compact_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("just below a million") << 999999.99 << "999,999.99";
    // The amount stays below the limit and rounds down to 999,999.99, so it keeps the plain form.
    QTest::newRow("999,999.994") << 999999.994 << "999,999.99";
    QTest::newRow("a million") << 1000000.0 << "100.00万";
    // 1234567 / 10000 = 123.4567, rounded to 123.46.
    QTest::newRow("1,234,567") << 1234567.0 << "123.46万";
    // The limit is compared with the size of the amount, so negative amounts shorten too.
    QTest::newRow("-1,500,000") << -1500000.0 << "-150.00万";
    QTest::newRow("-2,000,000") << -2000000.0 << "-200.00万";
    QTest::newRow("ten thousand stays plain") << 10000.0 << "10,000.00";
    QTest::newRow("-12.5") << -12.5 << "-12.50";
    QTest::newRow("zero") << 0.0 << "0.00";
}

void TstMoneyFormat::compact()
{
    QFETCH(double, amount);
    QFETCH(QString, expected);
    QCOMPARE(formatMoneyCompact(amount), expected);
}

void TstMoneyFormat::typeLabel_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << "现金";
    QTest::newRow("credit") << "credit" << "信用卡";
    QTest::newRow("iou") << "iou" << "往来";
    // An unknown type is its own label.
    QTest::newRow("custom") << "投资" << "投资";
    QTest::newRow("case matters") << "Bank" << "Bank";
}

void TstMoneyFormat::typeLabel()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(accountTypeLabel(value), expected);
}

void TstMoneyFormat::typeOptions()
{
    // The five built-in codes come first in fixed order, then custom types. 投资 occurs twice but is
    // listed once; empty, missing and null types add nothing.
    const QStringList expected{"cash", "bank", "wallet", "credit", "iou", QStringLiteral("投资")};
    const std::vector<Json> maps{Json{{"account_type", "bank"}}, Json{{"account_type", "投资"}},
                                 Json{{"account_type", "投资"}}, Json{{"account_type", ""}},
                                 Json{{"name", "no type"}}, Json{{"account_type", nullptr}}};
    QCOMPARE(accountTypeOptions(maps), expected);
    QList<Account> records;
    for (const Json &m : maps)
        records.append(Account(m));
    QCOMPARE(accountTypeOptions(records), expected);
    QCOMPARE(accountTypeOptions(std::vector<Json>{}), (QStringList{"cash", "bank", "wallet", "credit", "iou"}));
}

QTEST_GUILESS_MAIN(TstMoneyFormat)
#include "tst_money_format.moc"
