// The today tab: its rules as tables, the screen against scripted answers
// (quadrants, ticks, a new task from a quadrant, offline and failure), and
// a task added through the form landing in its quadrant on the reference
// service.

#include "today_fixture.h"

#include "../features/feature_fixture.h"
#include "server_process.h"

#include "controls/floating_button.h"
#include "controls/form_field.h"
#include "controls/offline_banner.h"
#include "screens/main_screen.h"
#include "screens/money/ai_summary_screen.h"
#include "screens/today/offline_quadrants.h"
#include "screens/today/quadrant_card.h"
#include "screens/today/task_form_page.h"
#include "screens/today/task_screen.h"
#include "screens/today/today_logic.h"
#include "screens/today/today_screen.h"
#include "services/local_database_sqlite.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>

using namespace Today;

namespace {

// "total" stays 0 whatever the quadrants hold. The cards are expected to follow the lists, as the
// tests that fill them with tasks show.
Json quadrantsReply(const Json &quadrants)
{
    return Json{{"quadrants", quadrants}, {"total", 0}};
}

// The titles come from the model behind the card in its own order, so they include tasks that are
// scrolled out of sight.
QStringList titlesOf(const QuadrantCard *card)
{
    QStringList out;
    for (const Task &t : card->model()->tasks())
        out << t.title();
    return out;
}

} // namespace

// Tests with scripted answers register them before showScreen(), since the screen loads as soon as
// it is pushed. Offline tests instead fill _f->db and change the base URL first. Each test
// function and data row gets a fresh fixture from init().
class TstTodayScreen : public QObject, FixtureTest {
    Q_OBJECT

    TodayScreen *showScreen()
    {
        auto *screen = _f->push(new TodayScreen(_f->services()), QStringLiteral("/today"));
        // The screen has reached an end state when it shows either the cards or the failure panel.
        // Detached work must also be over, because it can still change the screen or send requests
        // that a test is about to count. Callers check which of the two states was reached.
        QTest::qWaitFor([&] { return (screen->content() == TodayScreen::Content::Cards
                                      || screen->content() == TodayScreen::Content::Failed)
                                     && detachedRunning() == 0; }, 10000);
        return screen;
    }
    // These are the lists the tests answer besides the quadrants; each test scripts
    // "/tasks/quadrants" itself. The persons come wrapped in an object with "items", while the
    // other two are bare arrays.
    void answerLists()
    {
        _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, Json::array()));
        _http->on("GET", QStringLiteral("/transactions/"), ScriptedHttpServer::json(200, Json::array()));
        _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, Json{{"items", Json::array()}}));
    }

private slots:
    void init()
    {
        startFixture();
        _f->signIn();
    }
    void cleanup() { stopFixture(); }

    void greeting_data()
    {
        // Each change of greeting is tested one minute before and exactly on the hour, so 06:00,
        // 12:00 and 18:00 belong to the period that begins there.
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("05:59") << QTime(5, 59) << "夜深了";
        QTest::newRow("06:00") << QTime(6, 0) << "早上好";
        QTest::newRow("11:59") << QTime(11, 59) << "早上好";
        QTest::newRow("12:00") << QTime(12, 0) << "下午好";
        QTest::newRow("17:59") << QTime(17, 59) << "下午好";
        QTest::newRow("18:00") << QTime(18, 0) << "晚上好";
    }
    void greeting()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QCOMPARE(TodayLogic::greeting(time), text);
    }

    void dateHeader()
    {
        // Month and day carry no leading zeros. The second line adds the weekday, and 5 March 2024
        // is a Tuesday.
        QCOMPARE(TodayLogic::dateTitle(QDate(2024, 3, 5)), QStringLiteral("3月5日"));
        QCOMPARE(TodayLogic::dateSubtitle(QDate(2024, 3, 5)), QStringLiteral("2024 · 周二"));
    }

    void personsOfTheDay()
    {
        Json dueToday = taskJson("a", "见客户", "pending", "high", "2024-03-05");
        dueToday["person_ids"] = {"p1", "p2"};
        // This task has no due date of the day and names its person through "person_id" alone. It
        // must count through its start date, whose time part is ignored.
        Json startsToday = taskJson("b", "x");
        startsToday["start_date"] = "2024-03-05T09:00:00";
        startsToday["person_id"] = "p3";
        Json tomorrow = taskJson("c", "y", "pending", "low", "2024-03-06");
        tomorrow["person_id"] = "p4";
        const Json money{{"id", "m"}, {"date", "2024-03-05T12:00:00"}, {"person_ids", {"p1"}}, {"person_id", "gone"}};
        const QStringList ids = TodayLogic::personIdsOfDay({Task(dueToday), Task(startsToday), Task(tomorrow)},
                                                           {Transaction(money)}, kToday);
        // The ids stand in the order they are first met: the tasks, then the transaction. Its p1
        // is already in the list and is not repeated, "gone" is added, and p4 stays out because
        // that task is due the next day.
        QCOMPARE(ids, (QStringList{"p1", "p2", "p3", "gone"}));
        const TaskListLogic::PersonNames names{{"p1", "张三"}, {"p2", "李四"}};
        // The number counts the names that could be found, not the ids: three ids go in, "gone"
        // has no name, and the text says 2. When no name is left the line is empty instead of
        // speaking of 0 persons.
        QCOMPARE(TodayLogic::personsLine({"p1", "p2", "gone"}, names), QStringLiteral("今天和这 2 个人有关：张三、李四"));
        QCOMPARE(TodayLogic::personsLine({"gone"}, names), QString());
    }

    void dayOfServiceDates_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<bool>("onDay");
        QTest::newRow("date") << Json("2024-03-05") << true;
        QTest::newRow("other date") << Json("2024-03-06") << false;
        QTest::newRow("local time") << Json("2024-03-05T23:59:59") << true;
        QTest::newRow("local time, space") << Json("2024-03-05 08:00") << true;
        QTest::newRow("local time, fraction") << Json("2024-03-05T00:00:00.250") << true;
        // A time with a zone is turned into local time first.
        const QDateTime noonUtc(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);
        // Which local day an instant falls on depends on the time zone of the machine, so the
        // expectation is calculated with Qt and not written down. Noon UTC on 5 March is still
        // that day at UTC+8 but already 6 March at UTC+13.
        QTest::newRow("zone, local day")
                << Json(noonUtc.toString(Qt::ISODateWithMs).toStdString()) << (noonUtc.toLocalTime().date() == kToday);
        const QDateTime lateUtc(QDate(2024, 3, 4), QTime(23, 30), Qt::UTC);
        // The mirror case: 23:30 UTC on 4 March is 00:30 on 5 March at UTC+1. Comparing just the
        // date part of the text would give the wrong day there.
        QTest::newRow("zone, day before in UTC")
                << Json(lateUtc.toString(Qt::ISODate).toStdString()) << (lateUtc.toLocalTime().date() == kToday);
        // 10:00 at +08:00 is 02:00 UTC, which is still the evening of 4 March at UTC-5, so this
        // expectation also follows the machine's zone.
        QTest::newRow("offset") << Json("2024-03-05T10:00:00+08:00")
                                << (QDateTime::fromString("2024-03-05T10:00:00+08:00", Qt::ISODate).toLocalTime().date()
                                    == kToday);
        // The text has the shape of a date but month 13 does not exist. Like the empty text and
        // the null below, it must give false and not an error.
        QTest::newRow("not a date") << Json("2024-13-45") << false;
        QTest::newRow("empty") << Json("") << false;
        QTest::newRow("null") << Json() << false;
    }
    void dayOfServiceDates()
    {
        QFETCH(Json, value);
        QFETCH(bool, onDay);
        QCOMPARE(TodayLogic::onDay(value, kToday), onDay);
    }

    void quadrantValues_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("object with tasks") << Json{{"tasks", {taskJson("a", "甲"), taskJson("b", "乙")}}}
                                           << QStringList{"甲", "乙"};
        // A quadrant may arrive as an object with "tasks" or as the list itself, and both must
        // read the same. The values after this row hold no usable list and must give no tasks
        // without failing.
        QTest::newRow("bare list") << Json::array({taskJson("a", "甲"), taskJson("b", "乙")}) << QStringList{"甲", "乙"};
        QTest::newRow("object without tasks") << Json{{"count", 2}} << QStringList{};
        QTest::newRow("text") << Json("oops") << QStringList{};
        Json shouting = taskJson("c", "丙", "COMPLETED", "HIGH");
        // The stray text is not dropped. It keeps its place as a task with an empty title, so the
        // expected list has three entries. The first item also carries its status in capitals,
        // which the last loop of quadrantValues() looks for.
        QTest::newRow("enum case and a stray item") << Json::array({shouting, Json("stray"), taskJson("d", "丁")})
                                                    << QStringList{"丙", "", "丁"};
    }
    // The cards' lists read a quadrant the same whether they copy the
    // service's object or take its tasks over.
    void quadrantValues()
    {
        QFETCH(Json, value);
        QFETCH(QStringList, titles);
        const Json quadrants{{"important_urgent", value}};
        QStringList got;
        for (const Task &t : TodayLogic::quadrantTasks(quadrants, "important_urgent"))
            got << t.title();
        QCOMPARE(got, titles);
        const TodayLogic::QuadrantLists copied = TodayLogic::quadrantLists(quadrants);
        // The temporary copy is an rvalue, so this call may move the tasks out of it, while the
        // call above gets a constant object it has to leave intact. `quadrants` itself survives
        // both.
        const TodayLogic::QuadrantLists taken = TodayLogic::quadrantLists(Json(quadrants));
        QCOMPARE(copied[0].size(), titles.size());
        // All four lists are compared, including the three whose key is missing from the object.
        // The sizes are checked first so that the inner loop can index both sides.
        for (std::size_t i = 0; i < 4; ++i) {
            QCOMPARE(taken[i].size(), copied[i].size());
            for (qsizetype k = 0; k < copied[i].size(); ++k)
                QCOMPARE(taken[i][k].map().dump(), copied[i][k].map().dump());
        }
        // The task sent as "COMPLETED" must have been normalized on the way in; for the other rows
        // this holds anyway.
        for (const Task &t : copied[0])
            QVERIFY(t.map().value("status", "") != "COMPLETED");
    }

    // A tick changes the task in its list only; a list the cards share is
    // left as it was.
    void statusOfAShownTask()
    {
        // The first quadrant comes as an object and the other as a bare list, so finding and
        // changing a task is tried on lists read from both shapes.
        TodayLogic::QuadrantLists lists = TodayLogic::quadrantLists(
                Json{{"important_urgent", {{"tasks", {taskJson("a", "甲"), taskJson("b", "乙")}}}},
                     {"unimportant_urgent", Json::array({taskJson("c", "丙")})}});
        // Copying a QList shares its data until one side is written to. setStatus() has to cause
        // that separation, or the pending task in this copy would change along with the one in
        // `lists`.
        const QList<Task> shared = lists[0];
        QVERIFY(TodayLogic::setStatus(lists, "b", "completed"));
        QCOMPARE(lists[0][1].status(), TaskStatus::completed);
        QCOMPARE(shared[1].status(), TaskStatus::pending);
        QCOMPARE(TodayLogic::findTask(lists, "b")->status(), TaskStatus::completed);
        QCOMPARE(TodayLogic::findTask(lists, "c")->title(), QStringLiteral("丙"));
        // An id that is in none of the lists is reported by false, and findTask() answers with
        // null, so callers have to test its result before using it.
        QVERIFY(!TodayLogic::setStatus(lists, "zz", "completed"));
        QVERIFY(!TodayLogic::findTask(lists, "zz"));
    }

    // Tasks of every kind the quadrants take or leave: open ones by due
    // date, completed today (also by a time in UTC late the day before) and
    // before, cancelled ones.
    static QList<Json> quadrantRows()
    {
        // A null `imp` or `urg` leaves the key out, so a row can lack a classification entirely.
        // The id doubles as the title, which lets the tests compare cards by title. By default the
        // last change lies four days before kToday, too early to count as done today.
        auto row = [](const char *id, const char *status, const char *imp, const char *urg, const char *end,
                      const char *updated = "2024-03-01T08:00:00") {
            Json r = taskJson(id, id, status, "medium", end ? end : "");
            if (imp)
                r["importance"] = imp;
            if (urg)
                r["urgency"] = urg;
            r["updated_at"] = updated;
            return r;
        };
        // The two rows with UTC times only divide as named in a zone such as UTC+8: 17:30Z on 4
        // March is 01:30 on 5 March there, while 15:00Z is 23:00 on 4 March. "doneYesterdayUtc" is
        // due on 5 March and still left out, so the time of the change decides, not the due date.
        return {row("undated", "pending", "important", "urgent", nullptr),
                row("late", "pending", "important", "urgent", "2024-03-20"),
                row("soon", "in_progress", "important", "urgent", "2024-03-06"),
                row("plan", "pending", nullptr, nullptr, "2024-03-09"),
                row("doneToday", "completed", "unimportant", "urgent", "2024-03-05", "2024-03-05T09:00:00"),
                row("doneTodayUtc", "completed", "unimportant", "urgent", "2024-03-06", "2024-03-04T17:30:00Z"),
                row("doneYesterdayUtc", "completed", "unimportant", "urgent", "2024-03-05", "2024-03-04T15:00:00Z"),
                row("doneBefore", "completed", "unimportant", "urgent", "2024-03-01"),
                row("dropped", "cancelled", "unimportant", "not_urgent", "2024-03-05")};
    }

    void offlineQuadrantsFollowTheServiceRule()
    {
        const Json q = TodayLogic::buildQuadrants(quadrantRows(), kToday);
        auto ids = [&q](const char *key) {
            QStringList out;
            for (const Task &t : TodayLogic::quadrantTasks(q, QString::fromLatin1(key)))
                out << t.id();
            return out;
        };
        // The rows were given as undated, late, soon. Expected is the nearest due date first, 6
        // March before 20 March, with the undated task at the end.
        QCOMPARE(ids("important_urgent"), (QStringList{"soon", "late", "undated"}));
        // "plan" has neither importance nor urgency, and this is the quadrant that such a task
        // falls into.
        QCOMPARE(ids("important_not_urgent"), QStringList{"plan"});
        QCOMPARE(ids("unimportant_urgent"), (QStringList{"doneToday", "doneTodayUtc"}));
        // The one row classified here is cancelled, so the list stays empty.
        QCOMPARE(ids("unimportant_not_urgent"), QStringList{});
    }

    // Start-up lays out the stored user's cards while the sign-in is being
    // restored; the tab takes that answer only while nothing has been
    // written since, and only for the same user and day.
    void prefetchedCardsAreTakenWhileNothingWasWritten()
    {
        // The tasks of all quadrants are joined and sorted, so the checks don't depend on the card
        // a task lands in. Sorting goes by character code, which puts 丙 before 乙 before 甲. An
        // answer without lists gives an empty result.
        const auto titles = [](const OfflineQuadrants::Lists &lists) {
            QStringList out;
            if (lists) {
                for (const QList<Task> &list : *lists)
                    for (const Task &t : list)
                        out << t.title();
            }
            out.sort();
            return out;
        };
        const QString user = QStringLiteral("u1");
        TestWait::await(_f->db.cacheTasks({taskJson("a", "甲", "pending", "medium", "2024-03-06")}));
        // Taken: a row written behind the database's back after the read is
        // not in it.
        OfflineQuadrants::prefetch(_f->db, user, kToday);
        // The read must be finished before the next row is inserted; otherwise it could pick up 乙
        // and the check for a prefetched answer would prove nothing.
        QTRY_VERIFY(OfflineQuadrants::prefetchReady());
        {
            // A second connection writes past _f->db, which therefore doesn't learn of the change
            // and keeps the prefetched answer valid. The braces close the connection before the
            // cards are taken.
            SqliteConnection raw(_f->db.filePath());
            raw.exec("INSERT INTO tasks (id, user_id, title, is_active) VALUES ('b', 'u1', '乙', 1)");
        }
        // 乙 is in the table by now, so its absence shows that the answer read earlier was used.
        QCOMPARE(titles(TestWait::await(OfflineQuadrants::take(_f->db, user, kToday))), QStringList{"甲"});
        // Taken once: the next asks the database.
        QCOMPARE(titles(TestWait::await(OfflineQuadrants::take(_f->db, user, kToday))), (QStringList{"乙", "甲"}));
        // Read again after a write queued since.
        OfflineQuadrants::prefetch(_f->db, user, kToday);
        QTRY_VERIFY(OfflineQuadrants::prefetchReady());
        // This write goes through _f->db and so makes the prefetched answer outdated. 丙 in the
        // result shows that the rows were read again.
        TestWait::await(_f->db.cacheTasks({taskJson("c", "丙")}));
        QCOMPARE(titles(TestWait::await(OfflineQuadrants::take(_f->db, user, kToday))),
                 (QStringList{"丙", "乙", "甲"}));
        // Not taken for another user or day.
        OfflineQuadrants::prefetch(_f->db, user, kToday);
        // The test doesn't wait for the prefetch here. Whether or not it has finished, u2 must get
        // its own empty result and not the three tasks of u1.
        QCOMPARE(titles(TestWait::await(OfflineQuadrants::take(_f->db, QStringLiteral("u2"), kToday))),
                 QStringList{});
        Json doneToday = taskJson("d", "丁", "completed");
        doneToday["updated_at"] = "2024-03-05T09:00:00";
        TestWait::await(_f->db.cacheTasks({doneToday}));
        // 丁 was completed on 5 March. The answer is prepared for the day before but asked for
        // kToday, so it has to be discarded and the rows read for the right day, where 丁 counts as
        // completed today.
        OfflineQuadrants::prefetch(_f->db, user, kToday.addDays(-1));
        QTRY_VERIFY(OfflineQuadrants::prefetchReady());
        QVERIFY(titles(TestWait::await(OfflineQuadrants::take(_f->db, user, kToday))).contains("丁"));
    }

    // The cards made from the local copy (the database leaves out what no
    // quadrant can show) are the ones the rule makes of every row.
    void offlineCardsFromTheLocalCopyFollowTheSameRule()
    {
        // With no service to reach, the cards have to be made from the rows stored next. The
        // address is changed and the rows are written before the screen starts loading.
        _f->setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        const QList<Json> rows = quadrantRows();
        TestWait::await(_f->db.cacheTasks(std::vector<Json>(rows.begin(), rows.end())));
        TodayScreen *screen = showScreen();
        QCOMPARE(screen->content(), TodayScreen::Content::Cards);
        QVERIFY(screen->fromCache());
        // The expectation is built from every row, including those a database query may leave out
        // early. If the query dropped too much or too little, a card would differ from this list.
        const Json q = TodayLogic::buildQuadrants(rows, kToday);
        for (int i = 0; i < 4; ++i) {
            QStringList expected;
            for (const Task &t : TodayLogic::quadrantTasks(q, taskQuadrant(i).key))
                expected << t.title();
            QCOMPARE(titlesOf(screen->card(i)), expected);
        }
        // Fixed titles are checked as well, because the loop above would also pass if both ways of
        // building the cards made the same mistake.
        QCOMPARE(titlesOf(screen->card(2)), (QStringList{"doneToday", "doneTodayUtc"}));
        // The cards hold the rows without their null columns.
        for (const QList<Task> &list : *screen->quadrants()) {
            for (const Task &task : list) {
                QVERIFY(task.contains("title"));
                // The JSON library's value() uses its default just when a key is missing, not when
                // it is present with null. Leaving null columns out therefore lets readers rely on
                // their defaults. The failing column's name is printed as the message.
                for (const auto &member : task.map().items())
                    QVERIFY2(!member.value().is_null(), member.key().c_str());
            }
        }
    }

    void cardsAndANewTaskFromAQuadrant()
    {
        answerLists();
        Json q = Json::object();
        Json many = Json::array();
        // Twelve tasks are more than the first card can show at the size set below, which the fade
        // test needs. The second card gets two and must show no fade.
        for (int i = 0; i < 12; ++i)
            many.push_back(taskJson(QStringLiteral("u%1").arg(i), QStringLiteral("紧急事项 %1").arg(i + 1)));
        // The two filled quadrants use the two accepted shapes, an object with "tasks" and a bare
        // list. The fourth quadrant is missing from the answer altogether.
        q["important_urgent"] = {{"tasks", many}};
        q["important_not_urgent"] = Json::array({taskJson("n1", "学英语"), taskJson("n2", "做年度计划", "completed")});
        q["unimportant_urgent"] = {{"tasks", Json::array()}};
        _http->on("GET", QStringLiteral("/tasks/quadrants"), ScriptedHttpServer::json(200, quadrantsReply(q)));
        _http->on("POST", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, Json{{"id", "new"}}));
        TodayScreen *screen = showScreen();
        QCOMPARE(screen->content(), TodayScreen::Content::Cards);
        QCOMPARE(titlesOf(screen->card(1)), (QStringList{"学英语", "做年度计划"}));
        QCOMPARE(screen->card(2)->model()->rowCount(), 0);
        QVERIFY(screen->guideTarget(TodayScreen::kTargetAdd) == screen->card(0));
        QCOMPARE(screen->card(0)->property("onboardingTarget").toString(), QStringLiteral("task.add"));

        // The overflowing card fades at its bottom until scrolled to the end.
        _f->resize(600, 760);
        // The fade is awaited because the new size reaches the card's list through layout events.
        // Once it shows, the layout is done and the second card can be checked at once.
        QTRY_VERIFY(screen->card(0)->fadeShown());
        QVERIFY(!screen->card(1)->fadeShown());
        QScrollBar *bar = screen->card(0)->list()->verticalScrollBar();
        // The maximum is read from the scroll bar after the resize, since it depends on the height
        // of the list. At that position nothing is hidden below, so the fade has to go.
        bar->setValue(bar->maximum());
        QVERIFY(!screen->card(0)->fadeShown());
        bar->setValue(0);

        // Empty space in "紧急不重要": a new task with that quadrant's presets.
        QTest::mouseClick(screen->card(2), Qt::LeftButton, {}, QPoint(40, screen->card(2)->height() - 20));
        TaskFormPage *form = nullptr;
        QTRY_VERIFY((form = qobject_cast<TaskFormPage *>(_f->stack->currentPage())));
        // Quadrant 2 is "unimportant_urgent", the card that was clicked. The number has to travel
        // from the card into the form before the user enters anything.
        QCOMPARE(form->values().quadrant, 2);
        form->findChild<FormField *>(QStringLiteral("taskTitle"))->setText(QStringLiteral("回邮件"));
        // Awaiting save() directly ensures that the request has been answered before the recorded
        // writes are read.
        TestWait::await(form->save());
        const Json body = writes().value(0).json();
        // The form sends the quadrant as its two properties and not as a number: index 2 becomes
        // "unimportant" and "urgent". The priority was not touched, so its default goes along.
        QCOMPARE(body["importance"], Json("unimportant"));
        QCOMPARE(body["urgency"], Json("urgent"));
        QCOMPARE(body["priority"], Json("medium"));
    }

    void tick_data()
    {
        QTest::addColumn<bool>("recurring");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("body");
        // A plain task is completed by changing its status. A recurring one is handed to the
        // service's repeat request with an empty body, so the client sends no status for it.
        QTest::newRow("plain") << false << "PUT /tasks/t1" << R"({"status":"completed"})";
        QTest::newRow("recurring") << true << "POST /tasks/t1/repeat" << "";
    }
    void tick()
    {
        QFETCH(bool, recurring);
        QFETCH(QString, request);
        QFETCH(QString, body);
        answerLists();
        Json t = taskJson("t1", "晨跑");
        t["is_recurring"] = recurring;
        _http->on("GET", QStringLiteral("/tasks/quadrants"),
                  ScriptedHttpServer::json(200, quadrantsReply(Json{{"important_urgent", {{"tasks", {t}}}}})));
        // Both writes are answered in either row, so a wrong choice appears as a recorded request
        // and not as an error.
        _http->on("PUT", QStringLiteral("/tasks/t1"), ScriptedHttpServer::json(200, Json{{"id", "t1"}, {"status", "completed"}}));
        _http->on("POST", QStringLiteral("/tasks/t1/repeat"), ScriptedHttpServer::json(200, Json{{"id", "t1"}}));
        TodayScreen *screen = showScreen();
        QuadrantCard *card = screen->card(0);
        QTest::mouseClick(card->list()->viewport(), Qt::LeftButton, {}, card->boxRect(0).center());
        // The second tap follows without waiting, while the first request may still be running,
        // and must not cause another write.
        QTest::mouseClick(card->list()->viewport(), Qt::LeftButton, {}, card->boxRect(0).center());
        // The order of these waits matters: first a write must appear, then all detached work must
        // end, and only then is the count compared, so that a late second write is not missed.
        QTRY_VERIFY(!writes().isEmpty());
        QTRY_VERIFY(detachedRunning() == 0);
        QCOMPARE(writes().size(), 1);
        QCOMPARE(QString::fromLatin1(writes()[0].method) + QLatin1Char(' ') + writes()[0].path, request);
        QCOMPARE(QString::fromUtf8(writes()[0].body), body);
        // Just the plain task has to appear ticked. For a recurring one the next state is up to
        // the service, so nothing is claimed about its box.
        if (!recurring)
            QVERIFY(card->model()->index(0, 0).data(QuadrantTaskModel::CompletedRole).toBool());
    }

    void failurePanelAndRetry()
    {
        answerLists();
        // The local database holds no tasks in this test, so the error can't be covered by stored
        // cards and the failure panel has to appear.
        _http->on("GET", QStringLiteral("/tasks/quadrants"), ScriptedHttpServer::json(500, Json{{"detail", "boom"}}));
        TodayScreen *screen = showScreen();
        QCOMPARE(screen->content(), TodayScreen::Content::Failed);
        for (int width : {600, 1920}) {
            _f->resize(width, width == 600 ? 760 : 1000);
            saveShot(_f->window.get(), QStringLiteral("today_failed_%1").arg(width));
        }
        // Scripting the same path again replaces the earlier answer, so the retry button meets a
        // working service.
        _http->on("GET", QStringLiteral("/tasks/quadrants"),
                  ScriptedHttpServer::json(200, quadrantsReply(Json{{"important_urgent", Json::array({taskJson("a", "甲")})}})));
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("todayRetry")), Qt::LeftButton);
        QTRY_COMPARE(screen->content(), TodayScreen::Content::Cards);
        QCOMPARE(titlesOf(screen->card(0)), QStringList{"甲"});
        // A failed refresh keeps the cards.
        _http->on("GET", QStringLiteral("/tasks/quadrants"), ScriptedHttpServer::json(500, Json{{"detail", "boom"}}));
        // The same error that led to the failure panel at the start must now leave the screen
        // alone, because there are cards to keep. Awaiting the call makes sure that the failed
        // answer has been handled before the state is checked.
        TestWait::await(screen->loadQuadrants());
        QCOMPARE(screen->content(), TodayScreen::Content::Cards);
        QCOMPARE(titlesOf(screen->card(0)), QStringList{"甲"});
    }

    void offlineUsesTheLocalCopy()
    {
        _f->setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        Json cached = taskJson("a", "离线也能看", "pending", "high", "2024-03-06");
        // Importance and urgency are set explicitly, since they decide the card: both together put
        // the task on card 0.
        cached["importance"] = "important";
        cached["urgency"] = "urgent";
        TestWait::await(_f->db.cacheTasks({cached}));
        TodayScreen *screen = showScreen();
        QCOMPARE(screen->content(), TodayScreen::Content::Cards);
        QVERIFY(screen->fromCache());
        QVERIFY(screen->offlineBanner()->isVisible());
        QCOMPARE(titlesOf(screen->card(0)), QStringList{"离线也能看"});
    }

    void offlineWithoutLocalTasksShowsRetry()
    {
        // The counterpart of the test above: the service is just as unreachable, but nothing was
        // stored, so there is nothing to show and the state is Failed instead of Cards.
        _f->setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        TodayScreen *screen = showScreen();
        QCOMPARE(screen->content(), TodayScreen::Content::Failed);
    }

    void pomodoroButtonStaysInside()
    {
        answerLists();
        _http->on("GET", QStringLiteral("/tasks/quadrants"), ScriptedHttpServer::json(200, quadrantsReply(Json::object())));
        TodayScreen *screen = showScreen();
        FloatingButton *button = screen->pomodoroButton();
        QCOMPARE(button->property("onboardingTarget").toString(), QStringLiteral("today.pomodoro"));
        const QPoint centre = button->rect().center();
        QTest::mousePress(button, Qt::LeftButton, {}, centre);
        // The target lies far beyond the top left corner of the window, so the position has to be
        // limited on both axes. The button must then stop exactly at its margin from each edge.
        QTest::mouseMove(button, centre - QPoint(5000, 5000));
        QTest::mouseRelease(button, Qt::LeftButton, {}, centre - QPoint(5000, 5000));
        QVERIFY(screen->rect().contains(button->geometry()));
        QCOMPARE(button->geometry().topLeft(), QPoint(FloatingButton::kMargin, FloatingButton::kMargin));
        // A position that was valid in the larger window may lie outside a smaller one, so
        // resizing has to limit it again. The check is repeated until the resize has been
        // processed.
        _f->resize(500, 400);
        QTRY_VERIFY(screen->rect().contains(button->geometry()));
        _f->resize(1200, 900);
        QVERIFY(screen->rect().contains(button->geometry()));
    }

    void pullReloads_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("reloads");
        // 80 pixels is the smallest pull that reloads; 79 does nothing. The upward drag is longer
        // than that, so the direction has to count and not just the length.
        QTest::newRow("drag down the header 80") << "header" << "drag" << 80 << true;
        QTest::newRow("drag down the header 79") << "header" << "drag" << 79 << false;
        QTest::newRow("drag up the header") << "header" << "drag" << -120 << false;
        // Wheel events reach the page when nothing under the pointer scrolls
        // (a card list at its top ignores them); a synthesized one does not
        // travel up, so the test gives it to the page.
        QTest::newRow("touchpad over the page 160") << "page" << "wheel" << 160 << true;
        // Three steps of 40 pixels are too few, while the four steps of the row above are enough.
        // A touchpad therefore needs a longer way than a drag with the button held.
        QTest::newRow("touchpad over the page 120") << "page" << "wheel" << 120 << false;
    }
    void pullReloads()
    {
        QFETCH(QString, where);
        QFETCH(QString, gesture);
        QFETCH(int, distance);
        QFETCH(bool, reloads);
        answerLists();
        _http->on("GET", QStringLiteral("/tasks/quadrants"),
                  ScriptedHttpServer::json(200, quadrantsReply(Json{{"important_urgent", Json::array({taskJson("a", "甲")})}})));
        TodayScreen *screen = showScreen();
        QCOMPARE(screen->content(), TodayScreen::Content::Cards);
        const auto asked = [this] {
            int n = 0;
            for (const auto &r : _http->requests())
                n += r.path == QStringLiteral("/tasks/quadrants");
            return n;
        };
        // Showing the screen has already asked for the quadrants, so the gesture is judged by the
        // difference from this number.
        const int before = asked();
        // The casts give both branches the common type QWidget *, which the conditional operator
        // needs here.
        QWidget *target = where == QStringLiteral("header") ? static_cast<QWidget *>(screen->greetingLabel())
                                                            : static_cast<QWidget *>(screen);
        const QPoint start(10, 5);
        if (gesture == QStringLiteral("drag")) {
            // The move event carries the whole distance in one step, and the release happens at
            // the same point, so the pull is exactly as long as the row says.
            QTest::mousePress(target, Qt::LeftButton, {}, start);
            QTest::mouseMove(target, start + QPoint(0, distance));
            QTest::mouseRelease(target, Qt::LeftButton, {}, start + QPoint(0, distance));
        } else {
            // A touchpad scroll in steps of 40 pixels, then its end.
            const QPointF global = target->mapToGlobal(QPointF(start));
            // For 160 the loop runs with moved = 0, 40, 80 and 120, which makes four events. The
            // first is marked as the beginning of the scroll and the others as updates, so they
            // form a single gesture.
            for (int moved = 0; moved < distance; moved += 40) {
                QWheelEvent step(QPointF(start), global, QPoint(0, 40), QPoint(0, 40), Qt::NoButton, Qt::NoModifier,
                                 moved == 0 ? Qt::ScrollBegin : Qt::ScrollUpdate, false);
                QApplication::sendEvent(target, &step);
            }
            // The closing event carries no movement. It tells the page that the gesture is over,
            // so its length is final.
            QWheelEvent end(QPointF(start), global, QPoint(), QPoint(), Qt::NoButton, Qt::NoModifier, Qt::ScrollEnd, false);
            QApplication::sendEvent(target, &end);
        }
        if (reloads) {
            // Exactly one more request is expected. The comparison is repeated because the request
            // goes out asynchronously.
            QTRY_COMPARE(asked(), before + 1);
        } else {
            // That nothing was sent can't be waited for directly, so the test lets all detached
            // work end first and then compares the count.
            QVERIFY(QTest::qWaitFor([] { return detachedRunning() == 0; }, 5000));
            QCOMPARE(asked(), before);
        }
        // A reload that was started must finish before cleanup() takes the fixture away.
        QVERIFY(QTest::qWaitFor([] { return detachedRunning() == 0; }, 5000));
    }

    void aiButtonOpensTheSummaries()
    {
        answerLists();
        _http->on("GET", QStringLiteral("/tasks/quadrants"), ScriptedHttpServer::json(200, quadrantsReply(Json::object())));
        TodayScreen *screen = showScreen();
        // The button is found through the guide's target name, which also checks that this target
        // is an actual button. The cast gives null otherwise, and the next line tests that before
        // the click.
        auto *ai = qobject_cast<QAbstractButton *>(screen->guideTarget(TodayScreen::kTargetAi));
        QVERIFY(ai && ai->isEnabled());
        ai->click();
        QTRY_VERIFY(qobject_cast<AISummaryScreen *>(_f->stack->currentPage()));
        // Nothing is asked for on opening.
        for (const auto &r : _http->requests())
            QVERIFY(!r.path.startsWith(QStringLiteral("/ai/")));
    }

    void looks()
    {
        Json person1{{"id", "p1"}, {"user_id", "u1"}, {"name", "张三"}, {"is_active", 1}};
        Json person2{{"id", "p2"}, {"user_id", "u1"}, {"name", "李四"}, {"is_active", 1}};
        // The service answers with no persons below, so the names in the line can only come from
        // these stored rows. They have to be written before the screen is shown.
        TestWait::await(_f->db.cachePersons({person1, person2}));
        Json due = taskJson("d", "和张三李四开项目会", "pending", "high", "2024-03-05");
        due["person_ids"] = {"p1", "p2"};
        _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, list({due})));
        _http->on("GET", QStringLiteral("/transactions/"), ScriptedHttpServer::json(200, Json::array()));
        _http->on("GET", QStringLiteral("/persons/"), ScriptedHttpServer::json(200, Json{{"items", Json::array()}}));
        Json q = Json::object();
        Json many = Json::array();
        // Nine long titles plus the project meeting make the first card overflow and cut its
        // texts, so the pictures show both effects.
        for (int i = 0; i < 9; ++i)
            many.push_back(taskJson(QStringLiteral("u%1").arg(i), QStringLiteral("紧急事项第 %1 件，标题比较长需要省略显示").arg(i + 1)));
        many.push_back(due);
        q["important_urgent"] = {{"tasks", many}};
        q["important_not_urgent"] = Json::array({taskJson("n1", "学英语"), taskJson("n2", "做年度计划", "completed")});
        q["unimportant_urgent"] = {{"tasks", {taskJson("x", "帮同事取快递")}}};
        q["unimportant_not_urgent"] = {{"tasks", {taskJson("y", "整理旧照片")}}};
        _http->on("GET", QStringLiteral("/tasks/quadrants"), ScriptedHttpServer::json(200, quadrantsReply(q)));
        TodayScreen *screen = showScreen();
        // The line appears once the tasks of the day and the names are both known, which may be
        // after showScreen() has returned.
        QTRY_VERIFY(screen->personsLine()->isVisible());
        QCOMPARE(screen->personsLine()->accessibleName(), QStringLiteral("今天和这 2 个人有关：张三、李四"));
        // This greeting covers 06:00 to 11:59, so the test depends on the fixture giving the
        // screen a time in the morning.
        QCOMPARE(screen->greetingLabel()->text(), QStringLiteral("早上好"));
        for (int width : {600, 1920}) {
            _f->resize(width, width == 600 ? 900 : 1000);
            QVERIFY(saveShot(_f->window.get(), QStringLiteral("today_%1").arg(width)));
        }
    }

    void isTheFirstTabOfTheMainScreen()
    {
        // The main screen is reached through the whole context and not just the services; position
        // 0 has to hold the today screen itself and not a wrapper around it.
        auto *main = _f->push(new MainScreen(_f->context), QStringLiteral("/home"));
        QVERIFY(qobject_cast<TodayScreen *>(main->tabScreen(0)));
    }

    void addedTaskLandsInItsQuadrantOnTheService()
    {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const Features::SignedIn user = Features::signUp(server.baseUrl(), QStringLiteral("today_user"));
        _f->setBaseUrl(server.baseUrl());
        _f->signIn(user.token, user.userId);
        TodayScreen *screen = showScreen();
        // A new user has no tasks, yet the screen shows its cards: an empty answer from the
        // service is a valid result, unlike being offline with nothing stored.
        QCOMPARE(screen->content(), TodayScreen::Content::Cards);
        QCOMPARE(screen->card(0)->model()->rowCount(), 0);

        // The click lands near the bottom of an empty card, where no task can catch it, so it
        // opens the form with the presets of quadrant 0.
        QTest::mouseClick(screen->card(0), Qt::LeftButton, {}, QPoint(40, screen->card(0)->height() - 20));
        TaskFormPage *form = nullptr;
        QTRY_VERIFY((form = qobject_cast<TaskFormPage *>(_f->stack->currentPage())));
        form->findChild<FormField *>(QStringLiteral("taskTitle"))->setText(QStringLiteral("修复线上故障"));
        TestWait::await(form->save());
        QTRY_VERIFY(_f->stack->currentPage() == screen);
        // The card is filled asynchronously after the form has closed, hence the repeated
        // comparison. The next check makes sure that the task did not also land in the
        // neighbouring quadrant.
        QTRY_COMPARE(titlesOf(screen->card(0)), QStringList{"修复线上故障"});
        QCOMPARE(screen->card(1)->model()->rowCount(), 0);
        // The task provider behind the full list must know the task too, not just the card.
        QCOMPARE(_f->taskProvider.tasks().value(0).title(), QStringLiteral("修复线上故障"));
    }
};

// The .moc include has to follow the class, because the generated code refers to its full
// definition.
QTEST_MAIN(TstTodayScreen)
#include "tst_today_screen.moc"
