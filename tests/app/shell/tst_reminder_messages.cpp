// The in-window reminder messages: the text of each kind of due item, the
// "notify_task" / "notify_anniversary" switches, and the queue of 8-second
// floating messages.

#include "test_platform.h"
#include "../context_fixture.h"

#include "controls/app_toast.h"
#include "controls/reminder_message.h"
#include "screens/main_screen.h"

#include <QtTest>

// Checks the reminder wording as a plain function first, then its delivery through a real window.
// The data-driven tests hand JSON items straight to ReminderMessage::textFor, which returns an
// optional text: a value when the item's kind is switched on, nothing when it is off. The last
// test gives a batch of items to a MainScreen and listens to the texts its AppToastHost announces,
// so the preferences, the filtering and the queue are covered together. Declaring Json as a
// metatype lets a test table carry whole items in a column.
Q_DECLARE_METATYPE(Json)

class TestReminderMessages : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void switches_data();
    void switches();
    void handlerQueuesEightSecondMessages();
};

void TestReminderMessages::text_data()
{
    QTest::addColumn<Json>("item");
    QTest::addColumn<QString>("expected");

    QTest::newRow("task with time")
        << Json{{"title", "交房租"}, {"next_reminder_at", "2024-05-01T09:00:00"}}
        << QStringLiteral("⏰ 任务提醒：交房租（09:00）");
    QTest::newRow("task with fractional seconds")
        << Json{{"title", "开会"}, {"next_reminder_at", "2024-05-01T14:30:00.000"}}
        << QStringLiteral("⏰ 任务提醒：开会（14:30）");
    // This text is exactly 16 characters long, the shortest that still yields a time; the
    // separator between date and time does not matter.
    QTest::newRow("space instead of T")
        << Json{{"title", "开会"}, {"next_reminder_at", "2024-05-01 08:05"}}
        << QStringLiteral("⏰ 任务提醒：开会（08:05）");
    // With 13 characters there is an hour but no minutes, so the whole bracketed part is left out
    // rather than showing half a time.
    QTest::newRow("time text shorter than 16")
        << Json{{"title", "交房租"}, {"next_reminder_at", "2024-05-01T09"}}
        << QStringLiteral("⏰ 任务提醒：交房租");
    QTest::newRow("no time")
        << Json{{"title", "交房租"}} << QStringLiteral("⏰ 任务提醒：交房租");
    QTest::newRow("time not a text")
        << Json{{"title", "交房租"}, {"next_reminder_at", nullptr}} << QStringLiteral("⏰ 任务提醒：交房租");
    // The kind's label stands in for the missing title, which is why the phrase appears twice.
    QTest::newRow("no title")
        << Json{{"next_reminder_at", "2024-05-01T09:00:00"}} << QStringLiteral("⏰ 任务提醒：任务提醒（09:00）");
    QTest::newRow("recurring is an anniversary")
        << Json{{"title", "妈妈生日"}, {"is_recurring", true}, {"next_reminder_at", "2024-06-01T08:00:00"}}
        << QStringLiteral("⏰ 纪念日提醒：妈妈生日（08:00）");
    QTest::newRow("recurring as 1")
        << Json{{"title", "结婚纪念日"}, {"is_recurring", 1}} << QStringLiteral("⏰ 纪念日提醒：结婚纪念日");
    QTest::newRow("lunar calendar")
        << Json{{"title", "外婆生日"}, {"calendar_type", "lunar"}} << QStringLiteral("⏰ 纪念日提醒：外婆生日");
    QTest::newRow("has lunar month")
        << Json{{"title", "春节"}, {"lunar_month", 1}} << QStringLiteral("⏰ 纪念日提醒：春节");
    // Carries all three anniversary markers with values that do not count: a key being present is
    // not enough to make an item an anniversary.
    QTest::newRow("not recurring, solar")
        << Json{{"title", "体检"}, {"is_recurring", false}, {"calendar_type", "solar"}, {"lunar_month", nullptr}}
        << QStringLiteral("⏰ 任务提醒：体检");
}

void TestReminderMessages::text()
{
    QFETCH(Json, item);
    QFETCH(QString, expected);
    // Both switches are on, so only the wording can differ. Comparing with a filled optional also
    // fails the row if no text comes back.
    QCOMPARE(ReminderMessage::textFor(item, true, true), std::optional<QString>(expected));
}

void TestReminderMessages::switches_data()
{
    QTest::addColumn<bool>("notifyTask");
    QTest::addColumn<bool>("notifyAnniversary");
    QTest::addColumn<bool>("taskShown");
    QTest::addColumn<bool>("anniversaryShown");
    QTest::newRow("both on") << true << true << true << true;
    QTest::newRow("anniversaries off") << true << false << true << false;
    QTest::newRow("tasks off") << false << true << false << true;
    QTest::newRow("both off") << false << false << false << false;
}

void TestReminderMessages::switches()
{
    QFETCH(bool, notifyTask);
    QFETCH(bool, notifyAnniversary);
    const Json task{{"title", "交房租"}};
    const Json lunar{{"title", "外婆生日"}, {"calendar_type", "lunar"}};
    // Each item must obey its own switch alone: with (true, false) the task has a text and the
    // lunar item has none.
    QTEST(ReminderMessage::textFor(task, notifyTask, notifyAnniversary).has_value(), "taskShown");
    QTEST(ReminderMessage::textFor(lunar, notifyTask, notifyAnniversary).has_value(), "anniversaryShown");
}

void TestReminderMessages::handlerQueuesEightSecondMessages()
{
    TestPlatform platform;
    platform.preferences.setBool(QStringLiteral("notify_anniversary"), false);
    ContextFixture fixture;
    MainScreen screen(fixture.context);
    screen.resize(1024, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));

    QStringList shown;
    AppToastHost *host = AppToastHost::of(&screen);
    // Connected before the reminders are handed over, because the first message is announced
    // during that call and would be missed otherwise.
    connect(host, &AppToastHost::messageShown, this, [&](const QString &text) { shown << text; });

    screen.showDueReminders({
        Json{{"title", "交房租"}, {"next_reminder_at", "2024-05-01T09:00:00"}},
        Json{{"title", "外婆生日"}, {"calendar_type", "lunar"}},  // switched off
        Json{{"title", "开会"}},
    });

    // The first shows at once for 8 seconds; the second waits behind it.
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.first().endsWith(QStringLiteral("任务提醒：交房租（09:00）")));
    QCOMPARE(host->current().durationMs, ReminderMessage::kDurationMs);
    // Of the three items one is filtered out and one is on show, which leaves 3 - 1 - 1 = 1
    // waiting.
    QCOMPARE(host->pendingCount(), 1);

    // An ordinary toast in between does not drop the queued reminder.
    showAppToast(&screen, QStringLiteral("已保存"), {.success = true});
    QCOMPARE(host->pendingCount(), 1);
    host->dismissCurrent();
    // The three texts are the first reminder, the toast and the second reminder. The next message
    // may need the event loop to appear, hence the retrying compare.
    QTRY_COMPARE(shown.size(), 3);
    QVERIFY(shown.last().endsWith(QStringLiteral("任务提醒：开会")));
    QCOMPARE(host->pendingCount(), 0);
}

QTEST_MAIN(TestReminderMessages)
#include "tst_reminder_messages.moc"
