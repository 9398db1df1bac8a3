// The accounts overview and statement rules: the total and type lines, the
// refused delete, the typed initial balance, and the statement's rows,
// columns and search.

#include "screens/money/account_logic.h"

#include <QtTest>

using namespace AccountLogic;

// Calls the free functions of AccountLogic directly with literal values and JSON, so no window,
// database or service is involved.
class TstAccountLogic : public QObject {
    Q_OBJECT

private slots:
    void totalAndLines()
    {
        const QList<Account> accounts{Account(Json{{"id", "a"}, {"balance", 100}}),
                                      Account(Json{{"id", "b"}, {"balance", -30}}),
                                      Account(Json{{"id", "c"}, {"name", ""}}),
                                      Account(Json{{"id", "d"}, {"balance", 0.1}}),
                                      Account(Json{{"id", "e"}, {"balance", 0.2}})};
        // The sum is taken in whole cents: 10000 - 3000 + 0 + 10 + 20 = 7030. The account without
        // a balance adds nothing, and 0.1 + 0.2 leaves no floating-point remainder.
        QCOMPARE(totalCents(accounts), qint64(7030));
        // yuanText takes yuan, not cents, so a total from totalCents has to be converted before it
        // is shown.
        QCOMPARE(yuanText(70.3), QStringLiteral("¥70.30"));
        QCOMPARE(displayName(accounts[2]), QStringLiteral("未命名账户"));
        QCOMPARE(badge(accounts[2]), QStringLiteral("💳"));
        QCOMPARE(badge(Account(Json{{"icon", "🏦"}})), QStringLiteral("🏦"));

        const QHash<QString, QString> persons{{"p1", "张三"}};
        QCOMPARE(typeLine(Account(Json{{"account_type", "iou"}, {"person_id", "p1"}}), persons),
                 QStringLiteral("往来 · 张三"));
        // A person id missing from the map drops the whole second part, separator included,
        // instead of showing the raw id.
        QCOMPARE(typeLine(Account(Json{{"account_type", "iou"}, {"person_id", "gone"}}), persons),
                 QStringLiteral("往来"));
        // The person is shown for "iou" accounts; a bank account ignores its person_id.
        QCOMPARE(typeLine(Account(Json{{"account_type", "bank"}, {"person_id", "p1"}}), persons),
                 QStringLiteral("银行卡"));
        // A type without a known label is shown as it was stored.
        QCOMPARE(typeLine(Account(Json{{"account_type", "投资"}}), persons), QStringLiteral("投资"));

        QCOMPARE(deleteRefusal(3), QStringLiteral("该账户有 3 条交易记录，无法删除"));
        // With no transactions the refusal text is empty, which means there is nothing to refuse.
        QCOMPARE(deleteRefusal(0), QString());
    }

    // Valid and cents are separate answers: blank input is valid but carries no amount. Since -1
    // marks "none" in this table, a row for -0.01 could not be told apart from it.
    void balances_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("cents"); // -1 with valid: none
        QTest::newRow("blank keeps the stored value") << "  " << true << qint64(-1);
        QTest::newRow("plain") << "12.5" << true << qint64(1250);
        QTest::newRow("debt") << "-300" << true << qint64(-30000);
        QTest::newRow("zero") << "0.00" << true << qint64(0);
        QTest::newRow("letters") << "12a" << false << qint64(-1);
        // A third decimal is refused, not rounded to 1.23.
        QTest::newRow("three decimals") << "1.234" << false << qint64(-1);
        QTest::newRow("exponent") << "1e5" << false << qint64(-1);
        QTest::newRow("infinity") << "inf" << false << qint64(-1);
    }
    void balances()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, cents);
        const Balance b = parseBalance(text);
        QCOMPARE(b.valid, valid);
        QCOMPARE(b.cents.value_or(-1), cents);
    }

    void statementRows()
    {
        // The entries cover a dated income, an inflow flag that contradicts its direction,
        // transfers with and without a counterpart, and an element that is not an object.
        const Json reply = Json::parse(R"({
          "period_start_balance": 100, "total_income": 50.5, "period_end_balance": 130,
          "entries": [
            {"date": "2024-03-05T10:00:00", "direction": "income", "amount": 50.5, "running_balance": 150.5,
             "category_name": "工资", "description": "三月"},
            {"date": "2024-03-06", "direction": "expense", "amount": 20.5, "running_balance": 130,
             "category_name": "Coffee", "description": null, "is_inflow": true},
            {"date": "2024-03-07", "direction": "transfer", "amount": 1000, "running_balance": -870,
             "counterpart_account_name": "招商银行", "description": "还款 CARD"},
            {"date": "2024-03-08", "direction": "transfer", "amount": 1, "running_balance": -871},
            "not an entry"
          ]})");
        const Statement s = buildStatement(reply);
        QCOMPARE(s.startBalance, 100.0);
        QCOMPARE(s.expense, 0.0); // absent
        // Five elements give four rows: the plain string is skipped and does not spoil the rest of
        // the statement.
        QCOMPARE(int(s.rows.size()), 4);
        const StatementRow &first = s.rows[0];
        QCOMPARE(first.date, QStringLiteral("2024-03-05"));
        QCOMPARE(first.item, QStringLiteral("工资"));
        QCOMPARE(first.income, QStringLiteral("50.50"));
        // An amount fills one of the two columns and the other stays empty, not "0.00".
        QCOMPARE(first.expense, QString());
        QCOMPARE(first.balance, QStringLiteral("150.50"));
        QCOMPARE(s.rows[1].income, QStringLiteral("20.50")); // is_inflow wins over the direction
        QCOMPARE(s.rows[2].item, QStringLiteral("转账·招商银行"));
        // A transfer without is_inflow counts as money going out. Amounts get two decimals and a
        // thousands separator.
        QCOMPARE(s.rows[2].expense, QStringLiteral("1,000.00"));
        QCOMPARE(s.rows[2].balance, QStringLiteral("-870.00"));
        QCOMPARE(s.rows[3].item, QStringLiteral("转账"));

        // The result holds indexes into the given rows, not copies. Case is ignored, and the hit
        // here comes from the description "还款 CARD".
        QCOMPARE(filterRows(s.rows, QStringLiteral("card")), std::vector<int>{2});
        // The category name is searched too: this row has no description.
        QCOMPARE(filterRows(s.rows, QStringLiteral("COFFEE")), std::vector<int>{1});
        QCOMPARE(filterRows(s.rows, QStringLiteral("三")), std::vector<int>{0});
        // A blank search matches everything. Taken literally, a space would find just the row
        // whose description contains one.
        QCOMPARE(filterRows(s.rows, QStringLiteral(" ")).size(), size_t(4));
        QVERIFY(filterRows(s.rows, QStringLiteral("没有")).empty());
        // The empty-list text depends on whether a search is active: no match for the search, or
        // no entries in the period.
        QCOMPARE(noRowsText(QStringLiteral("x")), QStringLiteral("无匹配记录"));
        QCOMPARE(noRowsText(QString()), QStringLiteral("该时段无流水"));

        // A reply without entries, or a null one, gives an empty statement and no failure.
        QVERIFY(buildStatement(Json::object()).rows.empty());
        QVERIFY(buildStatement(Json(nullptr)).rows.empty());
    }
};

QTEST_MAIN(TstAccountLogic)
#include "tst_account_logic.moc"
