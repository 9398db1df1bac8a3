// The money tab's rows and period card: titles, person labels and amounts
// from the names known, the transfer line of the period card, the delete
// question, and the row geometry and accessible texts of the painted list.

#include "screens/money/transaction_list_delegate.h"
#include "screens/money/transaction_list_logic.h"
#include "screens/money/transaction_list_model.h"

#include <QtTest>

using namespace TransactionListLogic;

namespace {

// Lays the given keys over a complete default expense, so a test names only what it is about. A
// key given as null replaces the default too, which is how modelRows gets a transaction without a
// date.
Transaction tx(Json fields)
{
    Json map = Json::object({{"id", "t1"}, {"amount", 12.5}, {"direction", "expense"}, {"type", "daily"},
                             {"date", "2024-03-05"}});
    for (auto it = fields.begin(); it != fields.end(); ++it)
        map[it.key()] = it.value();
    return Transaction(map);
}

// Category "c2" is known but has an empty name, a different case from an id that is not found. The
// persons are set separately because from() is given only accounts and categories here.
Names sampleNames()
{
    Names names = Names::from(
        {Account(Json{{"id", "a1"}, {"name", "现金"}}), Account(Json{{"id", "a2"}, {"name", "招商银行"}})},
        {TransactionCategory(Json{{"id", "c1"}, {"name", "餐饮"}}),
         TransactionCategory(Json{{"id", "c2"}, {"name", ""}})});
    names.persons = {{"p1", "张三"}, {"p2", "李四"}, {"p3", "王五"}};
    return names;
}

} // namespace

// Nothing is painted in these tests: the texts come from free functions, the geometry from
// rowLayout and actionAt called directly, and the rows from the model read by index.
class TstTransactionList : public QObject {
    Q_OBJECT

private slots:
    void rowTexts_data()
    {
        QTest::addColumn<QString>("fields"); // JSON laid over a 12.50 expense
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("kind");
        QTest::newRow("expense in a known category")
            << R"({"category_id":"c1"})" << "餐饮" << "" << "-12.50" << "支出";
        // Only an expense carries a sign. Income and transfers show the bare amount, so the kind
        // label has to tell them apart.
        QTest::newRow("income shows no sign") << R"({"direction":"income","category_id":"c1"})" << "餐饮" << ""
                                              << "12.50" << "收入";
        QTest::newRow("unknown category falls back to the type")
            << R"({"category_id":"gone","type":"social"})" << "social" << "" << "-12.50" << "支出";
        // An empty name is treated like an unknown category: the type is shown, so the title is
        // never blank.
        QTest::newRow("category with an empty name") << R"({"category_id":"c2"})" << "daily" << "" << "-12.50"
                                                     << "支出";
        QTest::newRow("unknown direction is an expense") << R"({"direction":"loan"})" << "daily" << ""
                                                         << "-12.50" << "支出";
        QTest::newRow("transfer between known accounts")
            << R"({"direction":"transfer","type":"transfer","account_id":"a1","target_account_id":"a2"})"
            << "现金 → 招商银行" << "" << "12.50" << "转账";
        // One known account is not enough for the arrow form. With either name missing the title
        // falls back to the plain word for a transfer, and not to the type, which is "daily" here.
        QTest::newRow("transfer to an account that is gone")
            << R"({"direction":"transfer","account_id":"a1","target_account_id":"x"})" << "转账" << ""
            << "12.50" << "转账";
        QTest::newRow("one person and a note")
            << R"({"category_id":"c1","person_ids":["p1"],"description":"午饭"})" << "餐饮" << "张三 · 午饭"
            << "-12.50" << "支出";
        // Unknown ids are skipped before counting: of three persons two are known, so the label
        // names the first known one and says 2, not 3.
        QTest::newRow("three persons, two known")
            << R"({"category_id":"c1","person_ids":["zz","p2","p3"]})" << "餐饮" << "李四 等2人" << "-12.50"
            << "支出";
        // An empty list counts as no list, so the single person_id is used.
        QTest::newRow("person_id when the list is empty")
            << R"({"category_id":"c1","person_ids":[],"person_id":"p3"})" << "餐饮" << "王五" << "-12.50"
            << "支出";
        QTest::newRow("no known person, only the note")
            << R"({"category_id":"c1","person_ids":["zz"],"description":"打车"})" << "餐饮" << "打车"
            << "-12.50" << "支出";
        // The amount is rounded to cents, .891 to .89, and grouped in thousands.
        QTest::newRow("thousands and cents") << R"({"amount":1234567.891})" << "daily" << "" << "-1,234,567.89"
                                             << "支出";
    }
    void rowTexts()
    {
        QFETCH(QString, fields);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, amount);
        QFETCH(QString, kind);
        const Transaction t = tx(Json::parse(fields.toStdString()));
        const Names names = sampleNames();
        // The calls are qualified because the local variables title and subtitle hide the
        // functions of the same name.
        QCOMPARE(TransactionListLogic::title(t, names), title);
        QCOMPARE(TransactionListLogic::subtitle(t, names), subtitle);
        QCOMPARE(amountText(t), amount);
        QCOMPARE(kindLabel(kindOf(t)), kind);
    }

    void transferLineText()
    {
        // The amount is kept in cents, so 15000 reads 150.00. The income is set to show that it
        // does not leak into the transfer line.
        QCOMPARE(transferLine(Summary{.incomeCents = 30, .transferCents = 15000, .transferCount = 2}),
                 QStringLiteral("转账 2 笔 · 150.00（不计入收支）"));
        // Without transfers the line is empty rather than a text about zero of them.
        QCOMPARE(transferLine(Summary{}), QString());
    }

    void cents_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<qint64>("cents");
        // The sum is 0.30000000000000004 in binary; rounding to whole cents removes the noise.
        QTest::newRow("float noise") << 0.1 + 0.2 << qint64(30);
        QTest::newRow("1.005 is stored just under a half cent") << 1.005 << qint64(100); // 1.00499999... in binary
        QTest::newRow("negative") << -12.5 << qint64(-1250);
        // Infinity and NaN become 0 because converting them to an integer is undefined in C++;
        // they have to be caught before the cast.
        QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << qint64(0);
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
    }
    void cents()
    {
        QFETCH(double, amount);
        QFETCH(qint64, cents);
        QCOMPARE(toCents(amount), cents);
    }

    void deleteQuestion_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("question");
        QTest::newRow("expense with a note") << R"({"description":"午饭"})" << "确定删除这笔支出「午饭」吗？";
        // Without a note the quoted text is the type, so the question still says something about
        // the transaction.
        QTest::newRow("income without a note") << R"({"direction":"income","type":"gift"})"
                                               << "确定删除这笔收入「gift」吗？";
        QTest::newRow("transfer") << R"({"direction":"transfer","type":"transfer"})"
                                  << "确定删除这笔转账「transfer」吗？";
    }
    void deleteQuestion()
    {
        QFETCH(QString, fields);
        QFETCH(QString, question);
        // The qualification is needed here as well: inside the class the plain name means this
        // test slot, not the function under test.
        QCOMPARE(TransactionListLogic::deleteQuestion(tx(Json::parse(fields.toStdString()))), question);
    }

    void rowGeometry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("amountLength");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<int>("dateSize");
        QTest::addColumn<int>("amountSize");
        // 0.3 * (width - 24) < 80 makes a narrow row.
        QTest::newRow("narrow") << 290 << 1.0 << 6 << true << 11 << 12;
        // The two widths sit on either side of the limit: 0.3 * (290 - 24) is 79.8 and narrow, 0.3
        // * (291 - 24) is 80.1 and not.
        QTest::newRow("just wide enough") << 291 << 1.0 << 6 << false << 13 << 16;
        // The scale multiplies the font sizes and the result is a whole number: 13 * 1.08 = 14.04
        // gives 14, and 16 * 1.08 = 17.28 gives 17.
        QTest::newRow("wide, scaled") << 800 << 1.08 << 6 << false << 14 << 17;
        // An amount of ten characters gets a smaller font, 13 instead of 16, while the date keeps
        // its size.
        QTest::newRow("long amount") << 800 << 1.0 << 10 << false << 13 << 13;
    }
    void rowGeometry()
    {
        QFETCH(int, width);
        QFETCH(double, scale);
        QFETCH(int, amountLength);
        QFETCH(bool, narrow);
        QFETCH(int, dateSize);
        QFETCH(int, amountSize);
        const QRect row(0, 0, width, TransactionListDelegate::kRowHeight);
        const auto l = TransactionListDelegate::rowLayout(row, 0.0, true, scale, amountLength);
        QCOMPARE(l.narrow, narrow);
        QCOMPARE(l.dateFontSize, dateSize);
        QCOMPARE(l.amountFontSize, amountSize);
        // Columns in order, inside the row, the amount ending at the padding.
        QVERIFY(l.date.right() < l.title.left());
        QVERIFY(l.title.right() < l.amount.left());
        // QRect::right() is the last pixel inside the rectangle, on both sides of the comparison,
        // so the padding needs no correction by one.
        QCOMPARE(l.amount.right(), row.right() - TransactionListDelegate::kSidePadding);
        QVERIFY(l.subtitle.top() > l.title.top());
    }

    // Revealed, the row narrows by 35 % and the two actions fill the rest;
    // a point on each hits that action.
    void revealedActions()
    {
        TransactionListDelegate delegate;
        const QRect row(0, 0, 400, TransactionListDelegate::kRowHeight);
        const auto l = TransactionListDelegate::rowLayout(row, 1.0, false, 1.0, 5);
        // The three widths add up to the full row, so no strip is left uncovered or counted twice.
        QCOMPARE(l.content.width() + l.editAction.width() + l.deleteAction.width(), 400);
        // Since right() is inclusive, the next rectangle starts one pixel further; without the + 1
        // the two would share a column.
        QCOMPARE(l.editAction.left(), l.content.right() + 1);
        // actionAt returns 0 for edit, 1 for delete and -1 for neither. It must use the same
        // geometry as rowLayout, or a click would miss the button that is drawn.
        QCOMPARE(delegate.actionAt(row, 1.0, l.editAction.center()), 0);
        QCOMPARE(delegate.actionAt(row, 1.0, l.deleteAction.center()), 1);
        QCOMPARE(delegate.actionAt(row, 1.0, l.content.center()), -1);
        // In a closed row a point near the right edge hits no action, so a click there cannot edit
        // or delete anything.
        QCOMPARE(delegate.actionAt(row, 0.0, QPoint(395, 30)), -1);
    }

    // The model gives each row its texts and a spoken summary, and an extra
    // last row while more pages follow.
    void modelRows()
    {
        TransactionListModel model;
        // The last argument says that more pages follow, so two transactions give three rows.
        model.setTransactions({tx({{"category_id", "c1"}, {"person_ids", {"p1"}}, {"description", "午饭"}}),
                               tx({{"id", "t2"}, {"direction", "income"}, {"date", nullptr}})},
                              sampleNames(), true);
        QCOMPARE(model.rowCount(), 3);
        const QModelIndex first = model.index(0);
        QCOMPARE(first.data(TransactionListModel::TitleRole).toString(), QStringLiteral("餐饮"));
        // The spoken text joins date, kind, title, subtitle and amount in that order, as a screen
        // reader gets only this one string.
        QCOMPARE(first.data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("2024-03-05，支出，餐饮，张三 · 午饭，-12.50元"));
        QCOMPARE(model.index(1).data(TransactionListModel::DateRole).toString(), QString());
        QCOMPARE(model.index(1).data(TransactionListModel::IdRole).toString(), QStringLiteral("t2"));
        QCOMPARE(model.index(2).data(TransactionListModel::RowKindRole).toInt(),
                 int(TransactionListModel::RowKind::More));
        // The extra row has no transaction behind it, so callers must check the result before
        // using it.
        QVERIFY(!model.transactionAt(2));
        // Once the last page is in, the extra row goes and only the transactions remain.
        model.setHasMore(false);
        QCOMPARE(model.rowCount(), 2);
    }
};

QTEST_MAIN(TstTransactionList)
#include "tst_transaction_list.moc"
