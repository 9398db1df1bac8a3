// The four importance/urgency quadrants: the rule, which tasks show, and
// their order.
#include "logic/quadrants.h"

#include <QtTest>

using logic::Json;

// Lets a Json value be a column type in rule_data and be read back with QFETCH. It has to stand at
// global scope, before the first use.
Q_DECLARE_METATYPE(logic::Json)

namespace {

// The zone and the day are passed to buildQuadrants, so the results do not depend on the machine's
// clock or time zone.
const QTimeZone kShanghai("Asia/Shanghai");
const QDate kToday(2024, 3, 5);

// Keeps the order of the list, so one comparison checks both which tasks a quadrant holds and how
// they are sorted.
QStringList ids(const Json &list)
{
    QStringList out;
    for (const Json &t : list)
        out << QString::fromStdString(t["id"].get<std::string>());
    return out;
}

} // namespace

// Covers the quadrant rule on single tasks first, then buildQuadrants, which filters a task list,
// places the tasks by that rule and sorts them. The index from 0 to 3 links the two: quadrantKey
// turns it into the key under which the reply stores that quadrant.
class TstLogicQuadrants : public QObject {
    Q_OBJECT

private slots:
    void rule_data()
    {
        QTest::addColumn<Json>("task");
        QTest::addColumn<int>("index");
        QTest::newRow("important urgent") << Json{{"importance", "important"}, {"urgency", "urgent"}} << 0;
        QTest::newRow("important, no urgency") << Json{{"importance", "important"}} << 1;
        // Missing fields have defaults that differ in kind: importance counts as important,
        // urgency as not urgent. An empty task therefore lands in index 1.
        QTest::newRow("neither field") << Json::object() << 1;
        QTest::newRow("absent importance, urgent") << Json{{"urgency", "urgent"}} << 0;
        QTest::newRow("unimportant urgent") << Json{{"importance", "unimportant"}, {"urgency", "urgent"}} << 2;
        QTest::newRow("unimportant not urgent")
            << Json{{"importance", "unimportant"}, {"urgency", "not_urgent"}} << 3;
        // Case is ignored: unimportant gives 2 and urgent adds nothing, so the index is 2.
        QTest::newRow("upper case from an old client") << Json{{"importance", "Unimportant"}, {"urgency", "URGENT"}}
                                                       << 2;
    }
    void rule()
    {
        QFETCH(Json, task);
        QFETCH(int, index);
        QCOMPARE(logic::quadrantIndex(task), index);
    }

    void namesOfTheQuadrants()
    {
        QCOMPARE(QString::fromUtf8(logic::quadrantKey(0)), QStringLiteral("important_urgent"));
        QCOMPARE(QString::fromUtf8(logic::quadrantKey(3)), QStringLiteral("unimportant_not_urgent"));
        QCOMPARE(QString::fromUtf8(logic::quadrantPriority(0)), QStringLiteral("high"));
        QCOMPARE(QString::fromUtf8(logic::quadrantPriority(2)), QStringLiteral("medium"));
        QCOMPARE(QString::fromUtf8(logic::quadrantPriority(3)), QStringLiteral("low"));
        QCOMPARE(QString::fromUtf8(logic::quadrantLabel(1)), QStringLiteral("重要不紧急"));
        QCOMPARE(QString::fromUtf8(logic::quadrantAdvice(3)), QStringLiteral("后做/删除"));
    }

    void buildsAllFourOrderedByDueDate()
    {
        // The input order is deliberately not the expected order. The position of "sooner"
        // matters, because the last check of this test reads it as tasks[2].
        const std::vector<Json> tasks = {
            Json{{"id", "later"}, {"importance", "important"}, {"urgency", "urgent"}, {"end_date", "2024-03-09"}},
            Json{{"id", "undated"}, {"importance", "important"}, {"urgency", "urgent"}},
            Json{{"id", "sooner"}, {"importance", "important"}, {"urgency", "urgent"}, {"end_date", "2024-03-06"},
                 {"status", "in_progress"}},
            Json{{"id", "start only"}, {"importance", "important"}, {"urgency", "urgent"},
                 {"start_date", "2024-03-07"}},
            // 01:30 in Shanghai on 5 March is the evening before in UTC.
            Json{{"id", "done today"}, {"importance", "unimportant"}, {"urgency", "urgent"}, {"status", "completed"},
                 {"end_date", "2024-03-01"}, {"updated_at", "2024-03-04T17:30:00.000000Z"}},
            Json{{"id", "done yesterday"}, {"importance", "unimportant"}, {"urgency", "urgent"},
                 {"status", "completed"}, {"updated_at", "2024-03-04T15:30:00.000000Z"}},
            Json{{"id", "completed_at wins"}, {"importance", "unimportant"}, {"urgency", "urgent"},
                 {"status", "completed"}, {"completed_at", "2024-03-03T08:00:00Z"},
                 {"updated_at", "2024-03-05T02:00:00.000000Z"}},
            Json{{"id", "cancelled"}, {"status", "cancelled"}},
            Json{{"id", "deleted"}, {"is_active", false}},
            Json{{"id", "lunar"}, {"importance", "unimportant"}, {"is_recurring", true},
                 {"recurrence_pattern", "yearly"}, {"calendar_type", "lunar"}, {"lunar_month", 2},
                 {"lunar_day", 2}},
            Json{{"id", "dated low"}, {"importance", "unimportant"}, {"end_date", "2024-12-01"}},
            Json{{"id", "unknown status"}, {"status", "done"}, {"end_date", "2024-03-05"}},
        };
        const Json reply = logic::buildQuadrants(tasks, kToday, kShanghai);
        QCOMPARE(reply["date"], Json("2024-03-05"));
        const Json &q = reply["quadrants"];
        QCOMPARE(q.size(), size_t(4));
        // Sorted by 6, 7 and 9 March, with the undated task last. "start only" has no due date, so
        // its start date of 7 March takes that place.
        QCOMPARE(ids(q["important_urgent"]["tasks"]), (QStringList{"sooner", "start only", "later", "undated"}));
        QCOMPARE(q["important_urgent"]["count"], Json(4));
        QCOMPARE(q["important_urgent"]["label"], Json("重要且紧急"));
        // The status "done" is not one the code knows as finished, so the task stays. "cancelled"
        // and "deleted" have no importance or urgency either and would show up here if they were
        // not filtered out.
        QCOMPARE(ids(q["important_not_urgent"]["tasks"]), (QStringList{"unknown status"}));
        // Finished tasks show only on the day they were finished, in local time. 17:30 UTC on 4
        // March is 01:30 on the 5th in Shanghai, while 15:30 UTC is still 23:30 on the 4th.
        // "completed_at wins" was updated on the 5th but completed on the 3rd, so it is left out.
        QCOMPARE(ids(q["unimportant_urgent"]["tasks"]), (QStringList{"done today"}));
        // Lunar 2-2 of 2024 is 11 March, before 1 December.
        QCOMPARE(ids(q["unimportant_not_urgent"]["tasks"]), (QStringList{"lunar", "dated low"}));
        // Twelve tasks go in; the two finished on earlier days, the cancelled one and the deleted
        // one are not counted.
        QCOMPARE(reply["total"], Json(8));
        // Tasks travel whole.
        QCOMPARE(q["important_urgent"]["tasks"][0], tasks[2]);
    }

    void emptyListGivesFourEmptyQuadrants()
    {
        // The four keys are present even without tasks, and each list is an empty array, which
        // does not compare equal to null.
        const Json reply = logic::buildQuadrants({}, kToday, kShanghai);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(reply["quadrants"][logic::quadrantKey(i)]["tasks"], Json::array());
    }
};

QTEST_APPLESS_MAIN(TstLogicQuadrants)
#include "tst_logic_quadrants.moc"
