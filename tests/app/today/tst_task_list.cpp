// The task list's rules (scores, due texts, names, counters, filter), its
// model and the geometry of its painted cards.

#include "screens/today/task_list_delegate.h"
#include "screens/today/task_list_logic.h"
#include "screens/today/task_list_model.h"

#include <QTest>

using namespace TaskListLogic;

namespace {

// The dates in the tables below are chosen relative to this day, which is passed into score(),
// rowInfo() and setTasks() so that no expected value depends on the machine's clock. The year is a
// leap year: from 24 February to 5 March is 10 days because 29 February counts.
const QDate kToday(2024, 3, 5);

// A null `end` leaves the "end_date" key out altogether, which is how the tests express an undated
// task; an empty string would be a different input. The id is appended to the title, so task "a"
// is titled "任务a", and the model test looks for exactly that text.
Task task(const char *id, const char *status, const char *priority, const char *end = nullptr)
{
    Json t = Json::object();
    t["id"] = id;
    t["title"] = std::string("任务") + id;
    t["status"] = status;
    t["priority"] = priority;
    t["is_all_day"] = true;
    if (end)
        t["end_date"] = end;
    return Task(t);
}

// Without `main` the "person_id" key is absent rather than empty, so a row can describe a task
// with a list alone or one that also has a main person.
Task withPersons(std::vector<std::string> ids, const char *main = nullptr)
{
    Json t = Json::object();
    t["id"] = "t";
    t["person_ids"] = ids;
    if (main)
        t["person_id"] = main;
    return Task(t);
}

// p3 is known but has an empty name. That differs from an id missing from the map: names_data()
// expects no text for the first and the placeholder for the second.
PersonNames people()
{
    return {{QStringLiteral("p1"), QStringLiteral("张三")},
            {QStringLiteral("p2"), QStringLiteral("李四")},
            {QStringLiteral("p3"), QString()}};
}

} // namespace

class TestTaskList : public QObject {
    Q_OBJECT

private slots:
    void scores_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("score");
        // Overdue first, longest overdue last among them; today; the coming
        // week nearest first; later; undated; finished.
        QTest::newRow("low due yesterday") << "pending" << "low" << "2024-03-04" << 2019;
        // The expected numbers split into a base for the date group, a weight for the priority
        // (high 100, medium 50, low 20) and a shift in days. Overdue is 2000 + weight - days late:
        // 2000 + 100 - 10 = 2090 here, and 2000 + 20 - 1 = 2019 in the row above.
        QTest::newRow("high overdue 10 days") << "pending" << "high" << "2024-02-24" << 2090;
        QTest::newRow("high due today") << "pending" << "high" << "2024-03-05" << 1600;
        // Day 7 still belongs to the coming week: 1000 + 50 + (7 - 7) = 1050. One day further the
        // base drops to 500 and the distance no longer counts, so the next row is 500 + 50 = 550.
        // The pair pins the limit on both sides.
        QTest::newRow("medium in 7 days") << "in_progress" << "medium" << "2024-03-12" << 1050;
        QTest::newRow("medium in 8 days") << "pending" << "medium" << "2024-03-13" << 550;
        // Calendar days count, not hours. 23:30 tomorrow is almost two days after today's
        // midnight, yet one day is expected: 1000 + 50 + (7 - 1) = 1056.
        QTest::newRow("tomorrow late evening counts as 1 day")
            << "pending" << "medium" << "2024-03-06T23:30:00" << 1056;
        // A priority outside the known words weighs the same 20 as low, and without a date there
        // is no base to add. The next row shows that a date that can't be parsed is treated like a
        // missing one, leaving just the weight of 100.
        QTest::newRow("unknown priority, no date") << "pending" << "urgent!" << "" << 20;
        QTest::newRow("high, unreadable date") << "pending" << "high" << "next week" << 100;
        QTest::newRow("completed") << "completed" << "high" << "2024-03-01" << -1000;
        QTest::newRow("cancelled") << "cancelled" << "high" << "2024-03-05" << -1000;
    }
    void scores()
    {
        QFETCH(QString, status);
        QFETCH(QString, priority);
        QFETCH(QString, end);
        QFETCH(int, score);
        // task() takes C strings, so these named byte arrays must stay alive while their
        // constData() pointers are in use. An empty "end" column becomes a null pointer, which
        // makes task() omit the key.
        const QByteArray s = status.toUtf8(), p = priority.toUtf8(), e = end.toUtf8();
        QCOMPARE(TaskListLogic::score(task("a", s.constData(), p.constData(), end.isEmpty() ? nullptr : e.constData()),
                                      kToday),
                 score);
    }

    void dueTexts_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<QString>("endTime");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("overdueDays");
        QTest::newRow("end date") << "2024-03-01" << "2024-03-08" << true << "" << "2024-03-08"
                                  << int(DueState::Plain) << 0;
        // The start date lies four days before kToday, yet the row expects Plain and 0 days. A
        // start date is good enough for the text, but it can't make a task overdue.
        QTest::newRow("start when no end") << "2024-03-01" << "" << true << "" << "2024-03-01"
                                           << int(DueState::Plain) << 0;
        // The hour shown comes from "end_time", not from the 00:00:00 inside "end_date", and its
        // seconds are cut: 14:30:00 becomes 14:30.
        QTest::newRow("time of a timed task") << "" << "2024-03-05T00:00:00" << false << "14:30:00"
                                              << "2024-03-05 14:30" << int(DueState::Today) << 0;
        QTest::newRow("all-day ignores the time") << "" << "2024-03-02" << true << "14:30" << "2024-03-02"
                                                  << int(DueState::Overdue) << 3;
        QTest::newRow("no dates") << "" << "" << true << "" << "" << int(DueState::Plain) << 0;
    }
    void dueTexts()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, allDay);
        QFETCH(QString, endTime);
        // The task is built by hand because task() fixes "is_all_day" to true and has no start
        // date or end time. Empty columns leave their keys out, so the "no dates" row tests absent
        // keys and not empty strings.
        Json t = Json::object();
        t["status"] = "pending";
        t["is_all_day"] = allDay;
        if (!start.isEmpty())
            t["start_date"] = start.toStdString();
        if (!end.isEmpty())
            t["end_date"] = end.toStdString();
        if (!endTime.isEmpty())
            t["end_time"] = endTime.toStdString();
        QFETCH(QString, text);
        QFETCH(int, state);
        QFETCH(int, overdueDays);
        const Task tk(t);
        QCOMPARE(dueText(tk), text);
        // One task goes in, so one entry comes out and info[0] exists. The empty name map is
        // enough here, since the task has no persons.
        const std::vector<RowInfo> info = rowInfo({tk}, {}, kToday);
        QCOMPARE(int(info[0].due), state);
        QCOMPARE(info[0].overdueDays, overdueDays);
    }

    void colours()
    {
        QCOMPARE(dueColor(DueState::Overdue), QColor(0xE5, 0x39, 0x35));
        QCOMPARE(dueColor(DueState::Today), QColor(0xFF, 0xB7, 0x4D));
        QVERIFY(dueColor(DueState::Plain) != dueColor(DueState::Today));
        QCOMPARE(overdueTag(3), QStringLiteral("逾期 3 天"));
        // A completed overdue task carries no tag.
        const std::vector<RowInfo> info = rowInfo({task("a", "completed", "high", "2024-03-01")}, {}, kToday);
        // The end date is four days back, so the same task would count as overdue if it were still
        // pending. The zero therefore comes from its status.
        QCOMPARE(info[0].overdueDays, 0);
    }

    void names_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("text");
        QTest::newRow("two found") << QStringList{"p1", "p2"} << "" << "张三、李四";
        // The ids of the list come first and "person_id" is appended after them, unless it is
        // already there, as the next row checks.
        QTest::newRow("person_id joins the list") << QStringList{"p1"} << "p2" << "张三、李四";
        QTest::newRow("no repeats") << QStringList{"p1", "p1"} << "p1" << "张三";
        QTest::newRow("empty ids skipped") << QStringList{"", "p2"} << "" << "李四";
        QTest::newRow("one gone") << QStringList{"p1", "gone"} << "" << "张三、已删除联系人";
        // Three unknown ids still give one placeholder. In the row above, the placeholder follows
        // the name that was found, so unknown persons don't hide known ones.
        QTest::newRow("all gone, said once") << QStringList{"x", "y"} << "z" << "已删除联系人";
        QTest::newRow("only an empty name") << QStringList{"p3"} << "" << "";
        QTest::newRow("no ids") << QStringList{} << "" << "";
    }
    void names()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, main);
        std::vector<std::string> list;
        for (const QString &id : ids)
            list.push_back(id.toStdString());
        QFETCH(QString, text);
        const QByteArray m = main.toUtf8();
        QCOMPARE(personNamesText(withPersons(list, main.isEmpty() ? nullptr : m.constData()), people()), text);
    }

    void countersOverAllTasks()
    {
        const QList<Task> tasks{task("a", "pending", "low"), task("b", "in_progress", "low"),
                                task("c", "completed", "low"), task("d", "cancelled", "low"),
                                task("e", "someday", "low")};
        const Counts c = counts(tasks);
        // "someday" is not a known status and is counted as pending, which makes two together with
        // task "a".
        QCOMPARE(c.pending, 2);
        QCOMPARE(c.inProgress, 1);
        QCOMPARE(c.completed, 1);
        // One completed task out of 2 + 1 + 1 = 4. The cancelled one is left out of the total;
        // counting it would give 0.2. With no tasks the rate must be 0.0 and not the result of
        // dividing zero by zero.
        QCOMPARE(c.rate(), 0.25);
        QCOMPARE(Counts{}.rate(), 0.0);
    }

    void filterAndOrder_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("ids");
        // Scores: a 1600 (today, high), b 550, c 550 (ties keep list
        // order), d completed, e 2019 (overdue).
        QTest::newRow("all, by score") << "" << "" << QStringList{"e", "a", "b", "c", "d"};
        QTest::newRow("completed only") << "completed" << "" << QStringList{"d"};
        QTest::newRow("pending only") << "pending" << "" << QStringList{"e", "a", "b"};
        // The blanks around the search text must be trimmed and the case ignored for it to match
        // "Weekly Report".
        QTest::newRow("title, any case") << "" << " REPORT " << QStringList{"a"};
        QTest::newRow("description") << "" << "发票" << QStringList{"b"};
        // The name belongs to p2, whom c holds as "person_id" and d inside "person_ids", so both
        // ways of linking a person are searched. The next row adds a status, and both conditions
        // must hold, which leaves c.
        QTest::newRow("person name via person_id") << "" << "李四" << QStringList{"c", "d"};
        QTest::newRow("search and status") << "in_progress" << "李四" << QStringList{"c"};
        QTest::newRow("nothing") << "" << "zzz" << QStringList{};
    }
    void filterAndOrder()
    {
        QFETCH(QString, status);
        QFETCH(QString, search);
        Json a = task("a", "pending", "high", "2024-03-05").map();
        a["title"] = "Weekly Report";
        Json b = task("b", "pending", "medium", "2024-03-20").map();
        b["description"] = "报销发票";
        Json c = task("c", "in_progress", "medium", "2024-03-20").map();
        c["person_id"] = "p2";
        Json d = task("d", "completed", "high").map();
        d["person_ids"] = {"p2"};
        const Json e = task("e", "pending", "low", "2024-03-04").map();
        const QList<Task> tasks{Task(a), Task(b), Task(c), Task(d), Task(e)};
        const std::vector<RowInfo> info = rowInfo(tasks, people(), kToday);
        QFETCH(QStringList, ids);
        QStringList shown;
        // visibleRows() works on the prepared info and returns positions in the full list, already
        // filtered and ordered. Info and tasks run in parallel, so the same number indexes
        // `tasks`.
        for (int row : visibleRows(info, status, search))
            shown << jStr(tasks[row].value("id"));
        QCOMPARE(shown, ids);
    }

    void modelFiltersWithoutRecomputing()
    {
        TaskListModel model;
        Json a = task("a", "pending", "high", "2024-03-02").map();
        a["person_ids"] = {"p1"};
        model.setTasks({Task(a), task("b", "completed", "low")}, people(), kToday);
        QCOMPARE(model.rowCount(), 2);
        // Task "a" is three days overdue (2000 + 100 - 3 = 2097) and "b" is finished (-1000), so
        // "a" takes row 0.
        const QModelIndex first = model.index(0, 0);
        QCOMPARE(first.data(TaskListModel::TaskIdRole).toString(), QStringLiteral("a"));
        QCOMPARE(first.data(TaskListModel::OverdueDaysRole).toInt(), 3);
        QCOMPARE(first.data(TaskListModel::NamesRole).toString(), QStringLiteral("张三"));
        // What a screen reader says of the card.
        const QString spoken = first.data(Qt::AccessibleTextRole).toString();
        QVERIFY2(spoken.contains(QStringLiteral("任务a")) && spoken.contains(QStringLiteral("逾期 3 天"))
                     && spoken.contains(QStringLiteral("张三")),
                 qPrintable(spoken));
        QVERIFY(model.index(1, 0).data(TaskListModel::CompletedRole).toBool());

        model.setFilter(QStringLiteral("completed"), {});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.taskAt(0).title(), QStringLiteral("任务b"));
        // The held list stays whole.
        QCOMPARE(model.tasks().size(), 2);
        // The call replaces both filters, so the "completed" of the previous call no longer
        // applies. No title contains "张"; the match comes from part of the name of p1.
        model.setFilter({}, QStringLiteral("张"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.taskAt(0).title(), QStringLiteral("任务a"));
    }

    void cardGeometry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("recurring");
        QTest::addColumn<int>("overdue");
        QTest::newRow("narrow, plain") << 320 << false << 0;
        QTest::newRow("narrow, recurring and overdue") << 320 << true << 12;
        QTest::newRow("wide") << 1100 << true << 3;
    }
    void cardGeometry()
    {
        QFETCH(int, width);
        QFETCH(bool, recurring);
        QFETCH(int, overdue);
        const int height = TaskListDelegate::rowHeight(true, true);
        QVERIFY(height > TaskListDelegate::rowHeight(false, false));
        const QRect row(0, 0, width, height);
        const int tag = TaskListDelegate::tagWidth(overdue);
        // Everything is measured with the card closed (reveal 0.0) and with both the due and the
        // names line present. A tag width for 0 overdue days must lead to an empty tag rectangle,
        // which the else branch below checks.
        const auto l = TaskListDelegate::cardLayout(row, 0.0, recurring, true, true, tag);
        QVERIFY(row.contains(l.card));
        for (const QRect &r : {l.bar, l.title, l.due, l.names, l.check}) {
            QVERIFY(!r.isEmpty());
            QVERIFY(l.card.contains(r));
        }
        // Text never runs under the tag or the box; lines do not overlap.
        QVERIFY(l.title.right() < l.check.left());
        // QRect::bottom() and right() name the last pixel inside the rectangle, so the strict
        // comparisons mean that not even one row or column is shared.
        QVERIFY(l.title.bottom() < l.due.top() && l.due.bottom() < l.names.top());
        QCOMPARE(l.repeatIcon.isEmpty(), !recurring);
        if (overdue > 0) {
            QVERIFY(l.card.contains(l.overdueTag));
            QVERIFY(l.title.right() < l.overdueTag.left() && l.overdueTag.right() < l.check.left());
        } else {
            QVERIFY(l.overdueTag.isEmpty());
        }
        // Revealed: the actions take 35 % of the card's width at its end.
        const auto open = TaskListDelegate::cardLayout(row, 1.0, recurring, true, true, tag);
        const int actions = open.editAction.width() + open.deleteAction.width();
        // The rounding applies to the sum of both buttons. Two widths cut down separately could
        // end a pixel short of the expected total.
        QCOMPARE(actions, int(l.card.width() * TaskListDelegate::kActionsShare));
        // right() is the card's last pixel, hence the + 1: the first button starts right where the
        // narrowed card ends. The second ends where the closed card ended, so no gap is left on
        // either side.
        QCOMPARE(open.card.right() + 1, open.editAction.left());
        QCOMPARE(open.deleteAction.right(), l.card.right());
        QVERIFY(open.card.contains(open.check));
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated .moc has to be included
// after it.
QTEST_MAIN(TestTaskList)
#include "tst_task_list.moc"
