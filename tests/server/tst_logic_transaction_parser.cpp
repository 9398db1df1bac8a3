// The rule-based reader of one bookkeeping line: amounts, direction,
// category, persons, date, account and note over everyday entries.
#include "logic/category_tree.h"
#include "logic/chinese_numbers.h"
#include "logic/transaction_parser.h"

#include <QtTest>

using logic::Json;

namespace {

// Wednesday.
const QDate kToday(2024, 3, 13);

// The lists the parser may choose from. Names overlap on purpose for the tests: "张三" begins "张三丰",
// and 赵六 is inactive and must not be found.
logic::ParseContext context()
{
    logic::ParseContext c;
    c.today = kToday;
    c.categories = logic::systemCategories();
    c.categories.push_back(Json{{"id", "u-pets"}, {"name", "宠物"}, {"direction", "expense"},
                                {"parent_id", nullptr}, {"user_id", "u1"}});
    c.categories.push_back(Json{{"id", "u-old"}, {"name", "旧项目"}, {"direction", "expense"},
                                {"parent_id", nullptr}, {"is_active", false}});
    c.persons = Json::array({Json{{"id", "p1"}, {"name", "张三"}}, Json{{"id", "p2"}, {"name", "李四"}},
                             Json{{"id", "p3"}, {"name", "王小明"}}, Json{{"id", "p5"}, {"name", "张三丰"}},
                             Json{{"id", "p9"}, {"name", "赵六"}, {"is_active", 0}}});
    // Only the third account's name is a plain payment word; "微信" is just the first part of
    // "微信钱包".
    c.accounts = Json::array({Json{{"id", "a1"}, {"name", "微信钱包"}}, Json{{"id", "a2"}, {"name", "招商银行"}},
                              Json{{"id", "a3"}, {"name", "现金"}}});
    return c;
}

// Lets the tables name categories instead of ids. An empty string means that category_id is null,
// so the category member isn't read in that case.
QString categoryName(const Json &result)
{
    return result["category_id"].is_null() ? QString()
                                            : QString::fromStdString(result["category"].get<std::string>());
}

} // namespace

// Checks the number reader by itself first, then whole entries, then single parts of the result:
// category ids, note and account. The entries are read against the fixed date kToday, which
// relative dates depend on.
class TstLogicTransactionParser : public QObject {
    Q_OBJECT

private slots:
    // The negative value is only a marker for "no result"; no row expects a real negative number.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");  // -1: not a number
        QTest::newRow("digits") << "300" << 300.0;
        QTest::newRow("decimal") << "128.5" << 128.5;
        QTest::newRow("thousands separator") << "1,200" << 1200.0;
        QTest::newRow("wan after decimal") << "1.5万" << 15000.0;
        QTest::newRow("k") << "2k" << 2000.0;
        QTest::newRow("w") << "10w" << 100000.0;
        QTest::newRow("san bai") << "三百" << 300.0;
        QTest::newRow("shi wu") << "十五" << 15.0;
        QTest::newRow("er shi wu") << "二十五" << 25.0;
        // A last digit without a unit counts in the next lower unit: 2 × 1000 + 5 × 100 = 2500. By
        // the same rule 三百五 is 350, 一万二 is 12000 and 2万5 is 25000.
        QTest::newRow("liang qian wu (short form)") << "两千五" << 2500.0;
        QTest::newRow("san bai wu (short form)") << "三百五" << 350.0;
        QTest::newRow("yi wan er (short form)") << "一万二" << 12000.0;
        QTest::newRow("2 wan 5") << "2万5" << 25000.0;
        // The 零 switches the short form off: the 5 stays in the ones place, giving 105 and not
        // 150.
        QTest::newRow("yi bai ling wu") << "一百零五" << 105.0;
        // The second digit has its own unit, so it is 3 × 10000 + 5 × 1000.
        QTest::newRow("san wan wu qian") << "三万五千" << 35000.0;
        QTest::newRow("capital numerals") << "壹佰贰拾" << 120.0;
        // A unit without a digit before it is no number, although a leading 十 is accepted as in
        // 十五.
        QTest::newRow("bare unit") << "百" << -1.0;
        QTest::newRow("digit sequence") << "一二" << -1.0;
        QTest::newRow("wan alone") << "万" << -1.0;
    }
    // value_or(0) lets the failure message be built even when v is empty, as it is whenever the
    // check passes.
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        const auto v = logic::numberValue(text);
        if (value < 0) {
            QVERIFY2(!v, qPrintable(QString::number(v.value_or(0))));
        } else {
            QVERIFY(v);
            QCOMPARE(*v, value);
        }
    }

    // Each row states the full reading of one line. Where the text has no date word, today is
    // expected; a null date is reserved for a date that can't exist.
    void everydayEntries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("amount");      // -1: null
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("category");   // empty: null
        QTest::addColumn<QStringList>("persons");
        QTest::addColumn<QString>("date");       // empty: null

        const QString today = QStringLiteral("2024-03-13");
        // Turns the plain literals into the column types. The arguments must stay in the order in
        // which the columns were added.
        auto row = [&](const char *name, const char *text, double amount, const char *direction,
                       const char *category, QStringList persons, QString date) {
            QTest::newRow(name) << QString::fromUtf8(text) << amount << QString::fromUtf8(direction)
                                << QString::fromUtf8(category) << persons << date;
        };
        row("treat a person", "请张三吃饭300", 300, "expense", "请客", {"p1"}, today);
        row("lunch", "午饭35", 35, "expense", "午餐", {}, today);
        row("yesterday taxi", "昨天打车去机场56", 56, "expense", "打车", {}, "2024-03-12");
        // Two days before the 13th is the 11th; 大前天 in the next row goes back three days.
        row("groceries two days ago", "前天超市买菜128.5", 128.5, "expense", "买菜", {}, "2024-03-11");
        row("three days ago", "大前天早饭12", 12, "expense", "早餐", {}, "2024-03-10");
        row("salary", "工资到账12000", 12000, "income", "月薪", {}, today);
        row("red packet received", "收到李四的红包200", 200, "income", "收红包", {"p2"}, today);
        row("red packet given", "给王小明发红包五百", 500, "expense", "红包礼金", {"p3"}, today);
        // 两 before 张票 counts tickets and is not the amount. 上周五 is the Friday of the previous
        // week, the 8th.
        row("last friday, counted tickets", "上周五和张三看电影两张票90", 90, "expense", "电影演出", {"p1"},
            "2024-03-08");
        row("month and day", "3月5日交房租3500", 3500, "expense", "房租", {}, "2024-03-05");
        row("month and day with hao", "3月1号健身房年卡2999", 2999, "expense", "运动健身", {}, "2024-03-01");
        row("Chinese month and day", "三月五号买书45", 45, "expense", "书籍", {}, "2024-03-05");
        // 25 December 2024 would lie ahead of 13 March 2024, and an entry is taken to be in the
        // past, so the year becomes 2023.
        row("date later this year is last year", "12月25日买礼物送李四300", 300, "expense", "送礼", {"p2"},
            "2023-12-25");
        // The date becomes null instead of falling back to today, while amount and category are
        // still read.
        row("impossible date", "2月30日午饭20", 20, "expense", "午餐", {}, QString());
        row("weekday this week", "星期一地铁4元", 4, "expense", "公交地铁", {}, "2024-03-11");
        // This week's Friday would be the 15th, still to come, so a week is taken off: the 8th.
        // Monday in the row before has passed and stays in this week.
        row("weekday still to come is last week's", "周五晚饭88", 88, "expense", "晚餐", {}, "2024-03-08");
        row("year-end bonus in wan", "年终奖1.5万", 15000, "income", "年终奖", {}, today);
        row("Chinese hundreds", "买衣服三百", 300, "expense", "服饰鞋包", {}, today);
        row("short form thousands", "买手机两千五", 2500, "expense", "数码电器", {}, today);
        row("ten-thousands short form", "买电脑一万二", 12000, "expense", "数码电器", {}, today);
        row("kuai", "奶茶18块", 18, "expense", "零食饮料", {}, today);
        // A digit after 块 means tenths, so 三块五 is 3.5; the short form for larger units doesn't
        // apply here.
        row("kuai wu", "早餐三块五", 3.5, "expense", "早餐", {}, today);
        row("kuai qian first", "五十块钱买水果", 50, "expense", "水果", {}, today);
        row("investment income", "理财收益320.75", 320.75, "income", "理财收益", {}, today);
        // Repaid and lent money sets the direction but matches no category, so category_id is null
        // in this row and the next.
        row("repaid to me", "张三还我500", 500, "income", "", {"p1"}, today);
        row("lent out", "借给李四1000", 1000, "expense", "", {"p2"}, today);
        row("doctor", "看病挂号50元", 50, "expense", "看病", {}, today);
        row("medicine for mum", "给妈妈买药89", 89, "expense", "买药", {}, today);
        row("phone bill", "话费充值100", 100, "expense", "话费", {}, today);
        row("yuan sign", "电费¥230.4", 230.4, "expense", "水电燃气", {}, today);
        // "其他" has to be the income category here, since the refund turns the direction around.
        row("refund", "淘宝退款35.5", 35.5, "income", "其他", {}, today);
        row("reimbursement", "报销差旅费1200", 1200, "income", "报销", {}, today);
        // The text also contains 医院, but the user's own category named in it wins over a medical
        // one.
        row("user's own category", "宠物医院看猫280", 280, "expense", "宠物", {}, today);
        // The longest matching name is taken, so only p5 is found and not also p1, whose name is
        // its beginning.
        row("longest person name", "今天跟张三丰吃火锅人均150", 150, "expense", "聚餐", {"p5"}, today);
        row("side job", "兼职收入800块", 800, "income", "兼职外快", {}, today);
        row("sold something", "卖了旧手机800", 800, "income", "其他", {}, today);
        // The 3 belongs to 斤 and the 12 of the next row to 点, so the amount is the number that is
        // left, 20 and 68.
        row("counted goods skipped", "买了3斤苹果20", 20, "expense", "水果", {}, today);
        row("clock time skipped", "中午12点和李四吃饭68", 68, "expense", "餐饮", {"p2"}, today);
        row("gift money", "随礼一千", 1000, "expense", "红包礼金", {}, today);
        row("dividend in k", "分红2k", 2000, "income", "分红", {}, today);
        // The ids follow the text, not the context list, where 张三 comes first.
        row("two persons in text order", "李四和张三一起唱歌KTV420", 420, "expense", "娱乐", {"p2", "p1"}, today);
        row("no amount", "喝咖啡", -1, "expense", "零食饮料", {}, today);
        // The name is in the context list with is_active 0, so the person is left out while the
        // rest of the line is read as usual.
        row("inactive person is not found", "和赵六吃饭100", 100, "expense", "餐饮", {}, today);
        row("full-width digits", "午饭３５元", 35, "expense", "午餐", {}, today);
        row("label and colon", "水果 金额:26", 26, "expense", "水果", {}, today);
        // Neither 12 nor 30 may be taken as the amount; the number after the meal is.
        row("clock time with colon skipped", "12:30 午饭 42", 42, "expense", "午餐", {}, today);
    }
    // Parses the line against a fresh context and compares the parts one by one. The whole result
    // is dumped into some failure messages, because a bare "null" would not show what was read
    // instead.
    void everydayEntries()
    {
        QFETCH(QString, text);
        QFETCH(double, amount);
        QFETCH(QString, direction);
        QFETCH(QString, category);
        QFETCH(QStringList, persons);
        QFETCH(QString, date);

        const Json r = logic::parseTransactionText(text, context());
        const QString dump = QString::fromStdString(r.dump());
        // Amounts are doubles and are compared with a relative tolerance, which suits values like
        // 128.5. is_number() is tested first so that get<double>() isn't called on a null.
        if (amount < 0)
            QVERIFY2(r["amount"].is_null(), qPrintable(dump));
        else
            QVERIFY2(r["amount"].is_number() && qFuzzyCompare(r["amount"].get<double>(), amount), qPrintable(dump));
        QCOMPARE(QString::fromStdString(r["direction"].get<std::string>()), direction);
        QCOMPARE(categoryName(r), category);
        QStringList ids;
        for (const Json &id : r["person_ids"])
            ids << QString::fromStdString(id.get<std::string>());
        QCOMPARE(ids, persons);
        // person_id and person_ids must agree: the single id is null exactly when the list is
        // empty.
        QCOMPARE(r["person_id"].is_null(), persons.isEmpty());
        if (date.isEmpty())
            QVERIFY2(r["date"].is_null(), qPrintable(dump));
        else
            QCOMPARE(QString::fromStdString(r["date"].get<std::string>()), date);
        QCOMPARE(r["source"], Json("rule"));
    }

    // A keyword match counts only if its category exists in the list that was passed in, so the
    // parser never returns an id the caller doesn't have.
    void categoryIdsComeFromTheGivenList()
    {
        const Json r = logic::parseTransactionText(QStringLiteral("午饭35"), context());
        const Json *category = logic::findCategory(logic::systemCategories(),
                                                   QString::fromStdString(r["category_id"].get<std::string>()));
        QVERIFY(category);
        QCOMPARE((*category)["name"], Json("午餐"));
        // A tree without the built-in "餐饮" gets no category for "午饭".
        logic::ParseContext bare = context();
        // The only category is unrelated to the meal. The result must then be null rather than a
        // built-in id or the nearest other category.
        bare.categories = Json::array({Json{{"id", "c1"}, {"name", "生活"}, {"direction", "expense"}}});
        QVERIFY(logic::parseTransactionText(QStringLiteral("午饭35"), bare)["category_id"].is_null());
    }

    // The note is the text without what went into other members: the date and the amount with its
    // verb and unit. From "午饭花了35元" both 花了 and 元 go, and from "昨天的午饭35" the 的 that the removed
    // date leaves behind. If nothing remains, the note is an empty string.
    void note_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("note");
        QTest::newRow("amount at the end") << "请张三吃饭300" << "请张三吃饭";
        QTest::newRow("date and amount") << "昨天打车去机场56" << "打车去机场";
        QTest::newRow("verb and unit") << "午饭花了35元" << "午饭";
        QTest::newRow("amount first") << "五十块钱买水果" << "买水果";
        QTest::newRow("amount in the middle") << "超市买菜128.5，还有纸巾" << "超市买菜，还有纸巾";
        QTest::newRow("leading particle") << "昨天的午饭35" << "午饭";
        QTest::newRow("only an amount") << "300" << "";
    }
    void note()
    {
        QFETCH(QString, text);
        QFETCH(QString, note);
        const Json r = logic::parseTransactionText(text, context());
        QCOMPARE(QString::fromStdString(r["note"].get<std::string>()), note);
    }

    void accounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("account");
        // Half of the account's name is enough here, since 微信 is the word people use for paying.
        QTest::newRow("payment word in the account name") << "微信付了停车费15" << "a1";
        // The full name appears in the line, followed by more text about the card.
        QTest::newRow("account named in full") << "招商银行信用卡还款5000" << "a2";
        QTest::newRow("cash") << "现金买菜20" << "a3";
        QTest::newRow("none") << "买菜20" << "";
    }
    void accounts()
    {
        QFETCH(QString, text);
        QFETCH(QString, account);
        const Json r = logic::parseTransactionText(text, context());
        // A null id is turned into an empty string to match the row for no account, and get()
        // isn't called on it.
        QCOMPARE(r["account_id"].is_null() ? QString() : QString::fromStdString(r["account_id"].get<std::string>()),
                 account);
    }

    // An empty line still gives a usable result: direction and date get their defaults, while the
    // amount stays null. The second half covers numbers that belong to a name or word: 15 in a
    // model name, 十 in 十字路口, and 一 and 5 in a metro line.
    void emptyAndOddInput()
    {
        const Json empty = logic::parseTransactionText(QString(), context());
        QVERIFY(empty["amount"].is_null());
        QCOMPARE(empty["direction"], Json("expense"));
        QCOMPARE(empty["date"], Json("2024-03-13"));
        QCOMPARE(empty["note"], Json(""));
        // Model numbers and phone-like counts are no amounts.
        QVERIFY(logic::parseTransactionText(QStringLiteral("iPhone15"), context())["amount"].is_null());
        QVERIFY(logic::parseTransactionText(QStringLiteral("十字路口"), context())["amount"].is_null());
        QVERIFY(logic::parseTransactionText(QStringLiteral("一起去5号线"), context())["amount"].is_null());
    }
};

QTEST_APPLESS_MAIN(TstLogicTransactionParser)
#include "tst_logic_transaction_parser.moc"
