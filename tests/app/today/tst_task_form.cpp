// The task form: its rules as tables, and the page's requests against
// scripted answers (create body in key order, cleared values as nulls,
// the lunar preview's query and ordering, refused input).

#include "today_fixture.h"

#include "controls/async_submit_button.h"
#include "controls/form_field.h"
#include "screens/today/task_form_logic.h"
#include "screens/today/task_form_page.h"

#include <QPlainTextEdit>
#include <QUrlQuery>

using namespace Today;
using namespace TaskFormLogic;

namespace {

// Checks the task form at two levels. The table tests call the rules directly: values come from
// forNew or fromTask, are changed, and go through check or toFields without a page being opened.
// The page tests push a TaskFormPage, drive it through its fields and methods, and compare what
// the scripted server recorded. Answers are registered before the form asks for them, and some are
// delayed to make requests overlap. The fixed test day lets dates in request bodies be compared as
// literals. opt() turns a null pointer into no value, so a table can tell that from an empty
// string.
std::optional<QString> opt(const char *text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

} // namespace

// Shares one openForm() among the page tests. Arguments without a task open a form that saves with
// POST; a stored task opens one that saves with PUT to that task's id.
class TstTaskForm : public QObject, FixtureTest {
    Q_OBJECT

    TaskFormPage *openForm(TaskFormArgs args)
    {
        auto *page = new TaskFormPage(_f->services(), std::move(args));
        _f->push(page, QStringLiteral("/task"));
        return page;
    }

private slots:
    void init()
    {
        startFixture();
        // The page tests need the account signed in: the lunar test expects its bearer token on
        // the first request.
        _f->signIn();
    }
    void cleanup() { stopFixture(); }

    void presets_data()
    {
        QTest::addColumn<std::optional<QString>>("importance");
        QTest::addColumn<std::optional<QString>>("priority");
        QTest::addColumn<std::optional<QString>>("urgency");
        QTest::addColumn<int>("quadrant");
        // The quadrants are numbered with importance first: 0 and 1 are important, 2 and 3 are
        // not, and the even ones are urgent.
        QTest::newRow("quadrant 0") << opt("important") << opt("high") << opt("urgent") << 0;
        QTest::newRow("quadrant 1") << opt("important") << opt("medium") << opt("not_urgent") << 1;
        QTest::newRow("quadrant 2") << opt("unimportant") << opt("medium") << opt("urgent") << 2;
        QTest::newRow("quadrant 3") << opt("unimportant") << opt("low") << opt("not_urgent") << 3;
        // High priority counts as quadrant 0 when neither importance nor urgency is given, while
        // nothing at all falls to 3.
        QTest::newRow("high priority alone") << opt(nullptr) << opt("high") << opt(nullptr) << 0;
        QTest::newRow("nothing") << opt(nullptr) << opt(nullptr) << opt(nullptr) << 3;
    }
    void presets()
    {
        QFETCH(std::optional<QString>, importance);
        QFETCH(std::optional<QString>, priority);
        QFETCH(std::optional<QString>, urgency);
        QFETCH(int, quadrant);
        // The preset is filled in the order importance, priority, urgency. All three have the same
        // type, so swapped values would still compile.
        const Values v = forNew({importance, priority, urgency}, kToday);
        QCOMPARE(v.quadrant, quadrant);
        QCOMPARE(v.start, kToday);
        QCOMPARE(v.due, kToday);
    }

    void readBack_data()
    {
        QTest::addColumn<Json>("task");
        QTest::addColumn<QString>("repeatText");
        QTest::addColumn<int>("quadrant");
        QTest::addColumn<QString>("reminder");
        QTest::addColumn<QStringList>("persons");
        // The stored interval of 2 is not multiplied in: the row reads as every 7 days, not 14.
        // With no urgency stored, an important task lands in quadrant 1.
        QTest::newRow("weekly reads as every 7 days")
            << Json{{"recurrence_pattern", "weekly"}, {"recurrence_interval", 2}, {"is_recurring", true},
                    {"importance", "important"}}
            << "每7日" << 1 << "" << QStringList{};
        // An interval that is not a number reads as 1 instead of making the task unreadable.
        QTest::newRow("monthly, bad interval")
            << Json{{"recurrence_pattern", "monthly"}, {"recurrence_interval", "x"}, {"urgency", "urgent"},
                    {"importance", "important"}}
            << "每1月" << 0 << "" << QStringList{};
        // A task that has only person_id still gets a list of persons, with that one id in it.
        QTest::newRow("time reminder, person_id only")
            << Json{{"reminder", {{"type", "time"}, {"time", "07:30"}}}, {"person_id", "p9"},
                    {"importance", "unimportant"}, {"urgency", "urgent"}}
            << "不重复" << 2 << "07:30" << QStringList{"p9"};
        // Yearly together with a lunar date reads as an anniversary, not as a plain yearly repeat.
        QTest::newRow("lunar anniversary")
            << Json{{"recurrence_pattern", "yearly"}, {"calendar_type", "lunar"}, {"lunar_month", 1},
                    {"lunar_day", 1}, {"person_ids", {"a", "b"}}, {"importance", "unimportant"}}
            << "纪念日（每年）" << 3 << "" << QStringList{"a", "b"};
    }
    void readBack()
    {
        QFETCH(Json, task);
        QFETCH(QString, repeatText);
        QFETCH(int, quadrant);
        QFETCH(QString, reminder);
        QFETCH(QStringList, persons);
        // The rows leave out id and title, which play no part in what is compared, so they are
        // added to a copy here.
        Json t = task;
        t["id"] = "t1";
        t["title"] = "T";
        const Values v = fromTask(Task(t), kToday);
        TaskRepeat shown = v.repeat;
        // The interval is kept as typed text beside the repeat, so it has to be parsed and put in
        // before the repeat can be worded.
        shown.interval = parseRepeatInterval(v.intervalText);
        QCOMPARE(taskRepeatText(shown), repeatText);
        QCOMPARE(v.quadrant, quadrant);
        // An empty reminder column means that the reminder is off; the time is then not compared.
        QCOMPARE(v.reminderOn, !reminder.isEmpty());
        if (!reminder.isEmpty())
            QCOMPARE(v.reminderTime, reminder);
        QCOMPARE(v.persons, persons);
        QCOMPARE(v.start, kToday); // absent dates read as today
        // Saved back, a weekly task is daily every 7 days.
        const TaskFields f = toFields(v, true);
        // The stored weekly pattern with interval 2 therefore becomes daily with 7 once the form
        // is saved. The other rows are not checked after saving back.
        if (task.value("recurrence_pattern", "") == "weekly") {
            QCOMPARE(f.recurrencePattern, std::optional<QString>(QStringLiteral("daily")));
            QCOMPARE(f.recurrenceInterval, std::optional<int>(7));
        }
    }

    void interval_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("saved");
        // Whatever is not a positive whole number is saved as 1, so a repeat never gets an
        // interval of zero or less from these inputs. Spaces around a number are ignored, as the
        // last row shows.
        QTest::newRow("0") << "0" << 1;
        QTest::newRow("x") << "x" << 1;
        QTest::newRow("-3") << "-3" << 1;
        QTest::newRow(" 3 ") << " 3 " << 3;
    }
    void interval()
    {
        QFETCH(QString, typed);
        QFETCH(int, saved);
        Values v = forNew({}, kToday);
        v.title = QStringLiteral("T");
        v.repeat.kind = TaskRepeatKind::daily;
        v.intervalText = typed;
        QCOMPARE(toFields(v, false).recurrenceInterval, std::optional<int>(saved));
    }

    void checks_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("descriptionLength");
        QTest::addColumn<QString>("budget");
        QTest::addColumn<bool>("solarMemorialWithoutDate");
        QTest::addColumn<QString>("message");
        QTest::newRow("fine") << "买菜" << 10 << "12.5" << false << "";
        QTest::newRow("blank title") << "   " << 0 << "" << false << "请输入标题";
        // This title is 202 characters long with its two spaces and passes, because the limit is
        // applied after trimming; the next row has 201 real characters and fails.
        QTest::newRow("title of 200 after trimming") << QString(" %1 ").arg(QString(200, u'字')) << 0 << "" << false << "";
        QTest::newRow("title of 201") << QString(201, u'字') << 0 << "" << false << "标题不能超过 200 个字";
        QTest::newRow("description of 5001") << "T" << 5001 << "" << false << "描述不能超过 5000 个字";
        QTest::newRow("budget not a number") << "T" << 0 << "十块" << false << "请输入不小于 0 的金额";
        QTest::newRow("budget negative") << "T" << 0 << "-1" << false << "请输入不小于 0 的金额";
        QTest::newRow("budget infinite") << "T" << 0 << "inf" << false << "请输入不小于 0 的金额";
        QTest::newRow("budget nan") << "T" << 0 << "nan" << false << "请输入不小于 0 的金额";
        QTest::newRow("solar anniversary without date") << "T" << 0 << "" << true << "请选择纪念日日期";
    }
    void checks()
    {
        QFETCH(QString, title);
        QFETCH(int, descriptionLength);
        QFETCH(QString, budget);
        QFETCH(bool, solarMemorialWithoutDate);
        QFETCH(QString, message);
        Values v = forNew({}, kToday);
        v.title = title;
        v.description = QString(descriptionLength, u'x');
        v.budgetText = budget;
        // Only the kind is changed. The anniversary's own date stays unset, and the start and due
        // dates of today do not stand in for it.
        if (solarMemorialWithoutDate)
            v.repeat.kind = TaskRepeatKind::memorial;
        const std::optional<Problem> problem = check(v);
        // No problem compares as an empty string, so an empty message column means that the values
        // are accepted.
        QCOMPARE(problem ? problem->message : QString(), message);
    }

    void datesMoveEachOther()
    {
        Values v = forNew({}, kToday);
        // Both dates begin on 5 March. A due date of 2 March pulls the start back to it, and a
        // start of 10 March then pushes the due date forward, so the start never lies after the
        // due date here.
        setDue(v, kToday.addDays(-3));
        QCOMPARE(v.start, kToday.addDays(-3));
        setStart(v, kToday.addDays(5));
        QCOMPARE(v.due, kToday.addDays(5));
        // The pickers hold today and the current value, far past 2030.
        const auto [first, last] = taskDateRange(QDate(2031, 6, 1), QDate(2019, 2, 3));
        QCOMPARE(first, QDate(2019, 2, 3));
        QVERIFY(last >= QDate(2041, 6, 1));
        // The lower end reaches back to the current value of 1990, so an old anniversary can still
        // be shown in its picker.
        const auto [from, to] = anniversaryRange(kToday, QDate(1990, 5, 1));
        QCOMPARE(from, QDate(1990, 5, 1));
        QCOMPARE(to, QDate(2100, 1, 1));
    }

    void newTaskFromQuadrantZero()
    {
        _http->on("POST", QStringLiteral("/tasks/"),
                  ScriptedHttpServer::json(200, Json{{"id", "new1"}, {"title", "开会"}}));
        TaskFormPage *form = openForm({std::nullopt, {opt("important"), opt("high"), opt("urgent")}});
        // The spaces around the title must be gone in the request below.
        form->findChild<FormField *>(QStringLiteral("taskTitle"))->setText(QStringLiteral(" 开会 "));
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        // The click only starts the save, so the request has to be waited for.
        QTRY_COMPARE(writes().size(), 1);
        // Every key in order; the client's id for the new record comes last.
        Json sent = writes().value(0).json();
        // The client makes this id itself, so its value cannot be written down here. Only its
        // presence and type are checked, and it is taken out before the rest is compared.
        QVERIFY(sent.contains("id") && sent["id"].is_string());
        sent.erase("id");
        // Comparing the dumped text makes the order of the keys count as well as their values.
        QCOMPARE(QString::fromStdString(dumpJson(sent)),
                 QStringLiteral(R"({"title":"开会","description":null,"status":"pending","priority":"high",)"
                                R"("importance":"important","urgency":"urgent","person_id":null,"person_ids":[],)"
                                R"("budget_amount":null,"start_date":"2024-03-05","end_date":"2024-03-05",)"
                                R"("start_time":null,"end_time":null,"is_all_day":true,"reminder":null,)"
                                R"("is_recurring":false,"recurrence_pattern":null,"recurrence_interval":1,)"
                                R"("calendar_type":"solar","lunar_month":null,"lunar_day":null,"notes":null})"));
        QTRY_VERIFY(form->saved());
        // The provider's list holds the record under the id from the service's answer.
        QCOMPARE(_f->taskProvider.tasks().value(0).id(), QStringLiteral("new1"));
    }

    void savingTwiceSendsOnce()
    {
        // The answer is held back, so the form is still waiting for it when the second save() is
        // made.
        _http->on("POST", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, Json{{"id", "n"}}, 200));
        TaskFormPage *form = openForm({});
        form->findChild<FormField *>(QStringLiteral("taskTitle"))->setText(QStringLiteral("一次"));
        auto first = form->save();
        // No event loop turn lies between the two calls, so a guard set only when the answer
        // arrives would come too late.
        auto second = form->save();
        QTRY_VERIFY(form->saved());
        QCOMPARE(writes().size(), 1);
    }

    void refusedInputSendsNothing()
    {
        TaskFormPage *form = openForm({});
        auto *title = form->findChild<FormField *>(QStringLiteral("taskTitle"));
        auto *budget = form->findChild<FormField *>(QStringLiteral("taskBudget"));
        title->setText(QStringLiteral("   "));
        // Waiting for save() to end makes sure that the error is set before it is read.
        TestWait::await(form->save());
        QCOMPARE(title->error(), QStringLiteral("请输入标题"));
        title->setText(QStringLiteral("买书"));
        // The title is valid by now, so this attempt can only be refused for the budget.
        budget->setText(QStringLiteral("-5"));
        TestWait::await(form->save());
        QCOMPARE(budget->error(), QStringLiteral("请输入不小于 0 的金额"));
        // One check covers both attempts, since the server keeps its list for the whole test
        // function.
        QVERIFY(writes().isEmpty());
        QVERIFY(!form->saved());
    }

    void editSendsNullsForWhatWasCleared()
    {
        Json stored = taskJson("t1", "年检");
        // The task starts out with a value for everything that is cleared below, so a null in the
        // request shows a change and not a field that was empty all along.
        stored["reminder"] = {{"type", "time"}, {"time", "08:00"}, {"date", "2024-03-05"}};
        stored["person_ids"] = {"p1", "p2"};
        stored["person_id"] = "p1";
        stored["budget_amount"] = 300;
        stored["description"] = "带上证件";
        stored["is_recurring"] = true;
        stored["recurrence_pattern"] = "monthly";
        stored["recurrence_interval"] = 12;
        _http->on("PUT", QStringLiteral("/tasks/t1"), ScriptedHttpServer::json(200, Json{{"id", "t1"}}));
        TaskFormPage *form = openForm({Task(stored), {}});
        QCOMPARE(form->values().reminderOn, true);
        form->chooseReminder(false);
        form->chooseRepeat(TaskRepeatKind::none);
        form->removePerson(QStringLiteral("p1"));
        // Removing the main person makes the next one in the list the main person; once p2 goes
        // too, nobody is left.
        QCOMPARE(form->values().mainPerson, QStringLiteral("p2"));
        form->removePerson(QStringLiteral("p2"));
        form->findChild<FormField *>(QStringLiteral("taskBudget"))->setText(QString());
        form->findChild<QPlainTextEdit *>(QStringLiteral("taskDescription"))->setPlainText(QString());
        TestWait::await(form->save());
        QCOMPARE(writes().size(), 1);
        const Json body = writes().value(0).json();
        // Notes and the lunar fields were not stored at all, yet they are sent as null like the
        // cleared ones.
        for (const char *key : {"reminder", "recurrence_pattern", "budget_amount", "description", "notes",
                                "person_id", "lunar_month", "lunar_day"}) {
            // The key has to be present, because leaving it out would not say that the value was
            // cleared. contains() comes first since [] on a const Json must not be used with a
            // missing key.
            QVERIFY2(body.contains(key) && body[key].is_null(), key);
        }
        QCOMPARE(body["person_ids"], Json::array());
        QCOMPARE(body["is_recurring"], Json(false));
        QCOMPARE(body["is_all_day"], Json(true));
        // An edit without a repeat leaves the interval out altogether, unlike a new task, which
        // sends 1.
        QVERIFY(!body.contains("recurrence_interval"));
    }

    void lunarAnniversaryAndPreview()
    {
        // The first answer comes late: only the latest one counts.
        _http->on("GET", QStringLiteral("/tasks/lunar-to-solar"), [](const ScriptedHttpServer::Request &r) {
            // The day picks the answer: 15 succeeds after a delay, 16 succeeds at once and 30 is
            // refused with a 400. The delay makes the answer for 15 arrive after the one for 16.
            const QUrlQuery q(r.query);
            const int day = q.queryItemValue(QStringLiteral("day")).toInt();
            if (day == 30)
                return ScriptedHttpServer::json(400, Json{{"detail", "该月没有三十日"}});
            const Json reply{{"solar_date", day == 15 ? "2024-09-17" : "2024-09-18"}};
            return ScriptedHttpServer::json(200, reply, day == 15 ? 300 : 0);
        });
        _http->on("POST", QStringLiteral("/tasks/"), ScriptedHttpServer::json(200, Json{{"id", "m1"}}));
        TaskFormPage *form = openForm({});
        form->findChild<FormField *>(QStringLiteral("taskTitle"))->setText(QStringLiteral("中秋"));
        form->chooseRepeat(TaskRepeatKind::memorial);
        form->chooseLunar(true);          // asks for 8/15 (slow)
        form->chooseLunarDate(8, 16);     // asks for 8/16 (fast)
        QTRY_COMPARE(form->solarPreview(), QStringLiteral("2024-09-18"));
        // Waits until the late answer for day 15 has been dealt with. Without this, the next
        // comparison could pass simply because that answer had not arrived yet.
        QTRY_VERIFY(detachedRunning() == 0);
        QCOMPARE(form->solarPreview(), QStringLiteral("2024-09-18"));
        // The first request shows the defaults: the year of the test day and the 15th of the
        // eighth month.
        QCOMPARE(_http->requests().value(0).query, QStringLiteral("year=2024&month=8&day=15"));
        QCOMPARE(_http->requests().value(0).header("authorization"), QByteArray("Bearer tok"));
        _f->resize(600, 1100);
        saveShot(_f->window.get(), QStringLiteral("form_lunar_600"));

        // A date the conversion refuses clears the preview.
        form->chooseLunarDate(8, 30);
        QTRY_COMPARE(form->solarPreview(), QString());
        // With no solar date to show, the preview goes back to its hint instead of keeping the
        // date of the last good answer.
        QCOMPARE(form->previewText(), QStringLiteral("选择农历月日后自动换算公历"));
        // The slow answer is accepted this time because no newer request follows it. This is also
        // the date that gets saved below.
        form->chooseLunarDate(8, 15);
        QTRY_COMPARE(form->solarPreview(), QStringLiteral("2024-09-17"));

        TestWait::await(form->save());
        QCOMPARE(writes().size(), 1);
        const Json body = writes().value(0).json();
        QCOMPARE(body["calendar_type"], Json("lunar"));
        QCOMPARE(body["lunar_month"], Json(8));
        QCOMPARE(body["lunar_day"], Json(15));
        // An anniversary has no pattern of its own in the request: it goes out as yearly with
        // interval 1, and the calendar type and lunar fields carry the rest.
        QCOMPARE(body["recurrence_pattern"], Json("yearly"));
        QCOMPARE(body["recurrence_interval"], Json(1));
        // The previewed solar date is for display only; the lunar month and day are what is saved,
        // so both solar dates are null.
        QVERIFY(body["start_date"].is_null() && body["end_date"].is_null());
        // The test never chooses a reminder: this one, three days before at 09:00, comes with the
        // anniversary.
        QCOMPARE(body["reminder"], (Json{{"type", "before"}, {"value", 3}, {"unit", "day"}, {"time", "09:00"}}));
    }

    void looks()
    {
        for (int width : {600, 1920}) {
            _f->resize(width, width == 600 ? 1100 : 1000);
            TaskFormPage *form = openForm({std::nullopt, {opt("unimportant"), opt("medium"), opt("urgent")}});
            // The test fails if the picture cannot be saved, but what the picture shows is not
            // compared.
            QVERIFY(saveShot(_f->window.get(), QStringLiteral("form_new_%1").arg(width)));
            // Takes the form off before the next width, so that the forms do not pile up on the
            // stack.
            _f->stack->remove(form);
        }
    }
};

QTEST_MAIN(TstTaskForm)
#include "tst_task_form.moc"
