// The transaction form's rules: amounts, validation, the legacy type, the
// default category and direction switches, the reading of the AI's answer,
// what a new or edited transaction sends, and the pickers' filter, colours
// and account lists.

#include "screens/money/transaction_form_logic.h"

#include <QtTest>

using namespace TransactionFormLogic;

namespace {

// Builds a category the way a stored record would, from a Json object. The parent is written in
// every case, as null for a top-level category, while the colour key is left out when no colour is
// given.
TransactionCategory cat(const char *id, const char *name, const char *direction, const char *parent = nullptr,
                        const char *color = nullptr)
{
    Json j{{"id", id}, {"name", name}, {"direction", direction}};
    // Both arms are wrapped in Json so that the conditional has one type and a null pointer is
    // never read as text.
    j["parent_id"] = parent ? Json(parent) : Json(nullptr);
    if (color)
        j["color"] = color;
    return TransactionCategory(j);
}

// The order of this list matters to the tests. The food category comes first with veg as its first
// child, which makes veg the default for an expense; pay followed by bonus does the same for
// income. The category filter rows also expect the top-level expenses in this order.
QList<TransactionCategory> categories()
{
    return {cat("food", "餐饮", "expense"),         cat("veg", "买菜", "expense", "food"),
            cat("meal", "外卖", "expense", "food"), cat("med", "医疗", "expense"),
            cat("gift", "人情", "expense"),         cat("red", "红包", "expense", "gift"),
            cat("fun", "娱乐", "expense"),          cat("misc", "其他", "expense"),
            cat("pay", "工资", "income"),           cat("bonus", "奖金", "income", "pay"),
            // A subcategory marked income under an expense parent is still no top-level income.
            cat("odd", "退款", "income", "food")};
}

// The ids that an AI reply may name: one ordinary account, one of type iou and two persons. The id
// "bank" used further down is not among these accounts; the tests that use it set it on the state
// as a plain string.
Known known()
{
    return {categories(),
            {Account(Json{{"id", "cash"}, {"name", "现金"}, {"account_type", "cash"}}),
             Account(Json{{"id", "iou1"}, {"name", "张三往来"}, {"account_type", "iou"}})},
            {{"p1", "张三"}, {"p2", "李四"}}};
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it
// supplies rows for the slot with the same stem, which then runs once per row. The column names
// and types must match the QFETCH lines, or the fetch fails at run time.
class TstTransactionFormLogic : public QObject {
    Q_OBJECT

private slots:
    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents"); // -1: refused
        QTest::newRow("whole") << "12" << qint64(1200);
        QTest::newRow("one decimal") << "12.5" << qint64(1250);
        // Blanks around the number are accepted, and the leading zero of the cents counts: 0.05 is
        // 5 cents, not 50.
        QTest::newRow("two decimals") << " 0.05 " << qint64(5);
        QTest::newRow("trailing point") << "7." << qint64(700);
        // Zero is refused just like a negative amount, so a parsed amount is at least one cent.
        QTest::newRow("zero") << "0" << qint64(-1);
        QTest::newRow("zero cents") << "0.00" << qint64(-1);
        QTest::newRow("negative") << "-5" << qint64(-1);
        // A third decimal is refused, not rounded, so what is saved is exactly what was typed.
        QTest::newRow("three decimals") << "1.005" << qint64(-1);
        QTest::newRow("exponent") << "1e3" << qint64(-1);
        QTest::newRow("infinity") << "inf" << qint64(-1);
        QTest::newRow("not a number") << "nan" << qint64(-1);
        QTest::newRow("thousands separator") << "1,000" << qint64(-1);
        QTest::newRow("words") << "十块" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        // In cents this is 9999999999999900, which still fits in a qint64. The refusal therefore
        // has to come from a lower limit in the parser and not from integer overflow.
        QTest::newRow("too large") << "99999999999999" << qint64(-1);
    }
    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        const std::optional<qint64> got = parseAmountCents(text);
        // Using -1 for a refused text cannot hide a result, since accepted amounts are positive. A
        // parser that returned 0 for "0" would fail here, because 0 is not -1.
        QCOMPARE(got.value_or(-1), cents);
    }

    void validation_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("messages"); // amount, category, account, target
        QTest::newRow("complete expense") << "expense" << "3" << "food" << "cash" << ""
                                          << QStringList{"", "", "", ""};
        // The account missing for an expense is named as the income and expense account, and the
        // target stays without a message because only a transfer has one.
        QTest::newRow("empty expense") << "expense" << "" << "" << "" << ""
                                       << QStringList{kBadAmount, "请选择收支项目", "请选择收支账户", ""};
        // A transfer needs no category, so that message stays empty, while both accounts are asked
        // for with their own wording. The amount "-1" gives the same message as an empty one.
        QTest::newRow("empty transfer") << "transfer" << "-1" << "" << "" << ""
                                        << QStringList{kBadAmount, "", "请选择转出账户", "请选择转入账户"};
        QTest::newRow("complete transfer") << "transfer" << "1" << "" << "cash" << "bank"
                                           << QStringList{"", "", "", ""};
    }
    void validation()
    {
        QFETCH(QString, direction);
        QFETCH(QString, amount);
        QFETCH(QString, category);
        QFETCH(QString, account);
        QFETCH(QString, target);
        QFETCH(QStringList, messages);
        // Starting from newState gives the fields not listed in the row their usual values; the
        // five set below are the ones under test.
        State s = newState(QDate(2024, 3, 1));
        s.direction = direction;
        s.amountText = amount;
        s.categoryId = category;
        s.accountId = account;
        s.targetAccountId = target;
        const Validation v = validate(s);
        QCOMPARE((QStringList{v.amount, v.category, v.account, v.target}), messages);
        // ok() has to agree with the four messages: joined together they are empty only when each
        // of them is empty.
        QCOMPARE(v.ok(), messages.join(QString()).isEmpty());
    }

    void legacyTypes_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("type");
        // The direction is decisive here: the category "food" would give "daily", but a transfer
        // keeps its own type whatever category is left over.
        QTest::newRow("transfer") << "transfer" << "food" << "transfer";
        QTest::newRow("income") << "income" << "pay" << "daily";
        QTest::newRow("unknown category") << "expense" << "gone" << "daily";
        QTest::newRow("medical") << "expense" << "med" << "business";
        // The category "red" is a child of "gift", so the type is taken from the parent. A lookup
        // of the subcategory alone would miss it.
        QTest::newRow("sub of gifts") << "expense" << "red" << "social";
        QTest::newRow("entertainment") << "expense" << "fun" << "social";
        QTest::newRow("other") << "expense" << "misc" << "other";
        QTest::newRow("food") << "expense" << "veg" << "daily";
    }
    void legacyTypes()
    {
        QFETCH(QString, direction);
        QFETCH(QString, category);
        QFETCH(QString, type);
        QCOMPARE(legacyType(direction, category, categories()), type);
    }

    // One state is carried through the whole test, so the steps depend on their order: each switch
    // starts from what the one before left behind.
    void defaultsAndDirections()
    {
        const auto all = categories();
        State s = newState(QDate(2024, 3, 1));
        s.categoryId = defaultCategory(all, s.direction);
        QCOMPARE(s.categoryId, QStringLiteral("veg")); // first subcategory of the first expense category
        QCOMPARE(categoryDisplayName(all, s.categoryId), QStringLiteral("餐饮 · 买菜"));
        QCOMPARE(categoryDisplayName(all, QStringLiteral("med")), QStringLiteral("医疗"));
        // Only "pay" counts. Both "bonus" and "odd" are marked income as well, but they have a
        // parent.
        QCOMPARE(topLevel(all, QStringLiteral("income")).size(), 1);

        s.personIds = {"p1"};
        s.accountId = "cash";
        // A transfer has no category, so the switch empties it.
        switchDirection(s, QStringLiteral("transfer"), all);
        QCOMPARE(s.categoryId, QString());
        QCOMPARE(s.personIds, QStringList{"p1"}); // kept for the transfer
        s.targetAccountId = "bank";
        // Leaving the transfer drops the target account and fills the category again with the
        // default of the new direction: "bonus", the first child of "pay".
        switchDirection(s, QStringLiteral("income"), all);
        QCOMPARE(s.targetAccountId, QString());
        QCOMPARE(s.categoryId, QStringLiteral("bonus"));

        // The target is set by hand so that choosing the same account as source collides with it.
        // The target is then emptied, which keeps source and target from being the same account.
        s.targetAccountId = "bank";
        chooseAccount(s, QStringLiteral("bank"));
        QCOMPARE(s.targetAccountId, QString());

        // The return value tells whether the tag was added. Blanks are trimmed before the
        // comparison, so the second call finds a duplicate, and a tag of blanks alone is refused.
        QVERIFY(addTag(s, QStringLiteral(" 旅行 ")));
        QVERIFY(!addTag(s, QStringLiteral("旅行")));
        QVERIFY(!addTag(s, QStringLiteral("  ")));
        QCOMPARE(s.tags, QStringList{"旅行"});
    }

    void fromARecord()
    {
        // A record with awkward values: an unknown direction, a time behind the date, an empty
        // person id, and tags in one text split by a full-width comma and both kinds of semicolon.
        // The last separator has only emptiness after it and must not yield a fourth tag.
        const Transaction t(Json{{"id", "t1"}, {"direction", "bogus"}, {"amount", 12.5},
                                 {"date", "2024-02-29T00:00:00"}, {"person_ids", {"", "p2"}},
                                 {"tags", " 餐饮，旅行; 出差 ；"}, {"description", "午饭"}});
        const State s = fromRecord(t, QDate(2024, 3, 1));
        QCOMPARE(s.direction, QStringLiteral("expense"));
        QCOMPARE(s.amountText, QStringLiteral("12.50"));
        QCOMPARE(s.date, QDate(2024, 2, 29));
        QCOMPARE(s.personIds, QStringList{"p2"});
        QCOMPARE(s.tags, (QStringList{"餐饮", "旅行", "出差"}));
        QCOMPARE(s.note, QStringLiteral("午饭"));
        // With no person list the single person_id is used, a zero amount leaves the amount field
        // blank instead of showing 0.00, and a missing date becomes the day passed in.
        const State bare = fromRecord(Transaction(Json{{"person_id", "p1"}, {"amount", 0}}), QDate(2024, 3, 1));
        QCOMPARE(bare.amountText, QString());
        QCOMPARE(bare.date, QDate(2024, 3, 1));
        QCOMPARE(bare.personIds, QStringList{"p1"});
    }

    // Each reply is applied to an expense form with category veg, account
    // cash, persons [p1], date 2024-03-01 and note "旧".
    void aiReading_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QStringList>("persons");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("note");
        const QDate d0(2024, 3, 1);
        // The category is judged against the direction in the reply, not the one the form had:
        // "pay" is accepted here, yet the same id is dropped below when the form stays an expense.
        QTest::newRow("full income reply")
            << R"({"direction":"income","amount":300,"category_id":"pay","person_ids":["p2"],"account_id":"cash","date":"2024-02-29","note":"工资"})"
            << "income" << "300.00" << "pay" << "cash" << QStringList{"p2"} << QDate(2024, 2, 29) << "工资";
        QTest::newRow("transfer direction ignored, zero amount ignored")
            << R"({"direction":"transfer","amount":0})" << "expense" << "" << "veg" << "cash"
            << QStringList{"p1"} << d0 << "旧";
        // Month 13 makes the date invalid. The fields are taken one by one, so a bad one keeps its
        // old value without holding back the others.
        QTest::newRow("bad date still takes the note")
            << R"({"date":"2024-13-01","note":"打车"})" << "expense" << "" << "veg" << "cash" << QStringList{"p1"}
            << d0 << "打车";
        QTest::newRow("unknown category, account and persons are dropped")
            << R"({"category_id":"nope","account_id":"nope","person_ids":["zz",""]})" << "expense" << ""
            << "veg" << "cash" << QStringList{"p1"} << d0 << "旧";
        QTest::newRow("income category on an expense form is dropped")
            << R"({"category_id":"pay"})" << "expense" << "" << "veg" << "cash" << QStringList{"p1"} << d0 << "旧";
        // The account is known, but its type rules it out for an expense, just as it is left out
        // of the list offered in accountLists.
        QTest::newRow("iou account for an expense is dropped")
            << R"({"account_id":"iou1"})" << "expense" << "" << "veg" << "cash" << QStringList{"p1"} << d0 << "旧";
        // A number from the reply is rounded to two decimals, 12.345 to 12.35, whereas typed text
        // with three decimals is refused.
        QTest::newRow("category after the default wins")
            << R"({"direction":"expense","category_id":"med","amount":12.345})" << "expense" << "12.35" << "med"
            << "cash" << QStringList{"p1"} << d0 << "旧";
        // Valid JSON that is not an object leaves the whole state as it was.
        QTest::newRow("not an object") << R"([1,2])" << "expense" << "" << "veg" << "cash" << QStringList{"p1"}
                                       << d0 << "旧";
    }
    void aiReading()
    {
        QFETCH(QString, reply);
        QFETCH(QString, direction);
        QFETCH(QString, amount);
        QFETCH(QString, category);
        QFETCH(QString, account);
        QFETCH(QStringList, persons);
        QFETCH(QDate, date);
        QFETCH(QString, note);
        State s = newState(QDate(2024, 3, 1));
        s.categoryId = "veg";
        s.accountId = "cash";
        s.personIds = {"p1"};
        s.note = "旧";
        applyAiReading(s, Json::parse(reply.toStdString()), known());
        QCOMPARE(s.direction, direction);
        QCOMPARE(s.amountText, amount);
        QCOMPARE(s.categoryId, category);
        QCOMPARE(s.accountId, account);
        QCOMPARE(s.personIds, persons);
        QCOMPARE(s.date, date);
        QCOMPARE(s.note, note);
    }

    void aiMessages()
    {
        QCOMPARE(aiMessage(Json{{"source", "ai"}}), QStringLiteral("AI 已识别（AI），请确认后保存"));
        QCOMPARE(aiMessage(Json{{"source", "rules"}}), QStringLiteral("AI 已识别（规则），请确认后保存"));
    }

    // A new expense leaves empty values out; an edit sends them so they
    // clear, with the field the direction does not use emptied.
    void savedFields()
    {
        State s = newState(QDate(2024, 3, 5));
        s.categoryId = "med";
        s.accountId = "cash";
        s.note = "  ";
        // The last argument tells a new transaction (false) from an edit (true). The amount
        // arrives in cents and is sent in units, 1250 as 12.5, and a note of blanks alone counts
        // as empty.
        TransactionFields created = toFields(s, 1250, categories(), false);
        QCOMPARE(created.amount.value(), 12.5);
        QCOMPARE(created.type.value(), QStringLiteral("business"));
        QVERIFY(!created.description && !created.personIds && !created.personId && !created.tags);
        QVERIFY(!created.targetAccountId);
        QCOMPARE(created.categoryId.value(), QStringLiteral("med"));

        // The same state sent as an edit: the values are now present but empty. An absent optional
        // would leave the stored value standing, so the user could not clear a field.
        TransactionFields edited = toFields(s, 1250, categories(), true);
        QCOMPARE(edited.description.value(), QString());
        QCOMPARE(edited.personIds.value(), QStringList());
        QCOMPARE(edited.personId.value(), QString());
        QCOMPARE(edited.tags.value(), QStringList());
        QCOMPARE(edited.targetAccountId.value(), QString());

        // The direction is set directly, without switchDirection, so the state still holds the
        // category "med". This shows that toFields itself empties the category of a transfer.
        s.direction = "transfer";
        s.targetAccountId = "bank";
        s.personIds = {"p2", "p1"};
        edited = toFields(s, 100, categories(), true);
        QCOMPARE(edited.categoryId.value(), QString());
        QCOMPARE(edited.targetAccountId.value(), QStringLiteral("bank"));
        // The single person_id is the first of the list in the order chosen, here "p2" and not the
        // lower id.
        QCOMPARE(edited.personId.value(), QStringLiteral("p2"));
        QCOMPARE(edited.type.value(), QStringLiteral("transfer"));
    }

    void categoryFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("empty shows all") << "  " << QStringList{"food", "med", "gift", "fun", "misc"};
        // The match is in the child 买菜, but the result is its parent "food": the filter narrows
        // the top-level list and does not return subcategories.
        QTest::newRow("by a subcategory's name") << "菜" << QStringList{"food"};
        QTest::newRow("by the own name") << "医" << QStringList{"med"};
        QTest::newRow("no match") << "汽车" << QStringList{};
    }
    void categoryFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, ids);
        const auto all = categories();
        QStringList got;
        for (const TransactionCategory &c : filterCategories(topLevel(all, "expense"), all, filter))
            got << c.id();
        QCOMPARE(got, ids);
    }

    void categoryColours_data()
    {
        QTest::addColumn<QString>("color"); // "<none>" for absent
        QTest::addColumn<QString>("shown");
        // QColor::name() gives lower-case #rrggbb, so the expected text is lower case even where
        // the input is not.
        QTest::newRow("with #") << "#FF8800" << "#ff8800";
        QTest::newRow("without #") << "00aa11" << "#00aa11";
        // This row and the three after it share one fallback colour, whether the text is
        // malformed, empty or absent.
        QTest::newRow("four digits") << "#F80A" << "#4a90d9";
        QTest::newRow("not hex") << "#GG0000" << "#4a90d9";
        QTest::newRow("empty") << "" << "#4a90d9";
        QTest::newRow("absent") << "<none>" << "#4a90d9";
    }
    void categoryColours()
    {
        QFETCH(QString, color);
        QFETCH(QString, shown);
        const std::optional<QString> c = color == "<none>" ? std::nullopt : std::optional(color);
        QCOMPARE(categoryColor(c).name(), shown);
    }

    void accountLists()
    {
        // The list holds "cash" and "iou1". Leaving out iou accounts leaves one, and excluding the
        // source "cash" from a transfer's targets also leaves one, this time the iou account.
        const QList<Account> accounts = known().accounts;
        QCOMPARE(offeredAccounts(accounts, true).size(), 1);     // an expense's source: no iou
        QCOMPARE(offeredAccounts(accounts, false).size(), 2);    // a transfer's source
        QCOMPARE(offeredAccounts(accounts, false, "cash").size(), 1); // the target: not the source
    }
};

// Supplies main(). The .moc include has to follow because a class with Q_OBJECT is defined in this
// .cpp, and its meta-object code must be compiled along with it.
QTEST_MAIN(TstTransactionFormLogic)
#include "tst_transaction_form_logic.moc"
