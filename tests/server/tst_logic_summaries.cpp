// The rule-composed daily, monthly and yearly reviews name the period's real
// figures: tasks done and open, money totals without transfers, the largest
// categories, persons.
#include "logic/category_tree.h"
#include "logic/summaries.h"

#include <QtTest>

using logic::Json;

namespace {

// Timestamps are in UTC, and this zone decides which day a completed task belongs to.
const QTimeZone kShanghai("Asia/Shanghai");
// The 13th matters for the monthly average, which divides by the days elapsed so far.
const QDate kToday(2024, 3, 13);

// One data set for the daily, monthly, yearly and empty reviews. Most entries exist to hit one
// rule, so changing an amount or date shifts the expected figures in several slots.
logic::SummaryRecords records()
{
    logic::SummaryRecords r;
    r.categories = logic::systemCategories();
    r.persons = {Json{{"id", "p1"}, {"name", "张三"}}, Json{{"id", "p2"}, {"name", "李四"}}};
    // A null category leaves category_id out, as the transfer needs.
    auto tx = [](const char *id, const char *date, const char *direction, double amount, const char *category,
                 const char *description) {
        Json t{{"id", id}, {"date", date}, {"direction", direction}, {"amount", amount},
               {"description", description}};
        if (category)
            t["category_id"] = category;
        return t;
    };
    r.transactions = {
        tx("t1", "2024-03-13", "expense", 120, "sys-exp-dining-groceries", "超市买菜"),
        tx("t2", "2024-03-13", "expense", 56, "sys-exp-transport-taxi", "打车去机场"),
        tx("t3", "2024-03-13", "income", 8000, "sys-inc-salary-monthly", "三月工资"),
        tx("t4", "2024-03-13", "transfer", 5000, nullptr, "转到储蓄卡"),
        tx("t5", "2024-03-02", "expense", 3500, "sys-exp-housing-rent", "房租"),
        tx("t6", "2024-03-10", "expense", 300, "sys-exp-social-treat", "请张三吃饭"),
        tx("t7", "2024-02-20", "expense", 999, "sys-exp-shopping-electronics", "耳机"),
        tx("t8", "2024-03-12", "expense", 50, "sys-exp-dining-lunch", "删掉的"),
    };
    // These three lines address entries by position (t1, t6, t8), so inserting a transaction above
    // them would attach persons and the deleted flag to the wrong ones.
    r.transactions[0]["person_ids"] = Json::array({"p1"});
    r.transactions[5]["person_ids"] = Json::array({"p1", "p2"});
    r.transactions[7]["is_active"] = false;
    // Completed tasks are placed by updated_at, open ones by end_date. k6 therefore counts for the
    // year but not for March.
    r.tasks = {
        Json{{"id", "k1"}, {"title", "写周报"}, {"status", "completed"}, {"updated_at", "2024-03-13T02:00:00.000000Z"}},
        // 04:00 on the 13th in Shanghai.
        Json{{"id", "k2"}, {"title", "买菜"}, {"status", "completed"}, {"updated_at", "2024-03-12T20:00:00.000000Z"}},
        Json{{"id", "k3"}, {"title", "给妈妈打电话"}, {"status", "pending"}, {"end_date", "2024-03-13"},
             {"person_id", "p2"}},
        Json{{"id", "k4"}, {"title", "体检预约"}, {"status", "in_progress"}, {"end_date", "2024-03-01"}},
        Json{{"id", "k5"}, {"title", "取消的事"}, {"status", "cancelled"}, {"end_date", "2024-03-13"}},
        Json{{"id", "k6"}, {"title", "年初计划"}, {"status", "completed"}, {"updated_at", "2024-01-05T01:00:00Z"}},
    };
    return r;
}

// QVERIFY2 returns only from this helper: the first missing part is recorded as a failure, but the
// calling slot goes on.
void verifyContains(const QString &content, const QStringList &parts)
{
    for (const QString &part : parts)
        QVERIFY2(content.contains(part), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(part, content)));
}

} // namespace

// The review slots follow one path: a period and the records give facts, and the facts give the
// text. The dates and the zone are passed in, so the wording and averages don't depend on the
// clock.
class TstLogicSummaries : public QObject {
    Q_OBJECT

private slots:
    void daily()
    {
        const auto facts = logic::collectSummaryFacts(logic::dailyPeriod(kToday), records(), kToday, kShanghai);
        QCOMPARE(facts.doneTitles, (QStringList{"写周报", "买菜"}));
        QCOMPARE(facts.openTitles, (QStringList{"给妈妈打电话"}));
        // This is k4, due 1 March. It counts as overdue although its date lies outside the day,
        // which is why it isn't among the open titles.
        QCOMPARE(facts.overdue, 1);
        QCOMPARE(facts.income, 8000.0);
        QCOMPARE(facts.expense, 176.0);  // the transfer and the deleted entry are left out
        const QString content = logic::composeSummary(facts);
        // Two of three tasks done is 67%, as the cancelled one isn't counted. The shares are of
        // the 176 spent: 120 / 176 is 68% and 56 / 176 is 32%. The balance is 8000 - 176 = 7824.
        verifyContains(content, {"2024年3月13日 · 日省", "今天完成了 2 项任务：写周报、买菜", "仍有 1 项未完成：给妈妈打电话",
                                 "完成率 67%", "有 1 项任务已逾期", "共记账 3 笔", "收入 ¥8,000.00", "支出 ¥176.00",
                                 "结余 ¥7,824.00", "餐饮 ¥120.00（68%）", "交通 ¥56.00（32%）", "工资 ¥8,000.00",
                                 "张三", "李四"});
        QVERIFY(!content.contains("5,000"));
        QVERIFY(!content.contains("取消的事"));

        const Json reply = logic::summaryReply(facts, content, "rule");
        QCOMPARE(reply["content"], Json(content.toStdString()));
        QCOMPARE(reply["source"], Json("rule"));
        QCOMPARE(reply["stats"]["total_expense"], Json(176.0));
        QCOMPARE(reply["stats"]["balance"], Json(7824.0));
    }

    // Expenses are 120 + 56 + 3500 + 300 = 3976. Since March is still running, the daily average
    // divides by 13 days and not 31: 3976 / 13 = 305.85. The open tasks now include k4, whose due
    // date lies in the month.
    void monthly()
    {
        const auto period = logic::monthlyPeriod(2024, 3);
        // monthlyPeriod returns an optional, so it is checked before it is dereferenced.
        QVERIFY(period);
        const auto facts = logic::collectSummaryFacts(*period, records(), kToday, kShanghai);
        const QString content = logic::composeSummary(facts);
        verifyContains(content, {"2024年3月 · 月省", "本月完成了 2 项任务", "仍有 2 项未完成", "体检预约",
                                 "共记账 5 笔", "支出 ¥3,976.00", "结余 ¥4,024.00", "居住 ¥3,500.00（88%）",
                                 "人情 ¥300.00（8%）", "餐饮 ¥120.00（3%）", "单笔最大支出：房租 ¥3,500.00",
                                 "日均支出 ¥305.85", "与 李四、张三 有往来"});
        // A month that has ended speaks of "当月" and averages over all its days.
        const auto feb = logic::collectSummaryFacts(*logic::monthlyPeriod(2024, 2), records(), kToday, kShanghai);
        // February 2024 has 29 days, and 999 / 29 = 34.45.
        verifyContains(logic::composeSummary(feb), {"当月没有安排任务", "支出 ¥999.00", "日均支出 ¥34.45"});
    }

    // Adds February's 999 to March's 3976, giving 4975, and k6 as the third completed task. March
    // is named because its spending is the larger.
    void yearly()
    {
        const auto facts = logic::collectSummaryFacts(*logic::yearlyPeriod(2024), records(), kToday, kShanghai);
        const QString content = logic::composeSummary(facts);
        verifyContains(content, {"2024年 · 年省", "今年完成了 3 项任务", "年初计划", "收入 ¥8,000.00",
                                 "支出 ¥4,975.00", "花钱最多的月份是 3月（¥3,976.00）"});
    }

    // No record falls on the 14th. Today is set to the 20th, so the text must say "当天" and not
    // "今天".
    void emptyPeriod()
    {
        const auto facts = logic::collectSummaryFacts(logic::dailyPeriod(QDate(2024, 3, 14)), records(),
                                                      QDate(2024, 3, 20), kShanghai);
        verifyContains(logic::composeSummary(facts),
                       {"2024年3月14日", "当天没有安排任务", "当天没有收支记录", "没有记录与他人的往来"});
    }

    // A month outside 1 to 12 or the year 0 yields no period. Amounts are rounded to two decimals,
    // so 1234567.891 ends in .89, and the minus sign goes before the currency sign.
    void periods()
    {
        QVERIFY(!logic::monthlyPeriod(2024, 13));
        QVERIFY(!logic::monthlyPeriod(2024, 0));
        QCOMPARE(logic::monthlyPeriod(2024, 2)->last, QDate(2024, 2, 29));
        QVERIFY(!logic::yearlyPeriod(0));
        QCOMPARE(logic::formatYuan(0), QStringLiteral("¥0.00"));
        QCOMPARE(logic::formatYuan(1234567.891), QStringLiteral("¥1,234,567.89"));
        QCOMPARE(logic::formatYuan(-20), QStringLiteral("-¥20.00"));
        QCOMPARE(logic::formatYuan(999), QStringLiteral("¥999.00"));
    }
};

QTEST_APPLESS_MAIN(TstLogicSummaries)
#include "tst_logic_summaries.moc"
