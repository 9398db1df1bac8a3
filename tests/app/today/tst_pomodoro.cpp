// The pomodoro: the countdown on the clock seam (deadline, pause, phase
// ends, sleep), the sheet, and the task picker.

#include "today_fixture.h"

#include "controls/bottom_sheet.h"
#include "screens/today/pomodoro_sheet.h"
#include "screens/today/pomodoro_timer.h"

#include <QPushButton>
#include <QToolButton>

using namespace Today;

// Checks the countdown of focus and rest phases, the sheet that shows it, and the sheet that picks
// a task. Time is moved by hand through Clock::advanceForTesting, so phases of 1500 and 300
// seconds pass without waiting; one test hands the timer its own millisecond counter instead. The
// grouping for the picker is tested on plain Json, while the two sheet tests show real widgets on
// the fixture's stack. Each test function gets a new fixture that sets the clock to 10:00 again,
// so time advanced in one test does not reach the next.
class TstPomodoro : public QObject, FixtureTest {
    Q_OBJECT

private slots:
    void init()
    {
        startFixture();
    }
    void cleanup() { stopFixture(); }

    void timeText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("focus") << 1500 << "25:00";
        QTest::newRow("under a minute") << 59 << "00:59";
        QTest::newRow("rest") << 300 << "05:00";
        QTest::newRow("zero") << 0 << "00:00";
    }
    void timeText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(PomodoroTimer::timeText(seconds), text);
    }

    // Runs 1500 - 754 = 746 seconds, which leaves 754, or 12 * 60 + 34. The minute spent paused
    // must not count, so the timer has to go on from the time left at the pause and not from the
    // first start.
    void pauseKeepsTheTimeLeft()
    {
        PomodoroTimer timer;
        QCOMPARE(timer.remaining(), 1500);
        timer.toggle();
        Clock::advanceForTesting((1500 - 754) * 1000);
        QCOMPARE(PomodoroTimer::timeText(timer.remaining()), QStringLiteral("12:34"));
        timer.toggle(); // pause
        Clock::advanceForTesting(60 * 1000);
        QCOMPARE(PomodoroTimer::timeText(timer.remaining()), QStringLiteral("12:34"));
        timer.toggle(); // on again
        // A tick with no time passed since the resume takes nothing off.
        timer.tick();
        QCOMPARE(PomodoroTimer::timeText(timer.remaining()), QStringLiteral("12:34"));
        Clock::advanceForTesting(1000);
        QCOMPARE(PomodoroTimer::timeText(timer.remaining()), QStringLiteral("12:33"));
    }

    void aBusyThreadDoesNotSlowIt()
    {
        // The time left follows the clock, not the number of ticks seen.
        qint64 now = 0;
        // The lambda reads now by reference, so now has to be declared before the timer and
        // outlive it.
        PomodoroTimer timer([&now] { return now; });
        timer.toggle();
        now = 61 * 1000;
        timer.tick(); // one tick after a minute of a blocked thread
        // That single tick accounts for all 61 seconds and leaves 1439; taking one second off per
        // tick would leave 1499.
        QCOMPARE(timer.remaining(), 1500 - 61);
    }

    void phasesEndAndWait()
    {
        PomodoroTimer timer;
        QList<bool> ended;
        // The argument names the phase that ended: true for focus, false for rest.
        connect(&timer, &PomodoroTimer::phaseEnded, this, [&ended](bool focus) { ended << focus; });
        timer.toggle();
        // Asleep for hours (or a long time away): one phase ends, and the
        // rest waits for the user.
        Clock::advanceForTesting(3 * 3600 * 1000);
        // No tick() and no event loop turn comes before this check, so the phase has to end while
        // the clock is being advanced.
        QCOMPARE(ended, QList<bool>{true});
        QVERIFY(timer.onBreak());
        QVERIFY(!timer.running());
        QCOMPARE(timer.remaining(), 300);
        QCOMPARE(timer.completed(), 1);
        Clock::advanceForTesting(600 * 1000);
        QCOMPARE(timer.remaining(), 300); // stands still until "开始"

        timer.toggle();
        Clock::advanceForTesting(100 * 1000);
        // A reset 100 seconds into the rest returns to a full, stopped focus phase and keeps the
        // completed count.
        timer.reset(); // in the rest phase
        QVERIFY(!timer.onBreak());
        QVERIFY(!timer.running());
        QCOMPARE(timer.remaining(), 1500);
        QCOMPARE(timer.completed(), 1);

        timer.toggle();
        Clock::advanceForTesting(1500 * 1000);
        timer.toggle();
        Clock::advanceForTesting(300 * 1000);
        // The one false comes from the rest that ran its full 300 seconds; the rest that was reset
        // is not reported. Rests do not add to completed(), which therefore stands at 2.
        QCOMPARE(ended, (QList<bool>{true, true, false}));
        QVERIFY(!timer.onBreak());
        QCOMPARE(timer.completed(), 2);
    }

    void pickerGroups()
    {
        Json q = Json::object();
        q["important_urgent"] = {{"tasks", {taskJson("a", "写方案"), taskJson("b", "", "in_progress")}}};
        q["important_not_urgent"] = {{"tasks", {taskJson("c", "已做完", "completed")}}};
        q["unimportant_urgent"] = Json::array({taskJson("d", "取快递", "cancelled")});
        q["unimportant_not_urgent"] = "nonsense";
        const auto groups = PomodoroLogic::pickerGroups(TodayLogic::quadrantLists(q));
        // Quadrants without a task to offer give no group. The completed task is dropped, which
        // empties its quadrant, and the string in place of a list counts as empty; the cancelled
        // task stays.
        QCOMPARE(groups.size(), size_t(2));
        QCOMPARE(groups[0].title, QStringLiteral("🔴 重要且紧急"));
        QCOMPARE(groups[0].tasks, (QStringList{"写方案", "未命名任务"}));
        QCOMPARE(groups[1].title, QStringLiteral("🟠 紧急不重要"));
        QCOMPARE(groups[1].tasks, QStringList{"取快递"});
        QVERIFY(PomodoroLogic::pickerGroups(TodayLogic::quadrantLists(Json::object())).empty());
    }

    void sheetShowsThePhase()
    {
        _f->resize(600, 760);
        auto *sheet = new PomodoroSheet(QStringLiteral("写方案"));
        auto shown = BottomSheet::show(_f->stack, sheet);
        QCoreApplication::processEvents();
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("专注番茄钟"));
        QCOMPARE(sheet->mainButton()->text(), QStringLiteral("开始"));
        QTest::mouseClick(sheet->mainButton(), Qt::LeftButton);
        QCOMPARE(sheet->mainButton()->text(), QStringLiteral("暂停"));
        Clock::advanceForTesting(300 * 1000);
        saveShot(_f->window.get(), QStringLiteral("pomodoro_focus_600"));
        // 300 + 1200 seconds make up the whole focus phase, so the sheet changes over to a rest
        // that waits to be started.
        Clock::advanceForTesting(1200 * 1000);
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("休息时间"));
        QCOMPARE(sheet->countText(), QStringLiteral("本轮完成 1 个番茄钟"));
        QCOMPARE(sheet->mainButton()->text(), QStringLiteral("开始"));
        QCOMPARE(PomodoroTimer::timeText(sheet->timer()->remaining()), QStringLiteral("05:00"));
        saveShot(_f->window.get(), QStringLiteral("pomodoro_rest_600"));
        // "结束本轮" closes it.
        QTest::mouseClick(sheet->findChild<QToolButton *>(QStringLiteral("pomodoroEnd")), Qt::LeftButton);
        QTRY_VERIFY(openOverlay(_f->window.get()) == nullptr);
    }

    void pickerOpensAt40PercentAndDragsWithinBounds()
    {
        // At a height of 1000 the opening 40 percent is 400 pixels, and the drag limits checked
        // below are 700 and 200.
        _f->resize(600, 1000);
        Json q = Json::object();
        q["important_urgent"] = {{"tasks", {taskJson("a", "写方案"), taskJson("b", "读书")}}};
        q["unimportant_not_urgent"] = {{"tasks", {taskJson("c", "整理照片")}}};
        BottomSheet *picker = PomodoroTaskPicker::build(TodayLogic::quadrantLists(q));
        auto chosen = BottomSheet::show(_f->stack, picker);
        QTRY_COMPARE(picker->height(), 400);
        saveShot(_f->window.get(), QStringLiteral("pomodoro_picker_600"));
        const QPoint handle(picker->width() / 2, 10);
        QTest::mousePress(picker, Qt::LeftButton, {}, handle);
        // Dragging up by 600 from 400 would ask for 1000, so the height stops at the upper limit.
        QTest::mouseMove(picker, handle - QPoint(0, 600));
        QTest::mouseRelease(picker, Qt::LeftButton, {}, handle - QPoint(0, 600));
        QCOMPARE(picker->height(), 700);
        // Positions are relative to the picker, whose top edge has moved, so y = 10 is on the
        // handle again. The drag down by 890 exceeds the whole height of 700 and stops at the
        // lower limit.
        QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(picker->width() / 2, 10));
        QTest::mouseMove(picker, QPoint(picker->width() / 2, 900));
        QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(picker->width() / 2, 900));
        QCOMPARE(picker->height(), 200);

        auto buttons = picker->findChildren<QPushButton *>(QStringLiteral("pomodoroPickerTask"));
        QCOMPARE(buttons.size(), 3);
        QTest::mouseClick(buttons.value(1), Qt::LeftButton);
        QTRY_VERIFY(openOverlay(_f->window.get()) == nullptr);
    }
};

QTEST_MAIN(TstPomodoro)
#include "tst_pomodoro.moc"
