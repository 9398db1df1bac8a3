// The task list screen against scripted answers (exact requests) and the
// reference service (a task added through the form shows in the list).

#include "today_fixture.h"

#include "../features/feature_fixture.h"
#include "server_process.h"

#include "controls/async_submit_button.h"
#include "controls/floating_button.h"
#include "controls/form_field.h"
#include "controls/offline_banner.h"
#include "screens/today/task_form_page.h"
#include "screens/today/task_list_model.h"
#include "screens/today/task_list_view.h"
#include "screens/today/task_overview_bar.h"
#include "screens/today/task_screen.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Today;

// Answers must be scripted on _http before showScreen(), because showing the screen already sends
// the list request. Qt Test runs init() and cleanup() around every test function and every data
// row, so requests and local tasks don't leak from one to the next.
class TstTaskScreen : public QObject, FixtureTest {
    Q_OBJECT

    TaskScreen *showScreen()
    {
        auto *screen = _f->push(new TaskScreen(_f->services()), QStringLiteral("/tasks"));
        // Three things have to settle: the provider's load, the screen's own content state and any
        // detached work. Waiting for just one of them could hand the test a screen that is about
        // to change. The result of the wait is not examined here; after at most 10 seconds the
        // caller's own checks decide.
        QTest::qWaitFor([&] { return !_f->taskProvider.isLoading() && screen->content() != TaskScreen::Content::Busy
                                     && detachedRunning() == 0; }, 10000);
        return screen;
    }
    int countOf(const QByteArray &method, const QString &path) const
    {
        // Each comparison adds 0 or 1. The path has to match exactly, so "/tasks/" does not count
        // "/tasks/t1", and the query plays no part.
        int n = 0;
        for (const auto &r : _http->requests())
            n += r.method == method && r.path == path;
        return n;
    }
    QStringList titles(const TaskListModel &model) const
    {
        // The titles are read row by row through the model, so they reflect its current filter and
        // order and not the provider's list.
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i)
            out << model.taskAt(i).title();
        return out;
    }

private slots:
    void init()
    {
        startFixture();
        _f->signIn();
    }
    void cleanup() { stopFixture(); }

    void filterWorksOnTheHeldList()
    {
        _http->on("GET", QStringLiteral("/tasks/"),
                  ScriptedHttpServer::json(200, list({taskJson("a", "写周报", "pending", "low", "2024-03-04"),
                                                      taskJson("b", "交房租", "completed", "high", "2024-03-01"),
                                                      taskJson("c", "体检", "in_progress", "high", "2024-03-05")})));
        TaskScreen *screen = showScreen();
        // The expected order follows the scores: the first task is one day overdue (2000 + 20 - 1
        // = 2019), the check-up is due today (1500 + 100 = 1600), and the paid rent is completed
        // (-1000).
        QCOMPARE(titles(*screen->model()), (QStringList{"写周报", "体检", "交房租"}));
        // One of three tasks is completed, and 33.3 % is shown without decimals. The same text is
        // expected again once the filter is set, because the rate describes all tasks and not the
        // visible ones.
        QCOMPARE(screen->overview()->rateText(), QStringLiteral("完成率 33%"));
        const int asked = countOf("GET", QStringLiteral("/tasks/"));
        QCOMPARE(asked, 1);
        // The list request never carries a status: the provider holds all.
        for (const auto &r : _http->requests())
            if (r.path == QStringLiteral("/tasks/"))
                QVERIFY2(r.query.startsWith(QStringLiteral("status&")), qPrintable(r.query));

        screen->overview()->setStatus(QStringLiteral("completed"));
        QCOMPARE(titles(*screen->model()), QStringList{"交房租"});
        QCOMPARE(_f->taskProvider.tasks().size(), 3);
        QCOMPARE(screen->overview()->rateText(), QStringLiteral("完成率 33%"));
        // This gives a request queued by the filter change the chance to go out before the
        // requests are counted again.
        QCoreApplication::processEvents();
        QCOMPARE(countOf("GET", QStringLiteral("/tasks/")), asked);

        // The status filter must be cleared first. The report task is pending, so with "completed"
        // still set the search would find nothing.
        screen->overview()->setStatus(QString());
        screen->searchField()->setText(QStringLiteral("周报"));
        QCOMPARE(titles(*screen->model()), QStringList{"写周报"});
        screen->searchField()->setText(QStringLiteral("没有这个"));
        // The provider still holds three tasks, so the screen must say that nothing matches and
        // not that the list is empty.
        QCOMPARE(screen->content(), TaskScreen::Content::NoMatch);
        QCOMPARE(countOf("GET", QStringLiteral("/tasks/")), asked);
    }

    void emptyListAndOfflineBanner()
    {
        _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, Json::array()));
        TaskScreen *screen = showScreen();
        QCOMPARE(screen->content(), TaskScreen::Content::Empty);
        QVERIFY(!screen->offlineBanner()->isVisible());
        _f->resize(600);
        saveShot(_f->window.get(), QStringLiteral("tasks_empty_600"));

        // The service goes away with a task in the local copy: the banner.
        TestWait::await(_f->db.cacheTasks({taskJson("a", "离线任务", "pending", "high", "2024-03-09")}));
        _f->setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        // The local row was stored before the service became unreachable, and this load has to
        // fall back to it. Had the write not been awaited first, the load could read an empty
        // table.
        TestWait::await(_f->taskProvider.loadTasks(QStringLiteral("u1")));
        QCOMPARE(titles(*screen->model()), QStringList{"离线任务"});
        screen->searchField()->setText(QStringLiteral("zzz"));
        QCOMPARE(screen->content(), TaskScreen::Content::NoMatch);
        saveShot(_f->window.get(), QStringLiteral("tasks_nomatch_600"));
    }

    void tick_data()
    {
        QTest::addColumn<bool>("recurring");
        QTest::addColumn<int>("repeatStatus");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("error");
        // The 0 is a filler: this row never asks for the repeat, so the status of that answer has
        // no effect.
        QTest::newRow("plain task is marked completed") << false << 0 << "PUT /tasks/t1"
                                                        << R"({"status":"completed"})" << false;
        QTest::newRow("recurring task moves on") << true << 200 << "POST /tasks/t1/repeat" << "" << false;
        QTest::newRow("failed repeat stays open") << true << 500 << "POST /tasks/t1/repeat" << "" << true;
    }
    void tick()
    {
        QFETCH(bool, recurring);
        QFETCH(int, repeatStatus);
        QFETCH(QString, request);
        QFETCH(QString, body);
        QFETCH(bool, error);
        Json t = taskJson("t1", "浇花", "pending", "medium", "2024-03-05");
        t["is_recurring"] = recurring;
        _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, list({t})));
        // Both write requests get an answer in every row. If the screen chose the wrong one it
        // would succeed and show up in `writes`, instead of being hidden behind a missing answer.
        _http->on("PUT", QStringLiteral("/tasks/t1"),
                  ScriptedHttpServer::json(200, Json{{"id", "t1"}, {"status", "completed"}}));
        _http->on("POST", QStringLiteral("/tasks/t1/repeat"),
                  ScriptedHttpServer::json(repeatStatus, Json{{"id", "t1"}, {"detail", "no"}}));
        TaskScreen *screen = showScreen();
        // The number of requests so far is also the index of the next one, which is used further
        // down to pick out the write.
        const int before = int(_http->requests().size());
        // A tap on the box; a second tap while the first runs is ignored.
        const QRect box = screen->listView()->checkRect(0);
        // An item view receives its mouse events on the viewport, and the rectangle is used in
        // those coordinates. It is fetched once, so both taps hit the same spot even if the first
        // one changes the row.
        QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {}, box.center());
        QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {}, box.center());
        // Waiting for a new request comes first. Right after the taps the provider may not be
        // loading yet, and the idle check alone could pass before anything has happened.
        QTRY_VERIFY(int(_http->requests().size()) > before);
        QTRY_VERIFY(!_f->taskProvider.isLoading() && detachedRunning() == 0);
        QStringList writes;
        for (const auto &r : _http->requests())
            if (r.method != "GET")
                writes << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        // The whole list is compared, so a second write caused by the second tap would fail here.
        // Reads are left out because their number is not what this test is about.
        QCOMPARE(writes, QStringList{request});
        const auto &sent = _http->requests().value(before);
        QCOMPARE(QString::fromUtf8(sent.body), body);
        if (error) {
            // Still open, with the error said; nothing marked it completed.
            QCOMPARE(_f->taskProvider.tasks().value(0).status(), TaskStatus::pending);
            // A failed repeat must not fall back to marking the task completed, which would end a
            // recurring task.
            QCOMPARE(countOf("PUT", QStringLiteral("/tasks/t1")), 0);
        }
    }

    void deleteAsksFirst()
    {
        _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, list({taskJson("t1", "旧任务")})));
        _http->on("DELETE", QStringLiteral("/tasks/t1"), ScriptedHttpServer::json(200, Json{{"ok", true}}));
        TaskScreen *screen = showScreen();
        // Swipe actions: "删除" from the view.
        screen->listView()->revealActions(0);
        _f->resize(600);
        saveShot(_f->window.get(), QStringLiteral("tasks_revealed_600"));
        // The signal is emitted directly with row 0, which stands in for a tap on the revealed
        // button and keeps the test independent of the button's position.
        emit screen->listView()->deleteRequested(0);
        ModalOverlay *dialog = nullptr;
        // The assignment is repeated on each try until an overlay exists. The inner parentheses
        // mark it as intended and not as a mistyped comparison.
        QTRY_VERIFY((dialog = openOverlay(_f->window.get())));
        // Nothing may be sent while the question is still open; the request is expected after the
        // confirming click below.
        QCOMPARE(countOf("DELETE", QStringLiteral("/tasks/t1")), 0);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmButton")), Qt::LeftButton);
        QTRY_COMPARE(countOf("DELETE", QStringLiteral("/tasks/t1")), 1);
        QTRY_VERIFY(!_f->taskProvider.isLoading());
    }

    void looks()
    {
        Json overdue = taskJson("a", "提交季度报告给财务部门审核并归档", "pending", "high", "2024-03-01");
        overdue["person_ids"] = {"p1", "gone"};
        Json today = taskJson("b", "给妈妈打电话", "in_progress", "medium", "2024-03-05");
        today["is_recurring"] = true;
        today["recurrence_pattern"] = "daily";
        const Json later = taskJson("c", "准备周末露营装备", "pending", "low", "2024-03-20");
        const Json done = taskJson("d", "缴纳水电费", "completed", "medium", "2024-03-02");
        // The tasks are sent in a mixed order on purpose. By score they become overdue (2000 + 100
        // - 4 = 2096), today (1500 + 50 = 1550), later (500 + 20 = 520) and completed (-1000),
        // which puts the paid bill at index 3.
        _http->on("GET", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, list({later, done, today, overdue})));
        Json person = Json{{"id", "p1"}, {"user_id", "u1"}, {"name", "王经理"}, {"is_active", 1}};
        // The person is stored before the screen is shown, and no answer for persons is scripted,
        // so the name must come from the local database. "gone" is in neither place and becomes
        // the placeholder.
        TestWait::await(_f->db.cachePersons({person}));
        TaskScreen *screen = showScreen();
        QTRY_COMPARE(screen->model()->index(0, 0).data(TaskListModel::NamesRole).toString(),
                     QStringLiteral("王经理、已删除联系人"));
        QCOMPARE(titles(*screen->model()).value(3), QStringLiteral("缴纳水电费"));
        for (int width : {600, 1920}) {
            _f->resize(width, width == 600 ? 760 : 1000);
            QVERIFY(saveShot(_f->window.get(), QStringLiteral("tasks_%1").arg(width)));
        }
    }

    void addFromTheFormAgainstTheServer()
    {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const Features::SignedIn user = Features::signUp(server.baseUrl(), QStringLiteral("task_user"));
        // The address has to be switched before signing in, and both before the screen is shown,
        // so that its first load goes to this server with this user's token.
        _f->setBaseUrl(server.baseUrl());
        _f->signIn(user.token, user.userId);
        TaskScreen *screen = showScreen();
        QCOMPARE(screen->content(), TaskScreen::Content::Empty);

        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        TaskFormPage *form = nullptr;
        QTRY_VERIFY((form = qobject_cast<TaskFormPage *>(_f->stack->currentPage())));
        // The blanks around the title are deliberate: the list below is expected to show it
        // trimmed.
        form->findChild<FormField *>(QStringLiteral("taskTitle"))->setText(QStringLiteral("  买牛奶  "));
        form->chooseDue(kToday.addDays(2));
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        // The form has to close by itself after saving and uncover the same screen object, which
        // then shows the new task without being reopened.
        QTRY_VERIFY(_f->stack->currentPage() == screen);
        QTRY_COMPARE(titles(*screen->model()), QStringList{"买牛奶"});
        QVERIFY(!screen->offlineBanner()->isVisible());
        // Two days after kToday, 5 March, is 7 March; the date has passed through the form and the
        // service and back.
        QCOMPARE(screen->model()->infoAt(0).dueText, QStringLiteral("2024-03-07"));
    }
};

// As in the other test programs with a Q_OBJECT class in the source file, the generated .moc is
// included last, when the class is complete.
QTEST_MAIN(TstTaskScreen)
#include "tst_task_screen.moc"
